// Sends requests that stand alone, each on a dialog and non-INVITE client transaction of its
// own, and offers the requests that open a new dialog (other than INVITE) to its request
// listeners. The factory's singleton; stack thread only.
#ifndef SIPAPI_OUTDIALOGMANAGER_H
#define SIPAPI_OUTDIALOGMANAGER_H

#include <stdint.h>

#include "BaseApi/Vector.h"
#include "BaseApi/VRefPtr.h"
#include "ISipStackListener.h"
#include "NonInviteClientTransaction.h"
#include "NonInviteServerTransaction.h"
#include "SipDialog.h"
#include "SipApi/ISipRequest.h"
#include "SipApi/ISipUsages.h"

class OutDialogManager : public IOutDialogManager, public ISipStackListener {
 public:
  OutDialogManager() = default;
  ~OutDialogManager() override;

  bool Start() override;
  void Stop() override;
  bool IsStarted() override { return _started; }
  void AddRequestListener(IOutDialogRequestListener* listener, void* context) override;
  void RemoveRequestListener(IOutDialogRequestListener* listener) override;
  bool SendRequest(ISipRequest* request, IOutDialogResponseListener* listener,
                   void* context) override;
  bool ReSendRequest(ISipRequest* request, ISipResponse* response,
                     IOutDialogResponseListener* listener, void* context) override;
  bool SendResponse(ISipRequest* request, unsigned long code, const char* headerName,
                    const char* headerValue, ISipContents* contents) override;
  bool SendResponse(ISipRequest* request, unsigned long code, ISipHeaders* headers,
                    ISipContents* contents) override;

  void OnReceiveResponse(SipDialog*, InviteClientTransaction*) override {}
  void OnTimeoutResponse(SipDialog*, InviteClientTransaction*) override {}
  void OnReceiveResponse(SipDialog* dialog, NonInviteClientTransaction* nict) override;
  void OnTimeoutResponse(SipDialog* dialog, NonInviteClientTransaction* nict) override;
  bool OnReceiveInvite(SipDialog*, InviteServerTransaction*) override { return false; }
  void OnTimeoutAck(SipDialog*, InviteServerTransaction*) override {}
  bool OnReceiveRequest(SipDialog* dialog, NonInviteServerTransaction* nist) override;
  void OnReceiveErrRequest(SipDialog*, int, int) override {}
  void OnSendErrRequest(SipDialog*, InviteClientTransaction*) override {}
  void OnSendErrRequest(SipDialog* dialog, NonInviteClientTransaction* nict) override;
  void OnSendErrReliableResponse(SipDialog*, InviteServerTransaction*) override {}

  // Completes the request in place (From, Request-URI); false when it may not be sent.
  bool CheckRequest(ISipRequest* request);

  struct SentRequestStc {
    VRefPtr<ISipRequest> request;
    VRefPtr<NonInviteClientTransaction> transaction;
    uint64_t listenerId;
    void* context;
    // The challenges already answered by a re-send: 1 a 401's, 2 a 407's.
    uint32_t answered;
  };
  struct RequestListenerStc {
    uint64_t listenerId;
    void* context;
  };
  struct ReceivedRequestStc {
    VRefPtr<SipDialog> dialog;
    VRefPtr<NonInviteServerTransaction> transaction;
    VRefPtr<ISipRequest> request;
  };

  uint32_t SentCount() const { return _sent.Size(); }
  uint32_t ReceivedCount() const { return _received.Size(); }

 private:
  bool DetachReceivedRequest(ISipRequest* request, ReceivedRequestStc* entry);
  // Index of the received request's entry, or -1.
  int FindReceived(ISipRequest* request) const;
  // Index of the first sent request on this transaction, or -1.
  int FindSent(NonInviteClientTransaction* nict) const;
  // The dialog let go and unbound; the entry removed.
  void FinishSent(uint32_t index);
  // A time-out (408) or a transport failure (700) as a made-up response.
  void ReportFailure(SipDialog* dialog, NonInviteClientTransaction* nict, unsigned long code);
  void AnswerOnTheSpot(SipDialog* dialog, NonInviteServerTransaction* nist, int code);
  // The request again after a 401 or 407, with credentials, CSeq + 1 and the To without tag,
  // its entry carrying the challenges answered; false when it cannot go.
  bool Resend(ISipRequest* request, ISipResponse* response, uint64_t listenerId, void* context,
              uint32_t answered);

  bool _started = false;
  Vector<SentRequestStc> _sent;
  Vector<RequestListenerStc> _listeners;
  Vector<ReceivedRequestStc> _received;
};

#endif
