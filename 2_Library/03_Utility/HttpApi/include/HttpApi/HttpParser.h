// Lexical steps of the HTTP client over a text and a byte cursor (stateless, any thread), the
// chunked-transfer decoder that takes chunk framing out of a received body, and the buffer
// that gathers a response head from reads of any size.
#ifndef HTTPAPI_HTTPPARSER_H
#define HTTPAPI_HTTPPARSER_H

#include <stdint.h>

#include "BaseApi/IVStream.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"

class IVSockAddr;

class HttpParser {
 public:
  static bool Expect(VString& text, unsigned int* index, const char* literal);
  static bool ParseStatusCode(VString& text, unsigned int* index, unsigned short* code);
  static bool ParsePhrase(VString& text, unsigned int* index, VString& phrase);
  static bool ParseToken(VString& text, unsigned int* index, VString& token);
  static bool ParseLws(VString& text, unsigned int* index);
  static bool ParseText(VString& text, unsigned int* index, VString& out);
  static bool ParseNumber(VString& text, unsigned int* index, unsigned long* value);
  static bool ParseHostPort(VString& text, unsigned int* index, IVSockAddr* address);
  // The whole chunked body in source, decoded into a new stream; lastChunk is set when the last
  // chunk was seen. Null (with a log line) when the framing is broken.
  static VRefPtr<IVStream> RemoveHex(IVStream* source, bool* lastChunk);
};

// Hexadecimal digits from bytes, at most *count of them; *count receives how many were read.
int DecodeHex(const char* bytes, int* count);

// Chunked transfer coding (RFC 9112, section 7.1) decoded as it arrives, in slices of any
// size: chunk data goes to the output, sizes, extensions, line ends and trailers do not.
class HttpChunkFilter {
 public:
  // 0 when the bytes were taken, -1 (with a log line) for broken framing: a size that is not
  // hexadecimal or does not fit 31 bits, a chunk not followed by its line end, an over-long
  // size or trailer line. After an error or the end of the body nothing more is taken.
  int Filter(const unsigned char* data, uint32_t length, IVStream* out);
  // The last chunk and its trailer section have been read.
  bool IsDone() const { return m_state == kDone; }
  bool IsLastChunkSeen() const { return m_lastChunk; }
  bool HasFailed() const { return m_state == kFailed; }

 private:
  enum State { kSize, kData, kDataEnd, kTrailer, kDone, kFailed };
  int Fail(const char* why);
  State m_state = kSize;
  VString m_line;          // the size or trailer line being read
  uint32_t m_remain = 0;   // data bytes left in the current chunk
  bool m_sawCr = false;    // a CR ended the line read so far
  bool m_lastChunk = false;
};

// A response head gathered from reads of any size, until the empty line that ends it. Each
// read's bytes are looked at once (the search for the end goes on where it stopped) and the
// room grows by doubling, so a head that comes one byte per read costs about what one read of
// it costs. The text is read as a string: an end behind a NUL byte is not found.
class HttpHeadBuffer {
 public:
  void Append(const char* data, uint32_t length);
  // Offset of the "\r\n\r\n" that ends the head, or -1 while it has not come.
  int End() const { return m_end; }
  // Starts again with text (what followed a 100 Continue head).
  void Assign(const VString& text);
  void Empty();
  bool IsEmpty() const { return m_text.IsEmpty(); }
  int GetLength() const { return m_text.GetLength(); }
  const char* GetConstData() const { return m_text.GetConstData(); }
  VString Mid(int first) const { return m_text.Mid(first); }

 private:
  VString m_text;
  uint32_t m_searched = 0;  // no end starts before this offset
  int m_end = -1;
  bool m_stopped = false;   // a NUL came before any end: the text ends there
};

#endif
