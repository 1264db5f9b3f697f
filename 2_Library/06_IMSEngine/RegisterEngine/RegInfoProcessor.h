// The reg-info processor over the register manager's reg-event watcher.
#ifndef REGISTERENGINE_REGINFOPROCESSOR_H
#define REGISTERENGINE_REGINFOPROCESSOR_H

#include <stdint.h>

#include "BaseApi/VRefPtr.h"
#include "RegisterApi/RegInfo.h"
#include "RegisterEngine/IRegInfoProcessor.h"

class RegInfoProcessor : public IRegInfoProcessor, public IRegInfoWatcherListener {
 public:
  RegInfoProcessor() = default;
  ~RegInfoProcessor() override;

  bool PreCreate();

  int SetRegInfoListener(IRegInfoListener* listener) override;
  int SetRegInfoStateListener(IRegInfoStateListener* listener) override;

  void OnRegInfoStarted() override;
  void OnRegInfoStopped() override;
  void OnRegInfoNotify(const RegInfo* info, ISipHeaders* headers, ISipContents* contents) override;
  void OnRegInfoExpired() override;
  void OnRegInfoError(int code, ISipHeaders* headers, ISipContents* contents) override;
  void OnRegInfoErrorNotify(int code) override;

  // The last accepted version.
  uint32_t CurrentVersion() const;

 private:
  void ProcessActive(const RegInfoRegistration* registration, Vector<VString>& notified,
                     Vector<VString>& terminated);
  void FireOnRegInfoNotify(const Vector<VString>& contacts);
  void FireOnRegInfoTerminated(const Vector<VString>& contacts);
  void FireOnRefreshEvent(unsigned int expires);
  void FireOnProbationEvent(unsigned int retryAfter);
  IRegInfoListener* RegInfoListener() const;
  IRegInfoStateListener* StateListener() const;

  uint64_t _regInfoListener = 0;
  uint64_t _stateListener = 0;
  VRefPtr<RegInfo> _current;
  // The Call-ID of the subscription whose versions _current counts.
  VString _dialog;
  // Our binding was deactivated and we registered again: until a document shows it active
  // again, further deactivations of it are the same one.
  bool _reRegistering = false;
  bool _listening = false;
};

#endif
