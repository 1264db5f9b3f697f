#include "SipTextWriter.h"

#include "KorvanePut.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "KorvaneLog.h"
#include "KorvaneStage.h"

namespace {

// The message area, the staging area right behind it and, behind that, one page no one may
// touch: an encoder that runs past the staging area stops at once instead of overwriting
// whatever lies behind it, and one writing a message in place can at worst run into the
// staging area. Pages are committed only when written, so the areas cost what was used.
char* MapStage() {
  long page = sysconf(_SC_PAGESIZE);
  if (page <= 0) page = 4096;
  size_t pageSize = static_cast<size_t>(page);
  size_t used = SipTextWriter::kMessageRoom + SipTextWriter::kStageSize;
  size_t area = (used + pageSize - 1) / pageSize * pageSize;
  void* block = mmap(nullptr, area + pageSize, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  char* base = static_cast<char*>(block);
  if (mprotect(base + area, pageSize, PROT_NONE) != 0) {
    munmap(block, area + pageSize);
    return nullptr;
  }
  // The value's text ends where the guard begins.
  char* stage = base + area - SipTextWriter::kStageSize;
  korvane::g_stageLast = reinterpret_cast<uintptr_t>(base + area) - 1;
  korvane::g_stageRoom = SipTextWriter::kStageSize;
  return stage;
}

bool g_messageAreaBusy = false;

}  // namespace

namespace korvane {
uintptr_t g_stageLast = ~static_cast<uintptr_t>(0);
uintptr_t g_stageRoom = 0;
}  // namespace korvane

char* SipTextWriter::Stage() {
  static char* const stage = MapStage();
  return stage;
}

__attribute__((hot)) char* SipTextWriter::TakeMessageArea() {
  char* stage = Stage();
  if (!stage || g_messageAreaBusy) return nullptr;
  g_messageAreaBusy = true;
  return stage - kMessageRoom;
}

__attribute__((hot)) void SipTextWriter::GiveBackMessageArea() { g_messageAreaBusy = false; }

__attribute__((hot)) SipTextWriter::SipTextWriter(char* buffer, uint32_t capacity)
    : m_buffer(buffer), m_capacity(capacity), m_length(0), m_failed(buffer == nullptr),
      m_touched(0) {
  if (m_capacity == 0) m_failed = true;
  if (!m_failed) {
    m_buffer[0] = '\0';
    m_touched = 1;
  }
}

bool SipTextWriter::Number(uint32_t number) {
  char digits[16];
  int length = korvane::PutNumber(digits, 0, number);
  return Text(digits, static_cast<uint32_t>(length));
}

bool SipTextWriter::Format(const char* format, ...) {
  if (m_failed) return false;
  va_list args;
  va_start(args, format);
  uint32_t room = m_capacity - m_length;
  int written = vsnprintf(m_buffer + m_length, room, format, args);
  va_end(args);
  if (written < 0 || static_cast<uint32_t>(written) >= room) {
    m_buffer[m_length] = '\0';  // drop the cut chunk
    m_failed = true;
    m_touched = m_capacity;  // the cut chunk may have filled the rest
    return false;
  }
  m_length += static_cast<uint32_t>(written);
  return true;
}

void SipTextWriter::LogTooLong(int length) {
  K_LOG(ERR, "SipTextWriter: a value of %d bytes is longer than the scratch area", length);
}

bool SipTextWriter::Value(Encoder encode, void* context) {
  if (m_failed) return false;
  if (!m_inPlace) return Staged(encode, context);
  // In the message area the window is the buffer: the library's encoders take only what fits
  // before its end (KorvaneStage.h) and count the rest; any other encoder can at worst run into
  // the staging area behind it. A longer value is refused by its count.
  // (The writer's fields are read again after the encoder rather than kept in registers.)
  korvane::t_chunkFailed = false;
  return Took(encode(context, m_buffer + m_length));
}

bool SipTextWriter::Staged(Encoder encode, void* context) {
  char* stage = Stage();
  if (!stage) {
    m_failed = true;
    return false;
  }
  // Encoders never write past the scratch area's end (KorvaneStage.h): a longer value is only
  // counted there, and refused by its count.
  stage[0] = '\0';
  korvane::t_chunkFailed = false;
  int written = encode(context, stage);
  if (korvane::t_chunkFailed) {
    korvane::t_chunkFailed = false;
    K_LOG(ERR, "SipTextWriter: a value could not be written whole");
    m_failed = true;
    return false;
  }
  if (written < 0 || static_cast<uint32_t>(written) >= kStageSize) {
    if (written > 0) LogTooLong(written);
    m_failed = true;
    return false;
  }
  return Text(stage, static_cast<uint32_t>(written));
}

bool SipTextWriter::Refused(char* at, int written) {
  // What the encoder wrote before it was refused is dropped; it may have reached the end.
  *at = '\0';
  m_failed = true;
  m_touched = m_capacity;
  if (korvane::t_chunkFailed) {
    korvane::t_chunkFailed = false;
    K_LOG(ERR, "SipTextWriter: a value could not be written whole");
  } else if (written >= static_cast<int>(kStageSize)) {
    LogTooLong(written);
  }
  return false;
}
