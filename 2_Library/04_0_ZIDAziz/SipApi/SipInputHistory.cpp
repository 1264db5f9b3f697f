#include "SipInputHistory.h"

#include "BaseApi/VNew.h"
#include "KorvaneApi/ISipID.h"
#include "QH_Time.h"
#include "SipLog.h"

SipInputHistory::SipInputHistory() : _resource("SipInputHistory") {}

SipInputHistory::~SipInputHistory() {
  while (_list.Head()) Free(_list.Head());
}

int SipInputHistory::AddInputRequest(ISipID* pID) { return AddInputResponse(pID, 0); }

int SipInputHistory::AddInputResponse(ISipID* pID, int code) {
  SIP_CHECK_VALUE_RET(pID != nullptr, "pID != NULL", INPUT_BAD, INPUT_BAD);
  uint32_t key = SipIdCallKey(pID);
  XNode* found = _list.Find(key, [pID](XNode* n) { return n->id->IsIsomorphic(pID); });
  uint64_t now = static_cast<uint64_t>(QH_TmGetMilisec());
  int result = INPUT_REPEAT;
  if (!found) {
    XNode* node = V_NEW(XNode);
    if (!node) {
      SIP_LOG(ERR, "Alloc Fail");
      V_LOG_ASSERT_EXP(false, "false", SIP_MODULE, 1, SIP_SUBMASK);
      // Nothing can be remembered: pass the message on rather than lose it.
      return INPUT_NEW;
    }
    pID->AddRef();
    *node = XNode{now + kLifetimeMs, pID, code, nullptr, nullptr, 0, nullptr, nullptr};
    _list.Append(node, key);
    result = INPUT_NEW;
  } else if (found->code >= 100 && found->code <= 199 && found->code < code) {
    found->expireTime = now + kLifetimeMs;
    found->code = code;
    result = INPUT_NEW;
  }
  ArmIfIdle(_list.Head() != nullptr);
  return result;
}

void SipInputHistory::Forget(ISipID* pID) {
  SIP_CHECK_VALUE(pID != nullptr, "pID != NULL", pID, );
  XNode* found = _list.Find(SipIdCallKey(pID), [pID](XNode* n) { return n->id->IsIsomorphic(pID); });
  if (found) Free(found);
}

void SipInputHistory::Free(XNode* node) {
  _list.Unlink(node);
  node->id->Release();
  V_DELETE(node);
}

int SipInputHistory::OnTimer(IVTimer*) {
  uint64_t now = static_cast<uint64_t>(QH_TmGetMilisec());
  // Only the head is looked at: an entry renewed later holds back younger ones until it goes.
  while (_list.Head() && _list.Head()->expireTime <= now) Free(_list.Head());
  ArmIfIdle(_list.Head() != nullptr);
  return 0;
}
