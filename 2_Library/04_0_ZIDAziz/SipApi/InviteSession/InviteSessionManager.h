// The one manager of the INVITE usage: its started state, the forcing-CANCEL switch, the
// listeners offered new sessions, the supported option tags, and the closing sessions it keeps
// alive for Timer F, swept every 15 s. Owned by the INVITE session factory. Stack thread only.
#ifndef SIPAPI_INVITESESSIONMANAGER_H
#define SIPAPI_INVITESESSIONMANAGER_H

#include <stdint.h>

#include <vector>

#include "BaseApi/IVTimer.h"
#include "BaseApi/VRefPtr.h"
#include "ISipStackListener.h"
#include "SipApi/IInviteSession.h"

class InviteSession;

class InviteSessionManager : public IInviteSessionManager,
                             public ISipStackListener,
                             public IVTimerListener {
 public:
  InviteSessionManager();
  ~InviteSessionManager() override;
  InviteSessionManager(const InviteSessionManager&) = delete;
  InviteSessionManager& operator=(const InviteSessionManager&) = delete;

  bool Start(bool checkRequire) override;
  void Stop() override;
  bool IsStarted() override { return _started; }
  void EnableForcingCancel(bool enable) override { _forcingCancel = enable; }
  bool IsEnabledForcingCancel() const override { return _forcingCancel; }
  void AddListener(IInviteSessionListener* listener, void* userData) override;
  void RemoveListener(IInviteSessionListener* listener) override;
  void SetDialogCloseListener(IDialogCloseListener* listener, void* userData) override;
  void SetSupportedFeatures(const char* features) override;
  void RegisterSession(IInviteSession* session) override;
  void DeregisterSession(IInviteSession* session) override;

  void OnReceiveResponse(SipDialog*, InviteClientTransaction*) override {}
  void OnTimeoutResponse(SipDialog*, InviteClientTransaction*) override {}
  void OnReceiveResponse(SipDialog*, NonInviteClientTransaction*) override {}
  void OnTimeoutResponse(SipDialog*, NonInviteClientTransaction*) override {}
  bool OnReceiveInvite(SipDialog* dialog, InviteServerTransaction* ist) override;
  void OnTimeoutAck(SipDialog*, InviteServerTransaction*) override {}
  bool OnReceiveRequest(SipDialog*, NonInviteServerTransaction*) override { return false; }
  void OnReceiveErrRequest(SipDialog*, int, int) override {}
  void OnSendErrRequest(SipDialog*, InviteClientTransaction*) override {}
  void OnSendErrRequest(SipDialog*, NonInviteClientTransaction*) override {}
  void OnSendErrReliableResponse(SipDialog*, InviteServerTransaction*) override {}
  bool TakesNewCalls() override;

  int OnTimer(IVTimer* timer) override;

  const std::vector<VString>& GetSupportedFeatures() const { return _supported; }
  bool GetRequireCheck() const { return _requireCheck; }
  size_t GetKeptSessionCount() const { return _kept.size(); }

 private:
  struct SessionListener {
    uint64_t id;
    void* userData;
  };
  struct SessionTTL {
    VRefPtr<IInviteSession> session;
    uint64_t expiry;
  };
  void Shutdown();
  // Answers the INVITE with code (and those headers) and lets its dialog go.
  void ErrorResponse(SipDialog* dialog, InviteServerTransaction* ist, int code,
                     ISipHeaders* headers);
  // A callee session for the INVITE; false when none is made (answered 420 when its Require
  // lists a tag not supported).
  bool CreateByIncoming(SipDialog* dialog, InviteServerTransaction* ist, ISipRequest* request,
                        VRefPtr<InviteSession>& session);
  void Arm();
  void FireDialogClosed();

  bool _started;
  bool _forcingCancel;
  VRefPtr<IVTimer> _timer;
  uint64_t _closeListener;
  void* _closeUserData;
  bool _requireCheck;
  std::vector<VString> _supported;
  std::vector<SessionListener> _sessionListeners;
  std::vector<SessionTTL> _kept;
  // The sweep's timer is running.
  bool _armed;
};

#endif
