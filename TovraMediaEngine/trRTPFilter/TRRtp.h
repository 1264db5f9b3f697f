// What every RTP payload format of the media engine shares: the RTP settings record, the
// outgoing packet with its 12-byte header, the header reader, the buffer in which video
// depacketisers reassemble a frame, and the callback through which formats hand over packets
// and frames. Each object belongs to one send or receive thread.
#ifndef TR_RTP_H
#define TR_RTP_H

#include "ZTObject.h"
#include "ZTTypes.h"

class ZTBuffer;

typedef struct TR_RTPInfo {
  qx_u32 codecId;
  qx_u32 payloadType;     // low 7 bits used
  qx_s32 framesPerSecond; // audio: 1000 / ptime
  qx_u32 ptime;           // audio: ms per packet (0: taken from framesPerSecond)
  qx_u32 reserved2;
  qx_s32 sampleRate;      // audio: Hz
  qx_u32 eventPayloadType;
  qx_u32 reserved3;
  qx_u32 width;           // video
  qx_u32 height;
  double frameRate;
} TR_RTPInfo;

// (0, one finished packet or reassembled frame, its length, the context given with it).
typedef void (*TR_PAYLOAD_CB)(int, void*, int, void*);

// View of the 12 header bytes of an outgoing packet.
struct tagTRTRtpHdr {
  qx_u8 b[12];
  void SetMarker(bool on) { b[1] = static_cast<qx_u8>(on ? (b[1] | 0x80) : (b[1] & 0x7F)); }
  bool Marker() const { return (b[1] & 0x80) != 0; }
  void SetPT(qx_u32 pt) { b[1] = static_cast<qx_u8>((b[1] & 0x80) | (pt & 0x7F)); }
  qx_u32 PT() const { return b[1] & 0x7F; }
  void SetSeq(qx_u16 seq) {
    b[2] = static_cast<qx_u8>(seq >> 8);
    b[3] = static_cast<qx_u8>(seq);
  }
  qx_u16 Seq() const { return static_cast<qx_u16>(b[2] << 8 | b[3]); }
  void IncSeq() { SetSeq(static_cast<qx_u16>(Seq() + 1)); }
  void SetTS(qx_u32 ts) { put32(4, ts); }
  qx_u32 TS() const { return get32(4); }
  void SetSSRC(qx_u32 ssrc) { put32(8, ssrc); }
  qx_u32 SSRC() const { return get32(8); }

 private:
  void put32(int at, qx_u32 v) {
    b[at] = static_cast<qx_u8>(v >> 24);
    b[at + 1] = static_cast<qx_u8>(v >> 16);
    b[at + 2] = static_cast<qx_u8>(v >> 8);
    b[at + 3] = static_cast<qx_u8>(v);
  }
  qx_u32 get32(int at) const {
    return static_cast<qx_u32>(b[at]) << 24 | static_cast<qx_u32>(b[at + 1]) << 16 |
           static_cast<qx_u32>(b[at + 2]) << 8 | b[at + 3];
  }
};

// A received packet's header fields and where its payload lies.
struct TRRtpHeaderInfo {
  bool marker;
  qx_u32 payloadType;
  qx_u16 seq;
  qx_u32 timestamp;
  qx_u32 ssrc;
  const qx_u8* payload;
  qx_u32 payloadLength;
};

// Reads the fixed header, skips the CSRC list and a header extension and drops the padding
// (RFC 3550 5.1, 5.3.1); false (one log line) when the packet is shorter than they say.
bool TRRtpReadHeader(const void* packet, qx_s32 length, TRRtpHeaderInfo* info, const char* who);

class TRRtpPacket : public ZTObject {
 public:
  static const qx_u32 kHeaderSize = 12;

  TRRtpPacket();
  // The packet is written into memory the caller owns (at least the capacity given to init).
  explicit TRRtpPacket(qx_u8* memory);
  ~TRRtpPacket();
  TRRtpPacket(const TRRtpPacket&) = delete;
  TRRtpPacket& operator=(const TRRtpPacket&) = delete;

  bool init(qx_u32 capacity);
  // Payload copied behind the header (nothing copied when it already lies there); the packet
  // length, or 0 when it does not fit.
  qx_u32 Write(const void* data, qx_u32 length);

  qx_u8* GetPacket() const { return m_packet; }
  qx_u8* GetPayload() const { return m_payload; }
  qx_u32 GetCapacity() const { return m_capacity; }
  tagTRTRtpHdr* Header() const { return reinterpret_cast<tagTRTRtpHdr*>(m_packet); }

 private:
  ZTBuffer* m_buffer;
  qx_u8* m_packet;
  qx_u8* m_payload;
  qx_u32 m_capacity;
};

class TRRtpVideoFrame : public ZTObject {
 public:
  TRRtpVideoFrame();
  ~TRRtpVideoFrame();
  TRRtpVideoFrame(const TRRtpVideoFrame&) = delete;
  TRRtpVideoFrame& operator=(const TRRtpVideoFrame&) = delete;

  bool Alloc(qx_u32 size);
  void Reset() { m_restart = true; }
  void ClearBuffer() {
    m_length = 0;
    m_endBits = 0;
  }
  // Appends one piece of a frame; false when the piece was dropped. A piece of another source
  // or timestamp starts a new frame. A frame never grows past maxSize (0: no limit of its own).
  bool Add(const void* data, qx_u32 length, qx_u32 ssrc, qx_u32 timestamp, qx_u16 seq, int endBits);
  void SetMaxSize(qx_u32 maxSize) { m_maxSize = maxSize; }

  qx_u8* GetData() const;
  qx_u32 GetLength() const { return m_length; }
  qx_u32 GetTimestamp() const { return m_timestamp; }
  qx_u32 GetSSRC() const { return m_ssrc; }
  qx_u16 GetSeq() const { return m_seq; }

 private:
  ZTBuffer* m_buf;
  qx_u32 m_length;
  bool m_restart;
  qx_u32 m_ssrc;
  qx_u32 m_timestamp;
  qx_u16 m_seq;
  int m_endBits;
  qx_u8 m_mask;
  qx_u8 m_savedBits;
  qx_u32 m_maxSize;
};

#endif
