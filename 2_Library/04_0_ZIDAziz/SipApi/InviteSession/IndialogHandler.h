// The non-INVITE requests of a session's dialog that the session does not take itself: the
// ones the application sends and the ones the peer sends. Embedded in its session and
// destroyed with it; sends and answers only through that session. Stack thread only.
#ifndef SIPAPI_INDIALOGHANDLER_H
#define SIPAPI_INDIALOGHANDLER_H

#include <stdint.h>

#include "BaseApi/IVTimer.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/Vector.h"
#include "SipApi/IInviteSession.h"

class InviteSession;
class NonInviteClientTransaction;
class NonInviteServerTransaction;

class IndialogHandler : public IVTimerListener {
 public:
  IndialogHandler();
  ~IndialogHandler() override;
  IndialogHandler(const IndialogHandler&) = delete;
  IndialogHandler& operator=(const IndialogHandler&) = delete;

  // Makes the sweep timer; false (logged) when it cannot be made.
  bool PreCreate();
  // Not counted: the session owns the handler.
  void SetSession(InviteSession* session) { _session = session; }
  void SetRequestListener(IInDialogRequestListener* listener, void* userData);
  uint64_t GetRequestListenerId() const { return _requestListener; }
  void* GetRequestListenerUserData() const { return _requestUserData; }

  bool SendRequest(ISipRequest* request, IInDialogResponseListener* listener, void* userData);
  bool ResendRequest(ISipRequest* request, ISipResponse* response,
                     IInDialogResponseListener* listener, void* userData);
  bool SendResponse(ISipRequest* request, unsigned long code, const char* name,
                    const char* value, ISipContents* contents);
  bool SendResponse(ISipRequest* request, unsigned long code, ISipHeaders* headers,
                    ISipContents* contents);

  // A request of the dialog the session does not take itself: kept for the answer, then
  // offered to the request listener.
  bool ReceiveRequest(ISipRequest* request, NonInviteServerTransaction* transaction);
  void ReceiveErrRequest(int method, int kind);
  // A response to a request sent here (408 and 700 made up); false when it is not one of ours.
  bool ReceiveResponse(ISipResponse* response, NonInviteClientTransaction* transaction);

  int OnTimer(IVTimer* timer) override;

  struct SentRequest {
    int32_t remaining;
    VRefPtr<NonInviteClientTransaction> transaction;
    VRefPtr<ISipRequest> request;
    uint64_t listener;
    void* userData;
  };
  struct ReceivedRequest {
    int32_t remaining;
    VRefPtr<NonInviteServerTransaction> transaction;
    VRefPtr<ISipRequest> request;
  };
  size_t SentCount() const { return _sent.Size(); }
  size_t ReceivedCount() const { return _received.Size(); }

 private:
  // Arms the 5 s sweep unless it is armed already or nothing is kept.
  void ResetTimer();
  void TimeoutChecker();
  static int32_t TimerF();

  InviteSession* _session;
  uint64_t _requestListener;
  void* _requestUserData;
  VRefPtr<IVTimer> _timer;
  Vector<SentRequest> _sent;
  Vector<ReceivedRequest> _received;
};

#endif
