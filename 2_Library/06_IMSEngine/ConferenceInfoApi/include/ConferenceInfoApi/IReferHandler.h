// Builds and sends one REFER asking a conference focus to invite participants (RFC 3515; one
// participant in Refer-To with method=INVITE, several as a recipient list, RFC 5368), in a
// call's dialog or outside any dialog, and reports the final answer to an
// IReferEventListener (declared with the call engine). Made by IConferenceInfoFactory; IMS
// pumping thread.
#ifndef CONFERENCEINFOAPI_IREFERHANDLER_H
#define CONFERENCEINFOAPI_IREFERHANDLER_H

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"

class IInviteSession;
class IReferEventListener;
class ISipContents;
class ISipRequest;

class IReferHandler : public IRef {
 public:
  // A new REFER, in session's dialog when session is given (not counted). Always true.
  virtual bool Init(bool useReferSub, IReferEventListener* listener, IInviteSession* session) = 0;
  virtual void AddHeader(VString name, VString value) = 0;
  virtual void AddContent(ISipContents* body) = 0;
  virtual void SetRequestUri(VString uri) = 0;
  // Split at ";": two or more pieces make a multiple REFER.
  virtual void SetParticipant(VString participants) = 0;
  // True when the REFER was handed to the session or the out-of-dialog manager.
  virtual bool Send(void* userData) = 0;
  virtual void OnReceiveNotify(ISipRequest* request) = 0;
};

#endif
