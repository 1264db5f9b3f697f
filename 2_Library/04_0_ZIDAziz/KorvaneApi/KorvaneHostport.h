// Host and port (and user information) of a SIP URI read without making a record: the stretches of the text, for
// readers that build their own address (CSipParseUtil::ParseHostport makes the record).
#ifndef KORVANEAPI_KORVANEHOSTPORT_H
#define KORVANEAPI_KORVANEHOSTPORT_H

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

}  // namespace korvane

#endif
