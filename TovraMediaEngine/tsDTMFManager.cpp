#include "tsDTMFManager.h"

#include <string.h>

#include "QXDtmfToneGenerator.h"
#include "ZTCheck.h"

tsDTMFManager::tsDTMFManager()
    : m_payloadType(0), m_packetsPerEvent(8), m_sampleRate(0), m_ptime(0), m_endLeft(0), m_active(false),
      m_volume(10), m_gap(0), m_payload(), m_queue(), m_count(0), m_head(0), m_lastEvent(17), m_lastTs(0),
      m_lastSsrc(0), m_detectChannel(0), m_detectCb(nullptr), m_detectUser(nullptr), m_detectPt(0),
      m_detectRate(0) {
  m_lock.init(false);
}

int tsDTMFManager::Create(int payloadType, int sampleRate, int ptime, int volume, int packetsPerEvent) {
  ZTScopedMutex lock(&m_lock);
  m_payloadType = payloadType;
  m_sampleRate = sampleRate;
  m_ptime = ptime;
  m_volume = volume;
  m_packetsPerEvent = packetsPerEvent;
  return 0;
}

void tsDTMFManager::Destroy() {
  ZTScopedMutex lock(&m_lock);
  m_payloadType = 0;
  m_packetsPerEvent = 8;
  m_volume = 10;
  m_sampleRate = 0;
  m_ptime = 0;
  m_gap = 0;
  m_active = false;
  m_count = 0;
  m_head = 0;
  memset(m_queue, 0, sizeof m_queue);
}

int tsDTMFManager::DtmfStart(TS_Audio_DtmfEvent event) {
  ZTScopedMutex lock(&m_lock);
  if (m_count >= kQueueSize) {
    ZT_LOGW("DTMF queue full, key %d refused", event);
    return -1;
  }
  Entry& e = m_queue[(m_head + m_count) % kQueueSize];
  e.event = static_cast<uint8_t>(event);
  e.volume = static_cast<uint8_t>(m_volume);
  e.packets = m_packetsPerEvent;
  e.sent = 0;
  ++m_count;
  m_active = true;
  return 0;
}

int tsDTMFManager::GetDTMFData(void* frame, int frameBytes, void* payload, int unused) {
  if (!m_active.load(std::memory_order_acquire)) return TS_DTMF_NONE;
  ZTScopedMutex lock(&m_lock);
  if (!m_active) return TS_DTMF_NONE;
  if (m_gap > 0) {
    --m_gap;
    return TS_DTMF_NONE;
  }
  Entry& e = m_queue[m_head];
  const uint8_t event = e.event;
  m_payload[0] = e.event;
  m_payload[1] = static_cast<uint8_t>(e.volume & 0x3F);
  const uint32_t step = static_cast<uint32_t>(m_ptime) * 8;
  uint32_t duration = static_cast<uint32_t>(m_payload[2]) << 8 | m_payload[3];
  int kind = TS_DTMF_CONTINUE;
  const bool firstFrame = e.sent == 0;
  if (e.sent < e.packets) {
    if (e.sent == 0) {
      duration = step;
      m_endLeft = 2;
      kind = TS_DTMF_FIRST;
    } else {
      duration += step;
    }
    ++e.sent;
  } else {
    m_payload[1] |= 0x80;
    kind = TS_DTMF_END;
    if (m_endLeft > 0) {
      --m_endLeft;
    } else {
      m_gap = 5;
      m_head = (m_head + 1) % kQueueSize;
      if (--m_count == 0) m_active = false;
    }
  }
  m_payload[2] = static_cast<uint8_t>(duration >> 8);
  m_payload[3] = static_cast<uint8_t>(duration);
  if (m_payloadType != 0) {
    if (payload) memcpy(payload, m_payload, 4);
    return kind;
  }
  if (frame && frameBytes > 0) {
    QXDtmfToneGenerator::getSingleton().generate(event, 10, m_sampleRate, static_cast<qx_s16*>(frame),
                                                 static_cast<qx_u32>(frameBytes / 2), !firstFrame);
  }
  return TS_DTMF_INBAND;
}

int tsDTMFManager::DetectStart(int payloadType, int sampleRate) {
  m_detectPt = payloadType;
  m_detectRate = sampleRate;
  return 0;
}

int tsDTMFManager::DetectDtmf(const void* packet, int length) {
  if (!packet || length != 16) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(packet);
  const uint8_t event = p[12];
  const uint32_t ts = static_cast<uint32_t>(p[4]) << 24 | static_cast<uint32_t>(p[5]) << 16 |
                      static_cast<uint32_t>(p[6]) << 8 | p[7];
  const uint32_t ssrc = static_cast<uint32_t>(p[8]) << 24 | static_cast<uint32_t>(p[9]) << 16 |
                        static_cast<uint32_t>(p[10]) << 8 | p[11];
  if (event == m_lastEvent && ts == m_lastTs && ssrc == m_lastSsrc) return 0;
  m_lastEvent = event;
  m_lastTs = ts;
  m_lastSsrc = ssrc;
  if (m_detectCb) m_detectCb(m_detectChannel, event, m_detectUser);
  return 0;
}

int tsDTMFManager::SetDTMFDetectCallback(int channel, tsDTMFDetectCB cb, void* user) {
  m_detectChannel = channel;
  m_detectCb = cb;
  m_detectUser = user;
  return 0;
}
