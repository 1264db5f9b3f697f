// Cuts the byte stream of one TCP or TLS connection into SIP messages (RFC 3261 section 18.3):
// the header section up to its empty line, then as many body bytes as Content-Length says.
// At most kMaxPending bytes wait; a message that cannot fit, or a Content-Length that is no
// non-negative 32-bit decimal number, is a framing error. Owned by its TcpChannel; stack thread.
#ifndef SIPAPI_TCPSTREAMFRAMER_H
#define SIPAPI_TCPSTREAMFRAMER_H

#include <stdint.h>

#include "BaseApi/VString.h"

class TcpStreamFramer {
 public:
  static const uint32_t kMaxPending = 65535;
  // ScanHeader results.
  enum { SCAN_NO_START_LINE = 0, SCAN_COMPLETE = 1, SCAN_INCOMPLETE = 2, SCAN_ERROR = -1 };
  // Next results.
  enum { NEXT_NEED_MORE = 0, NEXT_MESSAGE = 1, NEXT_ERROR = -1 };

  TcpStreamFramer();
  ~TcpStreamFramer();
  TcpStreamFramer(const TcpStreamFramer&) = delete;
  TcpStreamFramer& operator=(const TcpStreamFramer&) = delete;

  // Where the next received bytes go and how many fit; Commit(n) takes n of them.
  char* FreeSpace() { return _data + _length; }
  uint32_t FreeRoom() const { return kMaxPending - _length; }
  void Commit(uint32_t n);
  // Copies bytes in; false (nothing taken) when they do not fit.
  bool Append(const char* bytes, uint32_t n);
  uint32_t Pending() const { return _length; }
  bool Ready() const { return _data != nullptr; }

  // One message off the front: header text (leading line ends, start line, header lines and
  // the empty line) and body. On NEXT_ERROR the reason is in error().
  int Next(VString& header, VString& body);
  const char* error() const { return _error; }

  // The scan of data[0..length): SCAN_COMPLETE with the body's offset and length.
  static int ScanHeader(const char* data, uint32_t length, int32_t* bodyLength,
                        uint32_t* bodyBegin, const char** error);

 private:
  // How far the scan of the pending bytes got: Next goes on from there, so a header section
  // that comes a byte at a time is looked at once, not once per byte.
  struct Scan {
    int phase = 0;            // see the phases in the .cpp
    uint32_t at = 0;          // the first byte the scan has still to look at
    uint32_t lineStart = 0;   // the header line being read
    bool sawNul = false;
    int64_t contentLength = 0;
    uint32_t bodyBegin = 0;
    const char* error = "";
  };
  // Goes on with scan over data[0..length), which only grew since the last call.
  static int Resume(Scan& scan, const char* data, uint32_t length);

  char* _data;
  uint32_t _length;
  const char* _error;
  Scan _scan;
};

#endif
