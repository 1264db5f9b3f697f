// Reads the peer's ICE description lines out of its SDP text: credentials, channel map,
// candidates, end mark and the reliable-UDP option. The text comes from the network: every
// scan stays inside it and each line inside itself. Owned by one ICE connection, one thread at
// a time.
#ifndef ZT_KICE_DESC_PARSER_H
#define ZT_KICE_DESC_PARSER_H

#include "ZTKiceDescTypes.h"
#include "ZTLinkedList.h"

class ZTKiceDescParser : public ZTObject {
 public:
  ZTKiceDescParser();
  ~ZTKiceDescParser();
  ZTKiceDescParser(const ZTKiceDescParser&) = delete;
  ZTKiceDescParser& operator=(const ZTKiceDescParser&) = delete;

  bool parse(ZTString text);
  // The reliable-UDP flag stays as it is.
  void reset();
  bool isEndCandidate() const { return m_end_candidate; }
  bool useReliableUdp() const { return m_reliable_udp; }
  ZTString getUfrag() const { return m_ufrag; }
  ZTString getPwd() const { return m_pwd; }
  int getCandCount() const { return m_candidates ? static_cast<int>(m_candidates->getCount()) : 0; }
  int getChannelCount() const { return m_channels ? static_cast<int>(m_channels->getCount()) : 0; }
  ZTKiceCandidate* getCandidate(zt_u32 index) const;
  ZTKiceChannel* getChannel(zt_u32 index) const;

 private:
  bool m_end_candidate;
  bool m_reliable_udp;
  ZTString m_ufrag;
  ZTString m_pwd;
  ZTLinkedList* m_candidates;
  ZTLinkedList* m_channels;
};

#endif
