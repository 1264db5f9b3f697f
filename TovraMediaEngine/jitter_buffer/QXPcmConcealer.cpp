#include "QXPcmConcealer.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "ZTCheck.h"
#include "ZTLinkedList.h"

namespace {

const float kDecayPerSample = 0.00125f;  // 800 samples from full gain to silence

qx_s16 saturateRound(float v) {
  if (v > 32767.0f) {
    return 32767;
  }
  if (v < -32768.0f) {
    return -32768;
  }
  return static_cast<qx_s16>(floorf(v + 0.5f));
}

void freeState(QXPlcState* t) {
  if (t) {
    free(t->pitchbuf);
    free(t->history);
    free(t);
  }
}

}  // namespace

QXPcmConcealer::QXPcmConcealer()
    : m_initialized(false), m_channel_states(nullptr), m_rate(0), m_channels(0), m_pmax(0), m_pmin(0), m_span(0),
      m_hlen(0) {}

QXPcmConcealer::~QXPcmConcealer() {
  if (m_channel_states) {
    destroy();
  }
}

bool QXPcmConcealer::init(int rate, int channels) {
  if (m_initialized || channels <= 0) {
    return false;
  }
  // Below 800 Hz the shortest period is under 4 samples and has no quarter to fade over.
  if (rate < 800 || rate > 192000) {
    ZT_LOGW("invalid rate (%d)", rate);
    return false;
  }
  m_rate = rate;
  m_channels = channels;
  m_pmax = static_cast<int>(rate / 66.6);
  m_pmin = rate / 200;
  m_span = rate / 50;
  m_hlen = m_pmax + m_span;
  m_channel_states = new ZTLinkedList(static_cast<qx_u32>(channels), true);
  if (!ZT_ASSERT(m_channel_states != NULL)) {
    return false;
  }
  for (int c = 0; c < channels; ++c) {
    QXPlcState* t = static_cast<QXPlcState*>(calloc(1, sizeof(QXPlcState)));
    if (!ZT_ASSERT(t != NULL)) {
      destroy();
      return false;
    }
    t->pitchbuf = static_cast<float*>(calloc(static_cast<size_t>(m_pmax), sizeof(float)));
    t->history = static_cast<qx_s16*>(calloc(static_cast<size_t>(m_hlen), sizeof(qx_s16)));
    if (!ZT_ASSERT(t->pitchbuf != NULL && t->history != NULL) || !m_channel_states->addTail(t)) {
      freeState(t);
      destroy();
      return false;
    }
  }
  m_initialized = true;
  return true;
}

void QXPcmConcealer::destroy() {
  if (!ZT_ASSERT(m_channel_states != NULL)) {
    return;
  }
  while (!m_channel_states->isEmpty()) {
    freeState(static_cast<QXPlcState*>(m_channel_states->removeHead()));
  }
  delete m_channel_states;
  m_channel_states = nullptr;
  m_initialized = false;
}

QXPlcState* QXPcmConcealer::state(int c) const {
  zt_pos pos = m_channel_states->getHeadPos();
  QXPlcState* t = nullptr;
  for (int i = 0; i <= c && pos; ++i) {
    t = static_cast<QXPlcState*>(m_channel_states->getNext(pos));
  }
  return t;
}

int QXPcmConcealer::lastPitch(int c) const {
  if (!m_initialized || c < 0 || c >= m_channels) {
    return 0;
  }
  return state(c)->pitch;
}

void QXPcmConcealer::appendHistory(QXPlcState* t, const qx_s16* samples, int count, int stride) {
  const int h = m_hlen;
  if (count >= h) {
    const qx_s16* src = samples + static_cast<size_t>(count - h) * stride;
    for (int i = 0; i < h; ++i) {
      t->history[i] = src[static_cast<size_t>(i) * stride];
    }
    t->writepos = 0;
    return;
  }
  if (stride == 1) {
    // Mono: at most two copies around the ring's end.
    const int first = std::min(count, h - t->writepos);
    memcpy(t->history + t->writepos, samples, static_cast<size_t>(first) * sizeof(qx_s16));
    memcpy(t->history, samples + first, static_cast<size_t>(count - first) * sizeof(qx_s16));
    t->writepos = (t->writepos + count) % h;
    return;
  }
  for (int i = 0; i < count; ++i) {
    t->history[t->writepos] = samples[static_cast<size_t>(i) * stride];
    if (++t->writepos == h) {
      t->writepos = 0;
    }
  }
}

