#include "CSipID.h"

#include "BaseApi/RefObjImpl.h"
#include "KorvaneLog.h"

namespace {

template <class T>
bool GiveOut(const VRefPtr<T>& held, T** out) {
  if (!EnsureOutArgValid(out)) return false;
  if (held.IsNull()) return false;
  *out = held.Get();
  (*out)->AddRef();
  return true;
}

// Every identity comes from the factory, so the other side is one of ours.
CSipID* Other(ISipID* other) { return static_cast<CSipID*>(other); }

}  // namespace

int CSipID::GetMethod() const {
  return m_method.IsNull() ? ISipMethod::METHOD_UNKNOWN : m_method->c_enum();
}

bool CSipID::IsEqualServerTag(ISipTag* tag) const {
  if (m_serverTag.IsNull()) return tag == nullptr;
  return m_serverTag->IsEqual(tag);
}

bool CSipID::SameRequest(CSipID* other) const {
  if (!other || m_method.IsNull() || other->m_method.IsNull() || m_requestId.IsNull() ||
      other->m_requestId.IsNull()) {
    return false;
  }
  return m_requestId->IsEqual(other->m_requestId.Get());
}

bool CSipID::SameBranch(const CSipID* other) const {
  return m_branch.IsEmpty() || other->m_branch.IsEmpty() || m_branch.Equals(other->m_branch);
}

bool CSipID::IsIsomorphic(ISipID* other) {
  CSipID* o = Other(other);
  if (!SameRequest(o) || !SameBranch(o)) return false;
  return m_method->IsEqual(o->m_method.Get()) && IsEqualServerTag(o->m_serverTag.Get()) &&
         m_messageType == o->m_messageType;
}

bool CSipID::IsTriggeredBy(ISipID* other) {
  CSipID* o = Other(other);
  if (!SameRequest(o)) return false;
  // Only the other side's To tag counts: a request sent before the tag existed still matches.
  if (!o->m_serverTag.IsNull() && !IsEqualServerTag(o->m_serverTag.Get())) return false;
  if (IsRequest()) return IsAckRequest() && o->IsInviteResponse();
  // A response answers the request of its own transaction only.
  if (IsResponse()) {
    return o->IsRequest() && m_method->IsEqual(o->m_method.Get()) && SameBranch(o);
  }
  return false;
}

bool CSipID::IsStoppedBy(ISipID* other) {
  CSipID* o = Other(other);
  if (!SameRequest(o)) return false;
  if (!m_serverTag.IsNull() && !m_serverTag->IsEqual(o->m_serverTag.Get())) return false;
  if (IsRequest()) {
    if (o->IsResponse() && m_method->IsEqual(o->m_method.Get())) return SameBranch(o);
    return o->IsCancelRequest() && !IsCancelRequest();
  }
  if (IsResponse()) {
    K_ASSERT_EXP(GetMethod() == ISipMethod::INVITE, "GetMethod() == ISipMethod::INVITE");
    return GetMethod() == ISipMethod::INVITE && o->IsAckRequest();
  }
  return false;
}

bool CSipID::SameCallAs(CSipID* other, bool reverseTag) const {
  if (!other || m_callId.IsNull() || !m_callId->IsEqual(other->m_callId.Get())) return false;
  ISipTag* theirs = reverseTag ? other->m_serverTag.Get() : other->m_clientTag.Get();
  if (!m_clientTag.IsNull() && theirs) return m_clientTag->IsEqual(theirs);
  return true;
}

bool CSipID::IsSameCall(ISipID* other) { return SameCallAs(Other(other), false); }

bool CSipID::IsSameCallWithReverseTag(ISipID* other) { return SameCallAs(Other(other), true); }

void CSipID::put_MessageType(int type) { m_messageType = type; }

bool CSipID::put_CallID(ISipCallID* callId) {
  m_callId = callId;
  return true;
}

bool CSipID::put_CompartmentID(IVMD5* digest) {
  m_compartmentId = digest;
  return true;
}

bool CSipID::put_RequestID(IVMD5* digest) {
  m_requestId = digest;
  return true;
}

bool CSipID::put_ServerTag(ISipTag* tag) {
  m_serverTag = tag;
  return true;
}

bool CSipID::put_ClientTag(ISipTag* tag) {
  m_clientTag = tag;
  return true;
}

bool CSipID::put_Method(ISipMethod* method) {
  m_method = method;
  return true;
}

void CSipID::get_MessageType(int* type) {
  if (type) *type = m_messageType;
}

bool CSipID::get_CallID(ISipCallID** callId) { return GiveOut(m_callId, callId); }

bool CSipID::get_RequestID(IVMD5** digest) { return GiveOut(m_requestId, digest); }

bool CSipID::get_Method(int* method) {
  if (!method || m_method.IsNull()) return false;
  *method = m_method->c_enum();
  return true;
}

bool CSipID::get_CompartmentID(IVMD5** digest) { return GiveOut(m_compartmentId, digest); }

bool CSipID::put_LocalTag(ISipTag* tag) {
  m_localTag = tag;
  return true;
}

bool CSipID::get_LocalTag(ISipTag** tag) { return GiveOut(m_localTag, tag); }

void CSipID::put_Branch(const VString& branch) { m_branch = branch; }
