// Writing a held address as IVSockAddr::GetAddressString gives it, without the string: the
// platform's conversion of an IPv4 address goes through printf on every call.
#ifndef KORVANEAPI_KORVANEADDRESS_H
#define KORVANEAPI_KORVANEADDRESS_H

#include <netinet/in.h>
#include <stdint.h>

#include <typeinfo>

#include "BaseApi/IVSockAddr.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VSockAddr4.h"
#include "BaseApi/VString.h"
#include "KorvanePut.h"

namespace korvane {

// The address text at the cursor (only counted without a buffer), its version known.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline void PutAddress(Cursor& out, IVSockAddr* address, int version) {
  if (version == 4) {
    // The base library's own address: its name read where it is held, no string made. Known by
    // its type's record (one per image: one from elsewhere takes the interface, as any other).
    if (&typeid(*address) == &typeid(VRefObject<VSockAddr4>)) {
      int length = 0;
      const char* name =
          static_cast<const VRefObject<VSockAddr4>*>(address)->HeldHostName(&length);
      if (length > 0) {
        out.Text(name, static_cast<size_t>(length));
        return;
      }
    } else {
      VString name = address->GetHostName();
      if (!name.IsEmpty()) {
        out.Text(name.GetConstData(), static_cast<size_t>(name.GetLength()));
        return;
      }
    }
    sockaddr* held = nullptr;
    int length = 0;
    if (address->GetSockAddr(&held, &length) && held && held->sa_family == AF_INET &&
        length == static_cast<int>(sizeof(sockaddr_in))) {
      // Network order: the first byte is the first number of the dotted form.
      const uint8_t* b = reinterpret_cast<const uint8_t*>(
          &reinterpret_cast<const sockaddr_in*>(held)->sin_addr.s_addr);
      for (int i = 0; i < 4; ++i) {
        if (i > 0) out.Char('.');
        out.Number(b[i]);
      }
      return;
    }
  }
  VString text = address->GetAddressString();
  out.Text(text.GetConstData(), static_cast<size_t>(text.GetLength()));
}

#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline void PutAddress(Cursor& out, IVSockAddr* address) {
  PutAddress(out, address, address->GetInetVersion());
}

// A host: the address, an IPv6 one in brackets.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline void PutHost(Cursor& out, IVSockAddr* address) {
  int version = address->GetInetVersion();
  bool bracketed = version == 6;
  if (bracketed) out.Char('[');
  PutAddress(out, address, version);
  if (bracketed) out.Char(']');
}

// The address text at buffer + at (only counted at null); the characters it takes.
inline int PutAddress(char* buffer, int at, IVSockAddr* address) {
  Cursor out(buffer);
  out.Add(at);
  PutAddress(out, address);
  return out.Count() - at;
}

}  // namespace korvane

#endif
