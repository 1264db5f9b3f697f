// Values of the ICE description text: transports, candidate types, channel numbers, and one
// candidate and one channel as the formatter writes them and the parser reads them.
#ifndef ZT_KICE_DESC_TYPES_H
#define ZT_KICE_DESC_TYPES_H

#include "ZTObject.h"
#include "ZTString.h"
#include "ZTTypes.h"

typedef zt_s32 zt_kice_transport;
enum : zt_s32 { ZT_KICE_UDP = 0, ZT_KICE_TCP = 1, ZT_KICE_TLS = 2 };

typedef zt_s32 zt_kice_cand_type;
enum : zt_s32 { ZT_KICE_HOST = 0, ZT_KICE_SRFLX = 1, ZT_KICE_RELAY = 2 };

typedef zt_u16 zt_channel_id;

class ZTKiceCandidate : public ZTObject {
 public:
  zt_kice_transport m_transport = ZT_KICE_UDP;
  ZTString m_address;
  zt_u16 m_port = 0;
  zt_kice_cand_type m_type = ZT_KICE_HOST;
};

class ZTKiceChannel : public ZTObject {
 public:
  zt_channel_id m_id = 0;
  ZTString m_description;
};

#endif
