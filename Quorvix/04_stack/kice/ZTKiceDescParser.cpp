#include "ZTKiceDescParser.h"

#include <string.h>

#include "ZTCheck.h"
#include "ZTLogger.h"

namespace {

const char kUfrag[] = "a=kice-ufrag:";
const char kPwd[] = "a=kice-pwd:";
const char kChmap[] = "a=kice-chmap:";
const char kCand[] = "a=kice-cand:";
const char kEndCand[] = "a=kice-end-cand";
const char kOption[] = "a=kice-option:";

// The received text as bytes with a length; searches never leave it.
struct Text {
  const char* p;
  zt_u32 n;

  // Position of the first pattern at or after from, or n.
  zt_u32 find(const char* pattern, zt_u32 from) const {
    const zt_u32 m = static_cast<zt_u32>(strlen(pattern));
    if (m > n) return n;
    for (zt_u32 i = from; i + m <= n; ++i)
      if (p[i] == pattern[0] && memcmp(p + i, pattern, m) == 0) return i;
    return n;
  }
  // End of the line that holds from: the first CR or LF, or n.
  zt_u32 lineEnd(zt_u32 from) const {
    zt_u32 i = from;
    while (i < n && p[i] != '\r' && p[i] != '\n') ++i;
    return i;
  }
  // The first blank in [from, end), or end.
  zt_u32 space(zt_u32 from, zt_u32 end) const {
    zt_u32 i = from;
    while (i < end && p[i] != ' ') ++i;
    return i;
  }
  // Decimal digits at from, kept modulo 65536; *next is past them.
  zt_u16 number(zt_u32 from, zt_u32 end, zt_u32* next) const {
    zt_u32 v = 0;
    zt_u32 i = from;
    while (i < end && p[i] >= '0' && p[i] <= '9') {
      v = (v * 10 + static_cast<zt_u32>(p[i] - '0')) & 0xFFFFu;
      ++i;
    }
    *next = i;
    return static_cast<zt_u16>(v);
  }
  bool startsWith(zt_u32 at, zt_u32 end, const char* token) const {
    const zt_u32 m = static_cast<zt_u32>(strlen(token));
    return at + m <= end && memcmp(p + at, token, m) == 0;
  }
};

void clearList(ZTLinkedList* list, bool candidates) {
  if (!list) return;
  while (!list->isEmpty()) {
    void* item = list->removeHead();
    if (candidates)
      delete static_cast<ZTKiceCandidate*>(item);
    else
      delete static_cast<ZTKiceChannel*>(item);
  }
}

// Exactly one line with the prefix; its position in *at.
bool findOnce(const Text& t, const char* prefix, zt_u32* at, const char* none, const char* twice) {
  *at = t.find(prefix, 0);
  if (*at == t.n) {
    ZT_LOGW("( KICE)%s", none);
    return false;
  }
  if (t.find(prefix, *at + 1) != t.n) {
    ZT_LOGW("( KICE)%s", twice);
    return false;
  }
  return true;
}

}  // namespace

ZTKiceDescParser::ZTKiceDescParser()
    : m_end_candidate(false), m_reliable_udp(false), m_candidates(nullptr), m_channels(nullptr) {}

ZTKiceDescParser::~ZTKiceDescParser() {
  reset();
  delete m_candidates;
  delete m_channels;
}

void ZTKiceDescParser::reset() {
  m_end_candidate = false;
  m_ufrag.clear();
  m_pwd.clear();
  clearList(m_candidates, true);
  clearList(m_channels, false);
}

ZTKiceCandidate* ZTKiceDescParser::getCandidate(zt_u32 index) const {
  if (!m_candidates || index >= m_candidates->getCount()) return nullptr;
  zt_pos pos = m_candidates->getHeadPos();
  for (zt_u32 i = 0; i < index; ++i) m_candidates->getNext(pos);
  return static_cast<ZTKiceCandidate*>(m_candidates->getAt(pos));
}

ZTKiceChannel* ZTKiceDescParser::getChannel(zt_u32 index) const {
  if (!m_channels || index >= m_channels->getCount()) return nullptr;
  zt_pos pos = m_channels->getHeadPos();
  for (zt_u32 i = 0; i < index; ++i) m_channels->getNext(pos);
  return static_cast<ZTKiceChannel*>(m_channels->getAt(pos));
}

