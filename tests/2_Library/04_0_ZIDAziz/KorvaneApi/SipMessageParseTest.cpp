// Whole messages through the parser: start lines, the header loop (compact names, folding,
// duplicates, leftovers, refused and unreadable values), the end of the header section, the
// body by Content-Length, the mandatory headers, and what the views then give.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVLogger.h"
#include "BaseApi/VRefPtr.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "KorvaneApi/ISipAuthenticate.h"
#include "KorvaneApi/ISipCallID.h"
#include "KorvaneApi/ISipContact.h"
#include "KorvaneApi/ISipContactList.h"
#include "KorvaneApi/ISipContent.h"
#include "KorvaneApi/ISipHeader.h"
#include "KorvaneApi/ISipID.h"
#include "KorvaneApi/ISipCustomHeaderList.h"
#include "KorvaneApi/ISipMethod.h"
#include "KorvaneApi/ISipRecordRouteList.h"
#include "KorvaneApi/ISipRoute.h"
#include "KorvaneApi/ISipRouteList.h"
#include "KorvaneApi/ISipTag.h"
#include "KorvaneApi/ISipUri.h"
#include "KorvaneApi/ISipVia.h"
#include "KorvaneApi/ISipViaList.h"
#include "KorvaneTestUtil.h"
#include "SipMessageSamples.h"

namespace {

using sipsamples::AsRequest;
using sipsamples::AsResponse;
using sipsamples::Parse;

int LoggedLines(const std::string& prefix) {
  int count = 0;
  for (const auto& line : korvanetest::LinesWithTag("TsZIDAZIZ")) {
    if (line.rfind(prefix, 0) == 0) ++count;
  }
  return count;
}

std::string HeaderText(const VRefPtr<ISipMessage>& message, int header) {
  VString text;
  if (message.IsNull() || !message->get_HeaderEx(header, text)) return "<none>";
  return text.GetConstData();
}

std::string TopBranch(const VRefPtr<ISipMessage>& message) {
  VRefPtr<ISipVia> via;
  if (message.IsNull() || !message->get_LastVia(&via)) return "<none>";
  return via->get_Branch().GetConstData();
}

unsigned ViaCount(const VRefPtr<ISipMessage>& message) {
  VRefPtr<ISipViaList> list;
  if (message.IsNull() || !message->get_ViaList(&list) || list.IsNull()) return 0;
  return list->GetSize();
}

std::string ClientTag(const VRefPtr<IKorvaneRequest>& request) {
  VRefPtr<ISipTag> tag;
  if (request.IsNull() || !request->get_ClientTag(&tag) || tag.IsNull()) return "<none>";
  return tag->GetTag().GetConstData();
}

std::string Body(const VRefPtr<IKorvaneRequest>& request) {
  VRefPtr<ISipContent> content;
  if (request.IsNull() || !request->get_Content(&content)) return "<none>";
  return content->get_Body().GetConstData();
}

std::string RequestUri(const VRefPtr<IKorvaneRequest>& request) {
  char buffer[256];
  if (request.IsNull() || !request->get_RequestURI(buffer, sizeof buffer)) return "<none>";
  return buffer;
}

// A small request around the given header lines.
std::string Request(const std::string& headers, const std::string& tail = "\r\n") {
  return "OPTIONS sip:carol@chicago.example.com SIP/2.0\r\n"
         "Via: SIP/2.0/UDP pc33.atlanta.example.com;branch=z9hG4bKhjhs8ass877\r\n"
         "To: <sip:carol@chicago.example.com>\r\n"
         "From: Alice <sip:alice@atlanta.example.com>;tag=1928301774\r\n"
         "Call-ID: a84b4c76e66710\r\n"
         "CSeq: 63104 OPTIONS\r\n" +
         headers + tail;
}

// What the reader says of received text is verbose detail (the transport writes the one
// refusal line): the cases read it at that level.
class SipMessageParseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _level = Logger()->GetLogLevel();
    Logger()->SetLogLevel(LogLevel::VERBOSE);
    qxplatform::LogCaptureClear();
  }
  void TearDown() override { Logger()->SetLogLevel(_level); }
  static IVLogger* Logger() { return IBaseApi::GetBaseFactory()->GetLogger(); }
  LogLevel _level = LogLevel::DEBUG;
};

// A stranger's cut From, cut Via or CSeq of another method is refused with no error or
// warning of the library: every line it says while reading is verbose (Android priority 2).
TEST_F(SipMessageParseTest, TheReadersComplaintsAboutReceivedTextAreVerbose) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"cut From", "OPTIONS sip:carol@chicago.example.com SIP/2.0\r\n"
                   "Via: SIP/2.0/UDP pc33.atlanta.example.com;branch=z9hG4bKx\r\n"
                   "To: <sip:carol@chicago.example.com>\r\nFrom: <sip:alice@atl\r\n"
                   "Call-ID: x\r\nCSeq: 1 OPTIONS\r\nContent-Length: 0\r\n\r\n"},
      {"cut Via", "OPTIONS sip:carol@chicago.example.com SIP/2.0\r\nVia: SIP/2.0/UDP\r\n"
                  "To: <sip:carol@chicago.example.com>\r\nFrom: <sip:a@b.example.com>;tag=1\r\n"
                  "Call-ID: x\r\nCSeq: 1 OPTIONS\r\nContent-Length: 0\r\n\r\n"},
      {"CSeq of another method", "OPTIONS sip:carol@chicago.example.com SIP/2.0\r\n"
                                 "Via: SIP/2.0/UDP pc33.atlanta.example.com;branch=z9hG4bKx\r\n"
                                 "To: <sip:carol@chicago.example.com>\r\nFrom: <sip:a@b.example.com>;tag=1\r\n"
                                 "Call-ID: x\r\nCSeq: 1 BYE\r\nContent-Length: 0\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    qxplatform::LogCaptureClear();
    EXPECT_TRUE(Parse(c.text).IsNull());
    auto lines = qxplatform::LogCaptureLines();
    EXPECT_FALSE(lines.empty()) << "the reader says where it failed";
    for (const auto& l : lines) EXPECT_EQ(l.prio, 2) << l.text;
  }
}

TEST_F(SipMessageParseTest, AnInviteWithSdpGivesItsRequestViewAndValues) {
  VRefPtr<ISipMessage> message = Parse(sipsamples::Invite());
  ASSERT_FALSE(message.IsNull()) << korvanetest::Dump();
  int type = -1;
  message->get_MessageType(&type);
  EXPECT_EQ(type, ISipMessage::REQUEST);
  EXPECT_TRUE(AsResponse(message).IsNull());
  VRefPtr<IKorvaneRequest> request = AsRequest(message);
  ASSERT_FALSE(request.IsNull());
  ASSERT_NE(request->get_SipMethod(), nullptr);
  EXPECT_EQ(request->get_SipMethod()->c_enum(), ISipMethod::INVITE);
  EXPECT_EQ(RequestUri(request), "sip:bob@biloxi.example.com");
  EXPECT_EQ(request->get_CSeqNumber(), 314159u);
  EXPECT_EQ(HeaderText(message, ISipHeader::CSEQ), "314159 INVITE");
  EXPECT_EQ(HeaderText(message, ISipHeader::CALL_ID), "a84b4c76e66710@pc33.atlanta.example.com");
  EXPECT_EQ(TopBranch(message), "z9hG4bK776asdhds");
  EXPECT_EQ(ViaCount(message), 1u);
  EXPECT_EQ(ClientTag(request), "1928301774");
  EXPECT_EQ(HeaderText(message, ISipHeader::FROM),
            "\"Alice Liddell\" <sip:alice@atlanta.example.com>;tag=1928301774");
  EXPECT_EQ(HeaderText(message, ISipHeader::TO), "\"Bob\" <sip:bob@biloxi.example.com>");
  VRefPtr<ISipTag> serverTag;
  EXPECT_FALSE(request->get_ServerTag(&serverTag) && !serverTag.IsNull() && !serverTag->IsEmpty());
  EXPECT_EQ(Body(request), sipsamples::InviteSdpBody());
  EXPECT_EQ(HeaderText(message, ISipHeader::CONTENT_LENGTH),
            std::to_string(sipsamples::InviteSdpBody().size()));
  EXPECT_EQ(HeaderText(message, ISipHeader::CONTENT_TYPE), "application/sdp");
  VRefPtr<ISipContact> contact;
  ASSERT_TRUE(request->get_Contact(&contact));
  VRefPtr<ISipUri> contactUri;
  ASSERT_TRUE(contact->get_Uri(&contactUri));
  EXPECT_EQ(std::string(contactUri->get_User().GetConstData()), "alice");
  // Headers without typed storage are kept as text, found by number.
  EXPECT_EQ(HeaderText(message, ISipHeader::ALLOW),
            "INVITE, ACK, CANCEL, BYE, OPTIONS, UPDATE, PRACK");
  EXPECT_EQ(std::string(message->GetHeader(ISipHeader::USER_AGENT).GetConstData()),
            "Quorvix test agent 1.0");
  EXPECT_EQ(message->GetHeaderSize(ISipHeader::SUPPORTED), 1u);
  EXPECT_EQ(message->GetHeaderSize(ISipHeader::SUBJECT), 0u);
  EXPECT_EQ(std::string(message->GetHeader(ISipHeader::SUBJECT).GetConstData()), "");
  int transport = -1;
  EXPECT_TRUE(request->get_RequestTransport(&transport));
  EXPECT_EQ(transport, 2);
  VRefPtr<ISipID> id;
  EXPECT_TRUE(message->get_SipID(&id));
  EXPECT_EQ(LoggedLines("SipParser:"), 0) << korvanetest::Dump();
}

