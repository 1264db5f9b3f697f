// The README's configuration table against the code that reads the keys: each key whose
// loader the test runs (the stack and registration records, the logger's and heap's settings,
// the media settings and SRTP choice, the negotiator's H.264 line, the IMS engine's start
// readers, a call's dial-up, the SIP transport's TLS start, the headers of a MESSAGE, a
// REGISTER and a capability query, the Service-Route of a REGISTER's 200, the GRUU id, the
// provider) is looked up by that loader in the table's section, gives the table's "Absent"
// value when it is not given and changes what it sets when it is given; every key those
// loaders look up, and every key the sources read as a (section, key) pair or from a section
// made current, is in the table; every other key of the table is read from its section
// somewhere in the sources.
#include <gtest/gtest.h>

#include <ctype.h>
#include <dirent.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "BaseApi/IVFileLogger.h"
#include "BaseApi/IVLogger.h"
#include "BaseApi/IVParam.h"
#include "BaseApi/IVSocketManager.h"
#include "RegisterEngine/IRegisterEngine.h"
#include "RegisterEngine/IRegisterEngineFactory.h"
#include "CNegotiator.h"
#include "CdEngine.h"
#include "ImsEngine.h"
#include "MessageManager.h"
#include "RegisterApi/IRegisterFactory.h"
#include "RegisterEngineProvider.h"
#include "RegisterManager.h"
#include "SipCommon/SipCommonFactory.h"
#include "SipCommon/SipRequest.h"
#include "SdpApi/ISdp.h"
#include "BaseApi/VNew.h"
#include "SdpNegotiatorApi/ISDPNegotiator.h"
#include "SipApi/IGruu.h"
#include "SipFactory.h"
#include "SipStack.h"
#include "SipStackManager.h"
#include "TlsTestCerts.h"
#include "TransceiverManager.h"
#include "SipApi/IOutDialogFactory.h"
#include "SipApi/ISipHeaders.h"
#include "VConfigReads.h"
#include "VoipManager.h"
#include "VoipSession.h"

