#include "ZTMultiplexer.h"

#include <arpa/inet.h>
#include <string.h>
#include <sys/socket.h>

#include "ZTCheck.h"
#include "ZTLogger.h"
#include "ZTPlatform.h"

namespace {

const zt_u16 kFunctionCallFlags = 0xC000;
const zt_u16 kIdMask = 0x3FFF;

void freeChannels(ZTLinkedList*& list) {
  if (!list) return;
  while (!list->isEmpty()) {
    ZTChannelListItem* c = static_cast<ZTChannelListItem*>(list->removeHead());
    delete c->m_send_buffer;
    delete c;
  }
  delete list;
  list = nullptr;
}

ZTChannelListItem* findById(ZTLinkedList* list, zt_channel_id id) {
  zt_pos pos = list->getHeadPos();
  while (pos) {
    ZTChannelListItem* c = static_cast<ZTChannelListItem*>(list->getNext(pos));
    if (c->m_id == id) return c;
  }
  return nullptr;
}

void putHeader(zt_u8* out, zt_u16 word) {
  out[0] = static_cast<zt_u8>(word >> 8);
  out[1] = static_cast<zt_u8>(word);
}

}  // namespace

ZTMultiplexer::ZTMultiplexer()
    : m_connection_id(0),
      m_loopback_socket(nullptr),
      m_loopback_buffer(nullptr),
      m_loopback_thread(nullptr),
      m_local_channel_list(nullptr),
      m_remote_channel_list(nullptr),
      m_local_info(nullptr),
      m_local_info_count(0),
      m_remote_info(nullptr),
      m_remote_info_count(0),
      m_local_map(nullptr),
      m_remote_map(nullptr),
      m_loopback_addr_ptr(nullptr),
      m_loopback_addr_len(0),
      m_src_cb(nullptr),
      m_src_context(nullptr),
      m_sink_cb(nullptr),
      m_sink_context(nullptr),
      m_mux_cb(nullptr),
      m_mux_context(nullptr),
      m_demux_cb(nullptr),
      m_demux_context(nullptr),
      m_header_length(2),
      m_lb_send_buffer_size(kDefaultSocketBuffer),
      m_lb_recv_buffer_size(kDefaultSocketBuffer) {
  memset(&m_loopback_addr, 0, sizeof m_loopback_addr);
}

ZTMultiplexer::~ZTMultiplexer() {
  parking();
  destroy();
}

void ZTMultiplexer::create(zt_s32 connectionId) {
  m_connection_id = connectionId;
  if (!m_local_channel_list) m_local_channel_list = new ZTLinkedList(16, false);
  if (!m_remote_channel_list) m_remote_channel_list = new ZTLinkedList(16, false);
  if (!m_local_channel_list || !m_remote_channel_list) {
    ZTAllocFail();
    delete m_local_channel_list;
    delete m_remote_channel_list;
    m_local_channel_list = nullptr;
    m_remote_channel_list = nullptr;
  }
}

bool ZTMultiplexer::rebuildInfo(bool local) {
  ZTLinkedList* list = local ? m_local_channel_list : m_remote_channel_list;
  ZTChannel*& info = local ? m_local_info : m_remote_info;
  zt_u32& count = local ? m_local_info_count : m_remote_info_count;
  delete[] info;
  info = nullptr;
  count = 0;
  ZTChannel* fresh = new ZTChannel[list->getCount()];
  if (!fresh) {
    ZTAllocFail();
    return false;
  }
  zt_pos pos = list->getHeadPos();
  zt_u32 i = 0;
  while (pos) {
    ZTChannelListItem* c = static_cast<ZTChannelListItem*>(list->getNext(pos));
    fresh[i].m_local = local ? 1 : 0;
    fresh[i].m_id = c->m_id;
    fresh[i].m_name = c->m_name.getString();
    ++i;
  }
  info = fresh;
  count = i;
  return true;
}

zt_bool ZTMultiplexer::addChannel(bool local, zt_channel_id id, ZTString name) {
  if (!m_local_channel_list || !m_remote_channel_list) {
    ZT_LOGW("( KICE)not created");
    return false;
  }
  if (id >= kMaxChannelId) {
    ZT_LOGW("channel_id MUST be less than 16384");
    return false;
  }
  ZTLinkedList* list = local ? m_local_channel_list : m_remote_channel_list;
  if (findById(list, id)) {
    ZT_LOGW("( KICE)duplicated channel id");
    return false;
  }
  ZTChannelListItem* c = new ZTChannelListItem();
  if (!c) {
    ZTAllocFail();
    return false;
  }
  c->m_id = id;
  c->m_name = name;
  if (local) {
    c->m_send_buffer = new ZTBuffer();
    if (!c->m_send_buffer || !c->m_send_buffer->alloc(kBufferSize, true)) {
      ZTAllocFail();
      delete c->m_send_buffer;
      delete c;
      return false;
    }
  }
  if (!list->addTail(c)) {
    ZTAllocFail();
    delete c->m_send_buffer;
    delete c;
    return false;
  }
  return rebuildInfo(local);
}

