// Log and check macros of the SIP message library: every line carries the module "KorvaneApi",
// the calling operation, file and line, under category 1 (sub-mask 0x1000 unless named).
// A failed check never stops the operation. Used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_KORVANELOG_H
#define KORVANEAPI_KORVANELOG_H

#include <stdint.h>

#include "BaseApi/VAssert.h"
#include "BaseApi/VLog.h"

#define KORVANE_MODULE "KorvaneApi"
#define KORVANE_CATEGORY 1u
#define KORVANE_MASK 0x1000u
// Assertions and allocation failures: every bit of the category.
#define KORVANE_MASK_ALL 0xFFFFFFFFu

namespace korvane {
// Called first on every log path of the library: a call of a cold function tells the compiler
// that the path is rarely run, so it lays the path out of line, away from the code around it
// (the parse and write loops must fit the instruction cache).
[[gnu::cold, gnu::noinline]] inline void LogPath() { __asm__ volatile(""); }

// While the parser reads a received message, what the library finds wrong in it is the
// sender's fault, not ours: the transport writes the one refusal line, and the library's own
// complaints (a cut From, a cut Via, a CSeq of another method) are verbose detail, so that a
// stranger's datagrams cannot fill the log. Set by the parser for one message; this thread only.
extern thread_local bool t_readingReceived;

class ReadingReceived {
 public:
  ReadingReceived() : m_was(t_readingReceived) { t_readingReceived = true; }
  ~ReadingReceived() { t_readingReceived = m_was; }
  ReadingReceived(const ReadingReceived&) = delete;
  ReadingReceived& operator=(const ReadingReceived&) = delete;

 private:
  bool m_was;
};
}  // namespace korvane

// call is VERBOSE, DBG, INFO, WARN or ERR; then a printf format and its arguments. Inside a
// read of received text every call is VERBOSE (korvane::ReadingReceived).
#define K_LOG(call, ...) K_LOG_MASK(call, KORVANE_MASK, __VA_ARGS__)
#define K_LOG_MASK(call, mask, ...)                                          \
  do {                                                                       \
    ::korvane::LogPath();                                                    \
    if (::korvane::t_readingReceived) {                                      \
      V_LOG(VERBOSE, KORVANE_MODULE, KORVANE_CATEGORY, (mask), __VA_ARGS__); \
    } else {                                                                 \
      V_LOG(call, KORVANE_MODULE, KORVANE_CATEGORY, (mask), __VA_ARGS__);    \
    }                                                                        \
  } while (0)
// K_LOG naming function as the operation instead of the calling one: for a rare step kept out
// of line, whose lines name the operation it is part of.
#define K_LOG_AS(call, function, ...)                                        \
  do {                                                                       \
    ::korvane::LogPath();                                                    \
    IVLogger* kLogger_ = ::V_ProcessLogger();                                \
    kLogger_->SetDbgInfo(KORVANE_MODULE, (function), __FILE__, __LINE__);    \
    if (::korvane::t_readingReceived) {                                      \
      kLogger_->VERBOSE(KORVANE_CATEGORY, KORVANE_MASK, __VA_ARGS__);        \
    } else {                                                                 \
      kLogger_->call(KORVANE_CATEGORY, KORVANE_MASK, __VA_ARGS__);           \
    }                                                                        \
  } while (0)

// A failed check of cond: "<ASSERT> exp:%s" with logText through the logger (error level, all
// sub-mask bits), then the Android line "<ASSERT> exp:%s, %s(%d)" with lineText.
#define K_ASSERT_EXP2(cond, logText, lineText)                         \
  do {                                                                 \
    if (!(cond)) {                                                     \
      ::korvane::LogPath();                                            \
      V_LOG(ERR, KORVANE_MODULE, KORVANE_CATEGORY, KORVANE_MASK_ALL,   \
            "<ASSERT> exp:%s", (logText));                             \
      V_AssertLine((lineText), __FILE__, __LINE__);                    \
    }                                                                  \
  } while (0)
// The same with one text for both lines, and with the expression as written.
#define K_ASSERT_EXP(cond, text) K_ASSERT_EXP2(cond, text, text)
#define K_ASSERT(cond) K_ASSERT_EXP2(cond, #cond, #cond)

#endif
