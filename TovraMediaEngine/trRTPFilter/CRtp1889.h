// Generic audio payload format (RFC 3550 audio/video profile): codec frames sent as they are,
// comfort noise after RFC 3389 and telephone events after RFC 2833. The packetiser returns each
// finished packet to the send path; the depacketiser returns the payload to the receive path.
// Each object belongs to its direction's thread.
#ifndef CRTP1889_H
#define CRTP1889_H

#include "TRRtp.h"

// Frame kinds given to Encode.
enum {
  TR_FRAME_VOICE = 0,
  TR_FRAME_CN = 1,
  TR_FRAME_VOICE2 = 2,
  TR_FRAME_EVENT = 3,
  TR_FRAME_EVENT_START = 4,
  TR_FRAME_EVENT_END = 5
};

class CRtp1889Enc : public ZTObject {
 public:
  static const qx_u32 kCapacity = 1024;

  CRtp1889Enc();
  virtual ~CRtp1889Enc();
  CRtp1889Enc(const CRtp1889Enc&) = delete;
  CRtp1889Enc& operator=(const CRtp1889Enc&) = delete;

  // memory: at least kCapacity bytes, owned by the send path.
  int CreateEnc(TR_RTPInfo& info, qx_u8* memory);
  // One packet: its length (payload + 12), 0 on failure.
  int Encode(const void* data, int length, qx_u8** packet, int* packetLength, int kind);
  // A frame's time passes with no packet (a paused sender): the timestamp moves on by the
  // frame, the sequence number only with a packet (RFC 3550 5.1).
  void SkipFrame();
  qx_u8* GetBuffer() const { return m_packet ? m_packet->GetPayload() : nullptr; }
  bool SetComfortNoise(bool on);
  bool GetComfortNoise() const { return m_comfortNoise; }
  void SetVAD(qx_u16 payloadType, qx_u32 hangOverMs);
  qx_u32 GetSamplesPerFrame() const { return m_samplesPerFrame; }

 protected:
  explicit CRtp1889Enc(const char* name);
  // Puts the payload of a voice frame behind the header; its length, or -1.
  virtual int voicePayload(const void* data, int length);
  // The packet length after writing the payload, or 0.
  qx_u32 writePayload(const void* data, qx_u32 length) { return m_packet ? m_packet->Write(data, length) : 0; }
  qx_s32 sampleRate() const { return m_info.sampleRate; }
  const char* m_name;

 private:
  TRRtpPacket* m_packet;
  TR_RTPInfo m_info;
  int m_packetLength;
  bool m_talkspurt;
  bool m_comfortNoise;
  qx_u32 m_samplesPerFrame;
  qx_u32 m_timestamp;
  qx_u32 m_eventTimestamp;
  qx_u16 m_cnPayloadType;
  qx_u32 m_hangOver;
  bool m_cnRun;
};

class CRtp1889Dec : public ZTObject {
 public:
  CRtp1889Dec();
  virtual ~CRtp1889Dec() {}

  int CreateDec(TR_RTPInfo& info);
  // The payload and its length (also returned); 0 when the packet is refused. 1 byte is
  // comfort noise, 4 bytes a telephone event, anything else media.
  int Decode(const void* packet, int length, qx_u8** data, int* dataLength);
  qx_u16 GetRecvSeq() const { return m_seq; }
  qx_u32 GetRecvTimeStamp() const { return m_timestamp; }
  // 0 selects the static comfort-noise type 13, as on the send side.
  void SetVAD(qx_u16 payloadType) { m_cnPayloadType = payloadType ? payloadType : 13; }

 protected:
  // Checks the header and the payload type; the payload, or false (logged).
  bool readHeader(const void* packet, int length, const char* name, TRRtpHeaderInfo* h);
  qx_u32 m_pt;
  qx_u32 m_eventPt;
  qx_u16 m_cnPayloadType;
  qx_u16 m_seq;
  qx_u32 m_timestamp;
  const qx_u8* m_data;
  int m_dataLength;
};

#endif
