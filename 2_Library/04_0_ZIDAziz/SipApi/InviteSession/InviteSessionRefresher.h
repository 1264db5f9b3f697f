// The session timer of one INVITE session (RFC 4028): this side refreshes by re-INVITE or
// UPDATE after a share of the interval, answers the peer's refreshes itself, and reports
// every refresh and every failure; a refresh that changes the refresher, the interval or the
// SDP stops it for the listener to start again. The manager keeps every running one. Stack
// thread only.
#ifndef SIPAPI_INVITESESSIONREFRESHER_H
#define SIPAPI_INVITESESSIONREFRESHER_H

#include <stdint.h>

#include "BaseApi/IVTimer.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"
#include "SipApi/IInviteSession.h"

class InviteSession;
class NonInviteClientTransaction;
class NonInviteServerTransaction;

class InviteSessionRefresher : public IInviteSessionRefresher, public IVTimerListener {
 public:
  InviteSessionRefresher();
  ~InviteSessionRefresher() override;
  InviteSessionRefresher(const InviteSessionRefresher&) = delete;
  InviteSessionRefresher& operator=(const InviteSessionRefresher&) = delete;

  void SetInviteSessionRefresherListener(IInviteSessionRefresherListener* listener,
                                         void* userData) override;
  void SetRefreshMethod(int method) override;
  int GetRefreshMethod() override { return _refreshMethod; }
  void SetSessionExpireTime(int seconds) override { _sessionExpireTime = seconds; }
  int GetSessionExpireTime() override { return _sessionExpireTime; }
  bool Refresh(const char* headerName, const char* headerValue, ISipContents* contents) override;
  bool Refresh(ISipHeaders* headers, ISipContents* contents) override;
  void SetLocalSdp(ISipContents* localSdp) override;
  ISipContents* GetLocalSdp() override { return _localSdp.Get(); }
  void SetRemoteSdp(ISipContents* remoteSdp) override;
  ISipContents* GetRemoteSdp() override { return _remoteSdp.Get(); }
  void SetRefreshHeaders(ISipHeaders* headers) override;
  ISipHeaders* GetRefreshHeaders() override { return _refreshHeaders.Get(); }
  bool StartRefresh(int role, unsigned int seconds, float ratio) override;
  bool StopRefresh() override;
  bool PauseRefresh() override { return false; }
  bool ResumeRefresh() override { return false; }
  void ChangeRefreshRate(float ratio) override { _refreshRatio = ratio; }
  ISipResponse* GetRefreshErrorResponse() override { return _refreshErrorResponse.Get(); }

  int OnTimer(IVTimer* timer) override;

  // Makes both timers; false (logged) when one cannot be made.
  bool PreCreate();
  // Not counted: the session holds the refresher.
  void SetInviteSession(InviteSession* session) { _session = session; }
  // Each true when the refresher has taken the message.
  bool ReceiveInvite(ISipRequest* invite);
  bool ReceiveRequest(ISipRequest* request, NonInviteServerTransaction* transaction);
  bool ReceiveResponse(ISipResponse* response, NonInviteClientTransaction* transaction);
  bool TimeoutAck();
  // RFC 4028 4: no session interval is below 90 s, the Min-SE this side asks for.
  static constexpr int kMinSessionInterval = 90;
  // The least interval of the session: 90 s, or more when its INVITE's Min-SE asked for more
  // (RFC 4028 7.4, 9: the answer must not go below it).
  int MinInterval() const;
  // The interval a Session-Expires value names, raised to the least.
  int IntervalOf(const VString& value) const;
  // True when a request's Session-Expires names an interval below the minimum; refusal then
  // holds what its 422 carries (RFC 4028 9: the Min-SE).
  static bool BriefInterval(ISipHeaders* request, VRefPtr<ISipHeaders>& refusal);
  bool IsRunning() const { return _running; }
  int GetRole() const { return _role; }
  float GetRefreshRatio() const { return _refreshRatio; }

 private:
  void ResetExpireTimer();
  void ResetRefreshTimer();
  // Reads the refresher and interval of a Session-Expires value; false when it names no
  // refresher. fromPeer: the value is of the peer's refresh request.
  bool ReadSessionExpires(const VString& value, bool fromPeer);
  // The checks of a 2xx to this side's refresh; false when it stops there.
  bool ReadRefreshAnswer(ISipResponse* response);
  void FireOnRefreshed();
  void FireOnRefreshError(int error);
  IInviteSessionRefresherListener* FindListener();
  bool ResponseToReInvite(ISipResponse* response);
  bool ResponseToUpdate(ISipResponse* response);
  void Failed(ISipResponse* response);
  // The headers of a refresh: the stored ones, the one named in place of its namesake.
  bool RefreshHeaders(const char* headerName, const char* headerValue,
                      VRefPtr<ISipHeaders>& headers);
  // Sends the refresh request; its re-sends go through here without a new budget.
  bool SendRefresh(ISipHeaders* headers, ISipContents* contents);
  // True when the refresh request may go once more after response; when its re-sends are
  // spent, the response fails the refresh.
  bool MayResend(ISipResponse* response);

  InviteSession* _session;
  bool _running;
  bool _awaitingAck;
  bool _reInviteSent;
  VRefPtr<NonInviteClientTransaction> _updateTransaction;
  bool _refresherChanged;
  bool _expireChanged;
  bool _responseSdpChanged;
  VRefPtr<ISipRequest> _changingRequest;
  VRefPtr<ISipResponse> _changingResponse;
  uint64_t _listener;
  void* _userData;
  int _refreshMethod;
  VRefPtr<ISipHeaders> _refreshHeaders;
  VRefPtr<ISipContents> _localSdp;
  VRefPtr<ISipContents> _remoteSdp;
  int _role;
  int _sessionExpireTime;
  float _refreshRatio;
  VRefPtr<IVTimer> _expireTimer;
  VRefPtr<IVTimer> _refreshTimer;
  VRefPtr<ISipResponse> _refreshErrorResponse;
  int _resends;  // of the refresh request in progress
};

class InviteSessionRefresherManager : public IInviteSessionRefresherManager {
 public:
  InviteSessionRefresherManager() = default;
  ~InviteSessionRefresherManager() override;

  bool StopAllRefresh() override;
  bool PauseAllRefresh() override;
  bool ResumeAllRefresh() override;
  // Counted while registered; a second registration of the same one is not kept.
  void Register(IInviteSessionRefresher* refresher);
  void Deregister(IInviteSessionRefresher* refresher);
  uint32_t Count() const { return _refreshers.Size(); }

 private:
  // True when the operation succeeds on every registered refresher.
  bool Each(bool (IInviteSessionRefresher::*operation)());

  Vector<VRefPtr<IInviteSessionRefresher> > _refreshers;
};

#endif
