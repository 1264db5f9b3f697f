// Each parser on the worst 64 KB shape a peer (or a stored file) can hand it, one input per
// iteration, in milliseconds: a Via of distinct parameters, a Request-URI of distinct
// parameters, a TCP head that comes one byte per read, an XML element of distinct attributes,
// a Contact of quoted feature tags, STUN requests of empty or USERNAME attributes, and
// configuration files of many sections, many keys or one header repeated before each key
// (loaded, and loaded and saved), and SDP offers of many fmtp or rtpmap lines for one format or
// of one format listed thousands of times (read, negotiated and answered). Each must stay below 10 ms.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVLogger.h"
#include "BaseApi/IVStream.h"
#include "BaseApi/VNew.h"
#include "BaseApi/VRefPtr.h"
#include "CNegoFactory.h"
#include "CdEngine.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipMessage.h"
#include "KorvaneApi/ISipParser.h"
#include "StunApi/IStunFactory.h"
#include "TcpStreamFramer.h"
#include "VConfig.h"
#include "XmlApi/IXmlElement.h"
#include "XmlApi/IXmlFactory.h"

namespace {

void Quiet() {
  IBaseApi::GetBaseFactory()->GetLogger()->SetOutput(V_LOG_OUTPUT_LISTENER);
  IVMemAlloc_Get()->SetLogLevel(0);
}

std::string Options(const std::string& uriParams, const std::string& viaParams) {
  return "OPTIONS sip:bob@example.com" + uriParams + " SIP/2.0\r\n"
         "Via: SIP/2.0/UDP 192.0.2.1;branch=z9hG4bKhostile" + viaParams + "\r\n"
         "From: <sip:alice@example.com>;tag=1\r\nTo: <sip:bob@example.com>\r\n"
         "Call-ID: hostile\r\nCSeq: 1 OPTIONS\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
}

std::string Filled(const char* format, int count) {
  std::string text;
  char piece[64];
  for (int i = 0; i < count; ++i) {
    snprintf(piece, sizeof piece, format, i, i);
    text += piece;
  }
  return text;
}

// count distinct three-letter names, each between before and after.
std::string Names(const char* before, int count, const char* after) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    char name[4] = {static_cast<char>('a' + i / 676 % 26), static_cast<char>('a' + i / 26 % 26),
                    static_cast<char>('a' + i % 26), 0};
    text += before;
    text += name;
    text += after;
  }
  return text;
}

void ParseMessage(benchmark::State& state, const std::string& text) {
  Quiet();
  std::vector<char> buffer(text.begin(), text.end());
  VRefPtr<ISipParser> parser;
  IKorvaneFactory::GetKorvaneFactory()->CreateSipParser(&parser);
  for (auto _ : state) {
    parser->put_Buffer(buffer.data(), static_cast<unsigned int>(buffer.size()), false);
    ISipMessage* message = nullptr;
    if (!parser->get_SipMessage(&message)) {
      state.SkipWithError("the message did not parse");
      return;
    }
    message->Release();
  }
  state.SetLabel(std::to_string(text.size()) + " bytes");
}

void BM_ViaParameters(benchmark::State& state) {
  ParseMessage(state, Options("", Names(";", 16580, "")));
}

void BM_RequestUriParameters(benchmark::State& state) {
  ParseMessage(state, Options(Names(";u", 8310, "=vv"), ""));
}

void BM_TcpHeadInOneByteReads(benchmark::State& state) {
  Quiet();
  std::string text = "MESSAGE sip:bob@example.com SIP/2.0\r\n";
  while (text.size() < 65400) text += "X-Filler: 0123456789abcdef\r\n";
  text += "Content-Length: 0\r\n\r\n";
  for (auto _ : state) {
    TcpStreamFramer framer;
    int got = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      framer.Append(text.data() + i, 1);
      VString header, body;
      if (framer.Next(header, body) == TcpStreamFramer::NEXT_MESSAGE) ++got;
    }
    if (got != 1) {
      state.SkipWithError("the message did not frame");
      return;
    }
  }
  state.SetLabel(std::to_string(text.size()) + " bytes");
}

void BM_XmlAttributes(benchmark::State& state) {
  Quiet();
  std::string text = "<e" + Filled(" a%04x=''", 6664) + "/>";
  VString source(text.data(), static_cast<int>(text.size()));
  for (auto _ : state) {
    IXmlElement* element = nullptr;
    uint32_t at = 0;
    if (!IXmlFactory::GetXmlFactory()->DecodeElement(source, &at, &element)) {
      state.SkipWithError("the element did not decode");
      return;
    }
    element->Release();
  }
  state.SetLabel(std::to_string(text.size()) + " bytes");
}

