// The time-driven half of the transaction layer for one transceiver: packets that wait for an
// answer are retransmitted over UDP on the RFC 3261 schedule (interval doubling up to T2) and
// given up at their deadline over UDP and TCP, reported to the owning transceiver. One timer
// serves every queued packet. Made by SipFactory::CreateRetransmissionQueue; stack thread only;
// listener callbacks may re-enter the queue.
#ifndef SIPAPI_RETRANSMISSIONQUEUE_H
#define SIPAPI_RETRANSMISSIONQUEUE_H

#include <stdint.h>

#include <map>
#include <unordered_map>

#include "BaseApi/IRef.h"
#include "BaseApi/IVTimer.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VResource.h"
#include "KorvaneApi/ISipPacket.h"
#include "SipFactory.h"
#include "SipIdIndex.h"

class ISipID;
class ISipMessage;
class IRetransmissionListener;

class RetransmissionQueue : public IRef, public IVTimerListener {
 public:
  enum PacketType { INVITE_REQUEST = 0, RELIABLE_RESPONSE = 1, NON_INVITE_REQUEST = 2 };
  // The timer manager fires timers due within this many ms of its pass; a pass takes what is
  // due that soon, so a re-arm inside a pass never spins in the same walk.
  static const uint32_t kToleranceMs = 20;

  struct QueNode {
    VRefPtr<ISipPacket> packet;
    int32_t type;
    uint32_t interval;
    uint32_t cap;
    uint64_t lastSent;
    uint64_t deadline;
    int32_t transCount;
    // A reliable response that is provisional (1xx, RFC 3262) rather than final.
    bool provisional;
    // Bookkeeping: queue order, call index, due order, pass marker.
    uint64_t seq;
    uint64_t pass;
    QueNode* next;
    QueNode* prev;
    uint32_t indexKey;
    QueNode* indexPrev;
    QueNode* indexNext;
    std::multimap<uint64_t, QueNode*>::iterator dueAt;
  };

  RetransmissionQueue();
  ~RetransmissionQueue() override;
  RetransmissionQueue(const RetransmissionQueue&) = delete;
  RetransmissionQueue& operator=(const RetransmissionQueue&) = delete;

  int PreCreate();
  void SetTransportLayer(TransportLayer layer) { _layer = layer; }
  TransportLayer GetTransportLayer() const { return _layer; }
  void SetRetransmitListener(IRetransmissionListener* listener);
  // Kills the timer and drops every packet without a report.
  void RetransmissionInit();
  void StartRetransmission(ISipPacket* packet, PacketType type);
  // rack: the RAck of a stopping PRACK, which ends only the provisional response it names.
  void StopRetransmission(ISipID* sipId, bool fireSendError, const VString& rack = VString());
  void SetIntervalToT2(ISipID* sipId);
  int GetTransCount(ISipPacket* packet);
  void AddTransCount(ISipPacket* packet);
  int OnTimer(IVTimer* timer) override;

  int32_t GetCount() const { return _list.Count(); }

 private:
  IRetransmissionListener* GetListener();
  void FireRetransmit(ISipPacket* packet);
  void FireTimeout(ISipID* sipId, ISipMessage* message, bool isRequest);
  void FireSendError(ISipID* sipId, ISipMessage* message, bool isRequest);
  void SetNextInterval(QueNode* node);
  void TimerSetter(uint64_t now);
  // The node's place in due order after a change of its times.
  void Reschedule(QueNode* node);
  uint64_t DueTime(const QueNode* node) const;
  QueNode* FindPacket(ISipPacket* packet) const;
  // The first node that the stopping identity ends by its own transaction's rules.
  QueNode* FindEnded(ISipID* sipId, int method, const VString& rack) const;
  void RemoveNode(QueNode* node);

  TransportLayer _layer;
  VRefPtr<IVTimer> _timer;
  SipCallList<QueNode> _list;
  std::multimap<uint64_t, QueNode*> _due;
  std::unordered_multimap<const ISipPacket*, QueNode*> _byPacket;
  uint64_t _listenerId;
  uint64_t _nextSeq;
  uint64_t _passCount;
  bool _inPass;
  VResource _resource;
};

#endif
