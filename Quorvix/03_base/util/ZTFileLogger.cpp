#include "ZTFileLogger.h"

#include <arpa/inet.h>
#include <lzf.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>

#include "ZTBuildInfo.h"
#include "ZTCheck.h"
#include "ZTLogger.h"

namespace {

const zt_u32 kDatagramMax = 4 + ZTFileLogger::kMaxLine + 1;  // 516
// How long the writer's poll waits before it looks at its state again (stop, new sockets).
const long kWriterPollMs = 200;
// Room for bursts from many threads while the writer flushes line by line.
const int kReceiveBuffer = 2 * 1024 * 1024;

void putMarker(char* at, zt_u32 marker) { memcpy(at, &marker, 4); }

bool sameSender(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_family == b.sin_family && a.sin_port == b.sin_port && a.sin_addr.s_addr == b.sin_addr.s_addr;
}

// A UDP socket bound to 127.0.0.1 with a port of the system's choice, and its address.
int loopbackSocket(sockaddr_in* addr) {
  int fd = ZT_net_socket(AF_INET, SOCK_DGRAM, 0, 0, nullptr);
  if (fd < 0) return -1;
  memset(addr, 0, sizeof *addr);
  addr->sin_family = AF_INET;
  addr->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr->sin_port = 0;
  socklen_t len = sizeof *addr;
  if (ZT_net_bind(fd, reinterpret_cast<sockaddr*>(addr), sizeof *addr) != 0 ||
      ZT_net_getsockname(fd, reinterpret_cast<sockaddr*>(addr), &len) != 0) {
    ZT_net_close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

ZTFileLogger& ZTFileLogger::getSingleton() {
  static ZTFileLogger s_logger;
  return s_logger;
}

ZTFileLogger::ZTFileLogger()
    : m_fileName(nullptr),
      m_started(false),
      m_inverted(false),
      m_recvFailed(false),
      m_writer(),
      m_writerCreated(false),
      m_running(false),
      m_file(nullptr),
      m_sendSocket(-1),
      m_recvSocket(-1),
      m_recvAddr(),
      m_sendAddr(),
      m_generation(0),
      m_writerSocket(-1)
#if ZT_MEDIA_BUILD
      ,
      m_mode(0)
#endif
{
  m_wake.init();
}

ZTFileLogger::~ZTFileLogger() {
  stop();
  free(m_fileName);
}

bool ZTFileLogger::setLogFileName(const char* name) {
  if (!name || !*name || isStarted()) return false;
  char* copy = strdup(name);
  if (!copy) {
    ZTAllocFail();
    return false;
  }
  free(m_fileName);
  m_fileName = copy;
  return true;
}

bool ZTFileLogger::openSocketsLocked() {
  sockaddr_in sendAddr, recvAddr;
  int s = loopbackSocket(&sendAddr);
  if (s < 0) return false;
  int r = loopbackSocket(&recvAddr);
  if (r < 0) {
    ZT_net_close(s);
    return false;
  }
  ZT_net_setsockopt(r, SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof kReceiveBuffer);
  const int old = m_recvSocket;
  if (m_sendSocket >= 0) ZT_net_close(m_sendSocket);
  // The writer closes the socket it is waiting on itself once it sees the new pair.
  if (old >= 0 && old != m_writerSocket) ZT_net_close(old);
  m_sendSocket = s;
  m_recvSocket = r;
  m_sendAddr = sendAddr;
  m_recvAddr = recvAddr;
  ++m_generation;
  m_recvFailed.store(false, std::memory_order_release);
  m_wake.set();
  return true;
}

void ZTFileLogger::closeSocketsLocked() {
  if (m_sendSocket >= 0) ZT_net_close(m_sendSocket);
  if (m_recvSocket >= 0) ZT_net_close(m_recvSocket);
  if (m_writerSocket >= 0 && m_writerSocket != m_recvSocket) ZT_net_close(m_writerSocket);
  m_sendSocket = m_recvSocket = m_writerSocket = -1;
}

bool ZTFileLogger::createSockets() {
  std::unique_lock<std::shared_mutex> lock(m_sockLock);
  return openSocketsLocked();
}

zt_s32 ZTFileLogger::sendDatagram(char* datagram, zt_u32 len) {
  zt_s32 rc;
  zt_u32 generation = 0;
  {
    std::shared_lock<std::shared_mutex> lock(m_sockLock);
    if (m_sendSocket < 0) return ZT_RET_NO_OBJECT;
    rc = ZT_net_sendto(m_sendSocket, datagram, len, reinterpret_cast<const sockaddr*>(&m_recvAddr), sizeof m_recvAddr);
    generation = m_generation;
  }
#if ZT_MEDIA_BUILD
  (void)generation;
  return rc;
#else
  if (rc >= 0) return rc;
  // Once more on a new pair; a thread that already replaced the pair saves us the work.
  std::unique_lock<std::shared_mutex> lock(m_sockLock);
  if (!m_running.load(std::memory_order_acquire)) return rc;
  if (generation == m_generation && !openSocketsLocked()) return rc;
  return ZT_net_sendto(m_sendSocket, datagram, len, reinterpret_cast<const sockaddr*>(&m_recvAddr), sizeof m_recvAddr);
#endif
}

bool ZTFileLogger::sendCommand(zt_s32 command) {
  char datagram[4];
  if (command == 1) {
    putMarker(datagram, kStartMarker);
  } else if (command == 0) {
    putMarker(datagram, kStopMarker);
  } else {
    return false;
  }
  return sendDatagram(datagram, 4) == 4;
}

void ZTFileLogger::sinkLine(char* buffer, zt_u32 len) {
  ZTFileLogger& self = getSingleton();
  if (!self.isStarted() || len == 0) return;
#if ZT_MEDIA_BUILD
  if (self.m_mode != 1) return;
#endif
  if (len > kMaxLine) len = kMaxLine;
  putMarker(buffer, kLineMarker);
  self.sendDatagram(buffer, len + 4);
}

#if ZT_MEDIA_BUILD
zt_s32 ZTFileLogger::log(zt_s32 type, const char* line) {
  if (!isStarted() || !line || !*line || m_mode != 1 || type != 0) return 0;
#else
zt_s32 ZTFileLogger::log(const char* line) {
  if (!isStarted() || !line || !*line) return 0;
#endif
  // The caller's text may have no spare bytes in front: the datagram is composed here.
  char datagram[kDatagramMax];
  const zt_u32 len = static_cast<zt_u32>(strnlen(line, kMaxLine));
  putMarker(datagram, kLineMarker);
  memcpy(datagram + 4, line, len);
  return sendDatagram(datagram, len + 4);
}

void ZTFileLogger::writeText(const char* text, zt_u32 len) {
  char out[kDatagramMax + 2];
  if (len > kMaxLine) len = kMaxLine;
  memcpy(out, text, len);
  out[len++] = '\r';
  out[len++] = '\n';
  if (m_inverted) {
    for (zt_u32 i = 0; i < len; ++i) out[i] = static_cast<char>(~out[i]);
  }
  ZT_file_write(out, len, m_file, nullptr);
  ZT_file_flush(m_file);
}

void* ZTFileLogger::writerEntry(void* self) {
  static_cast<ZTFileLogger*>(self)->writerLoop();
  return nullptr;
}

void ZTFileLogger::writerLoop() {
  char banner[128];
#if ZT_MEDIA_BUILD
  snprintf(banner, sizeof banner, "TME for %s (%s) - rev. %s", zt_host, zt_config, zt_version);
#else
  snprintf(banner, sizeof banner, "ZTRT for %s (%s) - rev. %s", zt_host, zt_config, zt_version);
#endif
  writeText(banner, static_cast<zt_u32>(strlen(banner)));

  bool accepting = false;
  int fd = -1;
  zt_u32 generation = 0;
  sockaddr_in sender;
  char datagram[kDatagramMax];
  // Runs until the stop command; once stop() has cleared running it also ends when nothing
  // more arrives or the socket has failed, so a lost stop command cannot keep it alive.
  for (;;) {
    {
      std::unique_lock<std::shared_mutex> lock(m_sockLock);
      if (fd < 0 || generation != m_generation) {
        if (fd >= 0 && fd != m_recvSocket) ZT_net_close(fd);
        fd = m_recvSocket;
        m_writerSocket = fd;
        generation = m_generation;
        sender = m_sendAddr;
      }
    }
#if !ZT_MEDIA_BUILD
    if (m_recvFailed.load(std::memory_order_acquire)) {
      if (!m_running.load(std::memory_order_acquire)) break;
      // No lines until a new pair replaces the failed socket, or stop() ends the writer.
      m_wake.wait(ZTEvent::kInfinite);
      continue;
    }
#endif
    if (fd < 0) break;
    // poll, not select: a process with more than FD_SETSIZE descriptors may hand this socket a
    // number that no fd_set holds.
    pollfd waitFor = {fd, POLLIN, 0};
    zt_s32 ready = ::poll(&waitFor, 1, static_cast<int>(kWriterPollMs));
    if (ready == 0) {
      if (!m_running.load(std::memory_order_acquire)) break;
      continue;
    }
    zt_s32 n = -1;
    sockaddr_in from;
    socklen_t fromLen = sizeof from;
    if (ready > 0) n = ZT_net_recvfrom(fd, datagram, sizeof datagram, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n < 0) {
#if ZT_MEDIA_BUILD
      if (!m_running.load(std::memory_order_acquire)) break;
      m_wake.wait(static_cast<zt_u32>(kWriterPollMs));  // go on receiving, without spinning
#else
      std::unique_lock<std::shared_mutex> lock(m_sockLock);
      if (generation == m_generation) m_recvFailed.store(true, std::memory_order_release);
#endif
      continue;
    }
    // Only the logger's own sending socket may write into the log.
    if (n < 4 || fromLen != sizeof from || !sameSender(from, sender)) continue;
    zt_u32 marker;
    memcpy(&marker, datagram, 4);
    if (marker == kStartMarker) {
      accepting = true;
    } else if (marker == kStopMarker) {
      break;
    } else if (marker == kLineMarker && accepting) {
      writeText(datagram + 4, static_cast<zt_u32>(n) - 4);
    }
  }
}

bool ZTFileLogger::cleanUpStart() {
  m_running.store(false, std::memory_order_release);
  m_wake.set();
  if (m_writerCreated) {
    ZT_thread_join(m_writer, nullptr);
    m_writerCreated = false;
  }
  {
    std::unique_lock<std::shared_mutex> lock(m_sockLock);
    closeSocketsLocked();
  }
  if (m_file) ZT_file_close(m_file);
  m_file = nullptr;
  return false;
}

#if ZT_MEDIA_BUILD
bool ZTFileLogger::start(zt_s32 mode, bool inverted) {
  if (isStarted()) return true;
  if (mode == 0) {
    m_mode = 0;
    m_started.store(true, std::memory_order_release);
    return true;
  }
  m_mode = 1;
  inverted = true;  // this build always writes inverted files
#else
bool ZTFileLogger::start(bool inverted) {
  if (isStarted()) return true;
#endif
  if (!m_fileName) return false;
  // The log holds what the engine saw and did: only its owner may read it.
  m_file = ZTFileOpenPrivate(m_fileName, ZT_FILE_WRITE, nullptr);
  if (!m_file) return false;
  m_inverted = inverted;
  if (inverted && ZT_file_write("@enc", 4, m_file, nullptr) != 4) return cleanUpStart();
  if (!createSockets()) return cleanUpStart();
  m_running.store(true, std::memory_order_release);
  if (ZT_thread_create(1, &ZTFileLogger::writerEntry, this, &m_writer) != 0) return cleanUpStart();
  m_writerCreated = true;
  if (!sendCommand(1)) return cleanUpStart();
  m_started.store(true, std::memory_order_release);
  ZTLogger::getSingleton().setFileSink(&ZTFileLogger::sinkLine);
  return true;
}

bool ZTFileLogger::stop() {
  if (!isStarted()) return true;
  ZTLogger::getSingleton().setFileSink(nullptr);
  m_started.store(false, std::memory_order_release);
  if (m_writerCreated) {
    m_running.store(false, std::memory_order_release);
    sendCommand(0);  // queued behind every line sent before it
    m_wake.set();
  }
  cleanUpStart();
  return true;
}

bool ZTFileLogger::compressLog(const char* source, const char* target) {
  if (!source || !*source || !target || !*target) return false;
  FILE* in = ZT_file_open(source, ZT_FILE_READ, nullptr);
  if (!in) return false;
  FILE* out = ZTFileOpenPrivate(target, ZT_FILE_WRITE, nullptr);
  if (!out) {
    ZT_file_close(in);
    return false;
  }
  unsigned char* chunk = static_cast<unsigned char*>(malloc(2 * kChunk));
  bool ok = chunk && ZT_file_write("@cmp", 4, out, nullptr) == 4;
  if (!chunk) ZTAllocFail();
  while (ok) {
    // The end is found before reading, so an exact multiple of the chunk ends cleanly.
    const int next = fgetc(in);
    if (next == EOF) {
      ok = !ferror(in);
      break;
    }
    ungetc(next, in);
    const zt_u32 n = ZT_file_read(chunk, kChunk, in, nullptr);
    if (n == 0) {
      ok = false;
      break;
    }
#if ZT_MEDIA_BUILD
    const unsigned int room = n;
#else
    const unsigned int room = kChunk;
#endif
    const unsigned int packed = lzf_compress(chunk, n, chunk + kChunk, room);
    ok = packed > 0 && ZT_file_write(chunk + kChunk, packed, out, nullptr) == packed;
  }
  free(chunk);
  ZT_file_close(in);
  ZT_file_close(out);
  return ok;
}