// The request line's version and line end in every shape a reader may take them in: each
// line end kind, LWS before either, a fold onto the next line, and near misses of the version.
TEST_F(SipMessageParseTest, TheRequestLinesVersionAndLineEndReadTheSameInEveryShape) {
  struct Case {
    const char* what;
    const char* ending;  // what follows the request URI, up to the Via line
    bool parses;
  } cases[] = {
      {"CR LF", " SIP/2.0\r\n", true},
      {"lone LF", " SIP/2.0\n", true},
      {"lone CR", " SIP/2.0\r", true},
      {"white space before CR LF", " SIP/2.0 \t\r\n", true},
      {"white space before a lone LF", " SIP/2.0 \n", true},
      {"two spaces before the version", "  SIP/2.0\r\n", true},
      {"a fold before the version", "\r\n SIP/2.0\r\n", true},
      {"a fold behind the version, then CR LF", " SIP/2.0\r\n \r\n", true},
      {"a fold behind the version onto a name", " SIP/2.0\r\n ", false},
      {"a lone LF fold onto a name", " SIP/2.0\n\t", false},
      {"another version", " SIP/2.1\r\n", false},
      {"a longer version", " SIP/2.00\r\n", false},
      {"the version without its line end", " SIP/2.0Via", false},
      {"a lower-case name", " sip/2.0\r\n", false},
  };
  const std::string tail = Request("Content-Length: 0\r\n");
  const std::string uri = "OPTIONS sip:carol@chicago.example.com";
  const size_t via = tail.find("Via: ");
  ASSERT_NE(via, std::string::npos);
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    std::string text = uri + c.ending + tail.substr(via);
    VRefPtr<ISipMessage> message = Parse(text);
    ASSERT_EQ(!message.IsNull(), c.parses) << c.what << "\n" << korvanetest::Dump();
    if (message.IsNull()) continue;
    VRefPtr<IKorvaneRequest> request = AsRequest(message);
    ASSERT_FALSE(request.IsNull()) << c.what;
    ASSERT_NE(request->get_SipMethod(), nullptr) << c.what;
    EXPECT_EQ(request->get_SipMethod()->c_enum(), ISipMethod::OPTIONS) << c.what;
    EXPECT_EQ(RequestUri(request), "sip:carol@chicago.example.com") << c.what;
    EXPECT_EQ(TopBranch(message), "z9hG4bKhjhs8ass877") << c.what;
    EXPECT_EQ(ViaCount(message), 1u) << c.what;
    EXPECT_EQ(request->get_CSeqNumber(), 63104u) << c.what;
  }
}

TEST_F(SipMessageParseTest, A401WithTwoChallengesKeepsBothAndGivesTheFirstDigest) {
  VRefPtr<ISipMessage> message = Parse(sipsamples::Unauthorized());
  ASSERT_FALSE(message.IsNull()) << korvanetest::Dump();
  VRefPtr<IKorvaneResponse> response = AsResponse(message);
  ASSERT_FALSE(response.IsNull());
  EXPECT_TRUE(AsRequest(message).IsNull());
  EXPECT_EQ(response->get_StatusCode(), 401);
  ASSERT_NE(response->get_SipMethod(), nullptr);
  EXPECT_EQ(response->get_SipMethod()->c_enum(), ISipMethod::REGISTER);
  EXPECT_EQ(response->get_CSeqNumber(), 1826u);
  VRefPtr<ISipAuthenticate> challenge;
  ASSERT_TRUE(response->get_Authenticate(ISipHeader::WWW_AUTHENTICATE, &challenge));
  int scheme = -1;
  EXPECT_TRUE(challenge->get_Scheme(&scheme));
  EXPECT_EQ(scheme, 1);
  VString text;
  ASSERT_TRUE(message->get_HeaderEx(ISipHeader::WWW_AUTHENTICATE, text));
  std::string both = text.GetConstData();
  EXPECT_NE(both.find("ea9c8e88df84f1cec4341ae6cbe5a359"), std::string::npos) << both;
  EXPECT_NE(both.find("AKAv1-MD5"), std::string::npos) << both;
  VRefPtr<ISipAuthenticate> proxy;
  EXPECT_FALSE(response->get_Authenticate(ISipHeader::PROXY_AUTHENTICATE, &proxy));
  qxplatform::LogCaptureClear();
  VRefPtr<ISipAuthenticate> wrong;
  EXPECT_FALSE(response->get_Authenticate(ISipHeader::VIA, &wrong));
  EXPECT_TRUE(korvanetest::AssertionLogged("false", "2_Library/04_0_ZIDAziz/KorvaneApi/CSipMessage.cpp"))
      << korvanetest::Dump();
  // A response without a body keeps none.
  VRefPtr<ISipContent> content;
  EXPECT_FALSE(response->get_Content(&content));
  EXPECT_EQ(HeaderText(message, ISipHeader::CONTENT_LENGTH), "<none>");
}

TEST_F(SipMessageParseTest, CompactNamesAndAnyLetterCaseAreRecognised) {
  std::string text =
      "MESSAGE sip:bob@example.com SIP/2.0\r\n"
      "v: SIP/2.0/TCP 10.1.1.1:5061;branch=z9hG4bKc0mp4ct\r\n"
      "f: <sip:alice@example.com>;tag=ft1\r\n"
      "t: <sip:bob@example.com>\r\n"
      "i: compact-call-id\r\n"
      "cseq: 7 MESSAGE\r\n"
      "m: <sip:alice@10.1.1.1:5061;transport=tcp>\r\n"
      "c: text/plain\r\n"
      "k: timer\r\n"
      "l: 5\r\n"
      "\r\n"
      "hello";
  VRefPtr<ISipMessage> message = Parse(text);
  ASSERT_FALSE(message.IsNull()) << korvanetest::Dump();
  VRefPtr<IKorvaneRequest> request = AsRequest(message);
  EXPECT_EQ(TopBranch(message), "z9hG4bKc0mp4ct");
  EXPECT_EQ(ClientTag(request), "ft1");
  EXPECT_EQ(HeaderText(message, ISipHeader::CALL_ID), "compact-call-id");
  EXPECT_EQ(HeaderText(message, ISipHeader::CSEQ), "7 MESSAGE");
  EXPECT_EQ(HeaderText(message, ISipHeader::CONTENT_TYPE), "text/plain");
  EXPECT_EQ(message->GetHeaderSize(ISipHeader::SUPPORTED), 1u);
  EXPECT_EQ(Body(request), "hello");
  VRefPtr<ISipContact> contact;
  EXPECT_TRUE(request->get_Contact(&contact));
}

// Names are told by their first and last eight bytes (and the bytes between for longer
// ones): each length class, a changed byte at the edges of those words, any letter case, and
// white space around the colon.
TEST_F(SipMessageParseTest, HeaderNamesOfEveryLengthAreFoundInAnyCaseAndNearMissesStayExtensions) {
  struct Case {
    const char* line;
    int number;        // ISipHeader::EXTENSION for a name outside the table
    const char* name;  // as the message keeps it
    const char* value;
  } cases[] = {
      {"Date: x", ISipHeader::DATE, "Date", "x"},
      {"rseq: 1", ISipHeader::RSEQ, "RSeq", "1"},
      {"RSEQ: 1", ISipHeader::RSEQ, "RSeq", "1"},
      {"RSeP: 1", ISipHeader::EXTENSION, "RSeP", "1"},
      {"ALLOW: BYE", ISipHeader::ALLOW, "Allow", "BYE"},
      {"Bllow: BYE", ISipHeader::EXTENSION, "Bllow", "BYE"},
      {"Allox: BYE", ISipHeader::EXTENSION, "Allox", "BYE"},
      {"min-se: 90", ISipHeader::MIN_SE, "Min-SE", "90"},
      {"Min-SF: 90", ISipHeader::EXTENSION, "Min-SF", "90"},
      {"sip-etaG: e1", ISipHeader::SIP_ETAG, "SIP-ETag", "e1"},
      {"SIP-ETah: e1", ISipHeader::EXTENSION, "SIP-ETah", "e1"},
      {"TIP-ETag: e1", ISipHeader::EXTENSION, "TIP-ETag", "e1"},
      {"MAX-FORWARDS: 70", ISipHeader::MAX_FORWARDS, "Max-Forwards", "70"},
      {"Max-Forwardt: 70", ISipHeader::EXTENSION, "Max-Forwardt", "70"},
      {"accept-language: da", ISipHeader::ACCEPT_LANGUAGE, "Accept-Language", "da"},
      {"Accept-Lbnguage: da", ISipHeader::EXTENSION, "Accept-Lbnguage", "da"},
      {"Accepu-Language: da", ISipHeader::EXTENSION, "Accepu-Language", "da"},
      {"Accept-Languagf: da", ISipHeader::EXTENSION, "Accept-Languagf", "da"},
      {"CONTENT-LANGUAGE: da", ISipHeader::CONTENT_LANGUAGE, "Content-Language", "da"},
      {"Dontent-Language: da", ISipHeader::EXTENSION, "Dontent-Language", "da"},
      {"Content-Languagd: da", ISipHeader::EXTENSION, "Content-Languagd", "da"},
      {"p-called-party-id: <sip:a@b>", ISipHeader::P_CALLED_PARTY_ID, "P-Called-Party-ID",
       "<sip:a@b>"},
      {"P-Called_Party-ID: <sip:a@b>", ISipHeader::EXTENSION, "P-Called_Party-ID", "<sip:a@b>"},
      {"SUBSCRIPTION-state: active", ISipHeader::SUBSCRIPTION_STATE, "Subscription-State", "active"},
      {"Subscripxion-State: active", ISipHeader::EXTENSION, "Subscripxion-State", "active"},
      {"P-ACCESS-NETWORK-INFO: 3GPP-E-UTRAN", ISipHeader::P_ACCESS_NETWORK_INFO,
       "P-Access-Network-Info", "3GPP-E-UTRAN"},
      {"P-Access-Nxtwork-Info: 3GPP-E-UTRAN", ISipHeader::EXTENSION, "P-Access-Nxtwork-Info",
       "3GPP-E-UTRAN"},
      {"P-Access-Network-Infos: 3GPP-E-UTRAN", ISipHeader::EXTENSION, "P-Access-Network-Infos",
       "3GPP-E-UTRAN"},
      {"Allow:BYE", ISipHeader::ALLOW, "Allow", "BYE"},
      {"Allow  :   BYE", ISipHeader::ALLOW, "Allow", "BYE"},
      {"Allow\t:\tBYE", ISipHeader::ALLOW, "Allow", "BYE"},
      {"Allow: \r\n BYE", ISipHeader::ALLOW, "Allow", "BYE"},
      {"X-Mine_1.a: v", ISipHeader::EXTENSION, "X-Mine_1.a", "v"},
  };
  for (const Case& c : cases) {
    VRefPtr<ISipMessage> message = Parse(Request(std::string(c.line) + "\r\n"));
    ASSERT_FALSE(message.IsNull()) << c.line << korvanetest::Dump();
    VRefPtr<ISipCustomHeaderList> list;
    ASSERT_TRUE(message->get_CustomHeaderList(&list)) << c.line;
    ASSERT_EQ(list->get_HeaderCount(), 1u) << c.line;
    VString name;
    VString value;
    ASSERT_TRUE(list->get_HeaderEx(0u, name, value)) << c.line;
    EXPECT_STREQ(name.GetConstData(), c.name) << c.line;
    EXPECT_STREQ(value.GetConstData(), c.value) << c.line;
    if (c.number != ISipHeader::EXTENSION) {
      EXPECT_EQ(message->GetHeaderSize(c.number), 1u) << c.line;
    }
  }
}

