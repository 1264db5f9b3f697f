// A parser over a private, writable copy of a text, for the parser and parameter tests: the
// copy is compared with the text when the cursor goes away, so every test also checks that
// the buffer came back byte for byte.
#ifndef QX_TESTS_KORVANEAPI_KORVANEPARSERTESTUTIL_H
#define QX_TESTS_KORVANEAPI_KORVANEPARSERTESTUTIL_H

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "BaseApi/VRefPtr.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipParser.h"
#include "android/log_capture.h"

namespace korvanetest {

class Cursor {
 public:
  // stopAtNul false hands the whole text, NUL bytes inside included, to the parser.
  explicit Cursor(const std::string& text, bool wholeText = false)
      : m_text(text), m_buffer(text.begin(), text.end()) {
    m_buffer.push_back('\0');
    EXPECT_TRUE(IKorvaneFactory::GetKorvaneFactory()->CreateSipParser(&m_parser));
    if (wholeText) {
      m_parser->put_Buffer(m_buffer.data(), static_cast<unsigned>(text.size()), false);
    } else {
      m_parser->put_Buffer(m_buffer.data(), 0xFFFFFFFFu, true);
    }
  }
  ~Cursor() { EXPECT_TRUE(Unchanged()) << "buffer of \"" << m_text << "\" was changed"; }
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  ISipParser* operator->() const { return m_parser.Get(); }
  ISipParser* Get() const { return m_parser.Get(); }

  bool Unchanged() const { return memcmp(m_buffer.data(), m_text.data(), m_text.size() + 1) == 0; }
  // Offset of the cursor in the text.
  long Offset() const {
    char* at = nullptr;
    m_parser->get_CurrentBuffer(&at);
    return at - m_buffer.data();
  }
  // The text from the cursor on.
  std::string Rest() const {
    long at = Offset();
    if (at < 0 || at > static_cast<long>(m_text.size())) return "<cursor outside the text>";
    return m_text.substr(static_cast<size_t>(at));
  }
  const std::string& Text() const { return m_text; }

 private:
  std::string m_text;
  std::vector<char> m_buffer;
  VRefPtr<ISipParser> m_parser;
};

// Both lines of a failed check: the logger's and the Android log's.
inline bool AssertLogged(const std::string& text) {
  bool logger = false;
  bool android = false;
  for (const auto& line : qxplatform::LogCaptureLines()) {
    if (line.tag == "TsZIDAZIZ" && line.text.rfind("<ASSERT> exp:" + text, 0) == 0) logger = true;
    if (line.tag == "ZIDAZIZ" && line.text.rfind("<ASSERT> exp:" + text + ", ", 0) == 0) {
      android = true;
    }
  }
  return logger && android;
}

}  // namespace korvanetest

#endif
