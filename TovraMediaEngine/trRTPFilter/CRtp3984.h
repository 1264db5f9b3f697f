// H.264 payload format (RFC 3984): parameter sets as single NAL unit packets, the picture as
// one packet or FU-A fragments of at most 1200 bytes of NAL data; received packets put back in
// order within a frame and rebuilt into Annex B access units with four-byte start codes.
#ifndef CRTP3984_H
#define CRTP3984_H

#include "TRRtpVideo.h"

class CRtp3984Enc : public TRVideoEncoder {
 public:
  static const qx_u32 kFragment = 1200;
  CRtp3984Enc() : TRVideoEncoder("CRtp3984Enc", 2200) {}
  int Encode(const void* frame, int length, qx_u8** packet, int* packetLength, int kind) override;
};

class CRtp3984Dec : public TRVideoDecoder {
 public:
  static const int kSlots = 50;
  static const int kSlotPayload = 1500;
  // How far behind the last packet given one is taken as late rather than a jump (RFC 3550 A.1).
  static const qx_u16 kMaxMisorder = 100;

  CRtp3984Dec();
  ~CRtp3984Dec() override;
  int CreateDec(TR_RTPInfo& info) override;
  int Decode(const void* packet, int length, qx_u8** data, int* dataLength) override;

 private:
  struct Slot {
    qx_u16 seq;
    qx_u16 marker;
    qx_u32 timestamp;
    qx_u32 ssrc;
    qx_s32 length;
    qx_u8 payload[kSlotPayload];
  };
  int AddFrame(const qx_u8* payload, qx_u32 length, qx_u16 seq, qx_u32 timestamp, qx_u32 ssrc, bool marker);
  bool append(const qx_u8* data, qx_u32 length, qx_u32 ssrc, qx_u32 timestamp, qx_u16 seq);
  void deliver();
  int takeFreeSlot();

  void hold(const TRRtpHeaderInfo& h, int slot);

  Slot* m_slots;
  // Held packets in order (slot indices), and which slots are free.
  int m_held[kSlots];
  int m_heldCount;
  bool m_free[kSlots];
  // The last packet given to reassembly and the last one reassembled, each with its source;
  // none yet until the flags are set (0 is a sequence number like any other).
  bool m_given;
  qx_u16 m_lastGiven;
  qx_u32 m_givenSsrc;
  bool m_reassembled;
  qx_u16 m_lastReassembled;
  qx_u32 m_reassembledSsrc;
  qx_u32 m_lastTimestamp;
  // A packet of the picture being rebuilt was lost: the rest of it is dropped.
  bool m_broken;
  bool m_aggregation;
  qx_u8* m_scratch;
};

#endif