// The usual ": " behind a name is taken at once; every other shape around the colon (no space,
// more LWS, a tab, a fold, an empty value) reads the value as before: "BYE" in every row.
TEST_F(SipMessageParseTest, TheColonAndWhiteSpaceBehindANameGiveTheSameValueInEveryShape) {
  const char* lines[] = {
      "Allow: BYE",      "Allow:BYE",      "Allow:  BYE",      "Allow: \tBYE",
      "Allow:\t BYE",    "Allow : BYE",    "Allow: \r\n BYE", "Allow:\r\n BYE",
      "Allow: \r\n\tBYE",
  };
  for (const char* line : lines) {
    VRefPtr<ISipMessage> message = Parse(Request(std::string(line) + "\r\n"));
    ASSERT_FALSE(message.IsNull()) << line << korvanetest::Dump();
    VRefPtr<ISipCustomHeaderList> list;
    ASSERT_TRUE(message->get_CustomHeaderList(&list)) << line;
    ASSERT_EQ(list->get_HeaderCount(), 1u) << line;
    VString name;
    VString value;
    ASSERT_TRUE(list->get_HeaderEx(0u, name, value)) << line;
    EXPECT_STREQ(name.GetConstData(), "Allow") << line;
    EXPECT_STREQ(value.GetConstData(), "BYE") << line;
  }
  // A one-byte value right behind ": ", and an empty one (the line dropped).
  VRefPtr<ISipMessage> message = Parse(Request("X-One: 1\r\nX-None: \r\n"));
  ASSERT_FALSE(message.IsNull()) << korvanetest::Dump();
  VRefPtr<ISipCustomHeaderList> list;
  ASSERT_TRUE(message->get_CustomHeaderList(&list));
  ASSERT_EQ(list->get_HeaderCount(), 1u);
  VString name;
  VString value;
  ASSERT_TRUE(list->get_HeaderEx(0u, name, value));
  EXPECT_STREQ(name.GetConstData(), "X-One");
  EXPECT_STREQ(value.GetConstData(), "1");
}

// What parser makes of text, as text: "<refused>" or the written request, each header kept as
// text with its name, the count of every header number, and the reader's log lines.
std::string Outcome(ISipParser* parser, const std::string& text) {
  qxplatform::LogCaptureClear();
  korvanetest::ExactBuffer buffer(text);
  parser->put_Buffer(buffer.data(), buffer.size(), false);
  ISipMessage* made = nullptr;
  std::string out;
  if (!parser->get_SipMessage(&made)) {
    out = "<refused>";
  } else {
    VRefPtr<ISipMessage> message(made, true);
    VRefPtr<IKorvaneRequest> request = AsRequest(message);
    std::vector<char> written(8192);
    int n = request.IsNull() ? 0 : request->EncodeRequest(written.data(), written.size());
    out.assign(written.data(), n > 0 ? static_cast<size_t>(n) : 0u);
    VRefPtr<ISipCustomHeaderList> list;
    if (message->get_CustomHeaderList(&list) && !list.IsNull()) {
      for (unsigned i = 0; i < list->get_HeaderCount(); ++i) {
        VString name;
        VString value;
        list->get_HeaderEx(i, name, value);
        out += std::string("\n[") + name.GetConstData() + "] " + value.GetConstData();
      }
    }
    out += "\ncounts";
    for (int number = 0; number < 65; ++number) {
      out += " " + std::to_string(message->GetHeaderSize(number));
    }
  }
  for (const auto& line : korvanetest::LinesWithTag("ZIDAZIZ")) out += "\n" + line;
  return out;
}

// A name is read by a new header object on a parser's first line, and by the spare object of
// the line before once the parser holds one: both read every one-byte name (compact forms in
// either case, other token bytes, bytes no name may hold) and long names of the table and
// outside it alike, with the colon right behind the name, behind blanks, or behind a fold.
TEST_F(SipMessageParseTest, NamesReadTheSameByANewAndBySpareHeaderObject) {
  auto value = [](const std::string& name) -> std::string {
    char letter = name.size() == 1 ? static_cast<char>(name[0] | 0x20) : '\0';
    if (letter == 'v' || name == "Via") return "SIP/2.0/UDP h.example.com;branch=z9hG4bKone";
    if (letter == 'f') return "<sip:a@b.example.com>;tag=1";
    if (letter == 't' || name == "TO") return "<sip:c@d.example.com>";
    if (letter == 'm') return "<sip:a@192.0.2.9>";
    if (letter == 'l' || name == "Content-Length") return "0";
    if (letter == 'c') return "text/plain";
    if (letter == 'r' || letter == 'b') return "<sip:x@y.example.com>";
    if (letter == 'x') return "90";
    return "abc";
  };
  std::vector<std::string> names;
  for (int byte = 0x21; byte < 0x7F; ++byte) names.push_back(std::string(1, static_cast<char>(byte)));
  for (const char* name : {"Allow", "Subject", "X-Ext", "Via", "Content-Length", "TO", "Call-ID",
                           "Max-Forwards", "NewFangledHeader"}) {
    names.push_back(name);
  }
  const char* colons[] = {": ",       ":",         " : ",         "\t:\t", ":\r\n ",
                          "  \t : ", "\r\n : ", " \r\n\t:", " ;",    " \t"};
  const std::string rest = Request("Content-Length: 0\r\n");
  const std::string start = "OPTIONS sip:carol@chicago.example.com SIP/2.0\r\n";
  VRefPtr<ISipParser> warm;
  ASSERT_TRUE(IKorvaneFactory::GetKorvaneFactory()->CreateSipParser(&warm));
  for (const std::string& name : names) {
    for (const char* colon : colons) {
      for (const std::string& v : {value(name), std::string("abc")}) {
        std::string text = start + name + colon + v + "\r\n" + rest.substr(start.size());
        VRefPtr<ISipParser> fresh;
        ASSERT_TRUE(IKorvaneFactory::GetKorvaneFactory()->CreateSipParser(&fresh));
        std::string general = Outcome(fresh.Get(), text);
        // The warm parser has read a message before: its spare object reads the first line.
        Outcome(warm.Get(), rest);
        std::string spare = Outcome(warm.Get(), text);
        EXPECT_EQ(spare, general) << text;
      }
    }
  }
  // The reading itself: a compact Subject kept under its table name, a spaced name's value.
  std::string text = start + "s: hi\r\nX-Ext  \t: v\r\n" + rest.substr(start.size());
  Outcome(warm.Get(), rest);
  std::string spare = Outcome(warm.Get(), text);
  EXPECT_NE(spare.find("\n[Subject] hi\n[X-Ext] v\n"), std::string::npos) << spare;
}

// Header lines may end with CR LF, a lone LF or a lone CR, with white space before the end:
// every header reads as with CR LF behind the same white space (values kept as text keep it).
TEST_F(SipMessageParseTest, HeaderLinesReadTheSameWhateverTheirLineEnd) {
  const std::string start = "OPTIONS sip:carol@chicago.example.com SIP/2.0\r\n";
  const char* lines[] = {
      "Via: SIP/2.0/UDP pc33.atlanta.example.com;branch=z9hG4bKhjhs8ass877",
      "To: <sip:carol@chicago.example.com>",
      "From: Alice <sip:alice@atlanta.example.com>;tag=1928301774",
      "Call-ID: a84b4c76e66710",
      "CSeq: 63104 OPTIONS",
      "Max-Forwards: 70",
      "s: a subject",
      "X-Mine: 1",
      "Allow: BYE",
      "Contact: <sip:alice@192.0.2.1>",
      "Content-Type: text/plain",
      "Content-Length: 0",
  };
  auto message = [&](const char* ending) {
    std::string text = start;
    for (const char* line : lines) text += std::string(line) + ending;
    return text + "\r\n";
  };
  // The outcome up to its log lines (their offsets follow the line ends).
  auto written = [](const std::string& outcome) {
    return outcome.substr(0, outcome.find('\n', outcome.find("\ncounts") + 1));
  };
  VRefPtr<ISipParser> parser;
  ASSERT_TRUE(IKorvaneFactory::GetKorvaneFactory()->CreateSipParser(&parser));
  const char* endings[][2] = {
      {"\n", "\r\n"},   {"\r", "\r\n"},         {" \n", " \r\n"},
      {"\t\n", "\t\r\n"}, {"  \r", "  \r\n"},      {" \r\n \r\n", " \r\n"},
      {"\n\t\n", "\r\n"}, {"\r\n \r\n", "\r\n"},
  };
  for (const auto& ending : endings) {
    const std::string want = Outcome(parser.Get(), message(ending[1]));
    ASSERT_EQ(want.find("<refused>"), std::string::npos) << want;
    std::string got = Outcome(parser.Get(), message(ending[0]));
    EXPECT_EQ(written(got), written(want)) << "ending \"" << ending[0] << "\"";
  }
}

