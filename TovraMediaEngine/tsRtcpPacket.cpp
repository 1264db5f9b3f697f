#include "tsRtcpPacket.h"

#include <srtp2/srtp.h>
#include <string.h>

#include "ZTBuffer.h"
#include "ZTCheck.h"
#include "ZTPlatform.h"
#include "ZTSecureRandom.h"

const char tsRtcpPacket::kCname[14] = "PC CHANNEL #0";

namespace {

void put16(qx_u8* p, qx_u32 v) {
  p[0] = static_cast<qx_u8>(v >> 8);
  p[1] = static_cast<qx_u8>(v);
}
void put32(qx_u8* p, qx_u32 v) {
  put16(p, v >> 16);
  put16(p + 2, v & 0xFFFF);
}
qx_u32 get32(const qx_u8* p) {
  return static_cast<qx_u32>(p[0]) << 24 | static_cast<qx_u32>(p[1]) << 16 | static_cast<qx_u32>(p[2]) << 8 | p[3];
}

void readBlock(const qx_u8* b, TsRtcpInfo* info, bool fromRR) {
  info->haveBlock = true;
  info->blockFromRR = fromRR;
  info->blockSsrc = get32(b);
  info->fractionLost = b[4];
  qx_u32 lost = static_cast<qx_u32>(b[5]) << 16 | static_cast<qx_u32>(b[6]) << 8 | b[7];
  // 24-bit signed (RFC 3550 6.4.1).
  info->cumulativeLost = (lost & 0x800000) ? static_cast<qx_s32>(lost | 0xFF000000u) : static_cast<qx_s32>(lost);
  info->extendedHighestSeq = get32(b + 8);
  info->jitter = get32(b + 12);
  info->lsr = get32(b + 16);
  info->dlsr = get32(b + 20);
}

// The first block, or the first about the SSRC asked for, which replaces a block about another.
void readBlocks(const qx_u8* blocks, qx_u32 count, TsRtcpInfo* info, bool fromRR, const qx_u32* about) {
  for (qx_u32 i = 0; i < count; ++i) {
    const qx_u8* b = blocks + 24 * i;
    const bool wanted = about && get32(b) == *about;
    if (wanted && info->haveBlock && info->blockSsrc == *about) return;
    if (wanted || !info->haveBlock) readBlock(b, info, fromRR);
    if (wanted || !about) return;
  }
}

}  // namespace

bool TsRtcpRead(const void* packet, qx_u32 length, TsRtcpInfo* info, const qx_u32* about) {
  if (!packet || !info) return false;
  memset(info, 0, sizeof *info);
  const qx_u8* p = static_cast<const qx_u8*>(packet);
  qx_u32 at = 0;
  while (at + 4 <= length) {
    const qx_u32 size = (static_cast<qx_u32>(p[at + 2]) << 8 | p[at + 3]) * 4u + 4u;
    if (size > length - at) return false;
    const qx_u8* sub = p + at;
    const qx_u32 count = sub[0] & 0x1F;
    const qx_u32 type = sub[1];
    if (type == 200) {
      // Sender info, then count report blocks of 24 bytes, all within the sub-packet.
      if (size < 28 || 28 + 24 * count > size) return false;
      if (!info->haveSR) {
        info->haveSR = true;
        info->srSsrc = get32(sub + 4);
        info->ntpSeconds = get32(sub + 8);
        info->ntpFraction = get32(sub + 12);
        info->rtpTimestamp = get32(sub + 16);
        info->packetCount = get32(sub + 20);
        info->octetCount = get32(sub + 24);
      }
      readBlocks(sub + 28, count, info, false, about);
    } else if (type == 201) {
      if (size < 8 || 8 + 24 * count > size) return false;
      readBlocks(sub + 8, count, info, true, about);
    }
    at += size;
  }
  return true;
}

tsRtcpPacket::tsRtcpPacket()
    : m_packet(nullptr), m_buffer(nullptr), m_Transfer(nullptr), m_ownSsrc(CreateSSRC()), m_srtp(nullptr),
      m_lastSrNtpMiddle(0) {}

tsRtcpPacket::~tsRtcpPacket() { Destroy(); }

qx_u32 tsRtcpPacket::CreateSSRC() {
  // Random per session (RFC 3550 8.1): the secure generator, so two sessions made in the same
  // millisecond differ.
  qx_u32 v = 0;
  if (!ZTSecureRandom(&v, sizeof v)) {
    v = static_cast<qx_u32>(ZT_time_gettick());
  }
  return v;
}

int tsRtcpPacket::Init() {
  if (!ZT_ASSERT(m_buffer == NULL)) return -1;
  if (!(m_buffer = new ZTBuffer())) {
    ZT_LOGW("m_buffer alloc fail");
    return -1;
  }
  m_packet = m_buffer->alloc(kBufferSize, true);
  if (!m_packet) {
    ZT_LOGW("m_buffer alloc() fail");
    Destroy();
    return -1;
  }
  if (!ZT_ASSERT(m_Transfer == NULL)) {
    Destroy();
    return -1;
  }
  if (!(m_Transfer = new ttController())) {
    ZT_LOGW("m_Transfer alloc fail");
    Destroy();
    return -1;
  }
  return 0;
}

int tsRtcpPacket::Create(const TT_Address* local, const TT_Address* remote, unsigned recvSize) {
  if (ZT_IS_BAD_PTR(local) || ZT_IS_BAD_PTR(remote)) return -1;
  if (Init() != 0) return -1;
  if (!m_Transfer->open(TT_MODE_SOCKET)) {
    ZT_LOGW("m_Transfer Open() fail");
    Destroy();
    return -1;
  }
  if (!m_Transfer->bind(local, recvSize)) {
    ZT_LOGW("m_Transfer Bind() fail");
    Destroy();
    return -1;
  }
  if (!m_Transfer->setRemote(remote)) {
    ZT_LOGW("m_Transfer SetRemote() fail");
    Destroy();
    return -1;
  }
  return 0;
}

