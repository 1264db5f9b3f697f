// What the two socket address classes share: the IP version and the host name, and the
// text scanning both versions use. Not an interface: VSockAddr4 and VSockAddr6 derive from it
// next to their interface.
#ifndef BASEAPI_VSOCKADDR_H
#define BASEAPI_VSOCKADDR_H

#include <stdint.h>
#include <string.h>

#include "BaseApi/VString.h"

class VSockAddr {
 public:
  explicit VSockAddr(int version) : _version(version) {}
  // Version and host name of another object, the name's bytes copied (never shared: the copy
  // may go to another thread).
  explicit VSockAddr(const VSockAddr* from)
      : _version(from->_version),
        _hostName(from->_hostName.GetConstData(), from->_hostName.GetLength()) {}
  // The same with a non-empty name copied into room (4-aligned, with room for the counts, the
  // name and its zero byte) that outlives this object: no heap block of its own. Such a name
  // is handed out as a copy of its bytes.
  VSockAddr(const VSockAddr* from, VStringData* room)
      : _version(from->_version), _hostName(PlaceName(from->_hostName, room)) {}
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
  // The host name for a holder of its own: a name held in another object's room (or any
  // fixed text) as a copy of its bytes, so that nothing outlives the room.
  VString HostNameOut() const {
    if (_hostName.GetStringData()->nRefs != kVStringFixedRefs) return _hostName;
    return VString(_hostName.GetConstData(), _hostName.GetLength());
  }

 protected:
  // The host name into target as Copy gives it: shared, or a name held in a room copied (the
  // room goes with this object).
  void CopyNameTo(VSockAddr* target) const { target->_hostName = HostNameOut(); }
  static VString PlaceName(const VString& name, VStringData* room) {
    int n = name.GetLength();
    if (n == 0 || !room) return VString(name.GetConstData(), n);
    room->nRefs = kVStringFixedRefs;
    room->nDataLength = n;
    room->nAllocLength = n;
    memcpy(room->data(), name.GetConstData(), static_cast<size_t>(n) + 1);
    return VString(room);
  }

  int _version;
  VString _hostName;
};

#endif
