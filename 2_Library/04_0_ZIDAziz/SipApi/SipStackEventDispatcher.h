// Hands every dialog event of the stack to the usage bound to the dialog, and offers requests
// of unbound dialogs to every new-dialog listener in registration order; a dialog nobody
// wants is released. Listeners are kept by identifier. Made by the stack manager's start
// (SipFactory::CreateSipStackEventDispatcher); stack thread only.
#ifndef SIPAPI_SIPSTACKEVENTDISPATCHER_H
#define SIPAPI_SIPSTACKEVENTDISPATCHER_H

#include <stdint.h>

#include "BaseApi/IRef.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VResource.h"
#include "BaseApi/Vector.h"
#include "ISipStackListener.h"
#include "SipDialog.h"

class SipStackEventDispatcher : public IRef, public ISipStackListener {
 public:
  struct SaveNode {
    VRefPtr<SipDialog> dialog;
    uint64_t listenerId;
  };

  SipStackEventDispatcher();
  ~SipStackEventDispatcher() override;
  SipStackEventDispatcher(const SipStackEventDispatcher&) = delete;
  SipStackEventDispatcher& operator=(const SipStackEventDispatcher&) = delete;

  virtual bool Start();
  virtual void Stop();
  virtual void AddNewDialogListener(ISipStackListener* listener);
  virtual void RemoveNewDialogListener(ISipStackListener* listener);
  virtual void AddSipStackListener(SipDialog* dialog, ISipStackListener* listener);
  virtual void RemoveSipStackListener(SipDialog* dialog, ISipStackListener* listener);

  void OnReceiveResponse(SipDialog* dialog, InviteClientTransaction* ict) override;
  void OnTimeoutResponse(SipDialog* dialog, InviteClientTransaction* ict) override;
  void OnReceiveResponse(SipDialog* dialog, NonInviteClientTransaction* nict) override;
  void OnTimeoutResponse(SipDialog* dialog, NonInviteClientTransaction* nict) override;
  bool OnReceiveInvite(SipDialog* dialog, InviteServerTransaction* ist) override;
  void OnTimeoutAck(SipDialog* dialog, InviteServerTransaction* ist) override;
  void OnErrorResponseAcked(SipDialog* dialog, InviteServerTransaction* ist) override;
  bool OnReceiveRequest(SipDialog* dialog, NonInviteServerTransaction* nist) override;
  void OnReceiveErrRequest(SipDialog* dialog, int method, int reason) override;
  void OnSendErrRequest(SipDialog* dialog, InviteClientTransaction* ict) override;
  void OnSendErrRequest(SipDialog* dialog, NonInviteClientTransaction* nict) override;
  void OnSendErrReliableResponse(SipDialog* dialog, InviteServerTransaction* ist) override;

  uint32_t GetNodeCount() const { return _saveNodes.Size(); }
  ISipStackListener* GetListener(SipDialog* dialog);
  void ReleaseDialog(SipDialog* dialog);

 private:
  // An event that is not a request: to the bound listener, else the dialog goes.
  template <class T, class Call>
  void Route(SipDialog* dialog, T* transaction, Call call);
  template <class T, class Call>
  bool Offer(SipDialog* dialog, T* transaction, Call call);
  // Some new-dialog listener would take a new call now.
  bool NewCallsTaken();

  Vector<uint64_t> _newDialogListeners;
  Vector<SaveNode> _saveNodes;
  VResource _resource;
};

#endif
