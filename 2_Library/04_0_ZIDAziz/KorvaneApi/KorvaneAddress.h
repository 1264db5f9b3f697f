// Writing a held address as IVSockAddr::GetAddressString gives it, without the string: the
// platform's conversion of an IPv4 address goes through printf on every call.
#ifndef KORVANEAPI_KORVANEADDRESS_H
#define KORVANEAPI_KORVANEADDRESS_H

#include <netinet/in.h>
#include <stdint.h>

#include "BaseApi/IVSockAddr.h"
#include "BaseApi/VString.h"
#include "KorvanePut.h"

namespace korvane {

// The address text at buffer + at (only counted at null); the characters it takes.
inline int PutAddress(char* buffer, int at, IVSockAddr* address) {
  if (address->GetInetVersion() == 4) {
    VString name = address->GetHostName();
    if (!name.IsEmpty()) return PutText(buffer, at, name.GetConstData(), name.GetLength());
    sockaddr* held = nullptr;
    int length = 0;
    if (address->GetSockAddr(&held, &length) && held && held->sa_family == AF_INET &&
        length == static_cast<int>(sizeof(sockaddr_in))) {
      // Network order: the first byte is the first number of the dotted form.
      const uint8_t* b = reinterpret_cast<const uint8_t*>(
          &reinterpret_cast<const sockaddr_in*>(held)->sin_addr.s_addr);
      int n = 0;
      for (int i = 0; i < 4; ++i) {
        if (i > 0) n += Put(buffer, at + n, ".");
        n += PutNumber(buffer, at + n, b[i]);
      }
      return n;
    }
  }
  VString text = address->GetAddressString();
  return PutText(buffer, at, text.GetConstData(), text.GetLength());
}

}  // namespace korvane

#endif
