// Parse, write, parse again: the second message must read as the first one, header by
// header, and writing it once more gives the same text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseApi/IVSimplePacket.h"
#include "BaseApi/VRefPtr.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "KorvaneApi/ISipContent.h"
#include "KorvaneApi/ISipFromTo.h"
#include "KorvaneApi/ISipHeader.h"
#include "KorvaneApi/ISipMessage.h"
#include "KorvaneApi/ISipMethod.h"
#include "KorvaneApi/ISipPacket.h"
#include "KorvaneApi/ISipRecordRouteList.h"
#include "KorvaneApi/ISipRoute.h"
#include "KorvaneApi/ISipRouteList.h"
#include "KorvaneApi/ISipTag.h"
#include "KorvaneApi/ISipViaList.h"
#include "KorvaneTestUtil.h"
#include "PacketMemoryPool.h"
#include "SipRoundTripMessages.h"
#include "SipUdpEndpoint.h"

namespace {

using korvanetest::ParseMessage;

// The message as the writer puts it on the wire.
std::string Written(ISipMessage* message) {
  VRefPtr<IKorvaneRequest> request;
  if (message->get_Request(&request)) {
    // The encoder is given no size, so the buffer has to be as large as the pool's packets.
    std::vector<char> buffer(PacketMemoryPool::kBufferSize, '\0');
    int n = request->EncodeRequest(buffer.data());
    // Cut to the returned length, so the zero bytes behind the message stay out of the comparison.
    return std::string(buffer.data(), static_cast<size_t>(n));
  }
  VRefPtr<IKorvaneResponse> response;
  VRefPtr<ISipPacket> packet;
  VRefPtr<IVSimplePacket> bytes;
  // The order matters: each call fills the pointer that the next one uses, and the first failure
  // ends the chain.
  if (!message->get_Response(&response) || !response->CreateResponsePacket(&packet) ||
      !packet->get_TovraPacket(&bytes)) {
    return "<not written>";
  }
  return std::string(reinterpret_cast<const char*>(bytes->get_Data()), bytes->get_DataLength());
}

// Everything a reader of the message sees, one line per value; Max-Forwards left out when
// asked (the writer gives every request one).
std::string Reading(ISipMessage* message, bool maxForwards = true) {
  std::string out;
  int type = -1;
  message->get_MessageType(&type);
  out += "type " + std::to_string(type) + "\n";
  VRefPtr<IKorvaneRequest> request;
  VRefPtr<IKorvaneResponse> response;
  if (message->get_Request(&request)) {
    ISipMethod* method = request->get_SipMethod();
    out += std::string("method ") + (method ? method->c_str() : "<none>") + "\n";
    char uri[2048];
    // The buffer is not initialised, so it is read only when the call reports success.
    out += std::string("uri ") + (request->get_RequestURI(uri, sizeof uri) ? uri : "<none>") + "\n";
    out += "cseq " + std::to_string(request->get_CSeqNumber()) + "\n";
    VRefPtr<ISipContent> body;
    if (request->get_Content(&body)) out += std::string("body ") + body->get_Body().GetConstData();
  } else if (message->get_Response(&response)) {
    ISipMethod* method = response->get_SipMethod();
    out += std::string("method ") + (method ? method->c_str() : "<none>") + "\n";
    out += "status " + std::to_string(response->get_StatusCode()) + "\n";
    out += "cseq " + std::to_string(response->get_CSeqNumber()) + "\n";
    VRefPtr<ISipContent> body;
    if (response->get_Content(&body)) out += std::string("body ") + body->get_Body().GetConstData();
  }
  VRefPtr<ISipViaList> vias;
  if (message->get_ViaList(&vias)) out += "vias " + std::to_string(vias->GetSize()) + "\n";
  // Every route value (get_HeaderEx gives the first one only).
  auto route = [](ISipRoute* value) {
    std::vector<char> text(4096, '\0');
    int n = value->Encode(text.data());
    // A zero or negative length gives an empty value instead of a huge size after the cast.
    return std::string(text.data(), static_cast<size_t>(n > 0 ? n : 0));
  };
  VRefPtr<ISipRecordRouteList> records;
  if (message->get_RecordRouteList(&records)) {
    // Walked by index, so routes that come back in another order change the reading as much as a
    // lost one.
    for (unsigned int i = 0; i < records->GetSize(); ++i) {
      VRefPtr<ISipRoute> value;
      if (records->get_RouteAt(i, &value)) out += "record-route " + route(value.Get()) + "\n";
    }
  }
  VRefPtr<ISipRouteList> routes;
  if (message->get_RouteList(&routes) && !routes.IsNull()) {
    for (unsigned int i = 0; i < routes->GetSize(); ++i) {
      VRefPtr<ISipRoute> value;
      if (routes->get_Route(i, &value)) out += "route " + route(value.Get()) + "\n";
    }
  }
  VRefPtr<ISipFromTo> pair;
  // A null request means the response branch was taken above, so the message must be one of the
  // two kinds.
  bool hasPair = request.IsNull() ? response->get_FromTo(&pair) : request->get_FromTo(&pair);
  if (hasPair && !pair.IsNull()) {
    std::vector<char> lines(8192, '\0');
    int n = pair->Encode(lines.data());
    out += "from/to " + std::string(lines.data(), static_cast<size_t>(n > 0 ? n : 0));
    VRefPtr<ISipTag> tag;
    if (pair->get_ClientTag(&tag) && !tag.IsNull()) {
      out += std::string("client tag ") + tag->GetTag().GetConstData() + "\n";
    }
    VRefPtr<ISipTag> server;
    if (pair->get_ServerTag(&server) && !server.IsNull()) {
      out += std::string("server tag ") + server->GetTag().GetConstData() + "\n";
    }
  }
  // Visits the header ids 0 to 64. An id without a value adds no line, so a header lost or gained
  // in writing shows up as a difference.
  for (int header = 0; header < 65; ++header) {
    if (!maxForwards && header == ISipHeader::MAX_FORWARDS) continue;
    VString value;
    if (message->get_HeaderEx(header, value)) {
      out += "header " + std::to_string(header) + ": " + value.GetConstData() + "\n";
    }
    // The value above is one per id; here each stored text gets its own line. Two texts under id 7
    // give "text 7[0]" and "text 7[1]".
    unsigned int size = message->GetHeaderSize(header);
    for (unsigned int i = 0; i < size; ++i) {
      out += "text " + std::to_string(header) + "[" + std::to_string(i) +
             "]: " + message->GetHeader(header, i).GetConstData() + "\n";
    }
  }
  return out;
}

// The first line where two readings differ, for the failure message.
std::string FirstDifference(const std::string& a, const std::string& b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  // Steps back to the newline before the difference. For "x\nab\n" and "x\nac\n" the first
  // difference is at 3, the newline at 1, and the line starts at 2. Both texts agree up to there,
  // so the same start serves both.
  size_t start = a.rfind('\n', at == 0 ? 0 : at - 1);
  start = start == std::string::npos ? 0 : start + 1;
  return "after writing: \"" + a.substr(start, a.find('\n', at) - start) + "\"\nbefore: \"" +
         b.substr(start, b.find('\n', at) - start) + "\"";
}

// The original text is parsed and written, and the result parsed and written again. The two
// readings must match, and so must the two written texts. A failed ASSERT ends the whole test,
// leaving later messages unchecked, while a failed EXPECT lets the loop go on.
TEST(SipRoundTripTest, EveryMessageReadsTheSameAfterWritingAndWritingSettles) {
  for (const korvanetest::RoundTripMessage& m : korvanetest::RoundTripMessages()) {
    SCOPED_TRACE(m.name);
    qxplatform::LogCaptureClear();
    VRefPtr<ISipMessage> first = ParseMessage(m.text);
    ASSERT_FALSE(first.IsNull()) << korvanetest::Dump();
    std::string written = Written(first.Get());
    VRefPtr<ISipMessage> second = ParseMessage(written);
    ASSERT_FALSE(second.IsNull()) << written << korvanetest::Dump();
    // A request that came without Max-Forwards is written with the default one.
    bool added = false;
    VRefPtr<IKorvaneRequest> request;
    // Responses never enter here, so a Max-Forwards in one would still be compared.
    if (first->get_Request(&request) && first->GetHeaderSize(ISipHeader::MAX_FORWARDS) == 0) {
      added = true;
      EXPECT_EQ(second->GetHeaderSize(ISipHeader::MAX_FORWARDS), 1u);
      EXPECT_STREQ(second->GetHeader(ISipHeader::MAX_FORWARDS).GetConstData(), "70");
    }
    // Both readings take the same flag; otherwise the added header alone would make them differ.
    std::string before = Reading(first.Get(), !added);
    std::string after = Reading(second.Get(), !added);
    EXPECT_EQ(after, before) << FirstDifference(after, before) << "\n" << written;
    // Compared with the first written text, not with m.text, whose folding and compact names the
    // writer need not keep.
    EXPECT_EQ(Written(second.Get()), written);
  }
}

}  // namespace
