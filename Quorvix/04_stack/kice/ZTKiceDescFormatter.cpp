#include "ZTKiceDescFormatter.h"

#include "ZTCheck.h"
#include "ZTLogger.h"

namespace {

const char* const kTransports[] = {"UDP", "TCP", "TLS"};
const char* const kTypes[] = {"host", "srflx", "relay"};

}  // namespace

ZTKiceDescFormatter::ZTKiceDescFormatter() : m_candidates(nullptr), m_channels(nullptr) {}

ZTKiceDescFormatter::~ZTKiceDescFormatter() {
  reset();
  delete m_candidates;
  delete m_channels;
}

bool ZTKiceDescFormatter::addChannel(zt_channel_id id, ZTString description) {
  if (!m_channels) {
    m_channels = new ZTLinkedList(16, false);
    if (!m_channels) {
      ZTAllocFail();
      return false;
    }
  }
  zt_pos pos = m_channels->getHeadPos();
  while (pos) {
    ZTKiceChannel* c = static_cast<ZTKiceChannel*>(m_channels->getNext(pos));
    if (c->m_id == id) {
      ZT_LOGW("( KICE)duplicated channel id detected [%d, %s]", id, description.getString());
      return false;
    }
  }
  ZTKiceChannel* channel = new ZTKiceChannel();
  if (!channel) {
    ZTAllocFail();
    return false;
  }
  channel->m_id = id;
  channel->m_description = description;
  if (!m_channels->addTail(channel)) {
    ZTAllocFail();
    delete channel;
    return false;
  }
  return true;
}

bool ZTKiceDescFormatter::checkCandidate(zt_kice_transport transport, const ZTString& address,
                                         zt_kice_cand_type type) {
  if (transport < ZT_KICE_UDP || transport > ZT_KICE_TLS) {
    ZT_LOGW("( KICE)invalid transport");
    return false;
  }
  if (type < ZT_KICE_HOST || type > ZT_KICE_RELAY) {
    ZT_LOGW("( KICE)invalid candidate type");
    return false;
  }
  if (address.getLength() == 0) {
    ZT_LOGW("( KICE)ip is empty");
    return false;
  }
  return true;
}

bool ZTKiceDescFormatter::addCandidate(zt_kice_transport transport, ZTString address, zt_u16 port,
                                       zt_kice_cand_type type) {
  if (!checkCandidate(transport, address, type)) return false;
  if (!m_candidates) {
    m_candidates = new ZTLinkedList(16, false);
    if (!m_candidates) {
      ZTAllocFail();
      return false;
    }
  }
  ZTKiceCandidate* candidate = new ZTKiceCandidate();
  if (!candidate) {
    ZTAllocFail();
    return false;
  }
  candidate->m_transport = transport;
  candidate->m_address = address;
  candidate->m_port = port;
  candidate->m_type = type;
  if (!m_candidates->addTail(candidate)) {
    ZTAllocFail();
    delete candidate;
    return false;
  }
  return true;
}

bool ZTKiceDescFormatter::updataCandidate(zt_kice_transport transport, ZTString address, zt_u16 port,
                                          zt_kice_cand_type type) {
  if (!m_candidates) {
    ZT_LOGW("( KICE)m_candidates is null");
    return false;
  }
  if (!checkCandidate(transport, address, type)) return false;
  zt_pos pos = m_candidates->getHeadPos();
  while (pos) {
    ZTKiceCandidate* c = static_cast<ZTKiceCandidate*>(m_candidates->getNext(pos));
    if (c->m_type == type && c->m_address.compare(address) == 0) {
      c->m_port = port;
      return true;
    }
  }
  ZT_LOGW("( KICE)not found update candidate");
  return false;
}

void ZTKiceDescFormatter::reset() {
  m_ufrag.clear();
  m_pwd.clear();
  if (m_candidates)
    while (!m_candidates->isEmpty()) delete static_cast<ZTKiceCandidate*>(m_candidates->removeHead());
  if (m_channels)
    while (!m_channels->isEmpty()) delete static_cast<ZTKiceChannel*>(m_channels->removeHead());
}

bool ZTKiceDescFormatter::format(ZTString& out, bool trickle, bool endCandidate, bool reliableUdp) {
  if (m_ufrag.getLength() == 0) {
    ZT_LOGW("( KICE)ufrag is not set");
    return false;
  }
  if (m_pwd.getLength() == 0) {
    ZT_LOGW("( KICE)pwd is not set");
    return false;
  }
  const bool noCandidate = !m_candidates || m_candidates->isEmpty();
  if (!trickle && noCandidate) {
    ZT_LOGW("( KICE)empty candidates");
    return false;
  }
  if (!trickle && endCandidate) {
    ZT_LOGW("( KICE)end_candidate must set false in non trickle mode");
    return false;
  }
  if (!m_channels || m_channels->isEmpty()) {
    ZT_LOGW("( KICE)not exist channels");
    return false;
  }
  ZTString text("a=kice-ufrag:");
  text += m_ufrag;
  text += "\r\na=kice-pwd:";
  text += m_pwd;
  text += "\r\n";
  ZTString line;
  zt_pos pos = m_channels->getHeadPos();
  while (pos) {
    ZTKiceChannel* c = static_cast<ZTKiceChannel*>(m_channels->getNext(pos));
    if (!line.format("%s%d %s", "a=kice-chmap:", c->m_id, c->m_description.getString())) return false;
    text += line;
    text += "\r\n";
  }
  pos = m_candidates ? m_candidates->getHeadPos() : nullptr;
  while (pos) {
    ZTKiceCandidate* c = static_cast<ZTKiceCandidate*>(m_candidates->getNext(pos));
    if (!line.format("%s%s %s %d %s%s", "a=kice-cand:", kTransports[c->m_transport], c->m_address.getString(),
                     c->m_port, kTypes[c->m_type], "\r\n"))
      return false;
    text += line;
  }
  if (endCandidate) text += "a=kice-end-cand\r\n";
  if (reliableUdp) text += "a=kice-option:rel-udp\r\n";
  out = text;
  return true;
}
