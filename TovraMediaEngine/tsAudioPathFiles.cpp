#include "tsAudioPathFiles.h"

#include <string.h>

#include "QXPcmReader.h"
#include "QXPcmRecorder.h"
#include "ZTBuffer.h"
#include "ZTLogger.h"
#include "ZTMutex.h"
#include "tsMediaPath.h"

namespace {

// Room for a 10-character suffix and the NUL after the prefix.
const qx_u32 kSuffixRoom = 11;

}  // namespace

int tsAudioPathCheckParts(const void* rtp, const void* codec, const void* transport, const void* rtcp,
                          const void* mixer, const void* dtmf, ZTMutex** mutex) {
  if (tsPathCheckParts(rtp, codec, transport, rtcp) != 0) return -1;
  const char* missing = !mixer ? "pMixer is NULL" : !dtmf ? "pDTMF is NULL" : nullptr;
  if (missing) {
    ZT_LOGE("%s", missing);
    return -1;
  }
  return tsPathMakeMutex(mutex);
}

tsAudioPathFiles::tsAudioPathFiles(const char* rawSuffix, const char* enhSuffix)
    : m_rawSuffix(rawSuffix), m_enhSuffix(enhSuffix), m_raw(nullptr), m_enh(nullptr), m_fileName(nullptr),
      m_userFile(nullptr) {}

tsAudioPathFiles::~tsAudioPathFiles() {
  Stop();
  CloseUserFile();
  FreeName();
}

int tsAudioPathFiles::Arm(const char* prefix) {
  if (!prefix || !*prefix) {
    ZT_LOGW("path is empty");
    return -1;
  }
  if (m_raw || m_enh) {
    ZT_LOGW("already recording");
    return -1;
  }
  m_raw = new QXPcmRecorder();
  m_enh = new QXPcmRecorder();
  if (!m_fileName) m_fileName = new ZTBuffer();
  const qx_u32 n = static_cast<qx_u32>(strlen(prefix));
  if (!m_fileName->alloc(n + kSuffixRoom, true)) {
    ZT_LOGW("m_fileName alloc() fail");
    Stop();
    return -1;
  }
  memcpy(m_fileName->get(), prefix, n + 1);
  return 0;
}

int tsAudioPathFiles::Open(qx_u32 bits, qx_u32 rate) {
  if (!Armed() || !m_fileName || !m_fileName->get()) return -1;
  char* name = reinterpret_cast<char*>(m_fileName->get());
  const size_t n = strlen(name);
  strncpy(name + n, m_rawSuffix, kSuffixRoom - 1);
  bool ok = m_raw->start(name, 1, 1, bits, rate);
  if (ok) {
    strncpy(name + n, m_enhSuffix, kSuffixRoom - 1);
    ok = m_enh->start(name, 1, 1, bits, rate);
  }
  name[n] = '\0';
  if (!ok) {
    ZT_LOGW("m_rawRecorder start() fail");
    Stop();
    return -1;
  }
  return 0;
}

void tsAudioPathFiles::Stop() {
  if (m_raw) m_raw->stop();
  if (m_enh) m_enh->stop();
  delete m_raw;
  m_raw = nullptr;
  delete m_enh;
  m_enh = nullptr;
}

void tsAudioPathFiles::FreeName() {
  delete m_fileName;
  m_fileName = nullptr;
}

int tsAudioPathFiles::OpenUserFile(const char* path, bool loop) {
  if (!path || !*path) {
    ZT_LOGW("path is empty");
    return -1;
  }
  if (m_userFile) {
    ZT_LOGW("already Open");
    return -1;
  }
  QXPcmReader* reader = new QXPcmReader();
  if (!reader->open(path, loop)) {
    ZT_LOGW("strFilePath open fail");
    delete reader;
    return -1;
  }
  m_userFile = reader;
  return 0;
}

void tsAudioPathFiles::CloseUserFile() {
  if (m_userFile) {
    m_userFile->close();
    delete m_userFile;
    m_userFile = nullptr;
  }
}
