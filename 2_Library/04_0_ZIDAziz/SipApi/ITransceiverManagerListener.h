// What the transport hands up to the stack (SipStack implements it): every new request and
// response, transaction time-outs and send errors. Kept by identifier. Stack thread.
#ifndef SIPAPI_ITRANSCEIVERMANAGERLISTENER_H
#define SIPAPI_ITRANSCEIVERMANAGERLISTENER_H

#include "BaseApi/VListener.h"

class IKorvaneRequest;
class IKorvaneResponse;

class ITransceiverManagerListener : public VListener {
 public:
  virtual void OnInputRequest(IKorvaneRequest* request) = 0;
  // Whether a request with a To tag belongs to a dialog here.
  virtual bool HasDialogOf(IKorvaneRequest*) { return true; }
  virtual void OnTimeoutRequest(IKorvaneRequest* request) = 0;
  virtual void OnTimeoutReliableResponse(IKorvaneResponse* response) = 0;
  virtual void OnInputResponse(IKorvaneResponse* response) = 0;
  virtual void OnSendErrRequest(IKorvaneRequest* request) = 0;
  virtual void OnSendErrReliableResponse(IKorvaneResponse* response) = 0;
};

#endif