zt_bool ZTMultiplexer::setMuxCallback(ZT_MUXCB muxCb, void* muxContext, ZT_DEMUXCB demuxCb, void* demuxContext) {
  if (!muxCb || !demuxCb) {
    ZT_LOGW("( KICE)mux cbs are NULL");
    return false;
  }
  m_mux_cb = muxCb;
  m_mux_context = muxContext;
  m_demux_cb = demuxCb;
  m_demux_context = demuxContext;
  return true;
}

zt_bool ZTMultiplexer::setNeedPortCallback(ZT_NEEDSRCPORTCB source, void* sourceContext, ZT_NEEDSINKPORTCB sink,
                                           void* sinkContext, zt_u32 sendBufferSize, zt_u32 recvBufferSize) {
  if (!m_local_channel_list || !m_remote_channel_list) {
    ZT_LOGW("( KICE)not init");
    return false;
  }
  if (!source) {
    ZT_LOGW("( KICE)src_cb is null");
    return false;
  }
  if (!sink) {
    ZT_LOGW("( KICE)sink_cb is null");
    return false;
  }
  m_src_cb = source;
  m_src_context = sourceContext;
  m_sink_cb = sink;
  m_sink_context = sinkContext;
  m_lb_send_buffer_size = sendBufferSize;
  m_lb_recv_buffer_size = recvBufferSize;
  if (!createLoopbackStuff()) {
    ZT_LOGW("( KICE)create loopback stuff fail");
    return false;
  }
  return true;
}

void ZTMultiplexer::unSetPortCallback() {
  m_src_cb = nullptr;
  m_src_context = nullptr;
  m_sink_cb = nullptr;
  m_sink_context = nullptr;
}

zt_bool ZTMultiplexer::start() {
  if (!m_local_channel_list) {
    ZT_LOGW("( KICE)not created");
    return false;
  }
  if (!m_mux_cb || !m_demux_cb) {
    ZT_LOGW("( KICE)mux cbs are NULL, call setMuxCallback() before call start()");
    return false;
  }
  if (!m_remote_channel_list) {
    ZT_LOGW("( KICE) remote channel list not exist");
    return false;
  }
  delete m_local_map;
  delete m_remote_map;
  m_local_map = new ZTIntMap();
  m_remote_map = new ZTIntMap();
  if (!m_local_map || !m_remote_map || !m_local_map->init(nullptr, m_local_channel_list->getCount() + 2) ||
      !m_remote_map->init(nullptr, m_remote_channel_list->getCount() + 2)) {
    ZTAllocFail();
    return false;
  }
  zt_pos pos = m_local_channel_list->getHeadPos();
  while (pos) {
    ZTChannelListItem* c = static_cast<ZTChannelListItem*>(m_local_channel_list->getNext(pos));
    zt_u32 key = c->m_id;
    if (loopbackMode()) {
      c->m_src_port = m_src_cb(m_connection_id, c->m_id, m_src_context);
      key = c->m_src_port;
    }
    m_local_map->put(key, c);
  }
  pos = m_remote_channel_list->getHeadPos();
  while (pos) {
    ZTChannelListItem* c = static_cast<ZTChannelListItem*>(m_remote_channel_list->getNext(pos));
    if (loopbackMode()) {
      c->m_sink_port = m_sink_cb(m_connection_id, c->m_name.getString(), m_sink_context);
      c->m_sink_addr.sin_family = AF_INET;
      c->m_sink_addr.sin_port = htons(c->m_sink_port);
      c->m_sink_addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      c->m_sink_addr_ptr = reinterpret_cast<sockaddr*>(&c->m_sink_addr);
    }
    m_remote_map->put(c->m_id, c);
  }
  if (loopbackMode() && !startLoopbackStuff()) {
    ZT_LOGW("( KICE)start loopback stuff fail");
    return false;
  }
  return true;
}

