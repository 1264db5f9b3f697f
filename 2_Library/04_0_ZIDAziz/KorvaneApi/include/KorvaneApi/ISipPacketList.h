// An ordered list of packets under its own recursive lock (the TCP transport's queue per
// connection); packets are told apart by object, never by content. Made by IKorvaneFactory::
// CreateSipPacketList; safe from several threads, used on the SIP stack's thread here.
#ifndef KORVANEAPI_ISIPPACKETLIST_H
#define KORVANEAPI_ISIPPACKETLIST_H

#include "BaseApi/IRef.h"

class ISipPacket;

class ISipPacketList : public IRef {
 public:
  // Read without the lock.
  virtual bool IsEmpty() = 0;
  virtual bool RemoveSipPacket(ISipPacket* packet) = 0;
  virtual bool get_Count(unsigned int* count) = 0;
  // False when this very packet is already in the list.
  virtual bool put_SipPacket(ISipPacket* packet) = 0;
  // The oldest packet, not removed.
  virtual bool get_SipPacket(ISipPacket** packet) = 0;
};

#endif