// The reader names its one header object anew only for names outside the table: table names
// and other names in turn keep each line's own name (the table's spelling, or the text as
// written), and a duplicate after an extension line is logged under its own name.
TEST_F(SipMessageParseTest, TableAndOtherNamesInTurnKeepEachLinesOwnName) {
  VRefPtr<ISipMessage> message = Parse(Request(
      "X-First: 1\r\nallow: BYE\r\nX-Second: 2\r\nSupported: timer\r\nMAX-FORWARDS: 70\r\n"
      "x-third: 3\r\nUser-Agent: ua\r\nX-Odd: 4\r\nFrom: <sip:b@c.example.com>;tag=2\r\n"));
  ASSERT_FALSE(message.IsNull()) << korvanetest::Dump();
  const char* want[][2] = {{"X-First", "1"},        {"Allow", "BYE"},     {"X-Second", "2"},
                           {"Supported", "timer"},  {"Max-Forwards", "70"}, {"x-third", "3"},
                           {"User-Agent", "ua"},    {"X-Odd", "4"}};
  VRefPtr<ISipCustomHeaderList> list;
  ASSERT_TRUE(message->get_CustomHeaderList(&list));
  ASSERT_EQ(list->get_HeaderCount(), 8u);
  for (unsigned i = 0; i < 8; ++i) {
    VString name;
    VString value;
    ASSERT_TRUE(list->get_HeaderEx(i, name, value)) << i;
    EXPECT_STREQ(name.GetConstData(), want[i][0]) << i;
    EXPECT_STREQ(value.GetConstData(), want[i][1]) << i;
  }
  EXPECT_EQ(LoggedLines("SipParser: Duplicate \"From\" header"), 1) << korvanetest::Dump();
  EXPECT_EQ(ClientTag(AsRequest(message)), "1928301774");
}

// The list keeps its first eight entries in itself and moves them all to a block of their own
// on the ninth: an "Expires" (kept once) replaced and an empty value dropped on either side of
// that step, in arrival order. Lines: "Expires: 10", X-H0..X-H<n-1> ("v0".."v<n-1>"),
// "X-Empty:", "Expires: 20"; worked out by hand: X-H0..X-H<n-1>, then "Expires: 20".
TEST_F(SipMessageParseTest, ExtensionHeadersPastTheFirstEightKeepOrderReplacementAndDrops) {
  // n: 6 stays within eight; 7 reaches the ninth entry with the empty value only; 8 and 20
  // move while the X-H lines are read; 0 has no X-H line.
  const int counts[] = {0, 6, 7, 8, 20};
  for (int n : counts) {
    std::string lines = "Expires: 10\r\n";
    for (int i = 0; i < n; ++i) {
      lines += "X-H" + std::to_string(i) + ": v" + std::to_string(i) + "\r\n";
    }
    lines += "X-Empty:   \r\nExpires: 20\r\n";
    VRefPtr<ISipMessage> message = Parse(Request(lines));
    ASSERT_FALSE(message.IsNull()) << n << korvanetest::Dump();
    VRefPtr<ISipCustomHeaderList> list;
    ASSERT_TRUE(message->get_CustomHeaderList(&list)) << n;
    ASSERT_EQ(list->get_HeaderCount(), static_cast<unsigned>(n + 1)) << n;
    for (int i = 0; i <= n; ++i) {
      VString name;
      VString value;
      ASSERT_TRUE(list->get_HeaderEx(static_cast<unsigned>(i), name, value)) << n << " " << i;
      std::string wantName = i < n ? "X-H" + std::to_string(i) : "Expires";
      std::string wantValue = i < n ? "v" + std::to_string(i) : "20";
      EXPECT_EQ(std::string(name.GetConstData()), wantName) << n << " " << i;
      EXPECT_EQ(std::string(value.GetConstData()), wantValue) << n << " " << i;
    }
    EXPECT_EQ(message->GetHeaderSize(ISipHeader::EXPIRES), 1u) << n;
    uint32_t expires = 0;
    EXPECT_TRUE(message->get_Header(ISipHeader::EXPIRES, &expires)) << n;
    EXPECT_EQ(expires, 20u) << n;
  }
}

TEST_F(SipMessageParseTest, FoldedValuesAreReadAsOneValue) {
  std::string text = Request(
      "Contact: <sip:alice@192.0.2.1>,\r\n"
      "  <sip:alice@192.0.2.2>\r\n"
      "Subject: I know you're there,\r\n"
      "\tpick up the phone\r\n"
      "Via: SIP/2.0/UDP\r\n"
      " proxy.example.com;branch=z9hG4bKfold\r\n"
      "Content-Length: 0\r\n");
  VRefPtr<ISipMessage> message = Parse(text);
  ASSERT_FALSE(message.IsNull()) << korvanetest::Dump();
  VRefPtr<ISipContactList> contacts;
  ASSERT_TRUE(message->get_ContactList(&contacts));
  EXPECT_EQ(contacts->GetSize(), 2u);
  EXPECT_EQ(ViaCount(message), 2u);
  EXPECT_EQ(std::string(message->GetHeader(ISipHeader::SUBJECT).GetConstData()),
            "I know you're there, pick up the phone");
  EXPECT_EQ(LoggedLines("SipParser: unrecognized leftover"), 0) << korvanetest::Dump();
}

TEST_F(SipMessageParseTest, ValuesKeptAsTextJoinEachFoldedLineWithOneSpace) {
  // Leading LWS of each line goes, the rest of a line stays as it stands (trailing blanks
  // too); a line holding only blanks belongs to the fold; a fold at the message's end ends.
  struct Case {
    const char* lines;
    const char* subject;
    const char* extension;
  };
  const Case cases[] = {
      {"Subject: a\r\nX-F: b\r\n", "a", "b"},
      {"Subject:  one\r\n two\r\n\tthree\r\nX-F: b \r\n  c  \r\n", "one two three", "b  c  "},
      {"Subject: a\r\n \r\n b\r\nX-F:\r\n b\r\n", "a b", "b"},
      {"Subject: a\n b\nX-F: x\r\n\t\ty\r\n z\r\n", "a b", "x y z"},
  };
  for (const Case& c : cases) {
    VRefPtr<ISipMessage> message = Parse(Request(c.lines));
    ASSERT_FALSE(message.IsNull()) << c.lines << korvanetest::Dump();
    EXPECT_EQ(std::string(message->GetHeader(ISipHeader::SUBJECT).GetConstData()), c.subject)
        << c.lines;
    VRefPtr<IKorvaneRequest> request;
    ASSERT_TRUE(message->get_Request(&request));
    VString value;
    EXPECT_TRUE(request->GetHeaderValue("X-F", value)) << c.lines;
    EXPECT_EQ(std::string(value.GetConstData()), c.extension) << c.lines;
  }
}

TEST_F(SipMessageParseTest, RepeatedAndCommaSeparatedListHeadersAccumulateInOrder) {
  std::string text =
      "SIP/2.0 180 Ringing\r\n"
      "Via: SIP/2.0/UDP a.example.com;branch=z9hG4bKa,SIP/2.0/UDP b.example.com;branch=z9hG4bKb\r\n"
      "Via: SIP/2.0/UDP c.example.com;branch=z9hG4bKc\r\n"
      "From: <sip:alice@example.com>;tag=1\r\n"
      "To: <sip:bob@example.com>;tag=2\r\n"
      "Call-ID: list-call\r\n"
      "CSeq: 1 INVITE\r\n"
      "Record-Route: <sip:r1.example.com;lr>\r\n"
      "Record-Route: <sip:r2.example.com;lr>,<sip:r3.example.com;lr>\r\n"
      "Contact: <sip:bob@192.0.2.4>\r\n"
      "Contact: <sip:bob@192.0.2.5>, <sip:bob@192.0.2.6>\r\n"
      "Content-Length: 0\r\n\r\n";
  VRefPtr<ISipMessage> message = Parse(text);
  ASSERT_FALSE(message.IsNull()) << korvanetest::Dump();
  EXPECT_EQ(ViaCount(message), 3u);
  EXPECT_EQ(TopBranch(message), "z9hG4bKa");
  VRefPtr<ISipRecordRouteList> routes;
  ASSERT_TRUE(message->get_RecordRouteList(&routes));
  EXPECT_EQ(routes->GetSize(), 3u);
  EXPECT_NE(HeaderText(message, ISipHeader::RECORD_ROUTE).find("r1.example.com"),
            std::string::npos);
  VRefPtr<ISipContactList> contacts;
  ASSERT_TRUE(message->get_ContactList(&contacts));
  EXPECT_EQ(contacts->GetSize(), 3u);
  VString joined("before:");
  ASSERT_TRUE(message->get_HeaderEx(ISipHeader::CONTACT, joined));
  std::string all = joined.GetConstData();
  EXPECT_EQ(all.rfind("before:", 0), 0u) << all;
  EXPECT_EQ(std::count(all.begin(), all.end(), ','), 2) << all;
}