void ZTMultiplexer::mux(zt_channel_id id, const unsigned char* data, zt_u32 length) {
  if (loopbackMode()) {
    ZT_LOGW("( KICE)not use function call");
    return;
  }
  if (!m_local_map || !m_mux_cb || !data) return;
  ZTChannelListItem* c = static_cast<ZTChannelListItem*>(m_local_map->find(id));
  if (!c) return;
  if (m_local_channel_list->getCount() == 1) {
    m_mux_cb(data, length, m_mux_context);
    return;
  }
  if (length > kBufferSize - m_header_length) {
    ZT_LOGW("( KICE)payload of %u bytes too long for channel %d", length, id);
    return;
  }
  zt_u8* out = c->m_send_buffer->get();
  putHeader(out, static_cast<zt_u16>(id | kFunctionCallFlags));
  memcpy(out + m_header_length, data, length);
  m_mux_cb(out, length + m_header_length, m_mux_context);
}

void ZTMultiplexer::deliver(ZTChannelListItem* c, const unsigned char* data, zt_u32 length) {
  if (loopbackMode()) {
    if (m_loopback_socket) m_loopback_socket->sendto(data, length, c->m_sink_addr_ptr, sizeof(sockaddr_in));
    return;
  }
  if (m_demux_cb) m_demux_cb(c->m_id, c->m_name, data, length, m_demux_context);
}

void ZTMultiplexer::demux(const unsigned char* data, zt_u32 length) {
  if (!m_remote_channel_list) {
    ZT_LOGW("( KICE)m_remote_channel_list is NULL");
    return;
  }
  if (!m_remote_map || !data) return;
  if (m_remote_channel_list->getCount() == 1) {
    deliver(static_cast<ZTChannelListItem*>(m_remote_channel_list->getHead()), data, length);
    return;
  }
  if (length < m_header_length) {
    ZT_LOGW("( KICE)packet of %u bytes has no channel header", length);
    return;
  }
  const zt_u16 id = static_cast<zt_u16>(((data[0] << 8) | data[1]) & kIdMask);
  ZTChannelListItem* c = static_cast<ZTChannelListItem*>(m_remote_map->find(id));
  if (!c) {
    ZT_LOGD("( KICE)invalid id");
    return;
  }
  deliver(c, data + m_header_length, length - m_header_length);
}

ZTChannel* ZTMultiplexer::getChannelInfo(bool local, zt_u32* count) {
  if (!m_local_channel_list || !m_remote_channel_list) {
    ZT_LOGW("( KICE)not init");
    return nullptr;
  }
  ZTChannel* info = local ? m_local_info : m_remote_info;
  if (!info) {
    ZT_LOGD("( KICE)not exist channel info");
    if (count) *count = 0;
    return nullptr;
  }
  if (count) *count = local ? m_local_info_count : m_remote_info_count;
  return info;
}

zt_u16 ZTMultiplexer::getSocketPort() {
  if (!m_local_channel_list || !m_remote_channel_list) {
    ZT_LOGW("( KICE)not init");
    return 0;
  }
  if (!loopbackMode()) {
    ZT_LOGW("( KICE)not use socket");
    return 0;
  }
  return ntohs(m_loopback_addr.sin_port);
}

void ZTMultiplexer::parking() { stopLoopbackStuff(); }

void ZTMultiplexer::destroy() {
  destroyLoopbackStuff();
  delete[] m_local_info;
  delete[] m_remote_info;
  m_local_info = m_remote_info = nullptr;
  m_local_info_count = m_remote_info_count = 0;
  if (m_local_map) m_local_map->reset();
  if (m_remote_map) m_remote_map->reset();
  delete m_local_map;
  delete m_remote_map;
  m_local_map = m_remote_map = nullptr;
  freeChannels(m_local_channel_list);
  freeChannels(m_remote_channel_list);
}

// ---- loopback mode

void ZTMultiplexer::raiseBuffer(int option, zt_u32 wanted, const char* current, const char* set,
                                const char* getFail, const char* setFail) {
  int size = 0;
  socklen_t len = sizeof size;
  if (ZT_net_getsockopt(m_loopback_socket->getFd(), SOL_SOCKET, option, &size, &len) < 0) {
    ZT_LOGW("%s", getFail);
    return;
  }
  ZT_LOGD(current, size);
  if (static_cast<zt_u32>(size) >= wanted) return;
  ZT_LOGD(set, static_cast<int>(wanted));
  int value = static_cast<int>(wanted);
  if (ZT_net_setsockopt(m_loopback_socket->getFd(), SOL_SOCKET, option, &value, sizeof value) < 0)
    ZT_LOGW("%s", setFail);
}

