#include "ZTRepeatedLine.h"

#include <stdio.h>

#include "ZTPlatform.h"

bool ZTRepeatedLine::take(char (&suffix)[64]) {
  const zt_u64 now = ZTMonotonicTick();
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_open && now - m_since < m_periodMs) {
    ++m_unsaid;
    return false;
  }
  suffix[0] = '\0';
  if (m_unsaid != 0) {
    snprintf(suffix, sizeof suffix, " (%u more like it in the last %u s)", static_cast<unsigned>(m_unsaid),
             static_cast<unsigned>((now - m_since) / 1000u));
  }
  m_unsaid = 0;
  m_open = true;
  m_since = now;
  return true;
}
