// What a transceiver sent in answer to received messages in the last 32 s (every response,
// every ACK of a final response to INVITE), so a repeated request or response is answered with
// the same packet. Made by SipFactory::CreateOutputHistory; owned by its transceiver; stack
// thread only.
#ifndef SIPAPI_SIPOUTPUTHISTORY_H
#define SIPAPI_SIPOUTPUTHISTORY_H

#include <stdint.h>

#include "BaseApi/VRefPtr.h"
#include "BaseApi/VResource.h"
#include "SipHistoryTimer.h"
#include "SipIdIndex.h"
#include "SipLog.h"

class ISipID;
class ISipPacket;

class SipOutputHistory : public SipHistoryTimer {
 public:
  struct XNode {
    uint64_t expireTime;
    ISipPacket* packet;  // one reference held
    uint64_t putOrder;   // when it was last put, counted
    XNode* next;
    XNode* prev;
    uint32_t indexKey;
    XNode* indexPrev;
    XNode* indexNext;
  };

  SipOutputHistory();
  ~SipOutputHistory() override;
  SipOutputHistory(const SipOutputHistory&) = delete;
  SipOutputHistory& operator=(const SipOutputHistory&) = delete;

  // Keeps a sent packet, in the place of an earlier packet of the same message.
  bool PutSipPacket(ISipPacket* pPacket);
  // The kept packet that answers the identity, the one put last when several do (a 180 with
  // its To tag after a 100 without), with a reference for the caller.
  bool GetSipPacket(ISipID* pID, ISipPacket** out);
  bool Clear(ISipID* pID);
  int OnTimer(IVTimer* timer) override;

  int32_t GetCount() const { return _list.Count(); }

 private:
  void Free(XNode* node);

  SipCallList<XNode> _list;
  uint64_t _putCount = 0;
  VResource _resource;
};

// A repeated final response to INVITE: sends again over `via` the ACK that `history` keeps for
// the identity, logging `resent` or `failed`. False when the history keeps none (or is absent).
template <class Transceiver>
bool ResendKeptAck(SipOutputHistory* history, Transceiver* via, ISipID* id, const char* resent,
                   const char* failed) {
  VRefPtr<ISipPacket> ack;
  if (!history || !via || !history->GetSipPacket(id, &ack) || ack.IsNull()) return false;
  if (via->SendRequest(ack.Get())) {
    SIP_LOG(DBG, "%s", resent);
  } else {
    SIP_LOG(ERR, "%s", failed);
  }
  return true;
}

#endif