namespace {

// One row of the table: its section, its keys and what each key gives when absent.
struct Row {
  std::string section;
  std::vector<std::string> keys;
  std::vector<std::string> absent;
  bool anyKey = false;  // "any" in the key column: every key of the section
};

std::string SourceDir() {
  const char* d = getenv("QX_SOURCE_DIR");
  return d ? d : "";
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  size_t e = s.find_last_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// An "Absent" entry as the text a loader holds: quotes and backticks off, "none" and "empty"
// as the empty text.
std::string Value(std::string v) {
  v = Trim(v);
  if (v.size() >= 2 && (v[0] == '"' || v[0] == '`') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
  if (v == "none" || v == "empty") return "";
  return v;
}

std::vector<Row> ReadTable() {
  std::ifstream in(SourceDir() + "/README.md");
  std::vector<Row> rows;
  std::string line;
  bool inSection = false;
  while (std::getline(in, line)) {
    if (line.rfind("### ", 0) == 0) inSection = line == "### Configuration";
    if (!inSection || line.rfind("| ", 0) != 0 || line.rfind("| Section", 0) == 0) continue;
    std::vector<std::string> cells;
    std::stringstream ss(line.substr(1));
    std::string cell;
    while (std::getline(ss, cell, '|')) cells.push_back(Trim(cell));
    if (cells.size() < 5) continue;
    Row row;
    row.section = cells[0];
    row.anyKey = cells[1] == "any";
    for (size_t at = cells[1].find('`'); at != std::string::npos; at = cells[1].find('`', at)) {
      size_t end = cells[1].find('`', at + 1);
      if (end == std::string::npos) break;
      row.keys.push_back(cells[1].substr(at + 1, end - at - 1));
      at = end + 1;
    }
    std::stringstream values(cells[3]);
    std::string v;
    while (std::getline(values, v, ',')) row.absent.push_back(Value(v));
    rows.push_back(row);
  }
  return rows;
}

// Whether the table has a row for the key in the section: its own, a row of any section, or
// a row taking every key of the section.
bool InTable(const std::vector<Row>& rows, const std::string& section, const std::string& key) {
  for (const Row& row : rows) {
    if (row.section != section && row.section.rfind("any", 0) != 0) continue;
    if (row.anyKey) return true;
    for (const std::string& k : row.keys) {
      if (k == key) return true;
    }
  }
  return false;
}

// The keys ("SECTION/key") the store is asked for while the object lives.
class Reads {
 public:
  Reads() { VConfigWatchReads(&Reads::Note, this); }
  ~Reads() { VConfigWatchReads(nullptr, nullptr); }
  Reads(const Reads&) = delete;
  Reads& operator=(const Reads&) = delete;
  std::set<std::string> keys;

 private:
  static void Note(const char* section, const char* name, void* user) {
    static_cast<Reads*>(user)->keys.insert(std::string(section) + "/" + name);
  }
};

std::string Text(const VString& v) { return std::string(v.GetConstData(), v.GetLength()); }
template <class N>
std::string Text(N n) {
  return std::to_string(n);
}

IVConfig* Store() { return IBaseApi::GetBaseFactory()->GetConfig(); }
IVLogger* Logger() { return IBaseApi::GetBaseFactory()->GetLogger(); }

// A key whose loader the test runs: the value it is given and what the loader made of the
// store, as text.
struct Probe {
  Probe(const char* g, std::function<std::string()> r, std::vector<std::vector<std::string> > w = {})
      : given(g), read(std::move(r)), with(std::move(w)) {}
  const char* given;
  std::function<std::string()> read;
  // Set before both reads: what the loader needs before it reads the key at all.
  std::vector<std::vector<std::string> > with;
};

class ConfigurationTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IRegisterEngine* made = nullptr;
    ASSERT_TRUE(IRegisterEngineFactory::GetRegisterEngineFactory()->CreateRegisterEngine(&made));
    engine.Attach(made);
  }
  void TearDown() override {
    Store()->Clear();
    IGruuFactory::GetGruuFactory()->GetGruuManager()->SetEnableGruu(false);
    ResetLogger();
  }
  // The logger as a process starts with it.
  static void ResetLogger() {
    IVLogger* log = Logger();
    log->SetEnable(true);
    log->SetLogLevel(LogLevel::DEBUG);
    log->SetOutput(V_LOG_OUTPUT_ANDROID);
    log->SetFileInfo(true);
    log->SetFunctionInfo(true);
    log->SetLineInfo(true);
    log->SetMaxLogBufferLen(8192);
    log->SetSliceLogLen(0);
    log->SetSplitSignalLog(false);
    log->GetFileLogger()->SetAutoFlush(true);
  }

  template <class M>
  Probe Sip(const char* given, M member) {
    return {given, [this, member] {
              QSipStackConfig c;
              EXPECT_TRUE(engine->LoadSipStackConfig(&c, ""));
              return Text(c.*member);
            }};
  }
  template <class M>
  Probe Reg(const char* given, M member) {
    return {given, [this, member] {
              VRegConfig c;
              EXPECT_TRUE(engine->LoadRegConfg(&c));
              return Text(c.*member);
            }};
  }
  // The logger's settings are applied when the base library takes its configuration: the
  // store's rows are handed to it as an application's.
  static Probe Log(const char* given, std::function<std::string(IVLogger*)> read) {
    return {given, [read] {
              std::vector<std::string> texts = {"CONFIG", "Unrelated", "x"};
              for (const char* section : {"LOGGER", "CONFIG", "HEAP", "LOGFILTER"}) {
                for (int i = 0; i < Store()->GetValueCount(section); ++i) {
                  VString name, value;
                  Store()->GetValueName(section, i, name);
                  Store()->GetValue(section, name, value);
                  texts.insert(texts.end(), {section, Text(name), Text(value)});
                }
              }
              size_t count = texts.size() / 3;
              auto rows = std::make_unique<const char* [][3]>(count);
              for (size_t i = 0; i < texts.size(); ++i) rows[i / 3][i % 3] = texts[i].c_str();
              ResetLogger();
              EXPECT_TRUE(IBaseApi::GetBaseFactory()->Init("ConfigurationTable", rows.get(),
                                                           static_cast<int>(count)));
              std::string out = read(Logger());
              IBaseApi::GetBaseFactory()->Uninit("ConfigurationTable");
              return out;
            }};
  }

  // The media settings read from MEDIA_NEGO when the application gives none, with a codec
  // list given (without one the ports and the DTMF type are not kept).
  static Probe Media(const char* given, std::function<std::string(const _VoipMediaInfo&)> read) {
    return {given,
            [read] {
              VoipManager* voip = VoipManager::Get();
              voip->SetMediaInfoFromConfigCodec(Store());
              _VoipMediaInfo* info = voip->GetMediaInfo(1);
              return info ? read(*info) : std::string("no media information");
            },
            {{"MEDIA_NEGO", "codec_priority", "AUDIO_G711u"}}};
  }
  // A MEDIA_NEGO reader of the VoIP manager that reports whether it found its key: nothing
  // when it did not, else what it set.
  static Probe MediaKey(const char* given, bool (VoipManager::*load)(IVConfig*),
                        std::function<std::string()> read) {
    return {given, [load, read] { return (VoipManager::Get()->*load)(Store()) ? read() : std::string(); }};
  }
  // Whether the negotiator offers SRTP as the call record says ("the record's") or as a
  // fixed "1" or "0", over records with SRTP off and on.
  static Probe Srtp(const char* given) {
    return {given,
            [] {
              VoipManager* voip = VoipManager::Get();
              ISDPNegoFactory* nego = ISDPNegoFactory::GetSingleton();
              voip->SetMediaInfoFromConfigCodec(Store());
              _VoipMediaInfo* info = voip->GetMediaInfo(1);
              if (!info) return std::string("no media information");
              std::string offered[2];
              for (int record = 0; record < 2; ++record) {
                info->srtp = record == 1;
                voip->ApplyMediaInfo(1);
                offered[record] = Text(nego->GetSRtp());
              }
              info->srtp = false;
              nego->SetSRtp(false);
              if (offered[0] == "0" && offered[1] == "1") return std::string("the record's");
              return offered[0] == offered[1] ? offered[0] : "the record's reversed";
            },
            {{"MEDIA_NEGO", "codec_priority", "AUDIO_G711u"}}};
  }
  // The registrar URI the IMS engine's start makes of the store without arguments.
  static Probe Start(const char* given) {
    return {given, [] {
              std::unique_ptr<ImsEngine> ims(new ImsEngine());
              QSipStackConfig stack;
              VRegConfig reg;
              ims->SetConfig(stack, reg, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
              return Text(reg.registraUri);
            }};
  }
  // Whether the SIP transport starts with TLS on: `opened` when it does, `refused` when its TLS
  // rows stop it.
  static Probe Tls(const char* given, const char* opened, const char* refused,
                   std::vector<std::vector<std::string> > with = {}) {
    with.push_back({"SIP", "UseTls", "1"});
    return {given,
            [opened, refused] {
              IBaseApi::GetBaseFactory()->GetSocketManager()->Open();
              VRefPtr<SipStack> stack;
              SipFactory::Get()->CreateSipStack(&stack);
              SipStackManager::Get()->SetSipStack(stack.Get());
              VRefPtr<TransceiverManager> manager;
              SipFactory::Get()->CreateTransceiverManager(&manager);
              VRefPtr<IVSockAddr> local;
              IBaseApi::GetBaseFactory()->CreateSockAddr(&local, 4);
              local->SetAddress("127.0.0.1:0");
              const int result = manager->Start(local.Get(), false, 0);
              manager->Stop();
              SipStackManager::Get()->SetSipStack(nullptr);
              IBaseApi::GetBaseFactory()->GetSocketManager()->Close();
              return std::string(result == 0 ? opened : refused);
            },
            with};
  }
  static const tlstest::TestCerts& Certs() {
    static tlstest::TestCerts certs;
    if (!certs.Ok()) ADD_FAILURE() << "the openssl command made no test certificates (tools/setup)";
    return certs;
  }

  // A header of a request as the sender of the registration or of capability queries makes
  // it: empty when not there.
  static Probe Header(const char* given, const char* name, std::function<void(ISipRequest*)> fill) {
    return {given, [name, fill] {
              ISipRequest* made = nullptr;
              if (!IOutDialogFactory::GetOutDialogFactory()->CreateRequest(&made) || !made) {
                return std::string("no request");
              }
              VRefPtr<ISipRequest> request;
              request.Attach(made);
              fill(request.Get());
              return Text(request->GetValue(VString(name)));
            }};
  }
  static Probe Register(const char* given, const char* name) {
    return Header(given, name, [](ISipRequest* r) {
      static_cast<RegisterEngineProvider*>(TsRegisterEngineFactory::GetRegisterEngineApi())
          ->OnSendRequest(nullptr, RT_REGISTER, r, nullptr);
    });
  }
  static Probe Options(const char* given, const char* name) {
    return Header(given, name, [](ISipRequest* r) {
      CdEngine* cd = static_cast<CdEngine*>(TsCdEngineFactory::GetCdEngineApi());
      cd->SetHeaders(r, nullptr, nullptr, "sip:bob@example.com", nullptr);
      // It keeps the identity it read; the next read starts without one.
      cd->SetPPreferredIdentity("");
    });
  }

  // What a call's dial-up makes of the VoIP rows: the INVITE's headers it holds, and the
  // call's session timer.
  static Probe Dial(const char* given, std::function<std::string(VoipSession*, ISipHeaders*)> read,
                    std::vector<std::vector<std::string> > with = {}) {
    return {given,
            [read] {
              VRefPtr<IVoipSession> made;
              if (!IVoipFactory::GetVoipFactory()->CreateVoipSession(&made) || !made) return std::string("no call");
              VoipSession* call = static_cast<VoipSession*>(made.Get());
              VRefPtr<IVParam> param;
              IBaseApi::GetBaseFactory()->CreateParam(&param);
              param->SetValue("VP_CallType", 1);
              param->SetValue("PublicUri", "sip:alice@example.com");
              if (!call->ProcessDialup(param.Get())) return std::string("no dial-up");
              return read(call, call->GetLocalRequestHeaders());
            },
            with};
  }
  // "1" when a header of the name holds the token, else "0".
  static std::function<std::string(VoipSession*, ISipHeaders*)> Holds(const char* name, const char* token) {
    return [name, token](VoipSession*, ISipHeaders* headers) {
      bool found = false;
      for (int i = 0; headers && i < headers->GetHeaderCount(); ++i) {
        found = found || (headers->GetHeader(static_cast<unsigned>(i)).Equals(name) &&
                          Text(headers->GetValue(static_cast<unsigned>(i))).find(token) != std::string::npos);
      }
      return std::string(found ? "1" : "0");
    };
  }
  // The refresher parameter of the INVITE's Session-Expires.
  static std::string Refresher(VoipSession*, ISipHeaders* headers) {
    std::string value = headers ? Text(headers->GetValue(VString("Session-Expires"), 0)) : "";
    const size_t at = value.find("refresher=");
    return at == std::string::npos ? "no refresher in " + value : value.substr(at + 10);
  }

  // Whether the registration leaves the Service-Route of a 200 to its REGISTER unused: "1"
  // when the stack's route set stays as it was.
  static Probe ServiceRoute(const char* given) {
    return {given, [] {
              SipCommonFactory* factory = SipCommonFactory::GetSipCommonFactory();
              VRefPtr<SipResponse> response;
              VRefPtr<ISipHeaders> headers;
              if (!factory->CreateSipResponse(&response) || !factory->CreateSipHeaders(&headers)) {
                return std::string("no response");
              }
              headers->AddHeader("Service-Route", "<sip:orig@scscf.example.com;lr>");
              response->SetHeaders(headers.Get());
              // The stack takes no null route set: a set taken is a new one.
              ISipRouteList* before = SipStackManager::Get()->GetServiceRouteList();
              static_cast<RegisterManager*>(IRegisterFactory::GetRegisterFactory()->GetRegisterManager())
                  ->GetServiceRoute(response.Get());
              return std::string(SipStackManager::Get()->GetServiceRouteList() == before ? "1" : "0");
            }};
  }

  // The GRUU instance id: the stored one, or "a new one" when a well-formed id other than the
  // given one is made.
  static Probe Uuid(const char* given) {
    return {given, [given] {
              VString made;
              IGruuFactory::GetGruuFactory()->CreateUuid(made);
              std::string id = Text(made);
              const std::string head = "<urn:uuid:";
              bool formed = id.size() == head.size() + 37 && id.compare(0, head.size(), head) == 0 && id.back() == '>';
              return id != given && formed ? std::string("a new one") : id;
            }};
  }
  // The P-Preferred-Identity of a MESSAGE, with no stack running (so no public URI to fall
  // back on).
  static Probe Im(const char* given) {
    return {given, [] {
              MessageManager m;
              ISipHeaders* made = nullptr;
              if (!IOutDialogFactory::GetOutDialogFactory()->CreateSipHeaders(&made) || !made) {
                return std::string("no headers");
              }
              VRefPtr<ISipHeaders> headers;
              headers.Attach(made);
              if (!m.CreateMessageHeader(headers.Get(), "sip:bob@example.com", nullptr)) return std::string();
              return Text(headers->GetValue(VString("P-Preferred-Identity"), 0));
            }};
  }

  // The packetization mode of the negotiator's offer of H.264 at VGA size.
  static Probe H264(const char* given) {
    return {given, [] {
              CNegotiator n;
              SDP_MEDIA_FORMAT_VIDEO v;
              v.payloadType = 102;
              v.codecId = VIDEO_CODEC_H264;
              v.frameRate = 15.0;
              v.frameType = FRAME_VGA;
              strcpy(v.rtpmapName, "H264/90000");
              v.frameTypeList[0] = FRAME_VGA;
              n.SetVideoFormat(&v, 1);
              VRefPtr<ISdp> sdp;
              ISdpFactory::GetSdpFactory()->CreateSdp(&sdp);
              if (n.CreateOffer(sdp.Get(), OFFER_NONE, OFFER_RECVONLY, true) != 0) return std::string("no offer");
              ISdpAttribute* fmtp = sdp->GetMediaCollection()->GetMedia(0)->GetAttribute("fmtp", 0);
              std::string line = fmtp && fmtp->GetValue() ? fmtp->GetValue() : "";
              const std::string name = "packetization-mode=";
              size_t at = line.find(name);
              if (at == std::string::npos) return "no packetization-mode in " + line;
              at += name.size();
              return line.substr(at, line.find(';', at) - at);
            }};
  }

  std::map<std::string, Probe> Probes() {
    using Q = QSipStackConfig;
    using R = VRegConfig;
    std::map<std::string, Probe> p = {
        {"SIP/OutboundProxy", Sip("sip:192.0.2.1:5060;lr", &Q::outboundProxy)},
        {"SIP/PublicUri", Sip("sip:a@example.com", &Q::publicUri)},
        {"SIP/PrivateUri", Sip("a@example.com", &Q::privateUri)},
        {"SIP/Password", Reg("s3cret", &R::password)},
        {"SIP/LocalPort", Sip("5070", &Q::localPort)},
        {"SIP/DisplayName", Sip("Alice", &Q::displayName)},
        {"SIP/PublicUriParams", Sip("user=phone", &Q::publicUriParams)},
        {"SIP/UserAgent", Sip("probe", &Q::userAgent)},
        {"SIP/TransportProtocol", {"Tcp", [this] {
                                     QSipStackConfig c;
                                     EXPECT_TRUE(engine->LoadSipStackConfig(&c, ""));
                                     const char* names[] = {"SipMtu", "Udp", "Tcp"};
                                     int t = c.transportProtocol;
                                     return std::string(t >= 0 && t < 3 ? names[t] : "?");
                                   }}},
        {"SIP/SipMtu", Sip("1300", &Q::sipMtu)},
        {"SIP/UseTls", Sip("1", &Q::useTls)},
        {"SIP/UseForceOutboundProxy", Sip("1", &Q::useForceOutboundProxy)},
        {"SIP/UseGruu", {"1", [this] {
                           QSipStackConfig c;
                           EXPECT_TRUE(engine->LoadSipStackConfig(&c, ""));
                           return Text(IGruuFactory::GetGruuFactory()->GetGruuManager()->GetEnableGruu());
                         }}},
        {"SIP/AutoRebind", Sip("1", &Q::autoRebind)},
        {"SIP/AutoRebindLimit", Sip("9", &Q::autoRebindLimit)},
        {"SIP/UseSamePort", Sip("1", &Q::useSamePort)},
        {"SIP/TCPConnectionTimeout", Sip("3000", &Q::tcpConnectionTimeout)},
        {"SIP/TCPMaxConnectionCount", Sip("9", &Q::tcpMaxConnectionCount)},
        {"SIP/TimerT1", Sip("250", &Q::timerT1)},
        {"SIP/TimerT2", Sip("250", &Q::timerT2)},
        {"SIP/TimerT4", Sip("250", &Q::timerT4)},
        {"SIP/TimerA", Sip("250", &Q::timerA)},
        {"SIP/TimerB", Sip("250", &Q::timerB)},
        {"SIP/TimerC", Sip("250", &Q::timerC)},
        {"SIP/TimerD", Sip("250", &Q::timerD)},
        {"SIP/TimerE", Sip("250", &Q::timerE)},
        {"SIP/TimerF", Sip("250", &Q::timerF)},
        {"SIP/TimerG", Sip("250", &Q::timerG)},
        {"SIP/TimerH", Sip("250", &Q::timerH)},
        {"SIP/TimerI", Sip("250", &Q::timerI)},
        {"SIP/TimerJ", Sip("250", &Q::timerJ)},
        {"SIP/TimerK", Sip("250", &Q::timerK)},
        {"SIP/CallIdLength", Sip("20", &Q::callIdLength)},
        {"SIP/ViaBranchLength", Sip("20", &Q::viaBranchLength)},
        {"SIP/LocalTagLength", Sip("20", &Q::localTagLength)},
        {"SIP/MultipartBodyBoundary", Sip("probe", &Q::multipartBodyBoundary)},
        {"SIP/ViaBranchDot", Sip("1", &Q::viaBranchDot)},
        {"SIP/UseSecAgree", Sip("1", &Q::useSecAgree)},
        {"REGISTER/Received", Reg("1", &R::received)},
        {"REGISTER/Expires", Reg("600", &R::expires)},
        {"REGISTER/UsingExpiresHeader", Reg("1", &R::useExpiresHeader)},
        {"REGISTER/ExpiresInterval", Reg("60", &R::refreshInterval)},
        {"REGISTER/RefreshRatio", Reg("80", &R::refreshRatio)},
        {"REGISTER/AuthAlgorithm", Reg("AKAv1-MD5", &R::authAlgorithm)},
        {"REGISTER/InitialAuth", Reg("1", &R::initialAuth)},
        {"REGISTER/IgnoreEarlyAuth", Reg("1", &R::ignoreEarlyAuth)},
        {"REGISTER/UsingReginfo", Reg("1", &R::useRegInfo)},
        {"REGISTER/ReginfoSubExpires", Reg("60", &R::regInfoExpires)},
        {"REGISTER/UseOutbound", Reg("1", &R::useOutbound)},
        {"REGISTER/UseNatKeepAlive", Reg("1", &R::useNatKeepAlive)},
        {"REGISTER/NatKeepAliveInterval", Reg("30", &R::natKeepAliveInterval)},
        {"REGISTER/Require", Reg("sec-agree", &R::requireHeader)},
        {"REGISTER/Supported", Reg("path", &R::supportedHeader)},
        {"REGISTER/ProxyRequire", Reg("sec-agree", &R::proxyRequireHeader)},
        {"REGISTER/SecurityClient", Reg("ipsec-3gpp", &R::securityClient)},
        {"REGISTER/MatchContact", Reg("1", &R::checkContactMatch)},
        {"REGISTER/RegistrarUri", Reg("sip:registrar.example.com", &R::registraUri)},
        {"REGISTER/PasswordType",
         {"HA1", [] { return std::string(ImsEngine::ConfiguredPasswordType(Store()) == 1 ? "HA1" : "plain"); }}},
        {"MEDIA_NEGO/minport", Media("40000", [](const _VoipMediaInfo& m) { return Text(m.min_port); })},
        {"MEDIA_NEGO/maxport", Media("65000", [](const _VoipMediaInfo& m) { return Text(m.max_port); })},
        {"MEDIA_NEGO/dtmftype", Media("1", [](const _VoipMediaInfo& m) { return Text(m.dtmf); })},
        {"MEDIA_NEGO/codec_priority", MediaKey("AUDIO_G711u AUDIO_G729", &VoipManager::SetMediaInfoFromConfigCodec, [] {
           _VoipMediaInfo* m = VoipManager::Get()->GetMediaInfo(1);
           return m ? Text(m->codec_size) : std::string("no media information");
         })},
        // The manager keeps the sizes to itself; that it took the key is all it shows.
        {"MEDIA_NEGO/h263_priority",
         MediaKey("VIDEO_FT_H263_QCIF", &VoipManager::SetMediaInfoFromConfigH263, [] { return std::string("kept"); })},
        {"MEDIA_NEGO/ptime", MediaKey("30", &VoipManager::SetMediaInfoFromConfigPtime,
                                      [] { return Text(ISDPNegoFactory::GetSingleton()->GetPayloadTime()); })},
        {"MEDIA/PacketizationMode", H264("0")},
        {"VoIP/UseSRTP", Srtp("1")},
        {"SIP/HomeDomain", Start("example.com")},
        {"SIP/UseProxyDiscovery", {"1", [] { return Text(ImsEngine::ConfiguredProxyDiscovery(Store())); }}},
        {"SIP/DefaultCapabilities", {"+g.3gpp.icsi-ref;video", [] {
                                       std::string out;
                                       Vector<VString> list = ImsEngine::ConfiguredCapabilities(Store());
                                       for (uint32_t i = 0; i < list.Size(); ++i) out += (i ? "|" : "") + Text(list[i]);
                                       return out;
                                     }}},
        // A file that is not there stops the start; without the row nothing is read.
        {"SIP/TlsCertFile", Tls("/nonexistent/qx-cert.pem", "", "the file")},
        {"SIP/TlsKeyFile", Tls("/nonexistent/qx-key.pem", "", "the file")},
        {"SIP/TlsCaFile", Tls("/nonexistent/qx-ca.pem", "", "the file")},
        // An encrypted key stays shut without its password.
        {"SIP/TlsKeyPassword", Tls(tlstest::TestCerts::kKeyPassword, "the password", "",
                                   {{"SIP", "TlsCertFile", Certs().Cert("localhost")},
                                    {"SIP", "TlsKeyFile", Certs().EncryptedKey()}})},
        {"SIP/UseCapaUpdateRegister", {"1", [] { return Text(ImsEngine::ConfiguredCapabilityRefresh(Store())); }}},
        {"SIP/uuid", Uuid("<urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e>")},
        {"VoIP/UseOriginatingIdentityRestriction", Dial("1", Holds("Privacy", "id"))},
        {"VoIP/Require100REL", Dial("1", Holds("Require", "100rel"))},
        {"VoIP/Supported100REL", Dial("1", Holds("Supported", "100rel"))},
        {"VoIP/UsePrecondition", Dial("1", Holds("Require", "precondition"))},
        {"VoIP/UseSessionExpire", Dial("1", [](VoipSession* c, ISipHeaders*) { return Text(c->IsSessionTimerOn()); })},
        {"VoIP/SessionExpireValue", Dial("90", [](VoipSession* c, ISipHeaders*) { return Text(c->GetSessionExpires()); })},
        {"VoIP/SessionExpireRole", Dial("2", Refresher, {{"VoIP", "UseSessionExpire", "1"}})},
        {"VoIP/SessionExpireRate", Dial("80", [](VoipSession* c, ISipHeaders*) {
           return Text(static_cast<int>(c->GetRefreshRate() * 100.0f + 0.5f));
         })},
        {"VoIP/SessionExpireMethod", Dial("invite", [](VoipSession* c, ISipHeaders*) {
           const int method = c->GetRefreshMethod();
           return std::string(method == 1 ? "re-INVITE" : method == 2 ? "UPDATE" : "?");
         }, {{"VoIP", "UseSessionExpire", "1"}})},
        {"VoIP/UseInitialAuth", Dial("1", [](VoipSession* c, ISipHeaders*) { return Text(c->UsesInitialAuth()); })},
        {"REGISTER/IgnoreServiceRouteHeader", ServiceRoute("1")},
        {"REGISTER/Accept-Contact", Register("*;+g.3gpp.icsi-ref", "Accept-Contact")},
        {"CAPABILITY_DISCOVERY/Accept", Options("application/sdp", "Accept")},
        {"CAPABILITY_DISCOVERY/P-Access-Network-Info", Options("3GPP-E-UTRAN-FDD", "P-Access-Network-Info")},
        {"CAPABILITY_DISCOVERY/P-Preferred-Identity", Options("<sip:alice@example.com>", "P-Preferred-Identity")},
        {"CAPABILITY_DISCOVERY/User-Agent", Options("probe", "User-Agent")},
        {"IM/P_Preferred_Identity", Im("<sip:alice@example.com>")},
        // The provider is taken once a process; no key, nothing taken.
        {"SERVICE/PROVIDER", {"probe", [] { return std::string(Store()->IsProvider("probe") ? "probe" : ""); }}},
        // A category's mask, "category:mask" in hex; without one every line passes.
        {"LOGFILTER/*", Log("00000100:0000000f", [](IVLogger* l) {
           const uint32_t mask = l->GetLogFilter(0x100);
           l->SetLogFilter(0x100, 0xFFFFFFFFu);
           return mask == 0xFFFFFFFFu ? std::string() : Text(mask);
         })},
        {"HEAP/LogLevel", Log("1", [](IVLogger*) {
           int level = IVMemAlloc_Get()->GetLogLevel();
           IVMemAlloc_Get()->SetLogLevel(0);
           return level ? Text(level) : std::string();
         })},
        {"LOGGER/Enable", Log("1", [](IVLogger* l) { return Text(l->IsEnable()); })},
        {"LOGGER/EnableStdOut",
         Log("1", [](IVLogger* l) { return Text((l->GetOutput() & V_LOG_OUTPUT_ANDROID) != 0); })},
        {"LOGGER/EnableFile",
         Log("1", [](IVLogger* l) { return Text((l->GetOutput() & V_LOG_OUTPUT_FILE) != 0); })},
        {"LOGGER/EnableDebugWindow",
         Log("1", [](IVLogger* l) { return Text((l->GetOutput() & V_LOG_OUTPUT_ANDROID) != 0); })},
        {"LOGGER/Level", Log("WARN", [](IVLogger* l) {
           const char* names[] = {"VERBOSE", "DEBUG", "INFO", "SIGNAL", "WARN", "ERROR"};
           int level = l->GetLogLevel();
           return std::string(level >= 0 && level < 6 ? names[level] : "?");
         })},
        {"LOGGER/EnableFileInfo", Log("0", [](IVLogger* l) { return Text(l->IsFileInfo()); })},
        {"LOGGER/EnableFuncInfo", Log("0", [](IVLogger* l) { return Text(l->IsFunctionInfo()); })},
        {"LOGGER/EnableLineInfo", Log("0", [](IVLogger* l) { return Text(l->IsLineInfo()); })},
        {"LOGGER/LogLength", Log("4096", [](IVLogger* l) { return Text(l->GetMaxLogBufferLen()); })},
        {"LOGGER/LogSliceLength", Log("512", [](IVLogger* l) { return Text(l->GetSliceLogLen()); })},
        {"LOGGER/EnableSplitSignalLog",
         Log("1", [](IVLogger* l) { return Text(l->IsSplitSignalLog()); })},
        {"LOGGER/DisableAutoFlush",
         Log("0", [](IVLogger* l) { return Text(!l->GetFileLogger()->IsAutoFlush()); })},
        {"CONFIG/AUTOSAVE", Log("1", [](IVLogger*) { return Text(Store()->IsAutoSave()); })},
    };
    return p;
  }

  VRefPtr<IRegisterEngine> engine;
};

TEST_F(ConfigurationTableTest, EveryLoadedKeyGivesTheTablesAbsentValueAndIsReadFromItsSection) {
  std::vector<Row> rows = ReadTable();
  ASSERT_GT(rows.size(), 20u) << "no configuration table in " << SourceDir() << "/README.md";
  std::map<std::string, Probe> probes = Probes();
  std::map<std::string, bool> seen;
  // Every key the loaders looked up, and by which probe's loader.
  std::map<std::string, std::string> looked;
  for (const Row& row : rows) {
    ASSERT_TRUE(row.absent.size() == 1 || row.absent.size() == row.keys.size())
        << row.section << " " << (row.keys.empty() ? "" : row.keys[0])
        << ": one absent value for all keys or one for each";
    // A row of every key of its section ("*") is tried with a key of the test's own.
    const std::vector<std::string> keys = row.anyKey ? std::vector<std::string>{"*"} : row.keys;
    for (size_t i = 0; i < keys.size(); ++i) {
      std::string name = row.section + "/" + keys[i];
      auto probe = probes.find(name);
      if (probe == probes.end()) continue;
      seen[name] = true;
      const std::string key = row.anyKey ? "probe" : keys[i];
      std::string absent = row.absent.size() == 1 ? row.absent[0] : row.absent[i];
      const std::vector<std::vector<std::string> >& with = probe->second.with;
      auto fill = [&with] {
        Store()->Clear();
        for (const auto& w : with) Store()->SetValue(w[0].c_str(), w[1].c_str(), w[2].c_str());
      };
      auto read = [&](bool given) {
        Reads reads;
        std::string out = probe->second.read();
        for (const std::string& k : reads.keys) looked.emplace(k, name);
        std::string all;
        for (const std::string& k : reads.keys) all += " " + k;
        // Without the row there is no key of the test's own to look up.
        if (given || !row.anyKey) {
          EXPECT_EQ(reads.keys.count(row.section + "/" + key), 1u)
              << name << ": its loader does not look it up there; it reads" << all;
        }
        return out;
      };
      fill();
      const std::string without = read(false);
      EXPECT_EQ(without, absent) << name << ": absent, the table says " << absent;
      fill();
      Store()->SetValue(row.section.c_str(), key.c_str(), probe->second.given);
      EXPECT_NE(read(true), without) << name << " = " << probe->second.given
                                     << " changes nothing: not read from " << row.section;
    }
  }
  // Each probed key has its row, and so has every other key its loader looks up.
  for (const auto& p : probes) EXPECT_TRUE(seen[p.first]) << p.first << " is not in the table";
  for (const auto& l : looked) {
    const size_t slash = l.first.find('/');
    EXPECT_TRUE(InTable(rows, l.first.substr(0, slash), l.first.substr(slash + 1)))
        << l.first << " is read by the loader of " << l.second << " but is not in the table";
  }
}

// The sources of the libraries, one text per file.
std::vector<std::string> Sources() {
  std::vector<std::string> out;
  std::function<void(const std::string&)> walk = [&](const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      std::string path = dir + "/" + name;
      if (e->d_type == DT_DIR) {
        walk(path);
      } else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".cpp") == 0) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        out.push_back(text.str());
      }
    }
    closedir(d);
  };
  for (const char* top : {"2_Library", "Engine", "Quorvix"}) walk(SourceDir() + "/" + top);
  return out;
}

