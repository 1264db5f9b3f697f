#include "SipOutputHistory.h"

#include "BaseApi/RefObjImpl.h"
#include "BaseApi/VNew.h"
#include "KorvaneApi/ISipID.h"
#include "KorvaneApi/ISipPacket.h"
#include "QH_Time.h"
#include "SipLog.h"

SipOutputHistory::SipOutputHistory() : _resource("SipOutputHistory") {}

SipOutputHistory::~SipOutputHistory() {
  while (_list.Head()) Free(_list.Head());
}

bool SipOutputHistory::PutSipPacket(ISipPacket* pPacket) {
  SIP_CHECK_VALUE_RET(pPacket != nullptr, "pPacket != NULL", 0, false);
  uint64_t now = static_cast<uint64_t>(QH_TmGetMilisec());
  uint32_t key = SipPacketCallKey(pPacket);
  XNode* found =
      _list.Find(key, [pPacket](XNode* n) { return n->packet->IsIsomorphic(pPacket); });
  if (found) {
    pPacket->AddRef();
    found->packet->Release();
    found->packet = pPacket;
    found->expireTime = now + kLifetimeMs;
    found->putOrder = ++_putCount;
  } else {
    XNode* node = V_NEW(XNode);
    if (!node) {
      SIP_LOG(ERR, "Alloc Fail");
      return false;
    }
    pPacket->AddRef();
    *node = XNode{now + kLifetimeMs, pPacket, ++_putCount, nullptr, nullptr, 0, nullptr, nullptr};
    _list.Append(node, key);
  }
  ArmIfIdle(_list.Head() != nullptr);
  return true;
}

bool SipOutputHistory::GetSipPacket(ISipID* pID, ISipPacket** out) {
  SIP_CHECK_VALUE_RET(pID != nullptr, "pID != NULL", 0, false);
  if (!EnsureOutArgValid(out)) return false;
  // A repeated request gets the most recent response again (RFC 3261 17.2.1).
  XNode* found = nullptr;
  _list.Find(SipIdCallKey(pID), [pID, &found](XNode* n) {
    if (n->packet->IsTriggeredBy(pID) && (!found || n->putOrder > found->putOrder)) found = n;
    return false;
  });
  if (!found) return false;
  found->packet->AddRef();
  *out = found->packet;
  return true;
}

bool SipOutputHistory::Clear(ISipID* pID) {
  SIP_CHECK_VALUE_RET(pID != nullptr, "pID != NULL", 0, false);
  XNode* found =
      _list.Find(SipIdCallKey(pID), [pID](XNode* n) { return n->packet->IsIsomorphic(pID); });
  if (found) Free(found);
  return true;
}

void SipOutputHistory::Free(XNode* node) {
  _list.Unlink(node);
  node->packet->Release();
  V_DELETE(node);
}

int SipOutputHistory::OnTimer(IVTimer*) {
  uint64_t now = static_cast<uint64_t>(QH_TmGetMilisec());
  while (_list.Head() && _list.Head()->expireTime <= now) Free(_list.Head());
  ArmIfIdle(_list.Head() != nullptr);
  return 0;
}