// Lists of every length around the entries a list keeps inside itself: each entry in order,
// and the lists and their last entries held past the message's release stay whole.
TEST_F(SipMessageParseTest, ListEntriesOfEveryCountStayInOrderAndOutliveTheMessage) {
  auto encoded = [](auto* value) {
    char buffer[512];
    int n = value->Encode(buffer);
    return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
  };
  for (int count = 1; count <= 9; ++count) {
    std::string text = "INVITE sip:bob@example.com SIP/2.0\r\n";
    for (int i = 0; i < count; ++i) {
      text += "Via: SIP/2.0/UDP v" + std::to_string(i) + ".example.com;branch=z9hG4bK" +
              std::to_string(i) + "\r\n";
    }
    text += "From: <sip:alice@example.com>;tag=1\r\nTo: <sip:bob@example.com>\r\n"
            "Call-ID: rooms\r\nCSeq: 1 INVITE\r\nMax-Forwards: 70\r\n";
    for (int i = 0; i < count; ++i) {
      std::string n = std::to_string(i);
      text += "Route: <sip:p" + n + ".example.com;lr>\r\n";
      text += "Record-Route: <sip:r" + n + ".example.com;lr>\r\n";
      text += "Contact: <sip:c" + n + "@192.0.2.1>\r\n";
    }
    text += "Content-Length: 0\r\n\r\n";
    VRefPtr<ISipViaList> vias;
    VRefPtr<ISipRouteList> routes;
    VRefPtr<ISipRecordRouteList> records;
    VRefPtr<ISipContactList> contacts;
    VRefPtr<ISipVia> lastVia;
    VRefPtr<ISipRoute> lastRoute;
    VRefPtr<ISipRoute> lastRecord;
    VRefPtr<ISipContact> lastContact;
    {
      VRefPtr<ISipMessage> message = Parse(text);
      ASSERT_FALSE(message.IsNull()) << count << korvanetest::Dump();
      ASSERT_TRUE(message->get_ViaList(&vias));
      ASSERT_TRUE(message->get_RouteList(&routes));
      ASSERT_TRUE(message->get_RecordRouteList(&records));
      ASSERT_TRUE(message->get_ContactList(&contacts));
      unsigned last = static_cast<unsigned>(count - 1);
      ASSERT_TRUE(vias->get_ViaAt(last, &lastVia));
      ASSERT_TRUE(routes->get_Route(last, &lastRoute));
      ASSERT_TRUE(records->get_RouteAt(last, &lastRecord));
      ASSERT_TRUE(contacts->get_ContactAt(last, &lastContact));
    }
    std::string n = std::to_string(count - 1);
    ASSERT_EQ(static_cast<unsigned>(count), vias->GetSize());
    ASSERT_EQ(static_cast<unsigned>(count), routes->GetSize());
    ASSERT_EQ(static_cast<unsigned>(count), records->GetSize());
    ASSERT_EQ(static_cast<unsigned>(count), contacts->GetSize());
    for (int i = 0; i < count; ++i) {
      std::string at = std::to_string(i);
      VRefPtr<ISipVia> via;
      ASSERT_TRUE(vias->get_ViaAt(static_cast<unsigned>(i), &via));
      EXPECT_STREQ(("z9hG4bK" + at).c_str(), via->get_Branch().GetConstData());
      VRefPtr<ISipRoute> route;
      ASSERT_TRUE(routes->get_Route(static_cast<unsigned>(i), &route));
      EXPECT_NE(std::string::npos, encoded(route.Get()).find("p" + at + ".example.com"));
      VRefPtr<ISipRoute> record;
      ASSERT_TRUE(records->get_RouteAt(static_cast<unsigned>(i), &record));
      EXPECT_NE(std::string::npos, encoded(record.Get()).find("r" + at + ".example.com"));
      EXPECT_NE(std::string::npos,
                encoded(contacts->get_ContactAt(static_cast<unsigned>(i))).find("c" + at + "@"));
    }
    vias = nullptr;
    routes = nullptr;
    records = nullptr;
    contacts = nullptr;
    EXPECT_STREQ(("z9hG4bK" + n).c_str(), lastVia->get_Branch().GetConstData()) << count;
    EXPECT_NE(std::string::npos, encoded(lastRoute.Get()).find("p" + n + ".example.com"));
    EXPECT_NE(std::string::npos, encoded(lastRecord.Get()).find("r" + n + ".example.com"));
    EXPECT_NE(std::string::npos, encoded(lastContact.Get()).find("c" + n + "@192.0.2.1"));
  }
}

TEST_F(SipMessageParseTest, ADuplicateFromToCallIdOrCSeqIsSkippedAndTheFirstStays) {
  struct Case {
    const char* line;
    const char* name;
  } cases[] = {
      {"From: <sip:mallory@example.com>;tag=evil\r\n", "From"},
      {"To: <sip:mallory@example.com>\r\n", "To"},
      {"Call-ID: second-call-id\r\n", "Call-ID"},
      {"CSeq: 9 OPTIONS\r\n", "CSeq"},
  };
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    VRefPtr<ISipMessage> message = Parse(Request(std::string(c.line) + "Content-Length: 0\r\n"));
    ASSERT_FALSE(message.IsNull()) << c.name << korvanetest::Dump();
    EXPECT_EQ(LoggedLines(std::string("SipParser: Duplicate \"") + c.name + "\" header"), 1)
        << c.name << korvanetest::Dump();
    VRefPtr<IKorvaneRequest> request = AsRequest(message);
    EXPECT_EQ(ClientTag(request), "1928301774") << c.name;
    EXPECT_EQ(HeaderText(message, ISipHeader::CALL_ID), "a84b4c76e66710") << c.name;
    EXPECT_EQ(request->get_CSeqNumber(), 63104u) << c.name;
  }
}

TEST_F(SipMessageParseTest, ExtensionHeadersKeepTheirNamesLineAfterLine) {
  // One header object reads every line: each entry keeps the name its own line gave.
  VRefPtr<ISipMessage> message = Parse(Request(
      "X-One: a\r\nx-two: b\r\nX-One: c\r\nNewFangledHeader: d\r\ns: e\r\nX-3: f\r\n"
      "Content-Length: 0\r\n"));
  ASSERT_FALSE(message.IsNull()) << korvanetest::Dump();
  VRefPtr<IKorvaneRequest> request = AsRequest(message);
  struct Case {
    const char* name;
    const char* value;
  } cases[] = {{"X-One", "a"}, {"x-two", "b"}, {"NewFangledHeader", "d"}, {"X-3", "f"}};
  for (const Case& c : cases) {
    VString value;
    EXPECT_TRUE(request->GetHeaderValue(c.name, value)) << c.name;
    EXPECT_EQ(std::string(value.GetConstData()), c.value) << c.name;
  }
  EXPECT_EQ(HeaderText(message, ISipHeader::SUBJECT), "e");
  char text[2048];
  ASSERT_GT(request->EncodeRequest(text, sizeof text), 0);
  std::string written = text;
  size_t at = 0;
  for (const char* line : {"X-One: a\r\n", "x-two: b\r\n", "X-One: c\r\n", "NewFangledHeader: d\r\n",
                           "X-3: f\r\n"}) {
    size_t found = written.find(line, at);
    EXPECT_NE(found, std::string::npos) << line << written;
    if (found != std::string::npos) at = found;
  }
}

TEST_F(SipMessageParseTest, ASkippedLineEndsAtItsLineEndPastItsFoldsAndNuls) {
  // Long enough lines that a scan steps over many bytes at once.
  const std::string nul("\0", 1);
  const std::string cases[] = {
      "Call-ID: a-second-call-id-long-enough\r\n folded on and on and on\r\n",
      "Call-ID: a-second" + nul + "call-id-long" + nul + nul + "enough-to-step\r\n",
      "Call-ID: a-second-call-id-long-enough\n\tfolded on and on\n",
      "Call-ID: a-second-call-id-long-enough\r folded on\r",
  };
  for (const std::string& line : cases) {
    VRefPtr<ISipMessage> message = Parse(Request(line + "Subject: after\r\nContent-Length: 0\r\n"));
    ASSERT_FALSE(message.IsNull()) << line << korvanetest::Dump();
    EXPECT_EQ(HeaderText(message, ISipHeader::CALL_ID), "a84b4c76e66710") << line;
    EXPECT_EQ(HeaderText(message, ISipHeader::SUBJECT), "after") << line;
  }
  // A skipped line the text ends in.
  VRefPtr<ISipMessage> cut = Parse(Request("Subject: after\r\nCall-ID: second " + nul + "x", ""));
  EXPECT_TRUE(cut.IsNull() || HeaderText(cut, ISipHeader::SUBJECT) == "after");
}

TEST_F(SipMessageParseTest, LeftoverRefusedAndUnreadableLinesOfOtherHeadersAreSkippedWithTheirLines) {
  struct Case {
    const char* what;
    std::string text;
    const char* line;
    const char* at;  // the text the logged position points at
  } cases[] = {
      {"text behind an Event", Request("Event: presence trailing junk\r\nSubject: after\r\n"),
       "SipParser: unrecognized leftover in \"Event\" at ", "trailing junk"},
      {"a challenge in a request",
       Request("WWW-Authenticate: Digest realm=\"x\", nonce=\"junk\"\r\nSubject: after\r\n"),
       "SipParser: ignore header \"WWW-Authenticate\"", nullptr},
      {"an unreadable Event", Request("Event: <junk here\r\nSubject: after\r\n"),
       "SipParser: Failed at Event (value at ", "<junk here"},
      {"an unreadable folded Event",
       Request("Event: <junk\r\n here\r\nSubject: after\r\n"),
       "SipParser: Failed at Event (value at ", "<junk\r\n"},
  };
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    VRefPtr<ISipMessage> message = Parse(c.text);
    ASSERT_FALSE(message.IsNull()) << c.what << "\n" << korvanetest::Dump();
    std::string line = c.line;
    if (c.at) line += std::to_string(c.text.find(c.at));
    EXPECT_EQ(LoggedLines(line), 1) << c.what << "\n" << korvanetest::Dump();
    EXPECT_EQ(ViaCount(message), 1u) << c.what;
    EXPECT_EQ(HeaderText(message, ISipHeader::SUBJECT), "after") << c.what;
    // The lines name the header and the position, never the value.
    for (const auto& logged : korvanetest::LinesWithTag("TsZIDAZIZ")) {
      EXPECT_EQ(logged.find("junk"), std::string::npos) << c.what << ": " << logged;
    }
  }
}

