// The identity of a message: type, method, Call-ID, tags and two digests (which call, which
// request in it), by which the SIP stack matches retransmissions, answers and CANCELs. Made by
// CSipMessage::CreateSipID (through IKorvaneFactory::CreateSipID); the SIP stack's thread.
#ifndef KORVANEAPI_ISIPID_H
#define KORVANEAPI_ISIPID_H

#include "BaseApi/IRef.h"

class IVMD5;
class ISipCallID;
class ISipTag;
class ISipMethod;
class VString;

class ISipID : public IRef {
 public:
  // The same message again.
  virtual bool IsIsomorphic(ISipID* other) = 0;
  // This message answers other.
  virtual bool IsTriggeredBy(ISipID* other) = 0;
  // other ends the retransmission of this message.
  virtual bool IsStoppedBy(ISipID* other) = 0;
  virtual bool IsSameCall(ISipID* other) = 0;
  // The same call seen from the other side of the dialog (this From tag against other's To).
  virtual bool IsSameCallWithReverseTag(ISipID* other) = 0;
  // ISipMessage::REQUEST or RESPONSE.
  virtual void put_MessageType(int type) = 0;
  virtual bool put_CallID(ISipCallID* callId) = 0;
  virtual bool put_CompartmentID(IVMD5* digest) = 0;
  virtual bool put_RequestID(IVMD5* digest) = 0;
  virtual bool put_ServerTag(ISipTag* tag) = 0;
  virtual bool put_ClientTag(ISipTag* tag) = 0;
  virtual bool put_Method(ISipMethod* method) = 0;
  virtual void get_MessageType(int* type) = 0;
  virtual bool get_CallID(ISipCallID** callId) = 0;
  virtual bool get_RequestID(IVMD5** digest) = 0;
  virtual bool get_Method(int* method) = 0;
  virtual bool get_CompartmentID(IVMD5** digest) = 0;
  virtual bool put_LocalTag(ISipTag* tag) = 0;
  virtual bool get_LocalTag(ISipTag** tag) = 0;
  // The top Via's branch: the transaction. Two messages of the same Call-ID and CSeq with
  // other branches are of other transactions (a re-try, a merged request); none matches any.
  virtual void put_Branch(const VString& branch) = 0;
};

#endif
