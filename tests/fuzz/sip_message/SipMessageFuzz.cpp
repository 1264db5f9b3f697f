// Feeds arbitrary bytes to the message reader the way both transports do (a datagram with its
// length, and a TCP message cut at its first NUL), from a heap block of exactly their size, then walks what a
// parsed message offers: both views, every header number as text, a copy and the return
// address of each Via, a copy of a request, the Request-URI into a small buffer, the identity
// against itself; and writes it, reads the text back and writes that again: a text we wrote
// reads back and is written the same. Everything made is released, and the debug heap
// must be back at its starting total after every input (its blocks stay reachable, so
// LeakSanitizer alone would not see them).
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVLogger.h"
#include "BaseApi/IVMD5.h"
#include "BaseApi/IVSimplePacket.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/VNew.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "KorvaneApi/ISipContent.h"
#include "KorvaneApi/ISipHeader.h"
#include "KorvaneApi/ISipID.h"
#include "KorvaneApi/ISipMessage.h"
#include "KorvaneApi/ISipPacket.h"
#include "KorvaneApi/ISipParser.h"
#include "KorvaneApi/ISipVia.h"
#include "KorvaneApi/ISipViaList.h"

namespace {

int HeapLive() {
  int total = 0;
  IVMemAlloc_Get()->GetHeapSize(&total, nullptr);
  return total;
}

void Walk(ISipMessage* message) {
  VString text;
  for (int header = ISipHeader::EXTENSION; header <= ISipHeader::WWW_AUTHENTICATE; ++header) {
    text.Clear();
    message->get_HeaderEx(header, text);
    message->GetHeader(header);
  }
  VRefPtr<ISipID> id;
  if (message->get_SipID(&id)) {
    id->IsIsomorphic(id.Get());
    id->IsTriggeredBy(id.Get());
    id->IsSameCall(id.Get());
  }
  VRefPtr<ISipViaList> vias;
  if (message->get_ViaList(&vias)) {
    for (unsigned int i = 0; i < vias->GetSize(); ++i) {
      VRefPtr<ISipVia> via;
      if (!vias->get_ViaAt(i, &via)) continue;
      VRefPtr<ISipVia> copy;
      if (via->CreateCopy(&copy)) copy->Encode(nullptr);
      VRefPtr<IVSockAddr> back;
      via->get_ReturnAddress(&back);
    }
  }
  IKorvaneRequest* request = nullptr;
  if (message->get_Request(&request)) {
    IKorvaneRequest* copy = nullptr;
    if (request->CopyRequest(&copy) && copy) copy->Release();
    char uri[64];
    request->get_RequestURI(uri, sizeof uri);
    VRefPtr<ISipContent> content;
    if (request->get_Content(&content)) content->get_Body();
    VRefPtr<IVMD5> reverse;
    request->CreateReverseCompartmentID(&reverse);
    request->Release();
  }
  IKorvaneResponse* response = nullptr;
  if (message->get_Response(&response)) {
    response->get_StatusCode();
    response->Release();
  }
}

// The text the writer gives for a message (a request's text, a response's packet), empty
// where it writes none.
std::string Written(ISipMessage* message) {
  IKorvaneRequest* request = nullptr;
  if (message->get_Request(&request)) {
    VRefPtr<IKorvaneRequest> held(request, true);
    std::vector<char> buffer(128 * 1024, '\0');
    int n = request->EncodeRequest(buffer.data(), static_cast<unsigned int>(buffer.size()));
    return n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string();
  }
  IKorvaneResponse* response = nullptr;
  if (!message->get_Response(&response)) return std::string();
  VRefPtr<IKorvaneResponse> held(response, true);
  VRefPtr<ISipPacket> packet;
  VRefPtr<IVSimplePacket> bytes;
  if (!response->CreateResponsePacket(&packet) || !packet || !packet->get_TovraPacket(&bytes) ||
      !bytes) {
    return std::string();
  }
  return std::string(reinterpret_cast<const char*>(bytes->get_Data()), bytes->get_DataLength());
}

ISipMessage* ParseText(const std::string& text) {
  VRefPtr<ISipParser> parser;
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipParser(&parser)) abort();
  std::unique_ptr<char[]> buffer(new char[text.size()]);
  memcpy(buffer.get(), text.data(), text.size());
  parser->put_Buffer(buffer.get(), static_cast<unsigned int>(text.size()), false);
  ISipMessage* message = nullptr;
  return parser->get_SipMessage(&message) ? message : nullptr;
}

// What the writer wrote reads back, and is written again to the same text.
void RoundTrip(ISipMessage* message) {
  std::string first = Written(message);
  if (first.empty()) return;
  ISipMessage* again = ParseText(first);
  if (!again) {
    fprintf(stderr, "written text does not read back:\n%s\n", first.c_str());
    abort();
  }
  VRefPtr<ISipMessage> held(again, true);
  std::string second = Written(again);
  if (second != first) {
    fprintf(stderr, "written:\n%s\nread back and written:\n%s\n", first.c_str(), second.c_str());
    abort();
  }
}

void Exercise(const uint8_t* data, size_t size, bool stopAtNul) {
  // Exactly the bytes, nothing behind them: a read past the message is caught.
  std::unique_ptr<char[]> buffer(new char[size]);
  if (size) memcpy(buffer.get(), data, size);
  VRefPtr<ISipParser> parser;
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipParser(&parser)) abort();
  parser->put_Buffer(buffer.get(), static_cast<unsigned int>(size), stopAtNul);
  ISipMessage* message = nullptr;
  if (parser->get_SipMessage(&message)) {
    VRefPtr<ISipMessage> held(message, true);
    RoundTrip(message);
    Walk(message);
  }
  if (size && memcmp(buffer.get(), data, size) != 0) abort();  // the buffer comes back unchanged
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Lines are still formatted but go nowhere: no output is selected but the (unset) listener.
  IBaseApi::GetBaseFactory()->GetLogger()->SetOutput(V_LOG_OUTPUT_LISTENER);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The one-time allocations (logger buffer, factory singletons) happen before the total.
  static const int baseline = [] {
    static const char warm[] =
        "INVITE sip:b@example.com SIP/2.0\r\nVia: SIP/2.0/UDP h;branch=z9hG4bK1\r\n"
        "From: <sip:a@example.com>;tag=1\r\nTo: <sip:b@example.com>\r\nCall-ID: c\r\n"
        "CSeq: 1 INVITE\r\nContent-Length: 1\r\n\r\nx";
    Exercise(reinterpret_cast<const uint8_t*>(warm), sizeof warm - 1, false);
    // A response is written into a packet of the packet pool, whose buffers are kept.
    static const char answer[] =
        "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP h;branch=z9hG4bK1\r\n"
        "From: <sip:a@example.com>;tag=1\r\nTo: <sip:b@example.com>;tag=2\r\nCall-ID: c\r\n"
        "CSeq: 1 INVITE\r\nContent-Length: 0\r\n\r\n";
    Exercise(reinterpret_cast<const uint8_t*>(answer), sizeof answer - 1, false);
    Exercise(reinterpret_cast<const uint8_t*>("SIP/2.0 200 OK\r\n"), 16, true);
    Exercise(reinterpret_cast<const uint8_t*>(""), 0, false);
    return HeapLive();
  }();
  Exercise(data, size, false);
  Exercise(data, size, true);
  if (HeapLive() != baseline) {
    fprintf(stderr, "debug heap: %d bytes live, %d at the start\n", HeapLive(), baseline);
    abort();
  }
  return 0;
}
