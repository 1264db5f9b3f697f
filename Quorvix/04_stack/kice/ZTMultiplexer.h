// Several named channels over the one path an ICE connection selects, behind a two-byte
// channel header. Owned by the connection, which sets it up and tears it down; mux runs on the
// sending threads, demux on the receiving thread, and in loopback mode a thread of its own
// exchanges the payloads with the application as datagrams on 127.0.0.1. No lock: the owner
// must not change channels while data flows.
#ifndef ZT_MULTIPLEXER_H
#define ZT_MULTIPLEXER_H

#include <netinet/in.h>

#include "ZTBuffer.h"
#include "ZTIntMap.h"
#include "ZTKiceDescTypes.h"
#include "ZTLinkedList.h"
#include "ZTSocket.h"
#include "ZTString.h"
#include "ZTThread.h"

typedef void (*ZT_MUXCB)(const unsigned char* data, zt_u32 length, void* context);
typedef void (*ZT_DEMUXCB)(zt_channel_id id, ZTString name, const unsigned char* data, zt_u32 length, void* context);
typedef zt_u16 (*ZT_NEEDSRCPORTCB)(zt_s32 connectionId, zt_channel_id id, void* context);
typedef zt_u16 (*ZT_NEEDSINKPORTCB)(zt_s32 connectionId, const char* name, void* context);

class ZTChannelListItem : public ZTObject {
 public:
  zt_channel_id m_id = 0;
  ZTString m_name;
  zt_u16 m_src_port = 0;
  ZTBuffer* m_send_buffer = nullptr;
  zt_u16 m_sink_port = 0;
  sockaddr_in m_sink_addr{};
  sockaddr* m_sink_addr_ptr = nullptr;
};

// One channel as getChannelInfo hands it out.
class ZTChannel : public ZTObject {
 public:
  zt_u8 m_local = 0;
  zt_channel_id m_id = 0;
  const char* m_name = nullptr;
};

class ZTMultiplexer : public ZTObject {
 public:
  static const zt_u32 kBufferSize = 8192;
  static const zt_u16 kMaxChannelId = 16384;
  static const zt_u32 kDefaultSocketBuffer = 524288;

  ZTMultiplexer();
  ~ZTMultiplexer();
  ZTMultiplexer(const ZTMultiplexer&) = delete;
  ZTMultiplexer& operator=(const ZTMultiplexer&) = delete;

  void create(zt_s32 connectionId);
  zt_bool addChannel(bool local, zt_channel_id id, ZTString name);
  zt_bool hasChannel() const { return m_local_channel_list && !m_local_channel_list->isEmpty(); }
  zt_bool setMuxCallback(ZT_MUXCB mux, void* muxContext, ZT_DEMUXCB demux, void* demuxContext);
  zt_bool setNeedPortCallback(ZT_NEEDSRCPORTCB source, void* sourceContext, ZT_NEEDSINKPORTCB sink,
                              void* sinkContext, zt_u32 sendBufferSize, zt_u32 recvBufferSize);
  void unSetPortCallback();
  zt_bool start();
  void mux(zt_channel_id id, const unsigned char* data, zt_u32 length);
  void demux(const unsigned char* data, zt_u32 length);
  ZTChannel* getChannelInfo(bool local, zt_u32* count);
  zt_u16 getSocketPort();
  void parking();
  void destroy();

 private:
  bool createLoopbackStuff();
  bool startLoopbackStuff();
  void stopLoopbackStuff();
  void destroyLoopbackStuff();
  static void _loopbackProc(ZTThread* thread);
  void loopbackProc();
  void deliver(ZTChannelListItem* channel, const unsigned char* data, zt_u32 length);
  void raiseBuffer(int option, zt_u32 wanted, const char* current, const char* set, const char* getFail,
                   const char* setFail);
  bool rebuildInfo(bool local);
  bool loopbackMode() const { return m_src_cb != nullptr; }

  zt_s32 m_connection_id;
  ZTSocket* m_loopback_socket;
  ZTBuffer* m_loopback_buffer;
  ZTThread* m_loopback_thread;
  ZTLinkedList* m_local_channel_list;
  ZTLinkedList* m_remote_channel_list;
  ZTChannel* m_local_info;
  zt_u32 m_local_info_count;
  ZTChannel* m_remote_info;
  zt_u32 m_remote_info_count;
  ZTIntMap* m_local_map;
  ZTIntMap* m_remote_map;
  sockaddr_in m_loopback_addr;
  sockaddr* m_loopback_addr_ptr;
  zt_u32 m_loopback_addr_len;
  ZT_NEEDSRCPORTCB m_src_cb;
  void* m_src_context;
  ZT_NEEDSINKPORTCB m_sink_cb;
  void* m_sink_context;
  ZT_MUXCB m_mux_cb;
  void* m_mux_context;
  ZT_DEMUXCB m_demux_cb;
  void* m_demux_context;
  zt_u16 m_header_length;
  zt_u32 m_lb_send_buffer_size;
  zt_u32 m_lb_recv_buffer_size;
};

#endif