int tsRtcpPacket::Create(TT_SENDCB cb, void* user) {
  if (!cb) {
    ZTBadPtr("cb", nullptr, __FILE__, __LINE__, __func__);
    return -1;
  }
  if (Init() != 0) return -1;
  if (!m_Transfer->open(TT_MODE_EXTERNAL)) {
    ZT_LOGW("m_Transfer Open() fail");
    Destroy();
    return -1;
  }
  if (!m_Transfer->setSendCallback(cb, user)) {
    ZT_LOGW("m_Transfer SetSendCallback() fail");
    Destroy();
    return -1;
  }
  return 0;
}

int tsRtcpPacket::SetRecvCallback(TT_RECVCB cb, void* user) {
  if (!cb || !user || !m_Transfer) {
    ZT_LOGW("eventCB, pUser, m_Transfer alloc fail");
    return -1;
  }
  return m_Transfer->setRecvCallback(cb, user) ? 0 : -1;
}

int tsRtcpPacket::Start() {
  if (!m_Transfer) {
    ZT_LOGW("m_Transfer Start fail");
    return -1;
  }
  return m_Transfer->startRecv() ? 0 : -1;
}

void tsRtcpPacket::PutData(const void* packet, unsigned length) {
  if (m_Transfer) m_Transfer->recv(packet, length);
}

int tsRtcpPacket::SetSocketOption(int option, const void* value, unsigned length) {
  if (!m_Transfer) return -1;
  return m_Transfer->setSocketOption(option, value, length) ? 0 : -1;
}

qx_u32 tsRtcpPacket::writeBlock(qx_u8* b, const TRReport& r) {
  put32(b, r.ssrc);
  // Receiver reports carry the fraction lost as sender reports do (RFC 3550 6.4.2).
  b[4] = static_cast<qx_u8>(r.fractionLost);
  const qx_u32 lost = static_cast<qx_u32>(r.cumulativeLost) & 0xFFFFFF;
  b[5] = static_cast<qx_u8>(lost >> 16);
  b[6] = static_cast<qx_u8>(lost >> 8);
  b[7] = static_cast<qx_u8>(lost);
  put32(b + 8, r.highestSeq);
  put32(b + 12, static_cast<qx_u32>(r.jitter));
  put32(b + 16, r.lsr);
  put32(b + 20, r.dlsr);
  return 24;
}

qx_u32 tsRtcpPacket::writeSdes(qx_u8* s, qx_u32 ssrc) {
  s[0] = 0x81;
  s[1] = 202;
  put16(s + 2, 5);
  put32(s + 4, ssrc);
  s[8] = 1;
  s[9] = 13;
  memcpy(s + 10, kCname, 13);
  s[23] = 0;
  return 24;
}

int tsRtcpPacket::finish(qx_u32 length) {
  int len = static_cast<int>(length);
  if (m_srtp) {
    if (srtp_protect_rtcp(m_srtp, m_packet, &len) != srtp_err_status_ok) {
      ZT_LOGW("Fail to encrypt an RTCP packet");
      return -1;
    }
  }
  m_Transfer->send(m_packet, static_cast<unsigned>(len), 1);
  return len;
}

int tsRtcpPacket::SendSR(unsigned ssrc, unsigned rtpTimestamp, int packetCount, int octetCount,
                         const TRReport* report) {
  if (!m_Transfer || !m_packet) return 0;
  const qx_u64 now = ZT_time_gettick();
  qx_u8* p = m_packet;
  const qx_u32 blocks = report ? 1 : 0;
  p[0] = static_cast<qx_u8>(0x80 | blocks);
  p[1] = 200;
  put16(p + 2, 6 + 6 * blocks);
  put32(p + 4, ssrc);
  // NTP time (RFC 3550 4): seconds since 1900 and the fraction of a second in units of 2^-32 s,
  // so that the peer's LSR, DLSR and round trip are right.
  const qx_u32 seconds = static_cast<qx_u32>(now / 1000 + 2208988800ull);
  const qx_u32 fraction = static_cast<qx_u32>(((now % 1000) << 32) / 1000);
  put32(p + 8, seconds);
  put32(p + 12, fraction);
  m_lastSrNtpMiddle = seconds << 16 | fraction >> 16;
  put32(p + 16, rtpTimestamp);
  put32(p + 20, static_cast<qx_u32>(packetCount));
  put32(p + 24, static_cast<qx_u32>(octetCount));
  qx_u32 at = 28;
  if (report) at += writeBlock(p + at, *report);
  at += writeSdes(p + at, ssrc);
  return finish(at) < 0 ? -1 : 1;
}

int tsRtcpPacket::SendRR(qx_u32 ssrc, const TRReport* report) {
  if (!m_Transfer || !m_packet) {
    ZT_LOGW("m_Transfer alloc fail");
    return -1;
  }
  qx_u8* p = m_packet;
  const qx_u32 blocks = report ? 1 : 0;
  p[0] = static_cast<qx_u8>(0x80 | blocks);
  p[1] = 201;
  put16(p + 2, 1 + 6 * blocks);
  put32(p + 4, ssrc);
  qx_u32 at = 8;
  if (report) at += writeBlock(p + at, *report);
  at += writeSdes(p + at, ssrc);
  return finish(at) < 0 ? -1 : 0;
}

void tsRtcpPacket::Destroy() {
  if (m_Transfer) {
    m_Transfer->close();
    delete m_Transfer;
    m_Transfer = nullptr;
  }
  delete m_buffer;
  m_buffer = nullptr;
  m_packet = nullptr;
}
