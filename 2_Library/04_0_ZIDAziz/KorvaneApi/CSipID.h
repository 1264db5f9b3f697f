// The identity of one message: type, method, Call-ID, both tags and the compartment and
// request digests, compared to find retransmissions, answers and the messages that stop a
// retransmission. Made by IKorvaneFactory::CreateSipID (filled by CSipMessage::CreateSipID);
// used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_CSIPID_H
#define KORVANEAPI_CSIPID_H

#include "BaseApi/IVMD5.h"
#include "BaseApi/VString.h"
#include "BaseApi/VRefPtr.h"
#include "KorvaneApi/ISipCallID.h"
#include "KorvaneApi/ISipID.h"
#include "KorvaneApi/ISipMethod.h"
#include "KorvaneApi/ISipTag.h"

class CSipID : public ISipID {
 public:
  CSipID() = default;
  ~CSipID() override = default;

  bool IsIsomorphic(ISipID* other) override;
  bool IsTriggeredBy(ISipID* other) override;
  bool IsStoppedBy(ISipID* other) override;
  bool IsSameCall(ISipID* other) override;
  bool IsSameCallWithReverseTag(ISipID* other) override;
  void put_MessageType(int type) override;
  bool put_CallID(ISipCallID* callId) override;
  bool put_CompartmentID(IVMD5* digest) override;
  bool put_RequestID(IVMD5* digest) override;
  bool put_ServerTag(ISipTag* tag) override;
  bool put_ClientTag(ISipTag* tag) override;
  bool put_Method(ISipMethod* method) override;
  void get_MessageType(int* type) override;
  bool get_CallID(ISipCallID** callId) override;
  bool get_RequestID(IVMD5** digest) override;
  bool get_Method(int* method) override;
  bool get_CompartmentID(IVMD5** digest) override;
  bool put_LocalTag(ISipTag* tag) override;
  bool get_LocalTag(ISipTag** tag) override;
  void put_Branch(const VString& branch) override;

  int GetMethod() const;
  int GetMessageType() const { return m_messageType; }
  bool IsRequest() const { return m_messageType == 0; }
  bool IsResponse() const { return m_messageType == 1; }
  bool IsCancelRequest() const { return IsRequest() && GetMethod() == ISipMethod::CANCEL; }
  bool IsAckRequest() const { return IsRequest() && GetMethod() == ISipMethod::ACK; }
  bool IsInviteResponse() const { return IsResponse() && GetMethod() == ISipMethod::INVITE; }
  // With a server tag held: that tag's IsEqual(tag); without one: true only for a null tag.
  bool IsEqualServerTag(ISipTag* tag) const;

 private:
  // Both identities hold a method and a request ID, and the request IDs are equal.
  bool SameRequest(CSipID* other) const;
  bool SameCallAs(CSipID* other, bool reverseTag) const;
  // Of one transaction as far as both know: equal branches, or one without any.
  bool SameBranch(const CSipID* other) const;

  VRefPtr<ISipMethod> m_method;
  VRefPtr<IVMD5> m_requestId;
  VRefPtr<IVMD5> m_compartmentId;
  VRefPtr<ISipTag> m_serverTag;
  VRefPtr<ISipTag> m_clientTag;
  VRefPtr<ISipCallID> m_callId;
  int m_messageType = -1;
  VRefPtr<ISipTag> m_localTag;
  VString m_branch;
};

#endif
