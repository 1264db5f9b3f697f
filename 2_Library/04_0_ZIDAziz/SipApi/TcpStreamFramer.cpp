#include "TcpStreamFramer.h"

#include <string.h>

#include "BaseApi/VNew.h"

namespace {

bool IsWsp(char c) { return c == ' ' || c == '\t'; }

bool IsTokenChar(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return strchr("-.!%*_+`'~", c) != nullptr && c != 0;
}

// A cursor over the pending bytes. Line ends are CR LF, CR or LF; a line end followed by a space
// or tab is a fold (white space). A line end whose next byte has not arrived yet cannot be told
// from a fold, and a CR at the very end may still get its LF: both wait for more bytes.
class Cursor {
 public:
  Cursor(const char* data, uint32_t length) : _d(data), _n(length), _at(0) {}

  uint32_t At() const { return _at; }
  bool End() const { return _at >= _n; }
  char Peek() const { return _d[_at]; }

  // Length of the line end at position p: 0 none, -1 undecidable yet.
  int LineEndAt(uint32_t p) const {
    if (p >= _n) return 0;
    if (_d[p] == '\n') return 1;
    if (_d[p] != '\r') return 0;
    if (p + 1 >= _n) return -1;
    return _d[p + 1] == '\n' ? 2 : 1;
  }

  // Skips a line end; 1 done, 0 none here, -1 wait.
  int SkipLineEnd() {
    int e = LineEndAt(_at);
    if (e > 0) _at += static_cast<uint32_t>(e);
    return e;
  }

  // Moves past the rest of a (possibly folded) line and its line end. 1 done, 0 wait.
  int SkipLine(bool* sawNul) {
    while (_at < _n) {
      char c = _d[_at];
      if (c == 0) *sawNul = true;
      int e = LineEndAt(_at);
      if (e < 0) return 0;
      if (e > 0) {
        uint32_t next = _at + static_cast<uint32_t>(e);
        if (next >= _n) return 0;  // fold or not is unknown yet
        _at = next;
        if (!IsWsp(_d[next])) return 1;
        continue;  // folded: the line goes on
      }
      ++_at;
    }
    return 0;
  }

  const char* Data() const { return _d; }
  void Set(uint32_t p) { _at = p; }

 private:
  const char* _d;
  uint32_t _n;
  uint32_t _at;
};

bool NameIs(const char* name, uint32_t length, const char* want) {
  if (strlen(want) != length) return false;
  for (uint32_t i = 0; i < length; ++i) {
    char a = name[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != want[i]) return false;
  }
  return true;
}

// The value of a Content-Length line from p to its (unfolded) end: digits with optional white
// space (folds included) around them. -1 when it is no number of 0..INT32_MAX.
int64_t ContentLengthValue(const char* d, uint32_t from, uint32_t to) {
  uint32_t p = from;
  auto skipWs = [&]() {
    while (p < to && (IsWsp(d[p]) || d[p] == '\r' || d[p] == '\n')) ++p;
  };
  skipWs();
  int64_t value = 0;
  uint32_t digits = 0;
  while (p < to && d[p] >= '0' && d[p] <= '9') {
    value = value * 10 + (d[p] - '0');
    if (value > INT32_MAX) return -1;
    ++p;
    ++digits;
  }
  skipWs();
  if (digits == 0 || p != to) return -1;
  return value;
}

}  // namespace

TcpStreamFramer::TcpStreamFramer() : _length(0), _error("") {
  // One spare byte keeps the pending text terminated for whoever reads it as a string.
  _data = static_cast<char*>(V_AllocDbg(kMaxPending + 1, __FILE__, __LINE__));
  if (_data) _data[0] = 0;
}

TcpStreamFramer::~TcpStreamFramer() {
  if (_data) V_Free(_data);
}

void TcpStreamFramer::Commit(uint32_t n) {
  if (n > FreeRoom()) n = FreeRoom();
  _length += n;
  _data[_length] = 0;
}

bool TcpStreamFramer::Append(const char* bytes, uint32_t n) {
  if (!_data || n > FreeRoom()) return false;
  memcpy(_data + _length, bytes, n);
  Commit(n);
  return true;
}

namespace {

// The phases of a scan: line ends in front of the start line (keep-alives, which belong to the
// next message), the start line, the start of a header line (or the empty line), inside a
// header line, then done or failed for good.
enum { kLeading = 0, kStartLine, kLineStart, kInLine, kDone, kFailed };

}  // namespace