bool Word(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The string literal at text[at] (a quote), without escapes; at moves past it. False when
// there is none.
bool Literal(const std::string& text, size_t& at, std::string* out) {
  if (at >= text.size() || text[at] != '"') return false;
  const size_t end = text.find('"', at + 1);
  if (end == std::string::npos) return false;
  *out = text.substr(at + 1, end - at - 1);
  at = end + 1;
  return true;
}

void Blanks(const std::string& text, size_t& at) {
  while (at < text.size() && isspace(static_cast<unsigned char>(text[at]))) ++at;
}

// The number of arguments after at up to the call's closing parenthesis.
int ArgumentsLeft(const std::string& text, size_t at) {
  int depth = 0, commas = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '(') ++depth;
    if (c == ')' && depth-- == 0) return commas;
    if (c == ',' && depth == 0) ++commas;
  }
  return commas;
}

// The keys ("SECTION/key") a source text reads from the store by name: the readers called with
// a section and a key as literals ("SIP", "UserAgent"), and with a key alone and the value
// (two arguments) after the file made a section current (SetCurrentKey("MEDIA_NEGO")).
std::set<std::string> ReadKeys(const std::string& text) {
  // The store's own readers, which message and parameter objects share a name with, count on
  // a store only; the engines' readers anywhere.
  static const struct {
    const char* name;
    bool onStore;
  } kReaders[] = {{"GetValue(", true},           {"GetReplaceValue(", true},       {"ReadConfigText(", false},
                  {"ReadConfigInt(", false},     {"ReadConfigBool(", false},       {"ReadConfigUnsigned(", false},
                  {"ReadConfigUnsignedLong(", false}, {"GetConfigValue(", false}, {"GetConfig(", false}};
  std::set<std::string> keys;
  std::string current;
  for (size_t at = 0; at < text.size(); ++at) {
    if (at > 0 && Word(text[at - 1])) continue;
    size_t from = at;
    std::string first, second;
    if (text.compare(at, 14, "SetCurrentKey(") == 0) {
      from += 14;
      Blanks(text, from);
      if (Literal(text, from, &first)) current = first;
      continue;
    }
    const char* reader = nullptr;
    bool onStore = false;
    for (const auto& r : kReaders) {
      if (text.compare(at, strlen(r.name), r.name) == 0) {
        reader = r.name;
        onStore = r.onStore;
      }
    }
    if (!reader) continue;
    if (onStore) {
      bool store = false;
      for (const char* s : {"config->", "store->", "Store()->", "GetConfig()->"}) {
        store = store || (at >= strlen(s) && text.compare(at - strlen(s), strlen(s), s) == 0);
      }
      if (!store) continue;
    }
    from += strlen(reader);
    Blanks(text, from);
    if (!Literal(text, from, &first)) continue;
    Blanks(text, from);
    if (from >= text.size() || text[from] != ',') continue;
    ++from;
    Blanks(text, from);
    if (Literal(text, from, &second)) {
      keys.insert(first + "/" + second);
    } else if (!current.empty() && ArgumentsLeft(text, from) == 0) {
      keys.insert(current + "/" + first);
    }
  }
  return keys;
}

