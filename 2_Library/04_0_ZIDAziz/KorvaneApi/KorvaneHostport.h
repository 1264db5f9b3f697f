// Host and port (and user information) of a SIP URI read without making a record: the stretches of the text, for
// readers that build their own address (CSipParseUtil::ParseHostport makes the record).
#ifndef KORVANEAPI_KORVANEHOSTPORT_H
#define KORVANEAPI_KORVANEHOSTPORT_H

#include <stdint.h>

#include "BaseApi/IVSockAddr.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"

namespace korvane {

struct HostportSpan {
  const char* host;  // without brackets
  const char* hostEnd;
  const char* port;  // the digits as written, or null without a port
  const char* portEnd;
  bool ipv6;
};

// As CSipParseUtil::ParseHostport reads (the same refusals and log lines, named alike); next
// is written on success only.
bool ParseHostport(const char* begin, const char* end, const char** next, bool bracketsRequired,
                  HostportSpan* span);
// The host's text into host and its version as ParseHostport gives it.
int HostText(const HostportSpan& span, VString& host);
// The version HostText gives a host that is not an IPv6 literal, [begin, end).
int IPv4TextVersion(const char* begin, const char* end);
// The same for a text already known not to be a strict dotted quad.
int OtherIPv4TextVersion(const char* begin, const char* end);

// The user information of a SIP URI up to its "@", as CSipParseUtil::ParseUserInfo reads it
// (the user starts at the text's start).
struct UserInfoSpan {
  const char* userEnd;
  const char* password;  // behind the ":", or null without one
  const char* passwordEnd;
  const char* next;      // behind the "@"
};
bool ReadUserInfo(const char* begin, const char* end, UserInfoSpan* span);

// What the address object of a host and port read by ParseHostport is made from: the version
// and the text are settled when the host is read (a host name's version follows the main local
// address of that moment).
struct HostAddressText {
  VString host;       // a name or IPv6 text; empty for a dotted quad
  uint32_t quad = 0;  // the dotted quad, network order, when literal
  unsigned short port = 0;
  bool hasPort = false;
  bool literal = false;
  int version = 4;
};
// Every field of text from span (a host name's text is copied once).
void ReadHostAddress(const HostportSpan& span, HostAddressText* text);
// A new address (one reference) holding text, or false when none could be made.
bool MakeAddress(const HostAddressText& text, IVSockAddr** address);

// A URI's address: an object, or the text read until something asks for the object (most
// parsed URIs are only written again, and many not even that). It reads like the VRefPtr it
// stands for; any look at it makes the object, so every answer is the one the object gives.
class PendingAddress {
 public:
  IVSockAddr* Get() const {
    if (m_pending) Make();
    return m_held.Get();
  }
  IVSockAddr* operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  PendingAddress& operator=(IVSockAddr* address) {
    Drop();
    m_held = address;
    return *this;
  }
  PendingAddress& operator=(const VRefPtr<IVSockAddr>& address) { return *this = address.Get(); }
  // The room the text is read into; the object is made from it when first asked for. What was
  // held is let go.
  HostAddressText* Defer() {
    m_held = nullptr;
    m_pending = true;
    return &m_text;
  }

 private:
  void Drop() {
    if (!m_pending) return;
    m_pending = false;
    m_text.host.Clear();
  }
  void Make() const;

  mutable VRefPtr<IVSockAddr> m_held;
  mutable HostAddressText m_text;
  mutable bool m_pending = false;
};

}  // namespace korvane

#endif
