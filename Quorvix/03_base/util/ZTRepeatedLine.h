// One complaint a stranger can make us repeat at will (a flood of bad datagrams): the first of
// each period is logged, the others only counted, and the next one logged after the period
// says how many went unsaid, so nobody can fill the log. One per complaint, made by its owner;
// any thread (the count is kept under a lock). Time is ZTMonotonicTick's.
#ifndef ZT_REPEATED_LINE_H
#define ZT_REPEATED_LINE_H

#include <mutex>

#include "ZTTypes.h"

class ZTRepeatedLine {
 public:
  explicit ZTRepeatedLine(zt_u32 periodMs = 10000) : m_periodMs(periodMs) {}
  ZTRepeatedLine(const ZTRepeatedLine&) = delete;
  ZTRepeatedLine& operator=(const ZTRepeatedLine&) = delete;

  // Whether this occurrence is to be logged. When it is, suffix holds the text to append to its
  // line: empty, or " (N more like it in the last S s)" for those unsaid since the last one.
  bool take(char (&suffix)[64]);

 private:
  std::mutex m_lock;
  const zt_u32 m_periodMs;
  bool m_open = false;
  zt_u64 m_since = 0;
  zt_u32 m_unsaid = 0;
};

#endif