TEST_F(ConfigurationTableTest, EveryKeyTheSourcesReadByNameIsInTheTable) {
  std::vector<Row> rows = ReadTable();
  std::vector<std::string> sources = Sources();
  ASSERT_FALSE(sources.empty());
  std::set<std::string> read;
  for (const std::string& text : sources) {
    for (const std::string& k : ReadKeys(text)) read.insert(k);
  }
  // The scan finds what the probes' loaders read as pairs, so it sees the sources at all.
  EXPECT_EQ(read.count("SIP/UserAgent"), 1u);
  EXPECT_EQ(read.count("MEDIA_NEGO/minport"), 1u);
  for (const std::string& k : read) {
    const size_t slash = k.find('/');
    EXPECT_TRUE(InTable(rows, k.substr(0, slash), k.substr(slash + 1))) << k << " is read in the sources but is not in the table";
  }
}

TEST_F(ConfigurationTableTest, EveryOtherKeyOfTheTableIsReadFromItsSection) {
  std::vector<std::string> sources = Sources();
  ASSERT_FALSE(sources.empty());
  std::map<std::string, Probe> probes = Probes();
  for (const Row& row : ReadTable()) {
    bool any = row.section.rfind("any", 0) == 0;
    for (const std::string& key : row.keys) {
      if (probes.count(row.section + "/" + key)) continue;
      // Read as (section, key), or by key in a file that reads the section (by name, or made
      // current).
      std::string pair = "\"" + row.section + "\", \"" + key + "\"";
      std::string section = "\"" + row.section + "\"";
      bool read = false;
      for (const std::string& text : sources) {
        if (text.find(pair) != std::string::npos ||
            ((any || text.find(section) != std::string::npos) &&
             text.find("\"" + key + "\"") != std::string::npos)) {
          read = true;
          break;
        }
      }
      EXPECT_TRUE(read) << row.section << "/" << key << " is read nowhere in its section";
    }
  }
}

}  // namespace
