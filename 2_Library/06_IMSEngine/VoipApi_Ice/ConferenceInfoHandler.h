// A call's subscription to the conference event package of its focus: owns the watcher, turns
// every conference-info document into a _VoipConferenceInfo and tells the call's conference
// listener, which it holds by identifier. Held by value in VoipSession; IMS thread.
#ifndef VOIPAPI_CONFERENCEINFOHANDLER_H
#define VOIPAPI_CONFERENCEINFOHANDLER_H

#include <stdint.h>

#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "ConferenceInfoApi/IConferenceInfoWatcher.h"

class IVoipSession;

class ConferenceInfoHandler : public IConferenceInfoListener {
 public:
  ConferenceInfoHandler();
  ~ConferenceInfoHandler() override;

  void AddAdditionalHeader(VString name, VString value);
  void SetListener(uint64_t id);
  // uri may be a name-address: the text inside "<" and ">" is the request URI.
  bool StartConfInfoWatcher(IVoipSession* call, VString uri);
  // Always true.
  bool StopConfInfoWatcher();
  // A watcher whose start succeeded and that has not stopped or failed since.
  bool IsWatching() const { return _watching && _watcher; }

  void OnStarted(IConferenceInfoWatcher* watcher, void* userData) override;
  void OnRefreshed(IConferenceInfoWatcher* watcher, void* userData) override;
  void OnStopped(IConferenceInfoWatcher* watcher, void* userData) override;
  void OnError(IConferenceInfoWatcher* watcher, int code, void* userData) override;
  void OnReceiveConferenceInfo(IConferenceInfoWatcher* watcher, IConferenceInfo* info,
                               VString body, void* userData) override;

 private:
  bool MakeWatcher();

  VRefPtr<IConferenceInfoWatcher> _watcher;
  IVoipSession* _call;
  uint64_t _listenerId;
  bool _watching;
};

#endif
