// Writing a held address as IVSockAddr::GetAddressString gives it, without the string: the
// platform's conversion of an IPv4 address goes through printf on every call.
#ifndef KORVANEAPI_KORVANEADDRESS_H
#define KORVANEAPI_KORVANEADDRESS_H

#include <netinet/in.h>
#include <stddef.h>
#include <stdint.h>

#include <typeinfo>

#include "BaseApi/IVSockAddr.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VSockAddr4.h"
#include "KorvanePut.h"

namespace korvane {

// How an address stands in a header: a bare address (received), a host (an IPv6 address in
// brackets: sent-by, maddr), or a URI's host (brackets when the IPv6 text is an address).
enum class HostForm { ADDRESS, HOST, URI_HOST };

// The base library's own IPv4 address (what IBaseApi::CreateSockAddr makes), known by its
// type's record (one per image: one from elsewhere is asked through the interface); else null.
inline const VSockAddr4* OwnAddress4(const IVSockAddr* address) {
  return &typeid(*address) == &typeid(VRefObject<VSockAddr4>)
             ? static_cast<const VRefObject<VSockAddr4>*>(address)
             : nullptr;
}

// Every form but a held name of the library's own IPv4 address, at `at` with `room` (a cursor's
// Here() and Left()); the characters it takes. Out of line: most hosts written are held names.
int PutOtherAddress(char* at, size_t room, IVSockAddr* address, HostForm form);

// An IPv4 address (network order) in dotted form, at `at` with `room` (a cursor's Here() and
// Left()); the characters it takes. Out of line.
int PutDottedQuad(char* at, size_t room, uint32_t address);

// The address in its form at the cursor (only counted without a buffer); a held name of the
// library's own IPv4 address is written from where it is held.
KORVANE_ALWAYS_INLINE void PutAddress(Cursor& out, IVSockAddr* address, HostForm form) {
  if (const VSockAddr4* own = OwnAddress4(address)) {
    int length = 0;
    const char* name = own->HeldHostName(&length);
    if (own->VSockAddr4::GetInetVersion() == 4) {
      if (length > 0) {
        out.Text(name, static_cast<size_t>(length));
        return;
      }
      // No name: the address itself (what GetSockAddr gives, without the call).
      const sockaddr_in& held = own->HeldSockAddr();
      if (held.sin_family == AF_INET) {
        out.Add(PutDottedQuad(out.Here(), out.Left(), held.sin_addr.s_addr));
        return;
      }
    }
  }
  out.Add(PutOtherAddress(out.Here(), out.Left(), address, form));
}

// The host and, when it is not 0, ":" and the port.
KORVANE_ALWAYS_INLINE void PutHostPort(Cursor& out, IVSockAddr* address, HostForm form) {
  PutAddress(out, address, form);
  const VSockAddr4* own = OwnAddress4(address);
  unsigned short port = own ? own->HeldPort() : address->GetPort();
  if (port != 0) {
    out.Char(':');
    out.Number(port);
  }
}

}  // namespace korvane

#endif