bool ZTKiceDescParser::parse(ZTString text) {
  const Text t{text.getString(), text.getLength()};
  if (t.n == 0) {
    ZT_LOGW("( KICE)description is empty");
    return false;
  }
  zt_u32 ufragAt = 0, pwdAt = 0;
  if (!findOnce(t, kUfrag, &ufragAt, "no ufrag attribute", "two or more ufrag attributes")) return false;
  if (!findOnce(t, kPwd, &pwdAt, "no pwd attribute", "two or more pwd attributes")) return false;
  if (t.find(kCand, 0) == t.n) {
    ZT_LOGW("( KICE)no candidates");
    return false;
  }
  const zt_u32 optionAt = t.find(kOption, 0);
  reset();
  if (!m_candidates) m_candidates = new ZTLinkedList(16, false);
  if (!m_channels) m_channels = new ZTLinkedList(16, false);
  if (!m_candidates || !m_channels) {
    ZTAllocFail();
    return false;
  }

  for (zt_u32 at = t.find(kChmap, 0); at < t.n; at = t.find(kChmap, at)) {
    at += sizeof kChmap - 1;
    const zt_u32 end = t.lineEnd(at);
    zt_u32 next = at;
    zt_channel_id id = t.number(at, end, &next);
    const zt_u32 blank = t.space(next, end);
    if (blank == end) {
      ZT_LOGW("( KICE)channel map line without description skipped");
      at = end;
      continue;
    }
    ZTKiceChannel* channel = new ZTKiceChannel();
    if (!channel) {
      ZTAllocFail();
      return false;
    }
    channel->m_id = id;
    channel->m_description.assign(t.p + blank + 1, end - blank - 1);
    if (!m_channels->addTail(channel)) {
      ZTAllocFail();
      delete channel;
      return false;
    }
    at = end;
  }

  ufragAt += sizeof kUfrag - 1;
  m_ufrag.assign(t.p + ufragAt, t.lineEnd(ufragAt) - ufragAt);
  pwdAt += sizeof kPwd - 1;
  m_pwd.assign(t.p + pwdAt, t.lineEnd(pwdAt) - pwdAt);

  for (zt_u32 at = t.find(kCand, 0); at < t.n; at = t.find(kCand, at)) {
    at += sizeof kCand - 1;
    const zt_u32 end = t.lineEnd(at);
    zt_kice_transport transport = -1;
    if (t.startsWith(at, end, "UDP"))
      transport = ZT_KICE_UDP;
    else if (t.startsWith(at, end, "TCP"))
      transport = ZT_KICE_TCP;
    else if (t.startsWith(at, end, "TLS"))
      transport = ZT_KICE_TLS;
    if (transport < 0) {
      ZT_LOGW("( KICE)unknown transport");
      at = end;
      continue;
    }
    const zt_u32 addressAt = at + 4;
    const zt_u32 addressEnd = addressAt <= end ? t.space(addressAt, end) : end;
    if (addressAt >= end || addressEnd == end || addressEnd == addressAt) {
      ZT_LOGW("( KICE)incomplete candidate line skipped");
      at = end;
      continue;
    }
    zt_u32 next = addressEnd + 1;
    zt_u16 port = t.number(addressEnd + 1, end, &next);
    const zt_u32 typeBlank = t.space(next, end);
    zt_kice_cand_type type = -1;
    if (typeBlank < end) {
      if (t.startsWith(typeBlank + 1, end, "host"))
        type = ZT_KICE_HOST;
      else if (t.startsWith(typeBlank + 1, end, "srflx"))
        type = ZT_KICE_SRFLX;
      else if (t.startsWith(typeBlank + 1, end, "relay"))
        type = ZT_KICE_RELAY;
    }
    if (type < 0) {
      ZT_LOGW("( KICE)unknown candidate type");
      at = end;
      continue;
    }
    ZTKiceCandidate* candidate = new ZTKiceCandidate();
    if (!candidate) {
      ZTAllocFail();
      return false;
    }
    candidate->m_transport = transport;
    candidate->m_address.assign(t.p + addressAt, addressEnd - addressAt);
    candidate->m_port = port;
    candidate->m_type = type;
    if (!m_candidates->addTail(candidate)) {
      ZTAllocFail();
      delete candidate;
      return false;
    }
    at = end;
  }

  if (t.find(kEndCand, 0) < t.n) m_end_candidate = true;
  if (optionAt < t.n) {
    zt_u32 at = optionAt + sizeof kOption - 1;
    const zt_u32 end = t.lineEnd(at);
    while (at < end) {
      zt_u32 comma = at;
      while (comma < end && t.p[comma] != ',') ++comma;
      if (comma - at == 7 && memcmp(t.p + at, "rel-udp", 7) == 0) m_reliable_udp = true;
      at = comma + 1;
    }
  }
  return true;
}
