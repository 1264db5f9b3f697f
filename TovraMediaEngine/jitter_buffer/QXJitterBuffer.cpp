#include "QXJitterBuffer.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "QXPcmConcealer.h"
#include "QXWsola.h"
#include "ZTCheck.h"
#include "ZTLinkedList.h"

namespace {

const qx_u32 kNone = 0xFFFFFFFFu;

// RFC 3550 style: a is before b when b is less than half the number space ahead.
inline qx_s32 seqDiff(qx_u16 a, qx_u16 b) { return static_cast<int16_t>(static_cast<qx_u16>(a - b)); }

void fillMinusOne(qx_s16* out, qx_u32 n) {
  for (qx_u32 i = 0; i < n; ++i) {
    out[i] = -1;
  }
}

inline bool haveBit(const qx_u32* w, qx_u32 i) { return ((w[i >> 5] >> (i & 31)) & 1u) != 0; }

// The first index in [i, end) whose bit is want, or end; a word at a time.
qx_u32 nextBitWith(const qx_u32* w, qx_u32 i, qx_u32 end, bool want) {
  while (i < end) {
    qx_u32 word = want ? w[i >> 5] : ~w[i >> 5];
    word &= ~0u << (i & 31);
    if (word != 0) {
      const qx_u32 k = (i & ~31u) + static_cast<qx_u32>(__builtin_ctz(word));
      return k < end ? k : end;
    }
    i = (i & ~31u) + 32;
  }
  return end;
}

void setBits(qx_u32* w, qx_u32 from, qx_u32 to) {
  while (from < to) {
    const qx_u32 bit = from & 31;
    const qx_u32 n = std::min<qx_u32>(32 - bit, to - from);
    w[from >> 5] |= (n == 32 ? ~0u : ((1u << n) - 1)) << bit;
    from += n;
  }
}

// A timestamp further than this many times the records' span from the last one stored is a jump.
const int64_t kJumpWindows = 2;

// Rounded towards minus infinity; b > 0.
inline int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

QXJitterBuffer::QXJitterBuffer()
    : m_initialized(false), m_mutex(nullptr), m_free_list(nullptr), m_charged_list(nullptr), m_packets(nullptr),
      m_wsola(nullptr), m_pcm_concealer(nullptr), m_discard(nullptr), m_bits(nullptr), m_buffer_size(0), m_frame(0),
      m_spf(0), m_words(0), m_channels(1), m_prefill(3), m_playing(false), m_decay(false), m_last(0),
      m_lastValid(false), m_lastPlayed(false), m_pos(0), m_anchored(false), m_anchorTs(0), m_anchorSeq(0), m_min(kNone), m_target(2), m_concealed(0), m_emptyReads(0), m_late(0), m_played(0), m_decayCount(0), m_stored(false), m_storedTs(0) {
  static const long kDefaults[10] = {0, 3, 10, 2, 1, 50, 10, 10, 25, 5};
  memcpy(m_param, kDefaults, sizeof(m_param));
  memset(&m_stats, 0, sizeof(m_stats));
}

QXJitterBuffer::~QXJitterBuffer() { release(); }

void QXJitterBuffer::release() {
  if (m_packets) {
    for (qx_u32 i = 0; i < m_buffer_size; ++i) {
      free(m_packets[i].data);
    }
    free(m_packets);
    m_packets = nullptr;
  }
  delete m_free_list;
  m_free_list = nullptr;
  delete m_charged_list;
  m_charged_list = nullptr;
  delete m_wsola;
  m_wsola = nullptr;
  delete m_pcm_concealer;
  m_pcm_concealer = nullptr;
  delete m_mutex;
  m_mutex = nullptr;
  free(m_discard);
  m_discard = nullptr;
  free(m_bits);
  m_bits = nullptr;
  m_buffer_size = 0;
  m_initialized = false;
}

bool QXJitterBuffer::init(qx_u32 rate, qx_u32 samplesPerFrame, qx_u32 channels, qx_u32 records) {
  if (m_initialized) {
    return true;
  }
  // Sequence numbers are told apart over half the 16-bit space only.
  if (rate == 0 || samplesPerFrame == 0 || channels == 0 || channels > 8 || samplesPerFrame > rate * 8u ||
      records < 2 || records > 16384) {
    ZT_LOGW("invalid format (%u Hz, %u samples, %u ch, %u records)", rate, samplesPerFrame, channels, records);
    return false;
  }
  m_frame = samplesPerFrame * channels;
  m_spf = samplesPerFrame;
  m_words = (samplesPerFrame + 31) / 32;
  m_channels = channels;
  m_anchored = false;
  m_buffer_size = records;
  const char* failure = nullptr;
  if (!(m_discard = static_cast<qx_s16*>(calloc(2 * m_frame, sizeof(qx_s16))))) {
    failure = "discard buffer alloc fail";
  } else if (!(m_mutex = new ZTMutex())) {
    failure = "m_mutex alloc fail";
  } else if (!m_mutex->init(false)) {
    failure = "m_mutex init() fail";
  } else if (!(m_free_list = new ZTLinkedList(records, true))) {
    failure = "m_free_list alloc fail";
  } else if (!(m_charged_list = new ZTLinkedList(records, true))) {
    failure = "m_charged_list alloc fail";
  } else if (!(m_wsola = new QXWsola())) {
    failure = "m_wsola alloc fail";
  } else if (!m_wsola->init(rate, m_frame, channels, 0)) {
    failure = "m_wsola init fail";
  } else if (!(m_pcm_concealer = new QXPcmConcealer())) {
    failure = "m_pcm_concealer alloc fail";
  } else if (!m_pcm_concealer->init(static_cast<int>(rate), static_cast<int>(channels))) {
    failure = "m_pcm_concealer init fail";
  } else if (!(m_packets = static_cast<QXPacket*>(calloc(records, sizeof(QXPacket))))) {
    failure = "QXPacket array alloc fail";
  } else if (!(m_bits = static_cast<qx_u32*>(calloc(static_cast<size_t>(records) * m_words, sizeof(qx_u32))))) {
    failure = "QXPacket.data alloc fail";
  } else {
    for (qx_u32 i = 0; i < records && !failure; ++i) {
      m_packets[i].have = m_bits + static_cast<size_t>(i) * m_words;
      m_packets[i].data = static_cast<qx_s16*>(calloc(m_frame, sizeof(qx_s16)));
      if (!m_packets[i].data) {
        failure = "QXPacket.data alloc fail";
      } else if (!m_free_list->addTail(&m_packets[i])) {
        failure = "m_free_list alloc fail";
      }
    }
  }
  if (failure) {
    ZT_LOGE("%s", failure);
    release();
    return false;
  }
  m_initialized = true;
  restart(static_cast<qx_u32>(m_param[QX_JB_PREFILL]), false);
  memset(&m_stats, 0, sizeof(m_stats));
  return true;
}

void QXJitterBuffer::freeRecord(QXPacket* p, bool played) {
  if (!p->inserted) {
    if (played) {
      ++m_stats.played;
    } else {
      ++m_stats.dropped;
    }
  }
  p->inserted = false;
  p->processed = 0;
  p->filled = 0;
  memset(p->have, 0, m_words * sizeof(qx_u32));
  m_free_list->addTail(p);
}

void QXJitterBuffer::restart(qx_u32 depth, bool decay) {
  while (!m_charged_list->isEmpty()) {
    freeRecord(static_cast<QXPacket*>(m_charged_list->removeHead()), false);
  }
  if (m_free_list->getCount() + m_charged_list->getCount() != m_buffer_size) {
    ZTCheckFailed("m_free_list->getCount() + m_charged_list->getCount() == m_buffer_size", __FILE__, __LINE__,
                  __func__);
  }
  m_wsola->reset();
  m_prefill = depth;
  m_playing = false;
  m_decay = decay;
  m_last = 0;
  m_lastValid = false;
  m_lastPlayed = false;
  m_pos = 0;
  m_min = kNone;
  m_concealed = 0;
  m_emptyReads = 0;
  m_late = 0;
  m_played = 0;
  m_decayCount = 0;
  m_stored = false;
  ++m_stats.restarts;
}

void QXJitterBuffer::reset() {
  if (!m_initialized) {
    ZT_LOGW("not yet initialized");
    return;
  }
  ZTScopedMutex lock(m_mutex);
  restart(static_cast<qx_u32>(m_param[QX_JB_PREFILL]), false);
}

void QXJitterBuffer::setLast(qx_u16 seq, bool played) {
  m_last = seq;
  m_lastValid = true;
  m_lastPlayed = played;
}

qx_put_return QXJitterBuffer::put(qx_u32 timestamp, const qx_s16* samples, qx_u32 count) {
  if (!m_initialized) {
    ZT_LOGW("not yet initialized");
    return QX_PUT_NOT_INIT;
  }
  if (ZT_IS_BAD_PTR(samples)) {
    return QX_PUT_REFUSED;
  }
  ZTScopedMutex lock(m_mutex);
  if (count == 0 || count % m_channels != 0 || count > m_frame * m_buffer_size) {
    ZT_LOGW("frame of %u samples refused (frame %u)", count, m_frame);
    ++m_stats.dropped;
    return QX_PUT_REFUSED;
  }
  // A jump far outside the window (another source taking over the stream, a switch of the
  // media) starts again at once: no run of late or early frames is waited for.
  if (m_stored) {
    const int64_t slots = floorDiv(static_cast<qx_s32>(timestamp - m_storedTs), m_spf);
    if (slots > kJumpWindows * static_cast<int64_t>(m_buffer_size) ||
        slots < -kJumpWindows * static_cast<int64_t>(m_buffer_size)) {
      ZT_LOGI("audio jumps from %u to %u, restarted", m_storedTs, timestamp);
      restart(static_cast<qx_u32>(m_param[QX_JB_PREFILL]), false);
    }
  }
  // The grid of slots starts at the first audio after a restart.
  if (!m_anchored || (!m_lastValid && m_charged_list->isEmpty())) {
    m_anchored = true;
    m_anchorTs = timestamp;
  }
  const qx_u32 instants = count / m_channels;
  bool stored = false;
  bool late = false;
  bool early = false;
  bool noRecord = false;
  for (qx_u32 off = 0; off < instants;) {
    // The anchor moves to each run's slot, so the distance to it stays small.
    const qx_u32 t = timestamp + off;
    const int64_t k = floorDiv(static_cast<qx_s32>(t - m_anchorTs), m_spf);
    m_anchorTs += static_cast<qx_u32>(k * static_cast<int64_t>(m_spf));
    m_anchorSeq = static_cast<qx_u16>(m_anchorSeq + k);
    const qx_u32 at = t - m_anchorTs;
    const qx_u32 take = std::min(m_spf - at, instants - off);
    switch (putRun(m_anchorSeq, at, samples + static_cast<size_t>(off) * m_channels, take)) {
      case kStored:
        stored = true;
        break;
      case kLate:
        late = true;
        break;
      case kEarly:
        early = true;
        break;
      case kHeld:
        break;
      case kNoRecord:
        noRecord = true;
        break;
    }
    off += take;
  }
  if (stored) {
    m_late = 0;
    m_stored = true;
    m_storedTs = timestamp;
    return QX_PUT_OK;
  }
  ++m_stats.dropped;
  if (noRecord) {
    return QX_PUT_NO_RECORD;
  }
  if (late || early) {
    if (early && !late) {
      const int64_t slots = seqDiff(static_cast<qx_u16>(m_last + 1), m_anchorSeq);
      ZT_LOGW("audio at %u too far ahead of %u, dropped", timestamp,
              static_cast<qx_u32>(m_anchorTs + static_cast<qx_u32>(slots * static_cast<int64_t>(m_spf))));
    }
    // Counted alike, so that a real jump of the stream restarts the buffer.
    if (++m_late > static_cast<qx_u32>(m_param[QX_JB_LATE_RESTART])) {
      restart(static_cast<qx_u32>(m_param[QX_JB_PREFILL]), false);
    }
    return early && !late ? QX_PUT_REFUSED : QX_PUT_LATE;
  }
  ZT_LOGD("audio at %u held already, dropped", timestamp);
  return QX_PUT_LATE;
}

QXJitterBuffer::RunResult QXJitterBuffer::putRun(qx_u16 seq, qx_u32 at, const qx_s16* samples, qx_u32 instants) {
  if (m_lastValid) {
    const qx_s32 d = seqDiff(seq, m_last);
    // Behind the last played slot, or the last played slot again.
    if (d < 0 || (d == 0 && m_lastPlayed)) {
      return kLate;
    }
    const qx_u32 out = m_pos / m_channels;
    if (d == 1 && out > 0) {
      // The slot being played: what was given out already is late.
      if (at + instants <= out) {
        return kLate;
      }
      if (at < out) {
        samples += static_cast<size_t>(out - at) * m_channels;
        instants -= out - at;
        at = out;
      }
    }
    // Further ahead than the records could ever hold in order.
    if (d > static_cast<qx_s32>(m_buffer_size)) {
      return kEarly;
    }
  }
  // Where it goes: into its slot when held, else after the last held slot before it (held
  // slots are few).
  zt_pos pos = m_charged_list->getTailPos();
  while (pos) {
    QXPacket* q = static_cast<QXPacket*>(m_charged_list->getAt(pos));
    const qx_s32 d = seqDiff(q->seq, seq);
    if (d == 0) {
      return !q->processed && fillSlot(q, at, samples, instants) > 0 ? kStored : kHeld;
    }
    if (d < 0) {
      break;
    }
    m_charged_list->getPrev(pos);
  }
  if (m_free_list->isEmpty()) {
    restart(static_cast<qx_u32>(m_param[QX_JB_PREFILL]), false);
    pos = nullptr;
  }
  QXPacket* p = static_cast<QXPacket*>(m_free_list->removeHead());
  if (!ZT_ASSERT(p != NULL)) {
    return kNoRecord;
  }
  p->seq = seq;
  p->processed = 0;
  p->inserted = false;
  p->length = m_frame;
  p->filled = 0;
  fillSlot(p, at, samples, instants);
  if (pos) {
    m_charged_list->insertAfter(pos, p);
  } else {
    m_charged_list->addHead(p);
    // A gap in front of the earliest held slot is skipped, not concealed.
    if (!m_lastValid || seq != static_cast<qx_u16>(m_last + 1)) {
      setLast(static_cast<qx_u16>(seq - 1), false);
      m_pos = 0;
    }
  }
  return kStored;
}

qx_u32 QXJitterBuffer::fillSlot(QXPacket* p, qx_u32 at, const qx_s16* samples, qx_u32 instants) {
  const qx_u32 end = at + instants;
  if (p->filled == 0) {
    // Nothing held yet (no bit set): the run is copied whole, the usual case of one packet a slot.
    setBits(p->have, at, end);
    memcpy(p->data + static_cast<size_t>(at) * m_channels, samples,
           static_cast<size_t>(instants) * m_channels * sizeof(qx_s16));
    p->filled = instants;
    return instants;
  }
  // The first copy of each sample instant is kept: each run of instants not yet held is copied.
  qx_u32 added = 0;
  for (qx_u32 i = nextBitWith(p->have, at, end, false); i < end; i = nextBitWith(p->have, i, end, false)) {
    const qx_u32 j = nextBitWith(p->have, i, end, true);
    setBits(p->have, i, j);
    memcpy(p->data + static_cast<size_t>(i) * m_channels, samples + static_cast<size_t>(i - at) * m_channels,
           static_cast<size_t>(j - i) * m_channels * sizeof(qx_s16));
    added += j - i;
    i = j;
  }
  p->filled += added;
  return added;
}

void QXJitterBuffer::conceal(qx_s16* out, qx_u32 length) {
  const int n = static_cast<int>(length / m_channels);
  if (n == 0 || m_pcm_concealer->generate(out, n) != n) {
    fillMinusOne(out, length);
    return;
  }
  // Samples past the last whole channel group are not reached by the concealer.
  fillMinusOne(out + n * m_channels, length - n * m_channels);
}

qx_get_return QXJitterBuffer::playHead(QXPacket* h, qx_s16* out, qx_u32& length, bool feed) {
  // From where the last read left the slot, as much as the caller has room for.
  const qx_u32 start = m_pos;
  const qx_u32 n = std::min(length, h->length - start);
  bool concealed = false;
  if (whole(h)) {
    memcpy(out, h->data + start, n * sizeof(qx_s16));
    if (feed && !h->processed) {
      m_pcm_concealer->save(out, static_cast<int>(n / m_channels));
    }
  } else {
    // Runs of received and missing sample instants; the missing ones are concealed.
    const qx_u32 first = start / m_channels;
    const qx_u32 end = first + n / m_channels;
    for (qx_u32 i = first; i < end;) {
      const bool got = haveBit(h->have, i);
      qx_u32 j = i + 1;
      while (j < end && haveBit(h->have, j) == got) {
        ++j;
      }
      qx_s16* o = out + static_cast<size_t>(i - first) * m_channels;
      const qx_u32 len = (j - i) * m_channels;
      if (got) {
        memcpy(o, h->data + static_cast<size_t>(i) * m_channels, len * sizeof(qx_s16));
        if (feed) {
          m_pcm_concealer->save(o, static_cast<int>(j - i));
        }
      } else {
        conceal(o, len);
        concealed = true;
      }
      i = j;
    }
    if (concealed) {
      ++m_stats.concealed;
    }
  }
  if (feed) {
    ++m_played;
    m_min = std::min(m_min, m_charged_list->getCount());
  }
  m_emptyReads = 0;
  m_pos += n;
  length = n;
  if (m_pos >= h->length) {
    setLast(h->seq, true);
    m_pos = 0;
    m_charged_list->removeHead();
    freeRecord(h, true);
  }
  return concealed ? QX_GET_CONCEALED : QX_GET_PLAYED;
}

qx_get_return QXJitterBuffer::concealGap(qx_s16* out, qx_u32& length) {
  // The missing slot, or what is left of it after a shorter read.
  const qx_u32 n = std::min(length, m_frame - m_pos);
  ++m_played;
  m_emptyReads = 0;
  conceal(out, n);
  m_pos += n;
  if (m_pos >= m_frame) {
    setLast(static_cast<qx_u16>(m_last + 1), false);
    m_pos = 0;
  }
  ++m_stats.concealed;
  length = n;
  return QX_GET_CONCEALED;
}

void QXJitterBuffer::dropStale() {
  QXPacket* h;
  while ((h = static_cast<QXPacket*>(m_charged_list->getHead())) != nullptr && seqDiff(h->seq, m_last) < 0) {
    m_charged_list->removeHead();
    freeRecord(h, false);
  }
}

void QXJitterBuffer::alignHead() {
  // A held slot numbered m_last was not given out (its number was concealed or skipped while
  // it was on its way): it plays next.
  setLast(static_cast<qx_u16>(m_last - 1), false);
  m_pos = 0;
}

qx_get_return QXJitterBuffer::playNormal(qx_s16* out, qx_u32& length) {
  for (;;) {
    QXPacket* h = static_cast<QXPacket*>(m_charged_list->getHead());
    if (!h) {
      // Nothing left after the stale slots.
      return concealGap(out, length);
    }
    const qx_s32 d = seqDiff(h->seq, m_last);
    if (d == 1) {
      return playHead(h, out, length, true);
    }
    if (d == 0) {
      alignHead();
      continue;
    }
    if (d < 0) {
      dropStale();
      continue;
    }
    // A gap: conceal the missing slot.
    return concealGap(out, length);
  }
}

qx_get_return QXJitterBuffer::playDecay(qx_s16* out, qx_u32& length) {
  const qx_u32 wanted = length;
  for (;;) {
    QXPacket* a = static_cast<QXPacket*>(m_charged_list->getHead());
    if (!a) {
      // Only stale slots were held.
      return concealGap(out, length);
    }
    const qx_s32 d = seqDiff(a->seq, m_last);
    if (d < 0) {
      m_charged_list->removeHead();
      freeRecord(a, false);
      continue;
    }
    if (d == 0) {
      alignHead();
      continue;
    }
    if (d > 1) {
      setLast(static_cast<qx_u16>(a->seq - 1), false);
      m_pos = 0;
    }
    if (m_pos > 0) {
      // The rest of a slot begun by a shorter read.
      return playHead(a, out, length, false);
    }
    ++m_decayCount;
    if (static_cast<long>(m_decayCount) < m_param[QX_JB_DECAY_PERIOD] - 1) {
      return playHead(a, out, length, false);
    }
    m_decayCount = 0;
    zt_pos pos = m_charged_list->getHeadPos();
    m_charged_list->getNext(pos);
    QXPacket* b = static_cast<QXPacket*>(m_charged_list->getAt(pos));
    if (!b) {
      return playHead(a, out, length, false);
    }
    if (b->seq == static_cast<qx_u16>(a->seq + 1)) {
      if (!whole(a) || !whole(b)) {
        // A slot with missing samples is not cut: play the first alone.
        return playHead(a, out, length, false);
      }
      qx_u32 n = wanted;
      const bool ok = m_wsola->discard(a->data, a->length, b->data, b->length, n);
      const qx_u32 m = a->length + b->length - n;
      if (!ok || m > wanted) {
        // Frames too short to cut a period from: play the first alone.
        return playHead(a, out, length, false);
      }
      const qx_u32 fromA = std::min(a->length, m);
      memcpy(out, a->data, fromA * sizeof(qx_s16));
      memcpy(out + fromA, b->data, (m - fromA) * sizeof(qx_s16));
      length = m;
      setLast(b->seq, true);
      m_pos = 0;
      m_emptyReads = 0;
      m_charged_list->removeHead();
      m_charged_list->removeHead();
      freeRecord(a, true);
      freeRecord(b, true);
      ++m_stats.merged;
      return QX_GET_CONCEALED;
    }
    m_charged_list->removeHead();
    freeRecord(a, false);
    setLast(static_cast<qx_u16>(b->seq - 1), false);
    m_pos = 0;
  }
}

int QXJitterBuffer::adjustBuffer(qx_u32 wanted) {
  if (m_decay || static_cast<long>(m_played) < m_param[QX_JB_ADAPT_PERIOD]) {
    return 0;
  }
  m_target += m_concealed;
  if (m_param[QX_JB_ADAPT]) {
    if (m_min != kNone && m_min > m_target) {
      zt_pos pos = m_charged_list->getHeadPos();
      QXPacket* a = static_cast<QXPacket*>(m_charged_list->getNext(pos));
      QXPacket* b = static_cast<QXPacket*>(m_charged_list->getAt(pos));
      if (a && b && b->seq == static_cast<qx_u16>(a->seq + 1) && !a->processed && !b->processed && whole(a) &&
          whole(b) && a->length + b->length > wanted) {
        memcpy(m_discard, a->data, a->length * sizeof(qx_s16));
        qx_u32 n = a->length + b->length - wanted;
        if (m_wsola->discard(m_discard, a->length, b->data, b->length, n)) {
          const qx_u32 m = a->length + b->length - n;
          ++m_stats.merged;
          if (m > a->length) {
            memcpy(a->data, m_discard, a->length * sizeof(qx_s16));
            b->length = m - a->length;
            a->processed = 1;
            b->processed = 1;
          } else {
            memcpy(b->data, m_discard, m * sizeof(qx_s16));
            b->length = m;
            b->processed = 1;
            m_charged_list->removeHead();
            setLast(a->seq, true);
            freeRecord(a, true);
          }
        }
      }
    } else if (m_min < m_target && static_cast<long>(m_charged_list->getCount()) < m_param[QX_JB_MIN_TARGET]) {
      QXPacket* p = static_cast<QXPacket*>(m_free_list->removeHead());
      if (!p) {
        return -1;
      }
      p->seq = m_last;
      p->processed = 1;
      p->inserted = true;
      conceal(p->data, wanted);
      p->length = wanted;
      p->filled = m_spf;
      m_charged_list->addHead(p);
      // The frame numbered m_last - 1 came out before the one numbered m_last.
      setLast(static_cast<qx_u16>(m_last - 1), true);
      ++m_stats.concealed;
      ++m_stats.inserted;
    }
  }
  if (m_concealed == 0 && static_cast<long>(m_target) > m_param[QX_JB_MIN_TARGET]) {
    --m_target;
  }
  m_played = 0;
  m_concealed = 0;
  m_min = kNone;
  return 0;
}

qx_get_return QXJitterBuffer::get(qx_s16* samples, qx_u32& length) {
  if (!m_initialized) {
    ZT_LOGW("not yet initialized");
    length = 0;
    return QX_GET_NOT_INIT;
  }
  if (ZT_IS_BAD_PTR(samples)) {
    length = 0;
    return QX_GET_NO_RECORD;
  }
  ZTScopedMutex lock(m_mutex);
  // Records hold one frame: a longer read is served one frame long, a shorter one takes what it
  // has room for.
  qx_u32 wanted = std::min(length, m_frame);
  wanted -= wanted % m_channels;
  if (wanted == 0) {
    ZT_LOGW("invalid length (%u)", length);
    return QX_GET_NO_RECORD;
  }
  if (!m_playing) {
    if (m_charged_list->getCount() < m_prefill) {
      fillMinusOne(samples, wanted);
      length = wanted;
      return QX_GET_PREFILLING;
    }
    m_playing = true;
  }
  // Depth changes only between slots.
  if (m_pos == 0 && adjustBuffer(wanted) < 0) {
    length = 0;
    return QX_GET_NO_RECORD;
  }
  if (m_charged_list->isEmpty()) {
    ++m_concealed;
    ++m_emptyReads;
    conceal(samples, wanted);
    ++m_stats.concealed;
    length = wanted;
    if (static_cast<long>(m_emptyReads) >= m_param[QX_JB_EMPTY_RESTART]) {
      restart(static_cast<qx_u32>(m_param[QX_JB_PREFILL_LONG_LOSS]), true);
    }
    return QX_GET_EMPTY;
  }
  length = wanted;
  const long hyst = m_param[QX_JB_DECAY_HYSTERESIS];
  if (!m_decay) {
    const qx_get_return r = playNormal(samples, length);
    if (static_cast<long>(m_charged_list->getCount()) >= static_cast<long>(m_target) + 2 * hyst) {
      m_decay = true;
    }
    return r;
  }
  const qx_get_return r = playDecay(samples, length);
  if (static_cast<long>(m_charged_list->getCount()) <= static_cast<long>(m_target) + hyst) {
    m_concealed = 0;
    m_emptyReads = 0;
    m_played = 0;
    m_wsola->reset();
    m_decay = false;
  }
  return r;
}

bool QXJitterBuffer::paramCallOk(int id, const void* value) const {
  if (!m_initialized) {
    ZT_LOGW("not yet initialized");
    return false;
  }
  if (!value) {
    ZT_LOGW("value is NULL");
    return false;
  }
  if (id < QX_JB_PREFILL || id > QX_JB_DECAY_HYSTERESIS) {
    ZT_LOGW("invalid param");
    return false;
  }
  return true;
}

bool QXJitterBuffer::setParam(int id, const long* value) {
  if (!paramCallOk(id, value)) {
    return false;
  }
  long v = *value;
  bool ok;
  switch (id) {
    case QX_JB_ADAPT:
      ok = true;
      v = v >= 1 ? 1 : 0;
      break;
    case QX_JB_ADAPT_PERIOD:
      ok = v != 0;
      break;
    case QX_JB_EMPTY_RESTART:
    case QX_JB_LATE_RESTART:
    case QX_JB_DECAY_PERIOD:
      ok = v > 0;
      break;
    default:
      ok = v >= 0;
      break;
  }
  // Counts are compared as 32-bit values.
  if (!ok || v > 0x7FFFFFFFL) {
    ZT_LOGW("invalid value (%ld)", *value);
    return false;
  }
  ZTScopedMutex lock(m_mutex);
  m_param[id] = v;
  if (id == QX_JB_PREFILL) {
    m_prefill = static_cast<qx_u32>(v);
  }
  return true;
}

bool QXJitterBuffer::getParam(int id, long* value) {
  if (!paramCallOk(id, value)) {
    return false;
  }
  ZTScopedMutex lock(m_mutex);
  *value = m_param[id];
  return true;
}

void QXJitterBuffer::getStats(QXJitterStats* stats) {
  if (!stats || !m_initialized) {
    return;
  }
  ZTScopedMutex lock(m_mutex);
  *stats = m_stats;
  stats->held = m_charged_list->getCount();
  stats->target = m_target;
  stats->decay = m_decay;
  stats->playing = m_playing;
}
