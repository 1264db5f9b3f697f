// A small user agent on the stack for the interop tests and the load benchmark. As a UAS it
// answers every new request: 200 to OPTIONS, MESSAGE, BYE and anything else, 180 then 200 to
// INVITE, nothing to ACK. As a UAC it places calls (INVITE, ACK of the 2xx, BYE) to a target.
// Dialogs and transactions it is done with are let go at the next Tick, outside the stack's
// callbacks. Stack thread only.
#ifndef QX_TESTS_SIPAPI_SIPTESTUSERAGENT_H
#define QX_TESTS_SIPAPI_SIPTESTUSERAGENT_H

#include <stdint.h>

#include <chrono>
#include <string>
#include <vector>

#include "BaseApi/VRefPtr.h"
#include "ISipStackListener.h"
#include "InviteClientTransaction.h"
#include "InviteServerTransaction.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "KorvaneApi/ISipFromTo.h"
#include "KorvaneApi/ISipMethod.h"
#include "NonInviteClientTransaction.h"
#include "NonInviteServerTransaction.h"
#include "SipDialog.h"
#include "SipStack.h"
#include "SipStackManager.h"

namespace siptest {

class TestUserAgent : public ISipStackListener {
 public:
  TestUserAgent() { SipStackManager::Get()->AddNewDialogListener(this); }
  ~TestUserAgent() override {
    SipStackManager::Get()->RemoveNewDialogListener(this);
    Tick();
    for (auto& d : _calls) Done(d.Get());
    _calls.clear();
    Tick();
  }
  TestUserAgent(const TestUserAgent&) = delete;
  TestUserAgent& operator=(const TestUserAgent&) = delete;

  // ---- UAS ----
  bool OnReceiveInvite(SipDialog* dialog, InviteServerTransaction* ist) override {
    ++invites;
    SipStackManager::Get()->AddSipStackListener(dialog, this);
    if ((tryingFirst && !Answer(ist, 100)) || !Answer(ist, 180)) ++failures;
    if (okDelayMs > 0) {
      _ringing.push_back({VRefPtr<SipDialog>(dialog), VRefPtr<InviteServerTransaction>(ist),
                          std::chrono::steady_clock::now() + std::chrono::milliseconds(okDelayMs)});
      return true;
    }
    if (!Answer(ist, 200)) ++failures;
    dialog->ReleaseTransaction(ist);
    return true;
  }
  bool OnReceiveRequest(SipDialog* dialog, NonInviteServerTransaction* nist) override {
    VRefPtr<IKorvaneRequest> request;
    int method = -1;
    if (nist->GetRequest(&request) && request->get_SipMethod()) {
      method = request->get_SipMethod()->c_enum();
    }
    switch (method) {
      case ISipMethod::ACK:
        ++acks;
        break;
      case ISipMethod::BYE:
        ++byes;
        if (!Answer(nist, 200)) ++failures;
        Done(dialog);
        break;
      case ISipMethod::OPTIONS:
        ++options;
        if (!Answer(nist, 200)) ++failures;
        if (dialog->GetState() != SipDialog::DIALOG_CONFIRMED) Done(dialog);
        break;
      default:
        ++others;
        if (!Answer(nist, 200)) ++failures;
        if (dialog->GetState() != SipDialog::DIALOG_CONFIRMED) Done(dialog);
        break;
    }
    dialog->ReleaseTransaction(nist);
    return true;
  }

  // ---- UAC ----
  // An INVITE to bob at the target (host:port, with ";transport=tcp" for TCP).
  bool Call(const std::string& target) {
    SipStack* stack = SipStackManager::Get()->GetSipStack();
    VRefPtr<SipDialog> dialog;
    if (!stack || !stack->CreateSipDialog(&dialog, nullptr)) return false;
    SipStackManager::Get()->AddSipStackListener(dialog.Get(), this);
    VRefPtr<InviteClientTransaction> ict;
    VRefPtr<IKorvaneRequest> invite;
    if (!dialog->CreateTransaction(&ict) || !ict->CreateInvite(&invite) ||
        !Address(invite.Get(), target) ||
        !invite->put_ClientContact(VString("alice"), stack->GetLocalAddress()) ||
        !ict->SendInvite(nullptr)) {
      Done(dialog.Get());
      ++failures;
      return false;
    }
    ++callsStarted;
    _calls.push_back(dialog);
    return true;
  }
  void OnReceiveResponse(SipDialog* dialog, InviteClientTransaction* ict) override {
    VRefPtr<IKorvaneResponse> response;
    VRefPtr<IKorvaneRequest> invite;
    if (!ict->GetResponse(&response) || !ict->GetInvite(&invite)) return;
    int status = response->get_StatusCode();
    if (status < 200) return;
    if (status >= 300) {
      ++callsRefused;
      Done(dialog);
      return;
    }
    // The ACK of a 2xx is the usage's, then the BYE (an INFO before it when asked).
    if (!Send(dialog, ISipMethod::ACK, invite->get_CSeqNumber(), true) ||
        (infoBeforeBye && !Send(dialog, ISipMethod::INFO, 0, false)) ||
        !Send(dialog, ISipMethod::BYE, 0, false)) {
      ++failures;
      Done(dialog);
    }
  }
  void OnReceiveResponse(SipDialog* dialog, NonInviteClientTransaction* nict) override {
    VRefPtr<IKorvaneResponse> response;
    if (!nict->GetResponse(&response) || response->get_StatusCode() < 200) return;
    bool info = response->get_SipMethod() &&
                response->get_SipMethod()->c_enum() == ISipMethod::INFO;
    if (response->get_StatusCode() < 300) {
      ++(info ? infosAnswered : callsCompleted);
    } else {
      ++failures;
    }
    dialog->ReleaseTransaction(nict);
    // With an INFO out, the dialog stays until the INFO's own end.
    if (!infoBeforeBye || dialog->GetTransactionCount() == 0) Done(dialog);
  }
  void OnTimeoutResponse(SipDialog* dialog, InviteClientTransaction* ict) override {
    ++timeouts;
    dialog->ReleaseTransaction(ict);
    Done(dialog);
  }
  void OnTimeoutResponse(SipDialog* dialog, NonInviteClientTransaction* nict) override {
    ++timeouts;
    dialog->ReleaseTransaction(nict);
    if (!infoBeforeBye || dialog->GetTransactionCount() == 0) Done(dialog);
  }
  void OnTimeoutAck(SipDialog* dialog, InviteServerTransaction*) override {
    ++timeouts;
    Done(dialog);
  }
  void OnReceiveErrRequest(SipDialog*, int, int) override { ++failures; }
  void OnSendErrRequest(SipDialog* dialog, InviteClientTransaction*) override {
    ++failures;
    Done(dialog);
  }
  void OnSendErrRequest(SipDialog* dialog, NonInviteClientTransaction*) override {
    ++failures;
    Done(dialog);
  }
  void OnSendErrReliableResponse(SipDialog* dialog, InviteServerTransaction*) override {
    ++failures;
    Done(dialog);
  }