int TcpStreamFramer::Resume(Scan& s, const char* data, uint32_t length) {
  Cursor c(data, length);
  c.Set(s.at);
  for (;;) {
    switch (s.phase) {
      case kLeading: {
        while (!c.End() && IsWsp(c.Peek())) c.Set(c.At() + 1);
        s.at = c.At();
        int e = c.LineEndAt(c.At());
        if (e < 0 || (e == 0 && c.End())) return SCAN_NO_START_LINE;
        if (e > 0) {
          c.Set(c.At() + static_cast<uint32_t>(e));
          s.at = c.At();
          continue;
        }
        s.phase = kStartLine;
        continue;
      }
      case kStartLine: {
        int done = c.SkipLine(&s.sawNul);
        s.at = c.At();
        if (done != 1) return SCAN_NO_START_LINE;
        s.phase = kLineStart;
        continue;
      }
      case kLineStart: {
        s.at = c.At();
        if (c.End()) return SCAN_INCOMPLETE;
        int e = c.LineEndAt(c.At());
        if (e < 0) return SCAN_INCOMPLETE;  // the CR of the empty line, its LF still to come
        if (e > 0) {
          c.Set(c.At() + static_cast<uint32_t>(e));
          s.at = s.bodyBegin = c.At();
          s.phase = kDone;
          continue;
        }
        s.lineStart = c.At();
        s.phase = kInLine;
        continue;
      }
      case kInLine: {
        int done = c.SkipLine(&s.sawNul);
        s.at = c.At();
        if (done != 1) return SCAN_INCOMPLETE;
        if (s.sawNul) {
          s.error = "NUL byte in the header section";
          s.phase = kFailed;
          continue;
        }
        // The whole line is here: its name is looked at once.
        uint32_t lineEnd = c.At();
        uint32_t p = s.lineStart;
        while (p < lineEnd && IsTokenChar(static_cast<unsigned char>(data[p]))) ++p;
        uint32_t nameEnd = p;
        while (p < lineEnd && IsWsp(data[p])) ++p;
        bool isLength = nameEnd > s.lineStart && p < lineEnd && data[p] == ':' &&
                        (NameIs(data + s.lineStart, nameEnd - s.lineStart, "content-length") ||
                         NameIs(data + s.lineStart, nameEnd - s.lineStart, "l"));
        if (isLength) {
          // The value runs to the line end just skipped.
          uint32_t end = lineEnd;
          while (end > p + 1 && (data[end - 1] == '\n' || data[end - 1] == '\r')) --end;
          int64_t value = ContentLengthValue(data, p + 1, end);
          if (value < 0) {
            s.error = "Content-Length is no number of 0..2147483647";
            s.phase = kFailed;
            continue;
          }
          s.contentLength = value;  // the last one counts
        }
        s.phase = kLineStart;
        continue;
      }
      case kDone:
        return SCAN_COMPLETE;
      default:
        return SCAN_ERROR;
    }
  }
}

int TcpStreamFramer::ScanHeader(const char* data, uint32_t length, int32_t* bodyLength,
                                uint32_t* bodyBegin, const char** error) {
  Scan scan;
  int result = Resume(scan, data, length);
  if (result == SCAN_ERROR) *error = scan.error;
  if (result == SCAN_COMPLETE) {
    *bodyBegin = scan.bodyBegin;
    *bodyLength = static_cast<int32_t>(scan.contentLength);
  }
  return result;
}

int TcpStreamFramer::Next(VString& header, VString& body) {
  if (!_data) {
    _error = "no buffer";
    return NEXT_ERROR;
  }
  int scan = Resume(_scan, _data, _length);
  if (scan == SCAN_ERROR) {
    _error = _scan.error;
    return NEXT_ERROR;
  }
  if (scan != SCAN_COMPLETE) {
    if (_length >= kMaxPending) {
      _error = "65535 bytes pending without a complete header section";
      return NEXT_ERROR;
    }
    return NEXT_NEED_MORE;
  }
  uint32_t bodyBegin = _scan.bodyBegin;
  int32_t bodyLength = static_cast<int32_t>(_scan.contentLength);
  uint64_t total = static_cast<uint64_t>(bodyBegin) + static_cast<uint64_t>(bodyLength);
  if (total > kMaxPending) {
    _error = "message longer than 65535 bytes";
    return NEXT_ERROR;
  }
  if (total > _length) return NEXT_NEED_MORE;
  header = VString(_data, static_cast<int>(bodyBegin));
  body = VString(_data + bodyBegin, bodyLength);
  uint32_t used = static_cast<uint32_t>(total);
  memmove(_data, _data + used, _length - used);
  _length -= used;
  _data[_length] = 0;
  _scan = Scan();  // the next message starts at the front
  return NEXT_MESSAGE;
}
