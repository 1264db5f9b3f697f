// One complaint a peer can make us repeat at will (a stranger's bad datagrams): the first of
// each period is logged, the others only counted, and the next one logged after the period
// says how many went unsaid, so nobody can fill the log. Made by its owner, one per complaint;
// used on the owner's thread. Time is QH_TmGetMilisec's.
#ifndef BASEAPI_VREPEATEDLINE_H
#define BASEAPI_VREPEATEDLINE_H

#include <stdint.h>

#include "BaseApi/VString.h"

class VRepeatedLine {
 public:
  explicit VRepeatedLine(uint32_t periodMs = 10000) : m_periodMs(periodMs) {}

  // Whether this occurrence is to be logged. When it is, the text to append to its line: empty,
  // or " (N more like it in the last S s)" for the ones left unsaid since the last logged one.
  bool Take(VString* unsaid);

 private:
  uint32_t m_periodMs;
  bool m_open = false;
  int64_t m_since = 0;
  uint32_t m_unsaid = 0;
};

#endif