bool ZTMultiplexer::createLoopbackStuff() {
  if (!m_local_channel_list || !m_remote_channel_list) {
    ZT_LOGW("( KICE)not init");
    return false;
  }
  if (m_loopback_socket) {
    ZT_LOGW("socket already created");
    return false;
  }
  m_loopback_socket = new ZTSocket();
  if (!m_loopback_socket) {
    ZTAllocFail();
    return false;
  }
  bool ok = false;
  do {
    if (!m_loopback_socket->socket(AF_INET, SOCK_DGRAM, 0, false)) {
      ZT_LOGW("( KICE)socket fail");
      break;
    }
    sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!m_loopback_socket->bind(reinterpret_cast<sockaddr*>(&a), sizeof a)) {
      ZT_LOGW("( KICE)m_loopback_socket bind fail");
      break;
    }
    raiseBuffer(SO_SNDBUF, m_lb_send_buffer_size, "( KICE) Current Socket Send Buffer size is %d",
                "( KICE) Set Send Buffer size to %d", "( KICE) Fail to getsockopt(SO_SNDBUF)!",
                "( KICE) Fail to setsockopt(SO_SNDBUF)!");
    raiseBuffer(SO_RCVBUF, m_lb_recv_buffer_size, "( KICE) Current Socket Recv Buffer size is %d",
                "( KICE) Set Recv Buffer size to %d", "( KICE) Fail to getsockopt(SO_RCVBUF)!",
                "( KICE) Fail to setsockopt(SO_RCVBUF)!");
    socklen_t len = sizeof m_loopback_addr;
    if (ZT_net_getsockname(m_loopback_socket->getFd(), reinterpret_cast<sockaddr*>(&m_loopback_addr), &len) != 0) {
      ZT_LOGW("getsockname fail");
      break;
    }
    m_loopback_addr_ptr = reinterpret_cast<sockaddr*>(&m_loopback_addr);
    m_loopback_addr_len = sizeof m_loopback_addr;
    m_loopback_buffer = new ZTBuffer();
    m_loopback_thread = new ZTThread();
    if (!m_loopback_buffer || !m_loopback_buffer->alloc(kBufferSize, true) || !m_loopback_thread) {
      ZTAllocFail();
      break;
    }
    m_loopback_thread->setThreadProc(_loopbackProc);
    m_loopback_thread->setArg(this);
    ok = true;
  } while (false);
  if (!ok) destroyLoopbackStuff();
  return ok;
}

bool ZTMultiplexer::startLoopbackStuff() {
  if (!m_loopback_thread || !m_loopback_socket) return false;
  return m_loopback_thread->start(1, false);
}

void ZTMultiplexer::stopLoopbackStuff() {
  if (m_loopback_thread) {
    if (m_loopback_thread->isRunning()) {
      m_loopback_thread->stop();
      if (m_loopback_socket) m_loopback_socket->sendto("", 0, m_loopback_addr_ptr, m_loopback_addr_len);
    }
    m_loopback_thread->join();  // also reaps a thread the wake-up datagram ended
  }
  if (m_loopback_socket) m_loopback_socket->close();
}

void ZTMultiplexer::destroyLoopbackStuff() {
  stopLoopbackStuff();
  delete m_loopback_thread;
  delete m_loopback_socket;
  delete m_loopback_buffer;
  m_loopback_thread = nullptr;
  m_loopback_socket = nullptr;
  m_loopback_buffer = nullptr;
}

void ZTMultiplexer::_loopbackProc(ZTThread* thread) {
  ZTMultiplexer* self = static_cast<ZTMultiplexer*>(thread->getArg());
  if (self) self->loopbackProc();
}

void ZTMultiplexer::loopbackProc() {
  zt_u8* buffer = m_loopback_buffer->get();
  const bool headed = m_local_channel_list->getCount() > 1;
  while (!m_loopback_thread->isStopping()) {
    sockaddr_in from;
    socklen_t fromLength = sizeof from;
    memset(&from, 0, sizeof from);
    zt_s32 n = m_loopback_socket->recvfrom(buffer + m_header_length, kBufferSize - m_header_length,
                                           reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) {
      ZT_LOGW("( KICE)m_lb_adata_socket recvfrom fail: error = %d", m_loopback_socket->getlasterror());
      ZT_time_msleep(10);  // a socket that keeps failing must not spin the thread
      continue;
    }
    if (n == 0) {
      ZT_LOGD("( KICE)recv wake packet");
      return;
    }
    ZTChannelListItem* c =
        m_local_map ? static_cast<ZTChannelListItem*>(m_local_map->find(ntohs(from.sin_port))) : nullptr;
    if (!c) {
      ZT_LOGD("( KICE)recv from unregistered src");
      continue;
    }
    if (!m_mux_cb) continue;
    if (!headed) {
      m_mux_cb(buffer + m_header_length, static_cast<zt_u32>(n), m_mux_context);
    } else {
      putHeader(buffer, c->m_id);
      m_mux_cb(buffer, static_cast<zt_u32>(n) + m_header_length, m_mux_context);
    }
  }
}
