// Writes this side's ICE description lines (credentials, channel map, candidates, end mark and
// options) for the call's SDP. Owned by one ICE connection and used on its event-driver thread.
#ifndef ZT_KICE_DESC_FORMATTER_H
#define ZT_KICE_DESC_FORMATTER_H

#include "ZTKiceDescTypes.h"
#include "ZTLinkedList.h"

class ZTKiceDescFormatter : public ZTObject {
 public:
  ZTKiceDescFormatter();
  ~ZTKiceDescFormatter();
  ZTKiceDescFormatter(const ZTKiceDescFormatter&) = delete;
  ZTKiceDescFormatter& operator=(const ZTKiceDescFormatter&) = delete;

  void setUfrag(ZTString ufrag) { m_ufrag = ufrag; }
  void setPwd(ZTString pwd) { m_pwd = pwd; }
  bool addChannel(zt_channel_id id, ZTString description);
  bool addCandidate(zt_kice_transport transport, ZTString address, zt_u16 port, zt_kice_cand_type type);
  bool updataCandidate(zt_kice_transport transport, ZTString address, zt_u16 port, zt_kice_cand_type type);
  void reset();
  // out is written only on success.
  bool format(ZTString& out, bool trickle, bool endCandidate, bool reliableUdp);

 private:
  static bool checkCandidate(zt_kice_transport transport, const ZTString& address, zt_kice_cand_type type);

  ZTString m_ufrag;
  ZTString m_pwd;
  ZTLinkedList* m_candidates;
  ZTLinkedList* m_channels;
};

#endif