void QXPcmConcealer::normaliseHistory(QXPlcState* t) {
  std::rotate(t->history, t->history + t->writepos, t->history + m_hlen);
  t->writepos = 0;
}

// Average magnitude difference over the span; the shortest lag wins ties.
int QXPcmConcealer::findPitch(const qx_s16* x) const {
  int best = 32767;
  int pitch = m_pmax;
  for (int k = m_pmin; k <= m_pmax; ++k) {
    int sum = 0;
    for (int j = 0; j < m_span; ++j) {
      sum += abs(static_cast<int>(x[j + k]) - static_cast<int>(x[j]));
    }
    if (sum < best) {
      best = sum;
      pitch = k;
    }
  }
  return pitch;
}

int QXPcmConcealer::save(qx_s16* samples, int count) {
  if (!m_initialized || count <= 0 || ZT_IS_BAD_PTR(samples)) {
    return 0;
  }
  const int ch = m_channels;
  for (int c = 0; c < ch; ++c) {
    QXPlcState* t = state(c);
    qx_s16* x = samples + c;
    if (t->missing > 0) {
      // Fade from the synthetic signal into the real one over a quarter period.
      const int n = std::min(t->pitch / 4, count);
      if (n > 0) {
        const float g = std::max(0.0f, 1.0f - static_cast<float>(t->missing) * kDecayPerSample);
        const float s = 1.0f / static_cast<float>(n);
        float wn = s;
        float wo = (1.0f - s) * g;
        for (int i = 0; i < n; ++i) {
          qx_s16& v = x[static_cast<size_t>(i) * ch];
          v = saturateRound(wo * t->pitchbuf[t->offset] + wn * static_cast<float>(v));
          t->offset = (t->offset + 1) % t->pitch;
          wn += s;
          wo = std::max(0.0f, wo - s * g);
        }
      }
      t->missing = 0;
    }
    appendHistory(t, x, count, ch);
  }
  return count;
}

int QXPcmConcealer::generate(qx_s16* samples, int count) {
  if (!m_initialized || count <= 0 || ZT_IS_BAD_PTR(samples)) {
    return 0;
  }
  const int ch = m_channels;
  const int h = m_hlen;
  for (int c = 0; c < ch; ++c) {
    QXPlcState* t = state(c);
    qx_s16* out = samples + c;
    float g;
    int j = 0;
    if (t->missing == 0) {
      normaliseHistory(t);
      const qx_s16* hist = t->history;
      t->pitch = findPitch(hist + (h - m_span - m_pmax));
      const int pitch = t->pitch;
      const int q = pitch / 4;
      const float step = 1.0f / static_cast<float>(q);
      for (int l = 0; l < pitch - q; ++l) {
        t->pitchbuf[l] = hist[h - pitch + l];
      }
      // The period's end blends into the samples before its start, so it repeats smoothly.
      float v = step;
      for (int l = pitch - q; l < pitch; ++l) {
        t->pitchbuf[l] = hist[h - pitch + l] * (1.0f - v) + hist[h - 2 * pitch + l] * v;
        v += step;
      }
      float wn = step;
      float wo = 1.0f - step;
      for (j = 0; j < q && j < count; ++j) {
        out[static_cast<size_t>(j) * ch] = saturateRound(wo * hist[h - 1 - j] + wn * t->pitchbuf[j]);
        wn += step;
        wo = std::max(0.0f, wo - step);
      }
      t->offset = j;
      g = 1.0f;
    } else {
      g = 1.0f - static_cast<float>(t->missing) * kDecayPerSample;
    }
    for (; g > 0.0f && j < count; ++j) {
      out[static_cast<size_t>(j) * ch] = static_cast<qx_s16>(g * t->pitchbuf[t->offset]);
      g -= kDecayPerSample;
      t->offset = (t->offset + 1) % t->pitch;
    }
    for (; j < count; ++j) {
      out[static_cast<size_t>(j) * ch] = 0;
    }
    // Held well past the point of silence, so a loss of days cannot overflow it.
    t->missing = t->missing > (1 << 24) ? t->missing : t->missing + count;
    appendHistory(t, out, count, ch);
  }
  return count;
}
