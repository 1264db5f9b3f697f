// Audio jitter buffer between the decoder (put, receive thread) and the speaker (get, one frame
// per device period). Received audio is placed by its RTP timestamp into frame slots on a grid
// of one frame, so packets of any duration fill a share of one slot or several; slots are
// ordered modulo 2^16. The buffer waits for a prefill depth, conceals missing frames and the
// missing samples of a slot, and adapts its depth: a concealment frame is inserted when the depth
// ran low during a period, two frames are merged by WSOLA when it ran high, and after a burst a
// decay stage merges one frame in every 24 until the depth is back near target. A read smaller
// than a frame takes what it has room for; the rest of the slot comes with the next read. A
// timestamp more than twice the records' span from the last one stored restarts the buffer at
// once.
#ifndef QX_JITTER_BUFFER_H
#define QX_JITTER_BUFFER_H

#include "ZTMutex.h"
#include "ZTObject.h"
#include "ZTTypes.h"

class QXPcmConcealer;
class QXWsola;
class ZTLinkedList;

enum qx_jb_param {
  QX_JB_PREFILL = 1,
  QX_JB_PREFILL_LONG_LOSS = 2,
  QX_JB_MIN_TARGET = 3,
  QX_JB_ADAPT = 4,
  QX_JB_ADAPT_PERIOD = 5,
  QX_JB_EMPTY_RESTART = 6,
  QX_JB_LATE_RESTART = 7,
  QX_JB_DECAY_PERIOD = 8,
  QX_JB_DECAY_HYSTERESIS = 9,
};

enum qx_put_return {
  QX_PUT_OK = 0,
  QX_PUT_NOT_INIT = 1,
  QX_PUT_LATE = 2,
  QX_PUT_NO_RECORD = 3,
  QX_PUT_REFUSED = 4,  // empty, longer than the records hold, or too far ahead
};

enum qx_get_return {
  QX_GET_PLAYED = 0,
  QX_GET_CONCEALED = 1,  // concealed gap, or two frames merged
  QX_GET_NOT_INIT = 2,
  QX_GET_PREFILLING = 3,
  QX_GET_EMPTY = 4,
  QX_GET_NO_RECORD = 5,
};

// Running totals since init, for diagnostics.
struct QXJitterStats {
  qx_u32 played;      // real frames given out (alone or as part of a merge)
  qx_u32 concealed;   // frames made by the concealer (gaps, empty reads, inserted frames)
  qx_u32 inserted;    // of which inserted to deepen the buffer
  qx_u32 merged;      // merges of two frames into one
  qx_u32 dropped;     // frames put but never played: late, duplicate, refused, stale, restarts
  qx_u32 restarts;
  qx_u32 held;        // now
  qx_u32 target;      // now
  bool decay;         // now
  bool playing;       // now
};

// One frame slot.
struct QXPacket {
  qx_u16 seq;        // slot number
  qx_u16 processed;  // made by concealment or a merge: not concealer history, wholly held
  bool inserted;     // a concealment frame inserted to deepen the buffer
  qx_u32 length;     // samples given out for the slot (all channels)
  qx_u32 filled;     // sample instants of the slot received so far
  qx_u32* have;      // one bit per sample instant: received
  qx_s16* data;
};

class QXJitterBuffer : public ZTObject {
 public:
  QXJitterBuffer();
  ~QXJitterBuffer();
  QXJitterBuffer(const QXJitterBuffer&) = delete;
  QXJitterBuffer& operator=(const QXJitterBuffer&) = delete;

  bool init(qx_u32 rate, qx_u32 samplesPerFrame, qx_u32 channels, qx_u32 records);
  // timestamp: RTP timestamp of the first sample (clock = sample rate); count: samples, all
  // channels, up to the records' room (a packet may span several slots).
  qx_put_return put(qx_u32 timestamp, const qx_s16* samples, qx_u32 count);
  qx_get_return get(qx_s16* samples, qx_u32& length);
  void reset();
  bool setParam(int id, const long* value);
  bool getParam(int id, long* value);
  void getStats(QXJitterStats* stats);

 private:
  void release();
  void restart(qx_u32 depth, bool decay);
  void freeRecord(QXPacket* p, bool played);
  void conceal(qx_s16* out, qx_u32 length);
  int adjustBuffer(qx_u32 wanted);
  qx_get_return concealGap(qx_s16* out, qx_u32& length);
  qx_get_return playNormal(qx_s16* out, qx_u32& length);
  qx_get_return playDecay(qx_s16* out, qx_u32& length);
  qx_get_return playHead(QXPacket* h, qx_s16* out, qx_u32& length, bool feed);
  void setLast(qx_u16 seq, bool played);
  bool paramCallOk(int id, const void* value) const;
  // Where a run of samples within one slot goes; it starts `at` instants into the slot.
  enum RunResult { kStored, kLate, kEarly, kHeld, kNoRecord };
  RunResult putRun(qx_u16 seq, qx_u32 at, const qx_s16* samples, qx_u32 instants);
  qx_u32 fillSlot(QXPacket* p, qx_u32 at, const qx_s16* samples, qx_u32 instants);
  bool whole(const QXPacket* p) const { return p->processed || p->filled >= m_spf; }
  void dropStale();
  void alignHead();

  bool m_initialized;
  ZTMutex* m_mutex;
  ZTLinkedList* m_free_list;
  ZTLinkedList* m_charged_list;
  QXPacket* m_packets;
  QXWsola* m_wsola;
  QXPcmConcealer* m_pcm_concealer;
  qx_s16* m_discard;
  qx_u32* m_bits;
  qx_u32 m_buffer_size;
  qx_u32 m_frame;  // samples of one frame, all channels
  qx_u32 m_spf;    // sample instants of one frame (timestamp units)
  qx_u32 m_words;  // bit words of one slot
  qx_u32 m_channels;
  long m_param[10];
  qx_u32 m_prefill;
  bool m_playing;
  bool m_decay;
  qx_u16 m_last;
  bool m_lastValid;   // m_last set since the restart
  bool m_lastPlayed;  // the frame numbered m_last was given out
  qx_u32 m_pos;       // instants of slot m_last + 1 given out already
  bool m_anchored;    // the timestamp grid is set
  qx_u32 m_anchorTs;  // a slot's first timestamp ...
  qx_u16 m_anchorSeq; // ... and its number
  qx_u32 m_min;
  qx_u32 m_target;
  qx_u32 m_concealed;
  qx_u32 m_emptyReads;
  qx_u32 m_late;
  qx_u32 m_played;
  qx_u32 m_decayCount;
  bool m_stored;      // a frame was stored since the restart ...
  qx_u32 m_storedTs;  // ... the last one at this timestamp
  QXJitterStats m_stats;
};

#endif
