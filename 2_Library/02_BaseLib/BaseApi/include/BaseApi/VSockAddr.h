// What the two socket address classes share: the IP version and the host name, and the
// text scanning both versions use. Not an interface: VSockAddr4 and VSockAddr6 derive from it
// next to their interface.
#ifndef BASEAPI_VSOCKADDR_H
#define BASEAPI_VSOCKADDR_H

#include <stdint.h>

#include "BaseApi/VString.h"

class VSockAddr {
 public:
  explicit VSockAddr(int version) : _version(version) {}
  // Version and host name of another object, the name's bytes copied (never shared: the copy
  // may go to another thread).
  explicit VSockAddr(const VSockAddr* from)
      : _version(from->_version),
        _hostName(from->_hostName.GetConstData(), from->_hostName.GetLength()) {}
  virtual ~VSockAddr() = default;
  VSockAddr(const VSockAddr&) = delete;
  VSockAddr& operator=(const VSockAddr&) = delete;

  // Length of the leading run of ASCII letters, digits, "." and ":", scanning at most limit
  // characters (negative: no limit); colons counts the colons in it, stopping at the second.
  static int ScanAddressRun(const char* text, int limit, int* colons);
  // A strict dotted quad (four decimal numbers 0..255, nothing else) into network byte order.
  static bool TextToIPv4(const char* text, uint32_t* address);
  // atoi of the text, keeping the low 16 bits.
  static unsigned short PortFromText(const char* text);

  // The held host name where it is held ("" and 0 for none): valid while the object lives and
  // its name is not set again.
  const char* HeldHostName(int* length) const {
    *length = _hostName.GetLength();
    return _hostName.GetConstData();
  }

 protected:
  int _version;
  VString _hostName;
};

#endif
