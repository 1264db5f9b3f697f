// One conference REFER: the request being built, its body parts and participants.
#ifndef CONFERENCEINFOAPI_REFERHANDLER_H
#define CONFERENCEINFOAPI_REFERHANDLER_H

#include <stdint.h>

#include "BaseApi/VRefPtr.h"
#include "BaseApi/Vector.h"
#include "ConferenceInfoApi/IReferHandler.h"
#include "SipApi/IInviteSession.h"
#include "SipApi/ISipContents.h"
#include "SipApi/ISipRequest.h"
#include "SipApi/ISipUsages.h"

class ReferHandler : public IReferHandler,
                     public IInDialogResponseListener,
                     public IOutDialogResponseListener {
 public:
  ReferHandler();
  ~ReferHandler() override;

  bool Init(bool useReferSub, IReferEventListener* listener, IInviteSession* session) override;
  void AddHeader(VString name, VString value) override;
  void AddContent(ISipContents* body) override;
  void SetRequestUri(VString uri) override;
  void SetParticipant(VString participants) override;
  bool Send(void* userData) override;
  void OnReceiveNotify(ISipRequest* request) override;

  void OnReceiveResponse(IInviteSession* session, ISipRequest* request, ISipResponse* response,
                         void* userData) override;
  void OnReceiveResponse(ISipRequest* request, ISipResponse* response, void* userData) override;

  ISipRequest* GetRequest() { return _request.Get(); }

 private:
  bool BuildRecipientList(VString& identifier);
  void Report(ISipRequest* request, ISipResponse* response, void* userData);

  IInviteSession* _session;
  VRefPtr<ISipRequest> _request;
  VRefPtr<ISipMultipartContents> _bodies;
  Vector<VString> _participants;
  uint64_t _listenerId;
  bool _useReferSub;
  bool _multiple;
};

#endif