TEST_F(SipMessageParseTest, UnreadableTextInAHeaderThatIdentifiesTheMessageMakesItMalformed) {
  // RFC 4475 section 3.1.2.1 and the dialog and transaction matching of RFC 3261.
  const std::string base = Request("Content-Length: 0\r\n");
  struct Case {
    const char* what;
    const char* line;
    const char* replacement;
  } cases[] = {
      {"Via with stray separators", "Via: SIP/2.0/UDP pc33.atlanta.example.com;branch=z9hG4bKhjhs8ass877",
       "Via: SIP/2.0/UDP 192.0.2.15;;,;,,"},
      {"Via without a sent-by", "Via: SIP/2.0/UDP pc33.atlanta.example.com;branch=z9hG4bKhjhs8ass877",
       "Via: garbage here"},
      {"From without its closing bracket", "From: Alice <sip:alice@atlanta.example.com>;tag=1928301774",
       "From: Alice <sip:alice@atlanta.example.com;tag=1928301774"},
      {"From that is no address", "From: Alice <sip:alice@atlanta.example.com>;tag=1928301774",
       "From: \"Alice"},
      {"To with text behind it", "To: <sip:carol@chicago.example.com>",
       "To: <sip:carol@chicago.example.com> junk"},
      {"Call-ID with text behind it", "Call-ID: a84b4c76e66710", "Call-ID: a84b4c76e66710 junk"},
      {"CSeq with text behind it", "CSeq: 63104 OPTIONS", "CSeq: 63104 OPTIONS junk"},
      {"CSeq naming another method", "CSeq: 63104 OPTIONS", "CSeq: 63104 INVITE"},
      {"CSeq of 2^31", "CSeq: 63104 OPTIONS", "CSeq: 2147483648 OPTIONS"},
  };
  for (const Case& c : cases) {
    std::string text = base;
    size_t at = text.find(c.line);
    ASSERT_NE(at, std::string::npos) << c.what;
    text.replace(at, strlen(c.line), c.replacement);
    qxplatform::LogCaptureClear();
    EXPECT_TRUE(Parse(text).IsNull()) << c.what << "\n" << korvanetest::Dump();
  }
  // A Contact is read whole too.
  qxplatform::LogCaptureClear();
  EXPECT_TRUE(Parse(Request("Contact: <sip:a@192.0.2.1> junk\r\nContent-Length: 0\r\n")).IsNull());
  EXPECT_EQ(LoggedLines("SipParser: unrecognized leftover in \"Contact\" at "), 1)
      << korvanetest::Dump();
}

// RFC 3261 section 25.1: a route value's parameters are generic-params (gen-value = token /
// host / quoted-string), and Refer-To (RFC 3515 section 2.1) is one name-addr or addr-spec
// with generic-params. A Record-Route, Route or Refer-To that cannot be read whole makes the
// request malformed, as a Contact does: no route or target is lost with the rest of its line.
// A response with such a Record-Route is kept, without any Record-Route (no route set is taken
// from part of one) and saying so: a 2xx to an INVITE is still acknowledged (RFC 3261 13.2.2.4).
TEST_F(SipMessageParseTest, RouteAndReferToValuesThatCannotBeReadWholeMakeARequestMalformed) {
  const char* const refused[] = {
      "Record-Route: <sip:p1.example.com;lr>;x=a/b, <sip:p2.example.com;lr>",
      "Record-Route: <sip:p1.example.com;lr>;x=a?b",
      "Record-Route: <sip:p1.example.com;lr>;x=a?b, <sip:p2.example.com;lr>",
      "Record-Route: <sip:p0.example.com;lr>, <sip:[1::2::3];lr>, <sip:p2.example.com;lr>",
      "Record-Route: <sip:[2001:dbh::1];lr>",
      "Record-Route: <sip:p1.example.com;lr>, <sip:p2.example.com;lr",
      "Record-Route: <sip:p1.example.com;lr>,, <sip:p2.example.com;lr>",
      "Record-Route: <sip:p1.example.com;lr> junk",
      "Route: <sip:p1.example.com;lr>;x=a/b, <sip:p2.example.com;lr>",
      "Route: <sip:p1.example.com;lr>;x=a?b",
      "Route: <sip:p0.example.com;lr>, <sip:[1::2::3];lr>, <sip:p2.example.com;lr>",
      "Route: <sip:p1.example.com;lr>, junk",
      "Refer-To: <sip:carol@[1::2::3]>",
      "Refer-To: <sip:carol@p1.example.com",
      "Refer-To: <sip:carol@p1.example.com>;x=a?b",
      "Refer-To: <sip:carol@p1.example.com>, <sip:dave@p2.example.com>",
      "Refer-To: <sip:carol@p1.example.com> junk",
  };
  for (const char* line : refused) {
    qxplatform::LogCaptureClear();
    EXPECT_TRUE(Parse(Request(std::string(line) + "\r\nContent-Length: 0\r\n")).IsNull())
        << line << "\n" << korvanetest::Dump();
    EXPECT_FALSE(qxplatform::LogCaptureContains("", "<ASSERT>")) << korvanetest::Dump();
    if (strncmp(line, "Record-Route: ", 14) != 0) continue;
    // In a response, between readable lines of its own: none of them is kept.
    std::string response = Request("Record-Route: <sip:r1.example.com;lr>\r\n" + std::string(line) +
                                   "\r\nRecord-Route: <sip:r3.example.com;lr>\r\n"
                                   "Contact: <sip:bob@192.0.2.4>\r\nContent-Length: 0\r\n");
    response.replace(0, response.find("\r\n"), "SIP/2.0 200 OK");
    response.replace(response.find("CSeq: 63104 OPTIONS"), 19, "CSeq: 63104 INVITE");
    VRefPtr<ISipMessage> kept = Parse(response);
    ASSERT_FALSE(kept.IsNull()) << line << "\n" << korvanetest::Dump();
    VRefPtr<IKorvaneResponse> answer;
    ASSERT_TRUE(kept->get_Response(&answer) && !answer.IsNull()) << line;
    EXPECT_TRUE(answer->HasUnreadableRecordRoute()) << line;
    VRefPtr<ISipRecordRouteList> records;
    EXPECT_FALSE(answer->get_RecordRouteList(&records)) << line;
    EXPECT_EQ(HeaderText(kept, ISipHeader::RECORD_ROUTE), "<none>") << line;
    EXPECT_EQ(HeaderText(kept, ISipHeader::CONTACT), "<sip:bob@192.0.2.4>") << line;
    EXPECT_EQ(answer->get_StatusCode(), 200) << line;
  }
  // What the grammar allows is read whole, every value kept.
  const struct {
    const char* lines;
    unsigned records;
    unsigned routes;
  } kept[] = {
      {"Record-Route: <sip:p1.example.com;lr>;x=a/b\r\nRecord-Route: <sip:p2.example.com;lr>",
       2, 0},
      {"Record-Route: <sip:p1.example.com;lr>;x=\"a/b, c\", <sip:p2.example.com;lr>", 2, 0},
      {"Record-Route: <sip:p1.example.com;lr>;x=[2001:db8::1], <sip:p2.example.com;lr>", 2, 0},
      {"Record-Route: <sip:p1.example.com;lr>;x=192.0.2.1;y, <sip:[2001:db8::1];lr>", 2, 0},
      {"Route: <sip:p1.example.com;lr>;x=a/b;y=c, <sip:p2.example.com;lr>", 0, 2},
      {"Route: <sip:p1.example.com;lr>\r\nRoute: <sip:p2.example.com;lr>, <sip:p3;lr>", 0, 3},
      {"Refer-To: <sip:carol@p1.example.com>;method=INVITE;x=\"q, r\"", 0, 0},
      {"Refer-To: sip:carol@p1.example.com", 0, 0},
  };
  for (const auto& k : kept) {
    VRefPtr<ISipMessage> message = Parse(Request(std::string(k.lines) + "\r\nContent-Length: 0\r\n"));
    ASSERT_FALSE(message.IsNull()) << k.lines << "\n" << korvanetest::Dump();
    VRefPtr<ISipRecordRouteList> records;
    EXPECT_EQ(message->get_RecordRouteList(&records) ? records->GetSize() : 0u, k.records)
        << k.lines;
    if (k.records > 0) {
      std::string text = Request(std::string(k.lines) + "\r\nContent-Length: 0\r\n");
      text.replace(0, text.find("\r\n"), "SIP/2.0 200 OK");
      VRefPtr<ISipMessage> read = Parse(text);
      VRefPtr<IKorvaneResponse> response;
      ASSERT_TRUE(!read.IsNull() && read->get_Response(&response) && !response.IsNull())
          << k.lines;
      EXPECT_FALSE(response->HasUnreadableRecordRoute()) << k.lines;
      records = nullptr;
      EXPECT_EQ(response->get_RecordRouteList(&records) ? records->GetSize() : 0u, k.records);
    }
    VRefPtr<ISipRouteList> routes;
    EXPECT_EQ(message->get_RouteList(&routes) && !routes.IsNull() ? routes->GetSize() : 0u,
              k.routes)
        << k.lines;
    if (strstr(k.lines, "Refer-To")) {
      EXPECT_EQ(HeaderText(message, ISipHeader::REFER_TO).find("<sip:carol@p1.example.com>"), 0u)
          << k.lines;
    }
  }
}