void BM_ContactFeatureTags(benchmark::State& state) {
  Quiet();
  std::string text = "<sip:bob@192.0.2.4>" +
                     Filled(";+g.t%05d=\"urn%%3Aa%05d\"", 2468);
  VString contact(text.data(), static_cast<int>(text.size()));
  for (auto _ : state) {
    VString address;
    Vector<VString> capabilities;
    CdEngine::CreateVectorFromCapabilities(contact, address, capabilities);
    VString merged;
    TsCdEngineFactory::GetCdEngineApi()->ReStoreCapaGlobalFormat(capabilities, merged);
  }
  state.SetLabel(std::to_string(text.size()) + " bytes");
}

// A Binding request of the header and count copies of one attribute.
std::vector<unsigned char> StunRequest(int count, std::initializer_list<unsigned char> attribute) {
  size_t length = static_cast<size_t>(count) * attribute.size();
  std::vector<unsigned char> bytes = {0x00, 0x01, static_cast<unsigned char>(length >> 8),
                                      static_cast<unsigned char>(length & 0xff),
                                      0x21, 0x12, 0xA4, 0x42};
  for (int i = 0; i < 12; ++i) bytes.push_back(static_cast<unsigned char>(i));
  for (int i = 0; i < count; ++i) bytes.insert(bytes.end(), attribute);
  return bytes;
}

void DecodeStun(benchmark::State& state, const std::vector<unsigned char>& bytes) {
  Quiet();
  for (auto _ : state) {
    IVStream* raw = nullptr;
    IBaseApi::GetBaseFactory()->CreateStream(&raw);
    VRefPtr<IVStream> in(raw, true);
    in->Write(bytes.data(), static_cast<int>(bytes.size()));
    VRefPtr<IStunMessage> message;
    IStunFactory::GetStunFactory()->CreateStunMessage(&message);
    if (message->Decode(in.Get()) == -1) {
      state.SkipWithError("the request did not decode");
      return;
    }
  }
  state.SetLabel(std::to_string(bytes.size()) + " bytes");
}

void BM_StunEmptyAttributes(benchmark::State& state) {
  // Comprehension-optional, empty.
  DecodeStun(state, StunRequest(16378, {0x80, 0x50, 0x00, 0x00}));
}

// USERNAME attributes of four bytes (the largest count a message holds at 64 KB: 8,190), at
// 16, 32 and 64 KB.
void BM_StunUsernameAttributes(benchmark::State& state) {
  int count = static_cast<int>(state.range(0)) * 1024 / 8 - 2;
  DecodeStun(state, StunRequest(count, {0x00, 0x06, 0x00, 0x04, 'a', 'b', 'c', 'd'}));
}

