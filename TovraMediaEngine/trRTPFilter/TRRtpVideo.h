// Shape shared by every video payload format: the packetiser sends each finished packet
// through its callback on the video send thread; the depacketiser hands each reassembled frame
// to its callback on the thread that receives video packets. No lock.
#ifndef TR_RTP_VIDEO_H
#define TR_RTP_VIDEO_H

#include "TRRtp.h"

class TRVideoEncoder : public ZTObject {
 public:
  virtual ~TRVideoEncoder();
  // The packet capacity, or -1.
  virtual int CreateEnc(TR_RTPInfo& info);
  // Sends one frame as packets; the length, or 0 when refused.
  virtual int Encode(const void* frame, int length, qx_u8** packet, int* packetLength, int kind) = 0;
  // A frame not sent (a paused sender): its timestamp passes, no sequence number.
  void SkipFrame() {
    if (m_packet) advanceTimestamp();
  }
  virtual void SetTRControlCB(TR_PAYLOAD_CB cb, void* context) {
    m_cb = cb;
    m_context = context;
  }
  virtual qx_u8* GetBuffer() { return m_packet ? m_packet->GetPayload() : nullptr; }
  qx_u32 GetTimestampIncrement() const { return m_increment; }

 protected:
  TRVideoEncoder(const char* name, qx_u32 capacity);
  void advanceTimestamp();
  // Header bytes (if any) then data behind the RTP header; sends and advances the sequence.
  void OutputData(const qx_u8* header, qx_u32 headerLength, const qx_u8* data, qx_u32 length, bool marker);

  const char* m_name;
  qx_u32 m_capacity;
  TRRtpPacket* m_packet;
  TR_PAYLOAD_CB m_cb;
  void* m_context;
  qx_u32 m_timestamp;
  qx_u32 m_increment;
};

class TRVideoDecoder : public ZTObject {
 public:
  virtual ~TRVideoDecoder();
  // The initial frame buffer size, or 0 / a negative value on failure.
  virtual int CreateDec(TR_RTPInfo& info);
  // The packet length when taken, 0 when refused.
  virtual int Decode(const void* packet, int length, qx_u8** data, int* dataLength) = 0;
  virtual void SetTRControlCB(TR_PAYLOAD_CB cb, void* context) {
    m_cb = cb;
    m_context = context;
  }
  virtual qx_u16 GetRecvSeq() const { return m_recvSeq; }
  virtual qx_u32 GetRecvTimeStamp() const { return m_recvTs; }
  bool SendCallback();

 protected:
  TRVideoDecoder(const char* name, qx_u32 frameSize);
  // Header read and payload type checked; false when the packet is refused.
  bool readPacket(const void* packet, int length, TRRtpHeaderInfo* h);

  const char* m_name;
  qx_u32 m_frameSize;
  TRRtpVideoFrame m_frame;
  qx_u32 m_pt;
  TR_PAYLOAD_CB m_cb;
  void* m_context;
  qx_u16 m_recvSeq;
  qx_u32 m_recvTs;
};

#endif
