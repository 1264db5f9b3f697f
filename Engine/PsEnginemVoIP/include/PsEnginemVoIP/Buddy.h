// One presence record: a buddy's URI and its status word. Copied by value.
#ifndef PSENGINEMVOIP_BUDDY_H
#define PSENGINEMVOIP_BUDDY_H

#include "BaseApi/VString.h"

struct Buddy {
  Buddy() = default;
  Buddy(const VString& u, const VString& s) : uri(u), status(s) {}
  VString uri;
  VString status;
};

#endif