// The file loaded (the parse), and when save is set also saved once more (its text built and
// written to a new file; the wall time then holds the fsync of that file, the CPU time not).
void LoadFile(benchmark::State& state, const std::string& text, bool save) {
  Quiet();
  char dir[] = "/tmp/qx_hostile_XXXXXX";
  if (!mkdtemp(dir)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  std::string path = std::string(dir) + "/hostile.ini";
  FILE* file = fopen(path.c_str(), "wb");
  if (!file || fwrite(text.data(), 1, text.size(), file) != text.size()) {
    state.SkipWithError("the file could not be written");
    if (file) fclose(file);
    return;
  }
  fclose(file);
  for (auto _ : state) {
    IVConfig* raw = nullptr;
    IBaseApi::GetBaseFactory()->CreateConfig(&raw);
    VRefPtr<IVConfig> config(raw, true);
    config->SetFileName(path.c_str());
    if (!config->Load() || (save && !config->Save())) {
      state.SkipWithError("the file did not load and save");
      break;
    }
  }
  unlink(path.c_str());
  rmdir(dir);
  state.SetLabel(std::to_string(text.size()) + " bytes");
}

const std::string& Sections() {
  static const std::string text = Filled("[%04x]\nk=v\n", 5553);
  return text;
}
const std::string& Keys() {
  static const std::string text = "[S]\n" + Filled("k%04x=v\n", 8330);
  return text;
}
// One header repeated before each key ("[S]", "kN=v"), at 16, 32 and 64 KB: one section.
std::string RepeatedSection(int kilobytes) {
  std::string text;
  char piece[32];
  for (int i = 0;; ++i) {
    snprintf(piece, sizeof piece, "[S]\nk%05d=v\n", i);
    if (text.size() + strlen(piece) > static_cast<size_t>(kilobytes) * 1024) break;
    text += piece;
  }
  return text;
}
void BM_ConfigRepeatedSection(benchmark::State& state) {
  LoadFile(state, RepeatedSection(static_cast<int>(state.range(0))), false);
}
void BM_ConfigRepeatedSectionSaved(benchmark::State& state) {
  LoadFile(state, RepeatedSection(static_cast<int>(state.range(0))), true);
}
void BM_ConfigSections(benchmark::State& state) { LoadFile(state, Sections(), false); }
void BM_ConfigKeysInOneSection(benchmark::State& state) { LoadFile(state, Keys(), false); }
void BM_ConfigSectionsSaved(benchmark::State& state) { LoadFile(state, Sections(), true); }
void BM_ConfigKeysInOneSectionSaved(benchmark::State& state) { LoadFile(state, Keys(), true); }

// An offer of one media line and its format's attribute repeated up to kilobytes in all.
std::string FilledOffer(const char* media, const char* line, int kilobytes) {
  std::string text = std::string("v=0\r\no=- 1 1 IN IP4 192.0.2.2\r\ns=-\r\nc=IN IP4 192.0.2.2\r\nt=0 0\r\n") +
                     media;
  while (text.size() + strlen(line) <= static_cast<size_t>(kilobytes) * 1024) text += line;
  return text;
}

// The offer read, taken and answered by a negotiator with every codec of the table, as the SIP
// thread does with a received INVITE.
void NegotiateOffer(benchmark::State& state, const std::string& text) {
  Quiet();
  CNegoFactory factory;
  factory.Init(0xFFFFFFFFu);
  VString body(text.data(), static_cast<int>(text.size()));
  for (auto _ : state) {
    VRefPtr<ISdp> offer;
    VRefPtr<ISdp> answer;
    ISdpFactory::GetSdpFactory()->CreateSdp(&offer);
    ISdpFactory::GetSdpFactory()->CreateSdp(&answer);
    ISDPNegotiator* negotiator = factory.SDPNegotiatorCreate();
    SDP_MEDIA_FORMAT format;
    bool answered = negotiator != nullptr && offer->Decode(body) && negotiator->RecvOffer(offer.Get()) == 0 &&
                    negotiator->CreateAnswer(answer.Get(), format, true, true) >= 0;
    if (negotiator != nullptr) factory.SDPNegotiatorDestroy(negotiator);
    if (!answered) {
      state.SkipWithError("the offer was not answered");
      return;
    }
  }
  state.SetLabel(std::to_string(text.size()) + " bytes");
}

// One AMR format with an fmtp line repeated (2,700 of them in 59.5 KB), at 16, 32 and 64 KB.
void BM_SdpAmrFmtpLines(benchmark::State& state) {
  NegotiateOffer(state, FilledOffer("m=audio 49170 RTP/AVP 96\r\na=rtpmap:96 AMR/8000\r\n",
                                    "a=fmtp:96 mode-set=7\r\n", static_cast<int>(state.range(0))));
}
// One H.264 format with an fmtp line repeated.
void BM_SdpH264FmtpLines(benchmark::State& state) {
  NegotiateOffer(state, FilledOffer("m=video 49170 RTP/AVP 97\r\na=rtpmap:97 H264/90000\r\n",
                                    "a=fmtp:97 profile-level-id=42e01f\r\n", static_cast<int>(state.range(0))));
}
// One AMR format with its rtpmap line repeated.
void BM_SdpRtpmapLines(benchmark::State& state) {
  NegotiateOffer(state, FilledOffer("m=audio 49170 RTP/AVP 96\r\n", "a=rtpmap:96 AMR/8000\r\n",
                                    static_cast<int>(state.range(0))));
}

// One format listed 6,000 times on the media line, rtpmap lines of another filling the rest.
void BM_SdpRepeatedFormats(benchmark::State& state) {
  std::string media = "m=audio 49170 RTP/AVP";
  for (int i = 0; i < 6000; ++i) media += " 100";
  media += " 0\r\n";
  NegotiateOffer(state, FilledOffer(media.c_str(), "a=rtpmap:96 AMR/8000\r\n", 64));
}

}  // namespace

BENCHMARK(BM_ViaParameters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RequestUriParameters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TcpHeadInOneByteReads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlAttributes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContactFeatureTags)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StunEmptyAttributes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StunUsernameAttributes)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigSections)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigKeysInOneSection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigSectionsSaved)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigKeysInOneSectionSaved)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigRepeatedSection)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigRepeatedSectionSaved)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdpAmrFmtpLines)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdpH264FmtpLines)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdpRtpmapLines)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SdpRepeatedFormats)->Unit(benchmark::kMillisecond);
