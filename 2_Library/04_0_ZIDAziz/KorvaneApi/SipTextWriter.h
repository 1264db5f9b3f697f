// Bounded writing of SIP text into a caller's buffer: every chunk is measured before it is
// copied, and the first chunk that does not fit stops the writer for good (nothing is written
// past the buffer). Header values, whose own encoders take no bound, are first staged in one
// scratch area of the library that a guard page closes; a text written in the library's
// message area, right in front of the scratch area, takes its values in place instead. Used on
// the thread that pumps the SIP stack (the areas are shared: one writer at a time).
#ifndef KORVANEAPI_SIPTEXTWRITER_H
#define KORVANEAPI_SIPTEXTWRITER_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "KorvaneStage.h"

class SipTextWriter {
 public:
  // Room of the scratch area a value encoder may write into (its NUL included).
  static constexpr uint32_t kStageSize = static_cast<uint32_t>(korvane::kStageBytes);
  // A value encoder: writes at the position, NUL-terminated, returns the characters written.
  using Encoder = int (*)(void* context, char* at);

  // capacity counts every byte of buffer, the terminating NUL's included.
  SipTextWriter(char* buffer, uint32_t capacity);
  // The message area (TakeMessageArea): a message of up to kMessageRoom bytes, its NUL
  // included, is written there with its values in place, not staged. Any encoder running past
  // the capacity can at worst reach the staging area behind it, which is as large as before.
  static constexpr uint32_t kMessageRoom = 65536;
  // The buffer is the bounded window for the writer's life (korvane::WindowScope): one
  // writer in the area at a time.
  struct InMessageArea {};
  SipTextWriter(char* area, uint32_t capacity, InMessageArea) : SipTextWriter(area, capacity) {
    m_inPlace = capacity <= kMessageRoom;
  }

  // Inline so that a literal's length is known where it is written.
  bool Text(const char* text) {
    if (!text) return !m_failed;
    size_t length = strlen(text);
    if (length > UINT32_MAX - 1u) {
      m_failed = true;
      return false;
    }
    return Text(text, static_cast<uint32_t>(length));
  }
  bool Text(const char* text, uint32_t length) {
    if (!Room(length)) return false;
    *PutAt(m_buffer + m_length, text, length) = '\0';
    m_length += length;
    return true;
  }
  // Texts of known length written one after the other, measured once as a whole: all of
  // them or, when they do not fit, none (the writer stops).
  struct Span {
    const char* text;
    uint32_t length;
  };
  // (Each one put in its own step, so a literal's length stays known where it is copied.)
  template <class... S>
  bool Spans(const S&... spans) {
    uint64_t length = (uint64_t{0} + ... + static_cast<const Span&>(spans).length);
    if (length > UINT32_MAX - 1u) {
      m_failed = true;
      return false;
    }
    if (!Room(static_cast<uint32_t>(length))) return false;
    // Through a local end: the stores through char pointers would make the length be read
    // again after each one.
    char* at = m_buffer + m_length;
    ((at = PutAt(at, static_cast<const Span&>(spans).text, static_cast<const Span&>(spans).length)),
     ...);
    *at = '\0';
    m_length += static_cast<uint32_t>(length);
    return true;
  }
  // A header line, name ": " value CR LF.
  bool Line(const char* name, uint32_t nameLength, const char* value, uint32_t valueLength) {
    return Spans(Span{name, nameLength}, Span{": ", 2}, Span{value, valueLength}, Span{"\r\n", 2});
  }
  bool Number(uint32_t number);
  bool Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Runs the encoder in the scratch area, then copies what it wrote when it fits; with slack,
  // runs it in place.
  bool Value(Encoder encode, void* context);
  // Through the one out-of-line copy: a writer holds many values, and an inline copy of the
  // in-place steps for each made the writers' code outgrow the instruction cache.
  template <class F>
  bool Value(const F& encode) {
    return Value([](void* c, char* at) { return (*static_cast<const F*>(c))(at); },
                 const_cast<void*>(static_cast<const void*>(&encode)));
  }

  // The same with the encoder called straight where the value is written in place (the
  // message area, where every usual message is written): for the values of every message, no
  // call through the out-of-line copy. Elsewhere it is Value.
  template <class F>
  bool Encode(const F& encode) {
    if (!m_inPlace || m_failed) return Value(encode);
    korvane::t_chunkFailed = false;
    return Took(encode(m_buffer + m_length));
  }

  // Some chunk did not fit (or the scratch area could not be had); the text stops before it.
  bool Failed() const { return m_failed; }
  uint32_t Length() const { return m_length; }
  char* Buffer() const { return m_buffer; }
  // Bytes from the buffer's start that may have been written (the rest is as it was).
  uint32_t Touched() const {
    // The text only grows: what it and its NUL reach, or more where a cut chunk went further.
    if (m_touched == 0) return 0;
    return m_touched > m_length + 1 ? m_touched : m_length + 1;
  }

  // The scratch area, made on first use; null when it cannot be mapped.
  static char* Stage();
  // The message area in front of it, for one writer at a time; null when it cannot be mapped
  // or is taken. GiveBackMessageArea ends the use.
  static char* TakeMessageArea();
  static void GiveBackMessageArea();
  // The line for a value too long for the scratch area.
  static void LogTooLong(int length);

 private:
  // The value staged in the scratch area first (outside the message area).
  bool Staged(Encoder encode, void* context);
  // length bytes at at, room already checked (no NUL); where they end.
  static char* PutAt(char* at, const char* text, uint32_t length) {
    if (length <= 32) {
      korvane::CopyBytes(at, text, length);
    } else {
      memmove(at, text, length);
    }
    return at + length;
  }
  // A value the encoder wrote in place, its count written: taken when it fit whole (no chunk
  // of it refused), else refused.
  bool Took(int written) {
    uint32_t room = m_capacity - m_length;  // the value's characters and its NUL
    // (One unsigned test: a negative count is as huge as it is refused; room is at most
    // kMessageRoom here.)
    if (!korvane::t_chunkFailed && static_cast<uint32_t>(written) < room) {
      m_length += static_cast<uint32_t>(written);
      m_buffer[m_length] = '\0';
      return true;
    }
    return Refused(m_buffer + m_length, written);
  }
  // A value written in place that was refused: dropped, the writer stopped.
  bool Refused(char* at, int written);
  // Room for length more characters and the NUL.
  bool Room(uint32_t length) {
    if (m_failed) return false;
    if (length >= m_capacity - m_length) {
      m_failed = true;
      return false;
    }
    return true;
  }

  char* m_buffer;
  uint32_t m_capacity;
  uint32_t m_length;
  bool m_failed;
  uint32_t m_touched;  // 0 (nothing written), 1, or the whole buffer after a cut chunk
  bool m_inPlace = false;
};

#endif
