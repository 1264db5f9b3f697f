// DTMF of one audio channel: key presses queued by the application's thread are sent, frame by
// frame on the microphone thread, as telephone-event payloads (RFC 4733) or as in-band tones
// when no telephone-event payload type was negotiated; received event packets (receive thread)
// report each new event once. The queue is kept under a lock of its own.
#ifndef TS_DTMF_MANAGER_H
#define TS_DTMF_MANAGER_H

#include <stdint.h>

#include <atomic>

#include "TsMediaTypes.h"
#include "ZTMutex.h"
#include "ZTObject.h"

typedef int TS_Audio_DtmfEvent;

enum {
  TS_DTMF_NONE = 0,
  TS_DTMF_INBAND = 2,
  TS_DTMF_CONTINUE = 3,
  TS_DTMF_FIRST = 4,
  TS_DTMF_END = 5
};

class tsDTMFManager : public ZTObject {
 public:
  static const int kQueueSize = 32;

  tsDTMFManager();
  ~tsDTMFManager() {}
  tsDTMFManager(const tsDTMFManager&) = delete;
  tsDTMFManager& operator=(const tsDTMFManager&) = delete;

  int Create(int payloadType, int sampleRate, int ptime, int volume, int packetsPerEvent);
  void Destroy();
  // 0, or -1 when the queue is full (the key is refused, nothing queued is lost).
  int DtmfStart(TS_Audio_DtmfEvent event);
  int GetDTMFData(void* frame, int frameBytes, void* payload, int unused);
  int DetectStart(int payloadType, int sampleRate);
  int DetectStop() { return 0; }
  int DetectDtmf(const void* packet, int length);
  int SetDTMFDetectCallback(int channel, tsDTMFDetectCB cb, void* user);
  bool IsActive() const { return m_active.load(std::memory_order_acquire); }

 private:
  struct Entry {
    uint8_t event;
    uint8_t volume;
    int packets;
    int sent;
  };

  ZTMutex m_lock;
  int m_payloadType;
  int m_packetsPerEvent;
  int m_sampleRate;
  int m_ptime;
  int m_endLeft;
  // Written under the lock; read without it so that a frame with no key pending takes no lock.
  std::atomic<bool> m_active;
  int m_volume;
  int m_gap;
  uint8_t m_payload[4];
  Entry m_queue[kQueueSize];
  int m_count;
  int m_head;
  uint8_t m_lastEvent;
  uint32_t m_lastTs;
  uint32_t m_lastSsrc;
  int m_detectChannel;
  tsDTMFDetectCB m_detectCb;
  void* m_detectUser;
  int m_detectPt;
  int m_detectRate;
};

#endif