  // Lets go of what is done; call it from the pumping loop.
  void Tick() {
    auto now = std::chrono::steady_clock::now();
    for (size_t i = 0; i < _ringing.size();) {
      if (_ringing[i].due > now) {
        ++i;
        continue;
      }
      Ringing r = _ringing[i];
      _ringing.erase(_ringing.begin() + static_cast<long>(i));
      if (!Answer(r.ist.Get(), 200)) ++failures;
      r.dialog->ReleaseTransaction(r.ist.Get());
    }
    std::vector<VRefPtr<SipDialog> > done;
    done.swap(_done);
    for (auto& d : done) {
      SipStackManager::Get()->RemoveSipStackListener(d.Get(), this);
      SipStackManager::Get()->ReleaseSipDialog(d.Get());
      for (size_t i = 0; i < _calls.size(); ++i) {
        if (_calls[i].Get() == d.Get()) {
          _calls.erase(_calls.begin() + static_cast<long>(i));
          break;
        }
      }
    }
  }
  size_t OpenCalls() const { return _calls.size(); }

  // UAS: a 100 before the 180; the 200 that long after the 180 (0: at once). UAC: an INFO
  // sent between the ACK and the BYE.
  bool tryingFirst = false;
  int okDelayMs = 0;
  bool infoBeforeBye = false;

  int invites = 0, acks = 0, byes = 0, options = 0, others = 0, infosAnswered = 0;
  int callsStarted = 0, callsCompleted = 0, callsRefused = 0;
  int timeouts = 0, failures = 0;

 private:
  template <class T>
  static bool Answer(T* transaction, int status) {
    VRefPtr<IKorvaneResponse> response;
    return transaction->CreateResponse(status, &response) && transaction->SendResponse();
  }
  static bool Address(IKorvaneRequest* request, const std::string& target) {
    VRefPtr<ISipFromTo> fromTo;
    if (!request->get_FromTo(&fromTo) || fromTo.IsNull()) return false;
    VString from("<sip:alice@127.0.0.1>");
    VString to(("<sip:bob@" + target + ">").c_str());
    if (!fromTo->ParseFrom(from) || !fromTo->ParseTo(to)) return false;
    VRefPtr<ISipUri> uri;
    return fromTo->CreateRequestURI(&uri) && !uri.IsNull() && request->put_RequestURI(uri.Get());
  }
  // An in-dialog request; an ACK takes the INVITE's CSeq number and waits for nothing.
  bool Send(SipDialog* dialog, int method, uint32_t cseq, bool forget) {
    VRefPtr<NonInviteClientTransaction> nict;
    VRefPtr<IKorvaneRequest> request;
    if (!dialog->CreateTransaction(&nict) || !nict->CreateRequest(method, &request)) return false;
    if (cseq) request->put_CSeqNumber(cseq);
    bool sent = nict->SendRequest(nullptr);
    if (forget || !sent) dialog->ReleaseTransaction(nict.Get());
    return sent;
  }
  void Done(SipDialog* dialog) {
    for (auto& d : _done) {
      if (d.Get() == dialog) return;
    }
    _done.push_back(VRefPtr<SipDialog>(dialog));
  }

  struct Ringing {
    VRefPtr<SipDialog> dialog;
    VRefPtr<InviteServerTransaction> ist;
    std::chrono::steady_clock::time_point due;
  };
  std::vector<VRefPtr<SipDialog> > _calls;
  std::vector<VRefPtr<SipDialog> > _done;
  std::vector<Ringing> _ringing;
};

}  // namespace siptest

#endif
