// Shared helpers of the negotiator tests: descriptions read from text, local descriptions for
// an address, codec records.
#ifndef NEGOTIATOR_TEST_UTIL_H
#define NEGOTIATOR_TEST_UTIL_H

#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "BaseApi/IBaseApi.h"
#include "CNegotiator.h"

namespace negotest {

inline VRefPtr<IVSockAddr> Address(const char* text, int version = 4) {
  VRefPtr<IVSockAddr> addr;
  IBaseApi::GetBaseFactory()->CreateSockAddr(&addr, version);
  EXPECT_TRUE(addr->SetAddress(text)) << text;
  return addr;
}

// A description with its origin and session-level connection to the address.
inline VRefPtr<ISdp> Local(const char* address, int version = 4) {
  VRefPtr<ISdp> sdp;
  EXPECT_TRUE(ISdpFactory::GetSdpFactory()->CreateSdp(Address(address, version).Get(), &sdp));
  return sdp;
}

// A received description: the session lines for the connection address, then the media lines.
inline VRefPtr<ISdp> Remote(const std::string& media, const char* connection = "c=IN IP4 192.0.2.2\r\n") {
  std::string text = std::string("v=0\r\no=- 2808844564 2808844564 IN IP4 192.0.2.2\r\ns=-\r\n") +
                     connection + "t=0 0\r\n" + media;
  VRefPtr<ISdp> sdp;
  ISdpFactory::GetSdpFactory()->CreateSdp(&sdp);
  EXPECT_TRUE(sdp->Decode(VString(text.c_str()))) << text;
  return sdp;
}

inline std::string Sections(ISdp* sdp) {
  VString text;
  if (sdp->GetMediaCollection() != nullptr) sdp->GetMediaCollection()->Encode(text);
  return text.GetConstData();
}

inline SDP_MEDIA_FORMAT_AUDIO Audio(int pt, int id, const char* name, int clock = 8000) {
  SDP_MEDIA_FORMAT_AUDIO a;
  a.payloadType = pt;
  a.codecId = id;
  a.clockRate = clock;
  strcpy(a.rtpmapName, name);
  return a;
}

inline SDP_MEDIA_FORMAT_VIDEO Video(int pt, int id, const char* name, uint32_t supported,
                                    std::initializer_list<uint32_t> list, int w = 0, int h = 0) {
  SDP_MEDIA_FORMAT_VIDEO v;
  v.payloadType = pt;
  v.codecId = id;
  v.frameType = supported;
  v.frameRate = 15.0;
  v.width = w;
  v.height = h;
  strcpy(v.rtpmapName, name);
  int i = 0;
  for (uint32_t s : list) v.frameTypeList[i++] = s;
  return v;
}

// Lines joined with CRLF, as SDP text is written.
inline std::string Crlf(std::initializer_list<const char*> lines) {
  std::string out;
  for (const char* line : lines) out += std::string(line) + "\r\n";
  return out;
}

inline bool Ipv4Is(const uint8_t* addr, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  static const uint8_t zero[12] = {};
  return addr[0] == a && addr[1] == b && addr[2] == c && addr[3] == d && memcmp(addr + 4, zero, 12) == 0;
}

}  // namespace negotest

#endif
