// The training run of the profile-guided Release build: every message of the folder given is
// parsed, read the way the SIP stack reads a message, written as text and as a packet, and
// released, many times over. The counts it leaves tell the compiler which paths are hot.
// Usage: SipMessageTraining FOLDER [PASSES]
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVLogger.h"
#include "BaseApi/VNew.h"
#include "BaseApi/VRefPtr.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "KorvaneApi/ISipHeader.h"
#include "KorvaneApi/ISipID.h"
#include "KorvaneApi/ISipMessage.h"
#include "KorvaneApi/ISipPacket.h"
#include "KorvaneApi/ISipParser.h"
#include "KorvaneApi/ISipVia.h"

namespace {

struct Message {
  std::string name;
  std::vector<char> bytes;  // the text and a NUL behind it
};

std::vector<Message> Load(const std::string& folder) {
  std::vector<Message> all;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return all;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".sip") != 0) continue;
    std::ifstream in(folder + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string bytes = text.str();
    // The files keep LF line ends for reading; the wire has CRLF.
    std::string wire;
    for (char c : bytes) {
      if (c == '\n' && (wire.empty() || wire.back() != '\r')) wire += '\r';
      wire += c;
    }
    Message m;
    m.name = name;
    m.bytes.assign(wire.begin(), wire.end());
    m.bytes.push_back('\0');
    all.push_back(std::move(m));
  }
  closedir(dir);
  std::sort(all.begin(), all.end(),
            [](const Message& a, const Message& b) { return a.name < b.name; });
  return all;
}

size_t Use(ISipMessage* message, char* out) {
  size_t sum = 0;
  uint32_t number = 0;
  if (message->get_Header(ISipHeader::MAX_FORWARDS, &number)) sum += number;
  if (message->get_Header(ISipHeader::EXPIRES, &number)) sum += number;
  static const int kTextHeaders[] = {ISipHeader::ALLOW, ISipHeader::SUPPORTED, ISipHeader::REQUIRE,
                                     ISipHeader::USER_AGENT, ISipHeader::P_ASSOCIATED_URI};
  for (int h : kTextHeaders) {
    unsigned int n = message->GetHeaderSize(h);
    for (unsigned int i = 0; i < n; ++i) sum += message->GetHeader(h, i).GetLength();
  }
  VRefPtr<ISipVia> via;
  if (message->get_LastVia(&via)) sum += 1;
  VRefPtr<ISipID> id;
  if (message->get_SipID(&id)) sum += 1;
  VRefPtr<ISipPacket> packet;
  VRefPtr<IKorvaneRequest> request;
  VRefPtr<IKorvaneResponse> response;
  if (message->get_Request(&request)) {
    int n = request->EncodeRequest(out, 65536);
    if (n > 0) sum += static_cast<size_t>(n);
    if (request->CreateRequestPacket(nullptr, &packet)) sum += 1;
  } else if (message->get_Response(&response)) {
    if (response->CreateResponsePacket(&packet)) sum += 1;
  }
  return sum;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s FOLDER [PASSES]\n", argv[0]);
    return 2;
  }
  int passes = argc > 2 ? atoi(argv[2]) : 2000;
  std::vector<Message> messages = Load(argv[1]);
  if (messages.empty()) {
    fprintf(stderr, "%s: no .sip message in %s\n", argv[0], argv[1]);
    return 1;
  }
  IBaseApi::GetBaseFactory()->GetLogger()->SetOutput(V_LOG_OUTPUT_LISTENER);
  IVMemAlloc_Get()->SetLogLevel(0);
  VRefPtr<ISipParser> parser;
  IKorvaneFactory::GetKorvaneFactory()->CreateSipParser(&parser);
  static char out[65536];
  size_t sum = 0;
  for (Message& m : messages) {
    parser->put_Buffer(m.bytes.data(), static_cast<unsigned int>(m.bytes.size() - 1), false);
    ISipMessage* message = nullptr;
    if (!parser->get_SipMessage(&message)) {
      // Every message here is one a peer may send; one the parser refuses trains the wrong path.
      fprintf(stderr, "%s: %s is refused by the parser\n", argv[0], m.name.c_str());
      return 1;
    }
    message->Release();
  }
  for (int pass = 0; pass < passes; ++pass) {
    for (Message& m : messages) {
      parser->put_Buffer(m.bytes.data(), static_cast<unsigned int>(m.bytes.size() - 1), false);
      ISipMessage* message = nullptr;
      if (!parser->get_SipMessage(&message)) continue;
      sum += Use(message, out);
      message->Release();
    }
  }
  printf("%s: %zu messages, %d passes (%zu)\n", argv[0], messages.size(), passes, sum);
  return 0;
}
