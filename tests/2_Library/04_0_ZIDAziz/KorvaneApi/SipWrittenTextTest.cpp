// The exact bytes the writer gives for messages of every shape it meets (the round-trip
// messages, the tortuous ones of RFC 4475, the typical ones of the benchmarks): as a packet
// for every message and as the request text for every request. Pinned, so that a faster
// writer is known to write the same text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseApi/IVSimplePacket.h"
#include "BaseApi/VRefPtr.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "KorvaneApi/ISipMessage.h"
#include "KorvaneApi/ISipPacket.h"
#include "PacketMemoryPool.h"
#include "SipRoundTripMessages.h"
#include "SipTortureMessages.h"
#include "SipWrittenTexts.h"
#include "TypicalMessages.h"

namespace {

struct Sample {
  std::string name;
  std::string text;
};

std::vector<Sample> Samples() {
  std::vector<Sample> out;
  for (const korvanetest::RoundTripMessage& m : korvanetest::RoundTripMessages()) {
    out.push_back({m.name, m.text});
  }
  out.push_back({"short tortuous INVITE", sipsamples::ShortTortuousInvite()});
  out.push_back({"wide range of valid characters", sipsamples::WideRangeOfValidCharacters()});
  out.push_back({"typical INVITE", korvanebench::Invite()});
  out.push_back({"typical 200", korvanebench::Ok()});
  out.push_back({"typical REGISTER", korvanebench::Register()});
  out.push_back({"typical 401", korvanebench::Unauthorized()});
  return out;
}

std::string PacketText(ISipMessage* message) {
  VRefPtr<ISipPacket> packet;
  VRefPtr<IKorvaneRequest> request;
  VRefPtr<IKorvaneResponse> response;
  bool made = message->get_Request(&request) ? request->CreateRequestPacket(nullptr, &packet)
                                             : message->get_Response(&response) &&
                                                   response->CreateResponsePacket(&packet);
  VRefPtr<IVSimplePacket> bytes;
  if (!made || !packet->get_TovraPacket(&bytes)) return "<no packet>";
  return std::string(reinterpret_cast<const char*>(bytes->get_Data()), bytes->get_DataLength());
}

// The request text; empty for a response.
std::string RequestText(ISipMessage* message) {
  VRefPtr<IKorvaneRequest> request;
  if (!message->get_Request(&request)) return "";
  std::vector<char> buffer(PacketMemoryPool::kBufferSize, '\0');
  int n = request->EncodeRequest(buffer.data());
  return n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : "<no text>";
}

TEST(SipWrittenTextTest, EveryShapeIsWrittenToItsPinnedBytes) {
  std::vector<Sample> samples = Samples();
  const std::vector<korvanetest::WrittenText>& pinned = korvanetest::WrittenTexts();
  ASSERT_EQ(pinned.size(), samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    SCOPED_TRACE(samples[i].name);
    ASSERT_EQ(pinned[i].name, samples[i].name);
    VRefPtr<ISipMessage> message = sipsamples::Parse(samples[i].text);
    ASSERT_FALSE(message.IsNull());
    EXPECT_EQ(PacketText(message.Get()), pinned[i].bytes);
    EXPECT_EQ(RequestText(message.Get()), pinned[i].request ? pinned[i].bytes : "");
    // Written again, the same bytes (nothing the first write settled changes them).
    EXPECT_EQ(PacketText(message.Get()), pinned[i].bytes);
  }
}

// Addresses held without a name are written in dotted form: every digit count of each of the
// four numbers, in the sent-by and in received.
TEST(SipWrittenTextTest, AddressesWithoutANameAreWrittenInDottedForm) {
  const char* const kAddresses[][2] = {
      {"0.9.10.99", "100.199.200.255"},
      {"255.0.255.0", "1.22.133.4"},
      {"127.0.0.1", "10.100.1.250"},
  };
  for (const auto& pair : kAddresses) {
    SCOPED_TRACE(pair[0]);
    std::string via = std::string("Via: SIP/2.0/UDP ") + pair[0] + ":5060;received=" + pair[1] +
                      ";branch=z9hG4bKdotted\r\n";
    VRefPtr<ISipMessage> message = sipsamples::Parse(
        "SIP/2.0 200 OK\r\n" + via +
        "From: <sip:a@example.com>;tag=1\r\nTo: <sip:b@example.com>;tag=2\r\n"
        "Call-ID: dotted\r\nCSeq: 1 OPTIONS\r\nContent-Length: 0\r\n\r\n");
    ASSERT_FALSE(message.IsNull());
    std::string written = PacketText(message.Get());
    EXPECT_NE(written.find("\r\n" + via), std::string::npos) << written;
  }
}

}  // namespace