// RFC 3261 section 25.1: an IPv6reference is "[" IPv6address "]", the text forms of RFC 4291
// section 2.2. A Request-URI or Contact holding anything else in brackets makes the message
// malformed; every address form is read as the address it is.
TEST_F(SipMessageParseTest, IPv6ReferencesThatHoldNoIPv6AddressAreRefused) {
  const char* const refused[] = {
      "[2001:dbh::1]",         // "h" is no hexadecimal digit
      "[1::2::3]",             // "::" twice
      "[1:2:3:4:5:6:7:8:9]",   // nine groups
      "[1:2:3:4:5:6:7]",       // seven groups, no "::"
      "[zz]",                  // a name in brackets
      "[12345::1]",            // five digits in a group
      "[1:::2]",               // three colons
      "[::1.2.3]",             // a short dotted quad
      "[::ffff:1.2.3.256]",    // an octet above 255
      "[]",
  };
  for (const char* host : refused) {
    const std::string uri = std::string("sip:bob@") + host + ":5060";
    qxplatform::LogCaptureClear();
    std::string requestLine = Request("Content-Length: 0\r\n");
    requestLine.replace(requestLine.find("sip:carol@chicago.example.com"), 29, uri);
    EXPECT_TRUE(Parse(requestLine).IsNull()) << uri << "\n" << korvanetest::Dump();
    EXPECT_TRUE(Parse(Request("Contact: <" + uri + ">\r\nContent-Length: 0\r\n")).IsNull())
        << uri << "\n" << korvanetest::Dump();
    EXPECT_FALSE(qxplatform::LogCaptureContains("", "<ASSERT>")) << korvanetest::Dump();
  }
  // Written in the form of RFC 5952 section 4 (lower case, the longest run of zeros as "::").
  const struct {
    const char* host;
    const char* written;
  } kept[] = {
      {"[2001:db8::1]", "[2001:db8::1]"},
      {"[2001:DB8:0:0:8:800:200C:417A]", "[2001:db8::8:800:200c:417a]"},
      {"[::1]", "[::1]"},
      {"[::]", "[::]"},
      {"[1:2:3:4:5:6:7:8]", "[1:2:3:4:5:6:7:8]"},
      {"[1::]", "[1::]"},
      {"[::ffff:192.0.2.1]", "[::ffff:192.0.2.1]"},
      {"[1:2:3:4:5:6:192.0.2.1]", "[1:2:3:4:5:6:c000:201]"},
  };
  for (const auto& k : kept) {
    const std::string uri = std::string("sip:bob@") + k.host + ":5060";
    const std::string written = std::string("sip:bob@") + k.written + ":5060";
    std::string requestLine = Request("Content-Length: 0\r\n");
    requestLine.replace(requestLine.find("sip:carol@chicago.example.com"), 29, uri);
    VRefPtr<IKorvaneRequest> request = AsRequest(Parse(requestLine));
    ASSERT_FALSE(request.IsNull()) << uri << "\n" << korvanetest::Dump();
    EXPECT_EQ(RequestUri(request), written);
    VRefPtr<ISipMessage> withContact =
        Parse(Request("Contact: <" + uri + ">\r\nContent-Length: 0\r\n"));
    ASSERT_FALSE(withContact.IsNull()) << uri << "\n" << korvanetest::Dump();
    EXPECT_EQ(HeaderText(withContact, ISipHeader::CONTACT), "<" + written + ">");
  }
}

TEST_F(SipMessageParseTest, RequestOnlyAndResponseOnlyHeadersAreRefusedInTheOtherKind) {
  std::string response =
      "SIP/2.0 200 OK\r\n"
      "Via: SIP/2.0/UDP a.example.com;branch=z9hG4bKa\r\n"
      "From: <sip:alice@example.com>;tag=1\r\n"
      "To: <sip:bob@example.com>;tag=2\r\n"
      "Call-ID: kinds\r\n"
      "CSeq: 1 INVITE\r\n"
      "Authorization: Digest username=\"a\", realm=\"r\", nonce=\"n\", uri=\"sip:x\", "
      "response=\"0\"\r\n"
      "Proxy-Authorization: Digest username=\"a\", realm=\"r\", nonce=\"n\", uri=\"sip:x\", "
      "response=\"0\"\r\n"
      "Route: <sip:p1.example.com;lr>\r\n"
      "Content-Length: 0\r\n\r\n";
  VRefPtr<ISipMessage> message = Parse(response);
  ASSERT_FALSE(message.IsNull()) << korvanetest::Dump();
  EXPECT_EQ(LoggedLines("The message is not request"), 3) << korvanetest::Dump();
  EXPECT_EQ(LoggedLines("SipParser: ignore header \""), 3);
  EXPECT_EQ(HeaderText(message, ISipHeader::AUTHORIZATION), "<none>");
  EXPECT_EQ(HeaderText(message, ISipHeader::ROUTE), "<none>");

  qxplatform::LogCaptureClear();
  VRefPtr<ISipMessage> request =
      Parse(Request("Proxy-Authenticate: Digest realm=\"r\", nonce=\"n\"\r\n"));
  ASSERT_FALSE(request.IsNull()) << korvanetest::Dump();
  EXPECT_EQ(LoggedLines("The message is not response"), 1) << korvanetest::Dump();
}

TEST_F(SipMessageParseTest, SecondCallIdEventOrAuthorizationInsideOneMessage) {
  // The duplicate check of the message object itself: a second Event is refused (0), a
  // second Authorization fails (-1) without a line of its own.
  std::string text = Request(
      "Event: presence\r\n"
      "Event: dialog\r\n"
      "Authorization: Digest username=\"a\", realm=\"r\", nonce=\"n\", uri=\"sip:x\", "
      "response=\"0\"\r\n"
      "Authorization: Digest username=\"b\", realm=\"r\", nonce=\"n\", uri=\"sip:x\", "
      "response=\"0\"\r\n"
      "Content-Length: 0\r\n");
  VRefPtr<ISipMessage> message = Parse(text);
  ASSERT_FALSE(message.IsNull()) << korvanetest::Dump();
  EXPECT_EQ(LoggedLines("'Event' header is already existed"), 1) << korvanetest::Dump();
  EXPECT_EQ(HeaderText(message, ISipHeader::EVENT), "presence");
  EXPECT_EQ(LoggedLines("SipParser: Failed at Authorization"), 1) << korvanetest::Dump();
  EXPECT_NE(HeaderText(message, ISipHeader::AUTHORIZATION).find("username=\"a\""),
            std::string::npos);
}

TEST_F(SipMessageParseTest, StartLinesAcceptAnyCodeAndExtensionMethodsButOnlyVersion2) {
  struct Case {
    const char* line;
    bool parses;
    int type;
  } cases[] = {
      {"SIP/2.0 999 Strange\r\n", true, ISipMessage::RESPONSE},
      {"SIP/2.0 200 \r\n", true, ISipMessage::RESPONSE},
      {"FOOBAR sip:x@example.com SIP/2.0\r\n", true, ISipMessage::REQUEST},
      {"OPTIONS sip:x@example.com SIP/3.0\r\n", false, -1},
      {"SIP/1.0 200 OK\r\n", false, -1},
      {"SIP /2.0 200 OK\r\n", false, -1},
      {"\x01\x02\x03\x04 binary\r\n", false, -1},
  };
  const std::string headers =
      "Via: SIP/2.0/UDP a.example.com;branch=z9hG4bKa\r\n"
      "From: <sip:alice@example.com>;tag=1\r\n"
      "To: <sip:bob@example.com>\r\n"
      "Call-ID: start-lines\r\n"
      "Content-Length: 0\r\n\r\n";
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    std::string method = c.line[0] == 'F' ? "FOOBAR" : "OPTIONS";
    VRefPtr<ISipMessage> message =
        Parse(std::string("\r\n\r\n") + c.line + "CSeq: 1 " + method + "\r\n" + headers);
    EXPECT_EQ(!message.IsNull(), c.parses) << c.line << korvanetest::Dump();
    if (message.IsNull()) {
      EXPECT_EQ(LoggedLines("SipParser: Error: ProcessCommandLine or <<<Received Binary "
                            "Protocol>>>"),
                1)
          << c.line;
      EXPECT_EQ(LoggedLines("SipParser: Error: If received Binary Protocol"), 1) << c.line;
      continue;
    }
    int type = -2;
    message->get_MessageType(&type);
    EXPECT_EQ(type, c.type) << c.line;
  }
  qxplatform::LogCaptureClear();
  EXPECT_TRUE(Parse("\r\n\r\n\r\n").IsNull());
  EXPECT_EQ(LoggedLines("SipParser: Error: ProcessCommandLine"), 1);
}

TEST_F(SipMessageParseTest, AMessageWithoutAMandatoryHeaderIsMalformed) {
  const char* lines[] = {
      "Via: SIP/2.0/UDP a.example.com;branch=z9hG4bKa\r\n",
      "From: <sip:alice@example.com>;tag=1\r\n",
      "To: <sip:bob@example.com>\r\n",
      "Call-ID: mandatory\r\n",
      "CSeq: 1 OPTIONS\r\n",
  };
  for (size_t skip = 0; skip <= 5; ++skip) {
    std::string text = "OPTIONS sip:x@example.com SIP/2.0\r\n";
    for (size_t i = 0; i < 5; ++i) {
      if (i != skip) text += lines[i];
    }
    text += "Content-Length: 0\r\n\r\n";
    qxplatform::LogCaptureClear();
    VRefPtr<ISipMessage> message = Parse(text);
    if (skip == 5) {
      EXPECT_FALSE(message.IsNull()) << korvanetest::Dump();
      continue;
    }
    EXPECT_TRUE(message.IsNull()) << "without " << lines[skip];
    // Without a Call-ID no identity can be made, so the end of the parse refuses first.
    EXPECT_EQ(LoggedLines("SipParser: Error: Missing mandatory headers"), skip == 3 ? 0 : 1)
        << lines[skip];
  }
  // CSeq number 0 is a number like any other (RFC 3261 section 8.1.1.5); a Via line that did
  // not read makes the message malformed.
  VRefPtr<ISipMessage> zero =
      Parse(Request("Content-Length: 0\r\n").replace(Request("").find("63104"), 5, "0"));
  ASSERT_FALSE(zero.IsNull()) << korvanetest::Dump();
  EXPECT_EQ(AsRequest(zero)->get_CSeqNumber(), 0u);
  std::string badVia =
      "OPTIONS sip:x@example.com SIP/2.0\r\n"
      "Via: nonsense\r\n"
      "From: <sip:alice@example.com>;tag=1\r\n"
      "To: <sip:bob@example.com>\r\n"
      "Call-ID: mandatory\r\n"
      "CSeq: 1 OPTIONS\r\n\r\n";
  EXPECT_TRUE(Parse(badVia).IsNull());
}

