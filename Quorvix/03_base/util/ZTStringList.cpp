// Client SDK build only: the media engine's copy of the runtime has no string lists.
#if !ZT_MEDIA_BUILD

#include "ZTStringList.h"

#include <cstring>

#include "ZTCheck.h"

namespace {

// Offset of the first whole occurrence of delim at or after from, or -1.
zt_s32 findFrom(const ZTString& text, zt_u32 from, const ZTString& delim) {
  const zt_u32 len = text.getLength();
  const zt_u32 n = delim.getLength();
  if (n == 0) {
    return -1;
  }
  for (zt_u32 i = from; i + n <= len; ++i) {
    if (memcmp(text.getString() + i, delim.getString(), n) == 0) {
      return static_cast<zt_s32>(i);
    }
  }
  return -1;
}

}  // namespace

ZTStringList::ZTStringList() : m_list(16, false) {}

ZTStringList::~ZTStringList() {
  clear();
}

void ZTStringList::clear() {
  while (!m_list.isEmpty()) {
    char* text = static_cast<char*>(m_list.removeHead());
    if (text) {
      ZTString::sd_release(text);
    }
  }
}

ZTString ZTStringList::getHead() const {
  return ZTString::share(static_cast<char*>(m_list.getHead()));
}

ZTString ZTStringList::getTail() const {
  return ZTString::share(static_cast<char*>(m_list.getTail()));
}

ZTString ZTStringList::getAt(zt_pos pos) const {
  return ZTString::share(static_cast<char*>(m_list.getAt(pos)));
}

ZTString ZTStringList::getNext(zt_pos& pos) const {
  return ZTString::share(static_cast<char*>(m_list.getNext(pos)));
}

ZTString ZTStringList::getPrev(zt_pos& pos) const {
  return ZTString::share(static_cast<char*>(m_list.getPrev(pos)));
}

ZTString ZTStringList::removeHead() {
  ZTString s;
  s.adopt(static_cast<char*>(m_list.removeHead()));
  return s;
}

ZTString ZTStringList::removeTail() {
  ZTString s;
  s.adopt(static_cast<char*>(m_list.removeTail()));
  return s;
}

zt_pos ZTStringList::add(Where where, zt_pos pos, const ZTString& s) {
  // The element's reference is a copy that the list keeps.
  ZTString copy(s);
  char* text = copy.m_pchData;
  zt_pos added = nullptr;
  switch (where) {
    case kHead:
      added = m_list.addHead(text);
      break;
    case kTail:
      added = m_list.addTail(text);
      break;
    case kBefore:
      added = m_list.insertBefore(pos, text);
      break;
    case kAfter:
      added = m_list.insertAfter(pos, text);
      break;
  }
  if (added) {
    copy.release();
  }
  return added;
}

zt_pos ZTStringList::addHead(const ZTString& s) {
  return add(kHead, nullptr, s);
}

zt_pos ZTStringList::addTail(const ZTString& s) {
  return add(kTail, nullptr, s);
}

zt_pos ZTStringList::insertBefore(zt_pos pos, const ZTString& s) {
  return add(kBefore, pos, s);
}

zt_pos ZTStringList::insertAfter(zt_pos pos, const ZTString& s) {
  return add(kAfter, pos, s);
}

bool ZTStringList::changeAt(zt_pos pos, const ZTString& s, ZTString& old) {
  ZTString copy(s);
  void* previous = nullptr;
  if (!m_list.changeAt(pos, copy.m_pchData, previous)) {
    return false;
  }
  copy.release();
  old.adopt(static_cast<char*>(previous));
  return true;
}

bool ZTStringList::removeAt(zt_pos pos, ZTString& out) {
  void* previous = nullptr;
  if (!m_list.removeAt(pos, previous)) {
    return false;
  }
  out.adopt(static_cast<char*>(previous));
  return true;
}

bool ZTStringList::tokenize(ZTString text, ZTString delimiter, bool keepEmpty) {
  if (text.getLength() == 0) {
    return false;
  }
  clear();
  const zt_u32 delimLen = delimiter.getLength();
  zt_s32 at = findFrom(text, 0, delimiter);
  if (at < 0) {
    if (!addTail(text)) {
      clear();
      return false;
    }
    return true;
  }
  zt_u32 cursor = 0;
  const zt_u32 len = text.getLength();
  while (at >= 0) {
    const zt_u32 end = static_cast<zt_u32>(at);
    if (keepEmpty || end > cursor) {
      if (!addTail(text.mid(cursor, end - cursor))) {
        clear();
        return false;
      }
    }
    cursor = end + delimLen;
    at = findFrom(text, cursor, delimiter);
  }
  if (keepEmpty || cursor < len) {
    if (!addTail(text.mid(cursor))) {
      clear();
      return false;
    }
  }
  return true;
}

#endif
