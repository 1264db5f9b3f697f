// The server side of one received INVITE: checks the body against Content-Length, delivers the
// INVITE upwards, lets the usage build and send provisional and final responses, and takes the
// ACK of a final response that is not a 2xx. Retransmission of reliable responses and Timer H
// run in the transceiver's retransmission queue; there is no Timer I. Made by
// SipFactory::CreateISTransaction; held by its dialog; stack thread only.
#ifndef SIPAPI_INVITESERVERTRANSACTION_H
#define SIPAPI_INVITESERVERTRANSACTION_H

#include <stdint.h>

#include "BaseApi/IRef.h"
#include "BaseApi/IVTimer.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VResource.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "TransactionState.h"

class SipDialog;

class InviteServerTransaction : public IRef, public VResource, public IVTimerListener {
 public:
  explicit InviteServerTransaction(SipDialog* dialog);
  ~InviteServerTransaction() override;
  InviteServerTransaction(const InviteServerTransaction&) = delete;
  InviteServerTransaction& operator=(const InviteServerTransaction&) = delete;

  virtual int GetState() const;
  // Once only: later calls are refused.
  virtual bool SetID(int id);
  virtual bool GetID(int* id) const;
  virtual void ReceiveInvite(IKorvaneRequest* invite);
  virtual bool CreateResponse(int statusCode, IKorvaneResponse** response);
  virtual bool SendResponse();
  // The ACK of a final response that is not a 2xx.
  virtual void ReceiveAck(IKorvaneRequest* ack);
  // A reliable response got no ACK or PRACK within Timer H.
  virtual void TimeoutAck();
  // A final response could not be delivered.
  virtual void SendErrReliableResponse();
  virtual SipDialog* GetDialog() const;
  virtual bool GetInvite(IKorvaneRequest** invite) const;
  virtual bool GetResponse(IKorvaneResponse** response) const;

  // CreateResponse then SendResponse.
  bool SendErrResponse(int statusCode);

  // Whether the refused INVITEs that wait for their ACK or Timer H hold the most they may, all
  // told: each weighs kRefusalCost and its body. A new refusal is then sent once and kept
  // nowhere, its transaction ended at once as at Timer H, so that a stranger's stream of
  // refused INVITEs, never acknowledged, cannot take the process's memory, while every INVITE
  // is still handled as ever (the calls that ring among them).
  static bool RefusalsAtBudget();
  // Whether a refusal of an INVITE (its host address and port the INVITE's source) is sent
  // once and kept nowhere: past the budget, unless it goes to the user's own network or
  // refuses a re-INVITE of a call the user is in, whose refusals are sent again until
  // acknowledged (RFC 3261 17.2.1) as ever.
  static bool KeptNowhere(IKorvaneResponse* response);
  // The end of a refusal kept nowhere (stack thread, from the timer manager's walk).
  int OnTimer(IVTimer* timer) override;
  static const uint32_t kRefusalCost = 32u * 1024u;
  static const uint32_t kRefusalBudget = 32u * 1024u * 1024u;

 private:
  void KeepRefusal();
  void ReleaseRefusal();

  SipDialog* _pDialog;
  int32_t _nID;
  int32_t _eState;
  VRefPtr<IKorvaneRequest> _pInvite;
  VRefPtr<IKorvaneResponse> _pResponse;
  uint32_t _refusalWeight;  // counted in the refusals' total while not 0
  VRefPtr<IVTimer> _unkeptEnd;  // armed for a refusal sent past the budget
};

#endif