TEST_F(SipMessageParseTest, TheBodyIsTakenByContentLength) {
  struct Case {
    const char* what;
    std::string tail;
    bool parses;
    const char* body;
  } cases[] = {
      {"exact", "Content-Length: 10\r\n\r\n0123456789", true, "0123456789"},
      {"longer than declared", "Content-Length: 10\r\n\r\n0123456789AB", true, "0123456789"},
      {"shorter than declared", "Content-Length: 10\r\n\r\n01234567", false, nullptr},
      // RFC 3261 section 18.3: a body shorter than its Content-Length is an error.
      {"nothing after the blank line", "Content-Length: 10\r\n\r\n", false, nullptr},
      {"zero and nothing after the blank line", "Content-Length: 0\r\n\r\n", true, "<none>"},
      {"no Content-Length", "\r\nignored bytes", true, "<none>"},
      {"zero", "Content-Length: 0\r\n\r\nignored", true, "<none>"},
      {"long body", "Content-Length: 3000\r\n\r\n" + std::string(3000, 'x'), true, nullptr},
      {"huge", "Content-Length: 4294967295\r\n\r\nabc", false, nullptr},
      {"wraps a 32-bit count", "Content-Length: 4294967306\r\n\r\n0123456789", false, nullptr},
      {"unreadable", "Content-Length: ten\r\n\r\n0123456789", false, nullptr},
      {"above 2^31", "Content-Length: 2147483648\r\n\r\nabc", false, nullptr},
      {"no blank line at the end", "Content-Length: 4\r\n", false, nullptr},
      // A zero length leaves no body, whatever body headers come before or after it.
      {"a length after a zero", "Content-Length: 0\r\nContent-Length: 3\r\n\r\nabc", true, "abc"},
      {"a zero after a length", "Content-Length: 3\r\nContent-Length: 0\r\n\r\nabc", true,
       "<none>"},
      {"a type before a zero", "Content-Type: text/plain\r\nContent-Length: 0\r\n\r\nabc", true,
       "<none>"},
      {"a type after a zero", "Content-Length: 0\r\nContent-Type: text/plain\r\n\r\nabc", true,
       "<none>"},
      {"a type and its length", "Content-Type: text/plain\r\nl: 3\r\n\r\nabc", true, "abc"},
      {"zero in two digits", "Content-Length: 00\r\n\r\nabc", true, "<none>"},
      {"zero on a folded line", "Content-Length:\r\n 0\r\n\r\nabc", true, "<none>"},
      {"compact zero", "l:0\r\n\r\nabc", true, "<none>"},
      {"zero and a leftover", "Content-Length: 0x\r\n\r\nabc", true, "<none>"},
  };
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    VRefPtr<ISipMessage> message = Parse(Request(c.tail, ""));
    EXPECT_EQ(!message.IsNull(), c.parses) << c.what << "\n" << korvanetest::Dump();
    if (message.IsNull()) continue;
    std::string body = Body(AsRequest(message));
    if (c.body) {
      EXPECT_EQ(body, c.body) << c.what;
    } else {
      EXPECT_EQ(body, std::string(3000, 'x')) << c.what;
    }
  }
  qxplatform::LogCaptureClear();
  EXPECT_TRUE(Parse(Request("Content-Length: 10\r\n\r\n", "")).IsNull());
  EXPECT_EQ(LoggedLines("Received Contents' length(0) is shorter than Content-Length header "
                        "value(10)!"),
            1)
      << korvanetest::Dump();
  qxplatform::LogCaptureClear();
  EXPECT_TRUE(Parse(Request("Content-Length: 10\r\n\r\n01234567", "")).IsNull());
  EXPECT_EQ(LoggedLines("Received Contents' length(8) is shorter than Content-Length header "
                        "value(10)!"),
            1)
      << korvanetest::Dump();
}

TEST_F(SipMessageParseTest, TheHeaderSectionEndsOnlyAtItsBlankLine) {
  struct Case {
    const char* what;
    std::string text;
    bool parses;
  } cases[] = {
      {"the blank line", Request("Content-Length: 0\r\n"), true},
      {"lone LF blank line", Request("Content-Length: 0\n\nbody", ""), false},
      {"lone LF lines ending the text", Request("Content-Length: 0\n", ""), false},
      {"no blank line", Request("Content-Length: 0\r\n", ""), false},
      // A line that is not a header never ends the header section: the lines behind it
      // would become the body.
      {"a name without colon, then the blank line", Request("NoColonHere\r\n\r\n", ""), false},
      {"a name without colon before a length",
       Request("NoColonHere\r\nContent-Length: 4\r\n\r\nbody", ""), false},
      {"a line without colon after a length",
       Request("Content-Length: 4\r\nNoColonHere\r\nSubject: x\r\n\r\nbody", ""), false},
      {"a name without colon in the middle", Request("NoColonHere value\r\nContent-Length: 0\r\n"),
       false},
      {"a last header without its line end", Request("Subject: x", ""), false},
  };
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    VRefPtr<ISipMessage> message = Parse(c.text);
    EXPECT_EQ(!message.IsNull(), c.parses) << c.what << "\n" << korvanetest::Dump();
  }
  qxplatform::LogCaptureClear();
  EXPECT_TRUE(Parse(Request("Content-Length: 4\r\nNoColonHere\r\n\r\nbody", "")).IsNull());
  EXPECT_EQ(LoggedLines("SipParser: no header name in the line at "), 1) << korvanetest::Dump();
}

// One parser reads message after message (as a transport does): each header line gets its
// own name and number, and what an earlier message kept stays as it was read.
TEST_F(SipMessageParseTest, OneParserReadsMessageAfterMessageWithoutMixingTheirHeaders) {
  std::string first = Request("X-First: one\r\nSubject: hello\r\n");
  std::string second = Request("X-Second: two\r\nUser-Agent: b\r\nContent-Length: 0\r\n");
  korvanetest::ExactBuffer one(first);
  korvanetest::ExactBuffer two(second);
  VRefPtr<ISipParser> parser;
  ASSERT_TRUE(IKorvaneFactory::GetKorvaneFactory()->CreateSipParser(&parser));
  auto read = [&parser](korvanetest::ExactBuffer& buffer) {
    parser->put_Buffer(buffer.data(), buffer.size(), false);
    ISipMessage* message = nullptr;
    if (!parser->get_SipMessage(&message)) return VRefPtr<ISipMessage>();
    return VRefPtr<ISipMessage>(message, true);
  };
  auto names = [](const VRefPtr<ISipMessage>& message) {
    std::string all;
    VRefPtr<ISipCustomHeaderList> list;
    if (message.IsNull() || !message->get_CustomHeaderList(&list) || list.IsNull()) return all;
    VString name, value;
    for (unsigned i = 0; i < list->get_HeaderCount(); ++i) {
      if (list->get_HeaderEx(i, name, value)) {
        all += std::string(name.GetConstData()) + "=" + value.GetConstData() + ";";
      }
    }
    return all;
  };
  VRefPtr<ISipMessage> a = read(one);
  VRefPtr<ISipMessage> b = read(two);
  ASSERT_FALSE(a.IsNull());
  ASSERT_FALSE(b.IsNull());
  EXPECT_EQ(names(a), "X-First=one;Subject=hello;");
  EXPECT_EQ(names(b), "X-Second=two;User-Agent=b;");
  EXPECT_EQ(a->GetHeaderSize(ISipHeader::SUBJECT), 1u);
  EXPECT_EQ(b->GetHeaderSize(ISipHeader::SUBJECT), 0u);
  EXPECT_EQ(b->GetHeaderSize(ISipHeader::USER_AGENT), 1u);
  EXPECT_EQ(HeaderText(b, ISipHeader::CSEQ), "63104 OPTIONS");
  EXPECT_EQ(HeaderText(a, ISipHeader::CSEQ), "63104 OPTIONS");
}

TEST_F(SipMessageParseTest, TheParserRefusesANullOutParameterAndLeavesTheBufferAsItWas) {
  std::string text = sipsamples::Invite();
  korvanetest::ExactBuffer buffer(text);
  VRefPtr<ISipParser> parser;
  ASSERT_TRUE(IKorvaneFactory::GetKorvaneFactory()->CreateSipParser(&parser));
  parser->put_Buffer(buffer.data(), buffer.size(), false);
  EXPECT_FALSE(parser->get_SipMessage(nullptr));
  parser->put_Buffer(buffer.data(), buffer.size(), false);
  ISipMessage* message = nullptr;
  ASSERT_TRUE(parser->get_SipMessage(&message));
  EXPECT_TRUE(buffer.Holds(text));
  EXPECT_EQ(message->GetRefCnt(), 1);
  // The same parser reads the next message after put_Buffer, the TCP way.
  std::string second = sipsamples::Unauthorized();
  korvanetest::ExactBuffer next(second);
  parser->put_Buffer(next.data(), next.size(), true);
  ISipMessage* response = nullptr;
  ASSERT_TRUE(parser->get_SipMessage(&response));
  message->Release();
  response->Release();
}

}  // namespace
