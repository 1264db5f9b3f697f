/*
 * Builds SIP requests and responses through the factory or by parsing text, writes them out, and
 * compares the bytes, the packet's destination and the log lines with what is expected. Most tests
 * start from NewMessage, add values, then call Text() or make a packet and read it with Bytes().
 * Small classes implementing the library's interfaces give the writer objects it has to ask
 * instead of read. The fixture clears the log capture before a test, which the log counts rely on,
 * and afterwards checks that the shared pool has its four buffers back, zeroed.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVSimplePacket.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VSockAddr4.h"
#include "BaseApi/VSockAddrInPlace.h"
#include "CSipMessage.h"
#include "CSipUri.h"
#include "FakeSipID.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/IRefList.h"
#include "KorvaneApi/ISipAllow.h"
#include "KorvaneApi/ISipAuthorization.h"
#include "KorvaneApi/ISipCallInfo.h"
#include "KorvaneApi/ISipContent.h"
#include "KorvaneApi/ISipContact.h"
#include "KorvaneApi/ISipCustomHeaderList.h"
#include "KorvaneApi/ISipEvent.h"
#include "KorvaneApi/ISipHeader.h"
#include "KorvaneApi/ISipOptionTags.h"
#include "KorvaneApi/ISipParam.h"
#include "KorvaneApi/ISipPacket.h"
#include "KorvaneApi/ISipParamList.h"
#include "KorvaneApi/ISipUriParam.h"
#include "KorvaneApi/ISipUriParamList.h"
#include "KorvaneApi/ISipVia.h"
#include "KorvaneApi/ISipViaList.h"
#include "KorvaneParserTestUtil.h"
#include "KorvaneTestUtil.h"
#include "PacketMemoryPool.h"
#include "SipMessageSamples.h"
#include "SipTextWriter.h"
#include "StubSipValues.h"

namespace {

using namespace korvanetest;

// Compared by AssertionLogged with the source path logged for a failed assertion, so the two have
// to match exactly; moving the writer's source means changing this string as well.
const char kWriterSource[] = "2_Library/04_0_ZIDAziz/KorvaneApi/CSipMessageWriter.cpp";

// Asked anew at each use instead of being kept, and the pointer is used without taking or giving
// back a reference.
IKorvaneFactory* Factory() { return IKorvaneFactory::GetKorvaneFactory(); }

// A value made by the factory and read from text.
template <class T>
VRefPtr<T> Parsed(bool (IKorvaneFactory::*create)(T**), const std::string& text) {
  // The creator comes in as a pointer to a factory method, so one helper serves every type. A
  // failed parse is recorded with EXPECT and the value is still returned, possibly half filled; a
  // failed creation returns null. Callers that go on to dereference the result check it with
  // IsNull first.
  VRefPtr<T> value;
  EXPECT_TRUE((Factory()->*create)(&value)) << text;
  if (value.IsNull()) return value;
  // The cursor has to live until Parse returns, which is why it is a named local.
  Cursor cursor(text);
  EXPECT_TRUE(value->Parse(cursor.Get())) << text;
  return value;
}

// What a value writes by itself.
template <class T>
std::string Encoded(T* value) {
  // This Encode takes no size, so the value has to fit into 8192 bytes; keep this helper for short
  // values.
  std::vector<char> buffer(8192, '\0');
  int n = value->Encode(buffer.data());
  // The text's length is the returned count, not the position of a NUL, so a count that disagrees
  // with the bytes shows up in the comparison.
  return std::string(buffer.data(), static_cast<size_t>(n));
}

// A message built through its views, with stand-ins for URI, pair and Call-ID.
struct Message {
  // The common, request and response pointers are views of one message, and only the view matching
  // its type is filled; the other stays null. The uri, fromTo and callId stubs remain reachable
  // here because tests change them after they were put in, and the change reaches the next write.
  // AMessageThatDoesNotFitIsRefusedWithOutOfMemory, for example, lengthens callId->text this way.
  VRefPtr<ISipMessage> common;
  VRefPtr<IKorvaneRequest> request;
  VRefPtr<IKorvaneResponse> response;
  VRefPtr<TextUri> uri;
  VRefPtr<TextFromTo> fromTo;
  VRefPtr<TextCallID> callId;

  std::string Text() const {
    std::vector<char> buffer(PacketMemoryPool::kBufferSize, '\0');
    // Gives an empty string for a response and for a refused request, since both leave n at 0.
    // Responses are therefore examined through CreateResponsePacket and Bytes.
    int n = request.IsNull() ? 0 : request->EncodeRequest(buffer.data());
    return std::string(buffer.data(), static_cast<size_t>(n));
  }
};

// Makes the smallest message the writer accepts as a request. A null method leaves the method out,
// which the writer refuses. The function returns a value, so it can only use EXPECT: gtest's
// ASSERT macros need a function returning void.
Message NewMessage(int type, const char* method) {
  Message m;
  EXPECT_TRUE(Factory()->CreateSipMessage(&m.common));
  // The type is put in before the request or response view is asked for further down.
  m.common->put_MessageType(type);
  if (method) {
    VRefPtr<ISipMethod> made;
    EXPECT_TRUE(Factory()->CreateSipMethod(&made));
    made->put_Name(method);
    m.common->put_SipMethod(made.Get());
  }
  m.uri = Make<TextUri>();
  // Made for both types but put in only for a request. A response test that needs a Request-URI,
  // such as PacketOperationsOnTheWrongKindAssertAndGoOn, takes it from m.uri and puts it in
  // itself.
  m.uri->text = "sip:bob@127.0.0.1";
  m.fromTo = Make<TextFromTo>();
  // The stub's text covers two complete header lines with their line ends, as the writer adds
  // neither names nor CRLF to this pair.
  m.fromTo->text = "From: <sip:alice@a.example>;tag=f1\r\nTo: <sip:bob@b.example>\r\n";
  m.callId = Make<TextCallID>();
  m.callId->text = "Call-ID: c1@a.example\r\n";
  m.common->put_FromTo(m.fromTo.Get());
  m.common->put_CallID(m.callId.Get());
  if (type == ISipMessage::REQUEST) {
    EXPECT_TRUE(m.common->get_Request(&m.request));
    m.request->put_RequestURI(m.uri.Get());
    m.request->put_CSeqNumber(1);
  } else {
    EXPECT_TRUE(m.common->get_Response(&m.response));
    // No reason phrase is put in; the "OK" in the expected status line comes from the library.
    m.response->put_StatusCode(200);
    m.response->put_CSeqNumber(1);
  }
  return m;
}

// Takes the header's value without its name; several Vias are separated by commas and the first is
// the top one.
VRefPtr<ISipViaList> Vias(const std::string& text) {
  return Parsed(&IKorvaneFactory::CreateSipViaList, text);
}

// The bytes expected for a request straight from NewMessage. Max-Forwards: 70 and Content-Length:
// 0 appear although neither value was put in, so the writer supplies both. Via is absent because
// none was put in. Packet tests compare against this text too, so a change in NewMessage's values
// has to be repeated here.
const char kMinimalInvite[] =
    "INVITE sip:bob@127.0.0.1 SIP/2.0\r\n"
    "Max-Forwards: 70\r\n"
    "From: <sip:alice@a.example>;tag=f1\r\n"
    "To: <sip:bob@b.example>\r\n"
    "Call-ID: c1@a.example\r\n"
    "CSeq: 1 INVITE\r\n"
    "Content-Length: 0\r\n"
    "\r\n";

// The packet's bytes as text.
std::string Bytes(ISipPacket* packet) {
  // The length comes from the packet, so a NUL or stray bytes at the end would be part of the
  // result. A packet without bytes yields a marker text that makes the comparison fail readably.
  VRefPtr<IVSimplePacket> bytes;
  if (!packet->get_TovraPacket(&bytes)) return "<no bytes>";
  return std::string(reinterpret_cast<const char*>(bytes->get_Data()), bytes->get_DataLength());
}

// Shares the pool and the log capture, both process-wide, between tests, so each test has to leave
// the pool as it found it.
class SipMessageWriterTest : public ::testing::Test {
 protected:
  // Tests count log lines exactly, so lines left by an earlier test would spoil the counts.
  void SetUp() override { qxplatform::LogCaptureClear(); }
  void TearDown() override {
    // Buffers a test took on purpose go back first, otherwise the check-outs below would fail for
    // them.
    for (char* b : taken) PacketMemoryPool::GetSingleton()->CheckInPacketMemory(b);
    // Every operation gave its buffer back: four check-outs still succeed, each buffer all
    // zero again, however far the message written into it reached.
    std::vector<char*> all;
    // Four is the pool's size as these tests know it; the test that takes the message area expects
    // TakeAllBuffers to collect exactly four.
    for (int i = 0; i < 4; ++i) {
      char* b = nullptr;
      EXPECT_TRUE(PacketMemoryPool::GetSingleton()->CheckOutPacketMemory(&b)) << i;
      if (!b) continue;
      all.push_back(b);
      uint32_t nonZero = 0;
      // Adds up the bytes that are not zero, so a dirty buffer gives one failure with its count
      // instead of one failure a byte.
      for (uint32_t k = 0; k < PacketMemoryPool::kBufferSize; ++k) nonZero += b[k] != 0;
      EXPECT_EQ(nonZero, 0u) << i;
    }
    // The buffers go back only after all four were out together. Returned one by one inside the
    // loop, the same buffer could be handed out four times and the others would go unseen.
    for (char* b : all) PacketMemoryPool::GetSingleton()->CheckInPacketMemory(b);
  }
  // Empties the pool by checking out until it refuses. That last refusal logs a line of its own,
  // so the capture is cleared afterwards and the test counts only the lines of the operations it
  // runs.
  void TakeAllBuffers() {
    char* b = nullptr;
    while (PacketMemoryPool::GetSingleton()->CheckOutPacketMemory(&b)) taken.push_back(b);
    qxplatform::LogCaptureClear();
  }
  // What TakeAllBuffers holds; TearDown returns it even when an ASSERT ends the test early.
  std::vector<char*> taken;
};

// The second write guards against a writer that stores its defaults in the message or uses up what
// it writes.
TEST_F(SipMessageWriterTest, MinimalRequestWritesTheMandatoryLinesInOrder) {
  Message m = NewMessage(ISipMessage::REQUEST, "INVITE");
  EXPECT_EQ(m.Text(), kMinimalInvite);
  // Writing changes nothing: the same text again.
  EXPECT_EQ(m.Text(), kMinimalInvite);
}

// A tag and a name-address of classes other than the library's, for the library's own lines.
class TextTag : public ISipTag {
 public:
  // Includes the leading ";tag=", since the From line adds nothing in front of a tag's text.
  std::string text;  // written as it stands
  int Encode(char* at) override { return WriteText(at, text); }
  bool IsEqual(ISipTag*) override { return false; }
  bool IsEmpty() override { return text.empty(); }
  void MD5Update(IVMD5*) override {}
  void put_Tag(VString) override {}
  VString GetTag() const override { return VString(text.c_str()); }
};

class TextNameAddress : public ISipNameAddress {
 public:
  std::string name;
  VRefPtr<ISipUri> uri;
  void SetName(VString n) override { name = n.GetConstData(); }
  VString GetName() const override { return VString(name.c_str()); }
  void SetUri(ISipUri* u) override { uri = u; }
  // The out parameter gets a reference of its own, which the caller has to release. On failure it
  // is left untouched.
  bool GetUri(ISipUri** out) const override {
    if (uri.IsNull() || !out) return false;
    *out = uri.Get();
    (*out)->AddRef();
    return true;
  }
  // Lends the pointer without adding a reference, so it is valid only while this object keeps the
  // URI.
  ISipUri* GetUri() const override { return uri.Get(); }
  bool GetDomainUri(ISipUri**) const override { return false; }
  bool Parse(int, ISipParser*) override { return false; }
  // A marker: if the writer asked the name-address for its whole text instead of taking name and
  // URI separately, this would appear in the To line and the comparison would fail.
  VString Encode(int) const override { return VString("<not asked>"); }
  bool IsEqual(ISipNameAddress*) const override { return false; }
  bool MD5Update(IVMD5*) override { return false; }
};

class TextVia : public ISipVia {
 public:
  // Encode is the one method that yields anything. The getters for transport, addresses and
  // parameters report nothing, so the Via can be written from this text alone.
  std::string text;  // the value
  bool Parse(ISipParser*) override { return false; }
  int Encode(char* at) override { return WriteText(at, text); }
  bool IsEqual(ISipVia*) override { return false; }
  bool CreateCopy(ISipVia**) override { return false; }
  bool get_SentTransport(int*) override { return false; }
  bool get_ReturnAddress(IVSockAddr**) override { return false; }
  bool get_ReceivedAddress(IVSockAddr**) override { return false; }
  bool get_ReceivedConnection(IVSockAddr**) override { return false; }
  VString get_Branch() override { return VString(); }
  void put_SentProtocol(ISipToken*, ISipToken*) override {}
  void put_SentTransport(ISipTransport*) override {}
  void put_SentTransport(int) override {}
  void put_SentBy(IVSockAddr*) override {}
  bool get_SendBy(IVSockAddr**) override { return false; }
  bool put_Received(IVSockAddr*) override { return false; }
  void put_Branch(IVMD5*) override {}
  void put_Branch(VString) override {}
  void put_ParamList(ISipParamList*) override {}
  bool get_ParamList(ISipParamList**) override { return false; }
  void SetRport(bool) override {}
  bool IsRport() override { return false; }
};

class TextParam : public ISipParam {
 public:
  std::string text;  // written as it stands, its ';' included
  int c_enum() const override { return -1; }
  bool IsEqual(char const*, char const*) const override { return false; }
  bool IsEqualName(ISipParam*) const override { return false; }
  bool IsEqualName(VString) const override { return false; }
  int Encode(char* at) const override { return WriteText(at, text); }
  // Appends to what the string already holds, while the overload above writes at a position; both
  // report the length of the added text.
  int Encode(VString& out) const override {
    out += text.c_str();
    return static_cast<int>(text.size());
  }
  bool GetTag(ISipTag**) const override { return false; }
  void SetName(int) override {}
  void SetName(VString) override {}
  // Differs from the name inside text (";+sip.other"), so the expected Contact line shows that the
  // parameter's text was written and not its name and value.
  VString GetName() const override { return VString("x"); }
  void SetValue(VString) override {}
  VString GetValue() const override { return VString(); }
};

// The message mixes the library's objects with the classes above at each level: a URI inside a
// parsed From, a whole To address, a Contact among Contacts, a parameter among parameters and a
// Via among Vias.
TEST_F(SipMessageWriterTest, ValuesOfOtherClassesInsideTheLibrarysLinesAreWrittenThroughTheirInterface) {
  // The library's Via, From, To and Contact lines write what they hold inline; a URI, tag,
  // name-address, parameter, Via or Contact of another class is asked for its text, in the
  // same place.
  Message m = NewMessage(ISipMessage::REQUEST, "INVITE");
  VRefPtr<ISipFromTo> pair;
  ASSERT_TRUE(Factory()->CreateSipFromTo(&pair));
  VString from("\"Al\" <sip:alice@a.example>");
  // Parsing supplies the display name "Al" and a URI. Only the URI is replaced below, so the
  // expected line keeps the name next to the new URI.
  ASSERT_TRUE(pair->ParseFrom(from));
  VRefPtr<ISipNameAddress> fromAddress;
  // The pair hands out the address it holds and not a copy: SetUri on it changes what the pair
  // writes.
  ASSERT_TRUE(pair->get_From(&fromAddress));
  auto fromUri = Make<TextUri>();
  fromUri->text = "sip:stand-in@c.example;x";
  fromAddress->SetUri(fromUri.Get());
  auto tag = Make<TextTag>();
  tag->text = ";tag=t-9";
  pair->put_ClientTag(tag.Get());
  auto toAddress = Make<TextNameAddress>();
  toAddress->name = "B";
  auto toUri = Make<TextUri>();
  toUri->text = "sip:bob@d.example";
  toAddress->uri = toUri;
  ASSERT_TRUE(pair->put_To(toAddress.Get()));
  m.common->put_FromTo(pair.Get());

  VRefPtr<ISipContactList> contacts;
  ASSERT_TRUE(Factory()->CreateSipContactList(&contacts));
  auto contactUri = Make<TextUri>();
  contactUri->text = "sip:c@e.example;ob";
  // This overload takes a bare URI. The library wraps it in a Contact of its own, and the angle
  // brackets in the output keep ";ob" part of the URI instead of a header parameter.
  ASSERT_TRUE(contacts->put_Contact(contactUri.Get()));
  auto other = Make<TextContact>();
  other->text = "<sip:d@f.example>;expires=30";
  ASSERT_TRUE(contacts->put_Contact(other.Get()));
  m.request->put_ContactList(contacts.Get());
  // A Contact of the library whose parameters hold one of another class.
  VRefPtr<ISipContact> withParam;
  ASSERT_TRUE(Factory()->CreateSipContact(&withParam));
  auto hostUri = Make<TextUri>();
  hostUri->text = "sip:g@h.example";
  ASSERT_TRUE(withParam->put_Uri(hostUri.Get()));
  // Adding q first gives the Contact a parameter list, which the next line needs to be non-null.
  // It also fixes the order: the other class's parameter follows, giving ";q=0.5;+sip.other".
  ASSERT_TRUE(withParam->AddParam("q", "0.5"));
  ASSERT_NE(withParam->GetSipParamList(), nullptr);
  auto param = Make<TextParam>();
  param->text = ";+sip.other";
  withParam->GetSipParamList()->put_Param(param.Get());
  ASSERT_TRUE(contacts->put_Contact(withParam.Get()));
  // A Via list of the library holding a Via of the library and one of another class.
  VRefPtr<ISipViaList> vias = Vias("SIP/2.0/UDP 192.0.2.1:5070;branch=z9hG4bKa1");
  ASSERT_FALSE(vias.IsNull());
  auto via = Make<TextVia>();
  via->text = "SIP/2.0/TCP other.example;branch=z9hG4bKb2";
  // Joins the list behind the parsed Via, so that one stays on top. The output shows both on one
  // Via line separated by a comma, while the three Contacts get a line each.
  ASSERT_TRUE(vias->put_Via(via.Get()));
  m.request->put_ViaList(vias.Get());

  EXPECT_EQ(m.Text(),
            "INVITE sip:bob@127.0.0.1 SIP/2.0\r\n"
            "Max-Forwards: 70\r\n"
            "Via: SIP/2.0/UDP 192.0.2.1:5070;branch=z9hG4bKa1,"
            "SIP/2.0/TCP other.example;branch=z9hG4bKb2\r\n"
            "From: \"Al\" <sip:stand-in@c.example;x>;tag=t-9\r\n"
            "To: \"B\" <sip:bob@d.example>\r\n"
            "Call-ID: c1@a.example\r\n"
            "CSeq: 1 INVITE\r\n"
            "Contact: <sip:c@e.example;ob>\r\n"
            "Contact: <sip:d@f.example>;expires=30\r\n"
            "Contact: <sip:g@h.example>;q=0.5;+sip.other\r\n"
            "Content-Length: 0\r\n"
            "\r\n");
}

// An IPv4 address of another class: a name, or none and a numeric record.
class OtherAddr : public IVSockAddr4 {
 public:
  // Left unset for the numeric case, where the host has to come from record instead.
  VString name;
  sockaddr_in record{};
  // Reference counting does nothing here because the test keeps these objects on the stack. A real
  // count would end in deleting an object that was not allocated with new; in return, whoever
  // holds one must let go before the test returns.
  int32_t AddRef() const override { return 1; }
  int32_t Release() const override { return 1; }
  int32_t GetRefCnt() const override { return 1; }
  int GetInetVersion() const override { return 4; }
  // Both cases of this class expect :5080, though record carries no port: the port is asked here.
  unsigned short GetPort() const override { return 5080; }
  void SetPort(unsigned short) override {}
  // A marker again: the writer is expected to use the host name or the socket record, so this text
  // must not turn up in the output.
  VString GetAddressString() const override { return VString("unused.example"); }
  bool SetAddress(VString) override { return false; }
  // Points into this object, so the result is valid only as long as the address lives.
  bool GetSockAddr(sockaddr** sa, int* len) override {
    *sa = reinterpret_cast<sockaddr*>(&record);
    *len = static_cast<int>(sizeof record);
    return true;
  }
  bool SetSockAddr(const sockaddr*, int) override { return false; }
  bool IsValidIP() const override { return record.sin_addr.s_addr != 0; }
  bool IsEqual(IVSockAddr*) const override { return false; }
  bool IsEqualNoPort(IVSockAddr*) const override { return false; }
  bool Copy(IVSockAddr*) const override { return false; }
  VString GetHostName() const override { return name; }
  void MD5Update(IVMD5*) const override {}
  uint32_t GetAddress() const override { return record.sin_addr.s_addr; }
  bool SetAddress(uint32_t) override { return false; }
  bool GetSockAddr(sockaddr_in*) const override { return false; }
  bool SetSockAddr(const sockaddr_in*) override { return false; }
};

// The base library's class with another answer for the name: asked, not read where held.
class RenamingAddr : public VSockAddr4 {
 public:
  // Only the name is replaced. The port still comes from the base class, so an address set to
  // "held.example:5064" has to be written as "renamed.example:5064"; reading the held name
  // directly would give "held.example".
  VString GetHostName() const override { return VString("renamed.example"); }
};

// Raw room for an address object placed by the library. The alignment is that of a pointer, as a
// byte array alone guarantees none.
struct AddressStorage {
  alignas(void*) unsigned char bytes[kSockAddrInPlaceSize];
};
// The storage is a local of the test, so there is nothing to free when it is handed back.
void StorageBack(void*) {}

TEST_F(SipMessageWriterTest, ValuesWrittenIntoACallersBufferEndInOneNulAndTouchNothingBehind) {
  // Each step of a value leaves its text only; the one NUL comes at the end.
  const std::string text =
      "INVITE sip:bob@biloxi.example.com SIP/2.0\r\n"
      "Via: SIP/2.0/udp pc33.atlanta.example.com:5060;branch=z9hG4bK776;rport\r\n"
      "To: Bob <sip:bob@biloxi.example.com>\r\n"
      "From: \"Alice\" <sip:alice@atlanta.example.com>;tag=1928\r\n"
      "Call-ID: a84b@pc33.atlanta.example.com\r\n"
      "CSeq: 1 INVITE\r\n"
      "Contact: <sip:alice@192.0.2.4:5070;transport=tcp>;expires=60\r\n"
      "Content-Type: application/sdp\r\n"
      "Content-Length: 4\r\n\r\nv=0\n";
  // The input differs from the normal form on purpose, and the expected texts below show what is
  // normalised: "udp" becomes "UDP", rport moves before branch, the name Bob gains quotes, From
  // comes before To, and Content-Length before Content-Type.
  VRefPtr<ISipMessage> parsed = sipsamples::Parse(text);
  ASSERT_FALSE(parsed.IsNull()) << Dump();
  VRefPtr<IKorvaneRequest> request = sipsamples::AsRequest(parsed);
  VRefPtr<ISipViaList> vias;
  VRefPtr<ISipFromTo> fromTo;
  VRefPtr<ISipCallID> callId;
  VRefPtr<ISipContactList> contacts;
  VRefPtr<ISipContent> content;
  VRefPtr<ISipUri> uri;
  ASSERT_TRUE(request->get_ViaList(&vias) && request->get_FromTo(&fromTo) &&
              request->get_CallID(&callId) && parsed->get_ContactList(&contacts) &&
              request->get_Content(&content) && request->get_RequestURI(&uri));
  // Wraps each Encode in one callable type so that the checks below are written once. The lambdas
  // capture the pointers by reference, which is fine as both live in the same scope.
  struct Case {
    std::function<int(char*)> encode;
    const char* written;
  } cases[] = {
      {[&](char* at) { return vias->Encode(at); },
       "Via: SIP/2.0/UDP pc33.atlanta.example.com:5060;rport;branch=z9hG4bK776\r\n"},
      {[&](char* at) { return fromTo->Encode(at); },
       "From: \"Alice\" <sip:alice@atlanta.example.com>;tag=1928\r\n"
       "To: \"Bob\" <sip:bob@biloxi.example.com>\r\n"},
      {[&](char* at) { return callId->Encode(at); }, "Call-ID: a84b@pc33.atlanta.example.com\r\n"},
      {[&](char* at) { return contacts->Encode(at); },
       "Contact: <sip:alice@192.0.2.4:5070;transport=tcp>;expires=60\r\n"},
      {[&](char* at) { return content->Encode(at); },
       "Content-Length: 4\r\nContent-Type: application/sdp\r\n\r\nv=0\n"},
      {[&](char* at) { return uri->Encode(at); }, "sip:bob@biloxi.example.com"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    // Filled with a character that none of the expected texts contains, so a byte written by
    // mistake is visible.
    std::vector<char> buffer(512, '#');
    int n = c.encode(buffer.data());
    // Has to be an ASSERT: the count is used as an index below, and a wrong one could lie outside
    // the buffer.
    ASSERT_EQ(n, static_cast<int>(strlen(c.written)));
    EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(n)), c.written);
    EXPECT_EQ(buffer[static_cast<size_t>(n)], '\0');
    // Starts at n + 1, right behind the NUL. For the URI, n is 25: bytes 0 to 24 are text, 25 is
    // the NUL, and 26 to 511 must still be '#'.
    for (size_t i = static_cast<size_t>(n) + 1; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], '#') << i;
  }
}

TEST_F(SipMessageWriterTest, HostsOfEveryAddressClassAreWrittenAsTheyHoldThem) {
  // The base library's own IPv4 address is read where it holds its name; any other class
  // (an in-place copy, one derived from it, one of the caller's) is asked.
  VRefPtr<IVSockAddr> named;
  // The second argument is the IP version, 4 here and 6 for the address further down.
  ASSERT_TRUE(IBaseApi::GetBaseFactory()->CreateSockAddr(&named, 4));
  ASSERT_TRUE(named->SetAddress("Host.Example:5062"));
  VRefPtr<IVSockAddr> numeric;
  ASSERT_TRUE(IBaseApi::GetBaseFactory()->CreateSockAddr(&numeric, 4));
  ASSERT_TRUE(numeric->SetAddress("192.0.2.7:5070"));
  VRefPtr<IVSockAddr> v6;
  ASSERT_TRUE(IBaseApi::GetBaseFactory()->CreateSockAddr(&v6, 6));
  ASSERT_TRUE(v6->SetAddress("[2001:db8::1]:5090"));
  // Declared before the pointer that uses it, so it is destroyed after it; in the other order the
  // in-place address would be released in storage that is already gone.
  AddressStorage storage;
  VRefPtr<IVSockAddr> inPlace(VSockAddr_CopyInPlace(named.Get(), storage.bytes, StorageBack),
                              true);
  ASSERT_FALSE(inPlace.IsNull());
  VRefPtr<RenamingAddr> renaming = Make<RenamingAddr>();
  ASSERT_TRUE(renaming->SetAddress("held.example:5064"));
  // Mixed case, to show that the host goes out as spelled and is not folded to lower case.
  OtherAddr otherNamed;
  otherNamed.name = "Other.Example";
  OtherAddr otherNumeric;
  otherNumeric.record.sin_family = AF_INET;
  // sin_addr holds the address in network byte order, hence htonl around the number written the
  // usual way.
  otherNumeric.record.sin_addr.s_addr = htonl(0xC6336409);  // 198.51.100.9

  struct Case {
    IVSockAddr* address;
    const char* host;
  } cases[] = {
      {named.Get(), "Host.Example:5062"},
      {numeric.Get(), "192.0.2.7:5070"},
      {v6.Get(), "[2001:db8::1]:5090"},
      {inPlace.Get(), "Host.Example:5062"},
      {renaming.Get(), "renamed.example:5064"},
      {&otherNamed, "Other.Example:5080"},
      {&otherNumeric, "198.51.100.9:5080"},
  };
  // Each address goes through two writers, as the host of a URI and as the sent-by of a Via, which
  // have to agree. Both objects start with x.example, so a setter without effect would show. They
  // are locals of the loop body and let go of the addresses on the stack before those end.
  for (const Case& c : cases) {
    VRefPtr<ISipUri> uri(CSipUri::Parse("sip:u@x.example"), true);
    ASSERT_FALSE(uri.IsNull());
    ASSERT_TRUE(uri->put_Address(c.address));
    EXPECT_EQ(Encoded(uri.Get()), std::string("sip:u@") + c.host) << c.host;
    VRefPtr<ISipVia> via = Parsed(&IKorvaneFactory::CreateSipVia, "SIP/2.0/UDP x.example");
    ASSERT_FALSE(via.IsNull());
    via->put_SentBy(c.address);
    EXPECT_EQ(Encoded(via.Get()), std::string("SIP/2.0/UDP ") + c.host) << c.host;
  }
}

TEST_F(SipMessageWriterTest, TransportParametersAreWrittenAsTheTableSpellsThemOrAsReceived) {
  // A transport of the table goes out as the table spells it (RFC 3261 compares it without
  // case); any other token as it came.
  struct Case {
    const char* received;
    const char* written;
  } cases[] = {
      {"transport=udp", "transport=udp"},
      {"transport=UDP", "transport=udp"},
      {"transport=Tcp", "transport=tcp"},
      {"transport=tls", "transport=tls"},
      {"transport=sctp", "transport=sctp"},
      {"transport=WS", "transport=WS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.received);
    // The parameter stands in the Request-URI and in the Contact's URI, so both places are checked
    // at once. Max-Forwards is left out of the input and is expected directly below the request
    // line, where the writer adds it.
    std::string text = std::string("OPTIONS sip:b@example.com;") + c.received + " SIP/2.0\r\n" +
                       "Via: SIP/2.0/UDP 192.0.2.1;branch=z9hG4bKtp\r\n"
                       "From: <sip:a@example.com>;tag=1\r\n"
                       "To: <sip:b@example.com>\r\n"
                       "Call-ID: tp\r\nCSeq: 1 OPTIONS\r\n"
                       "Contact: <sip:a@192.0.2.1:5070;" + c.received + ">\r\n"
                       "Content-Length: 0\r\n\r\n";
    VRefPtr<ISipMessage> parsed = sipsamples::Parse(text);
    ASSERT_FALSE(parsed.IsNull()) << Dump();
    std::vector<char> room(65536);
    VRefPtr<IKorvaneRequest> request = sipsamples::AsRequest(parsed);
    int written = request->EncodeRequest(room.data(), static_cast<unsigned>(room.size()));
    // A count of 0 or less becomes an empty string, since casting a negative number to size_t
    // would ask for an enormous one.
    EXPECT_EQ(std::string(room.data(), static_cast<size_t>(written > 0 ? written : 0)),
              std::string("OPTIONS sip:b@example.com;") + c.written + " SIP/2.0\r\n" +
                  "Max-Forwards: 70\r\n"
                  "Via: SIP/2.0/UDP 192.0.2.1;branch=z9hG4bKtp\r\n"
                  "From: <sip:a@example.com>;tag=1\r\n"
                  "To: <sip:b@example.com>\r\n"
                  "Call-ID: tp\r\nCSeq: 1 OPTIONS\r\n"
                  "Contact: <sip:a@192.0.2.1:5070;" + c.written + ">\r\n"
                  "Content-Length: 0\r\n\r\n");
  }
}

// Values are put in deliberately in an order unlike the output's: the contact list goes in before
// the record routes and the custom headers before the Route, but it is the writer's order that the
// expected text follows.
TEST_F(SipMessageWriterTest, EveryHeldValueIsWrittenInTheFixedOrder) {
  Message m = NewMessage(ISipMessage::REQUEST, "SUBSCRIBE");
  IKorvaneRequest* r = m.request.Get();
  auto maxForwards = Make<TextMaxForwards>();
  maxForwards->text = "Max-Forwards: 69\r\n";
  r->put_MaxForwards(maxForwards.Get());
  VRefPtr<ISipViaList> vias = Vias("SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bKa1,SIP/2.0/TCP h2");
  r->put_ViaList(vias.Get());
  auto contacts = Make<TextContactList>();
  auto contact = Make<TextContact>();
  contact->text = "<sip:alice@127.0.0.1:5070>";
  contacts->put_Contact(contact.Get());
  r->put_ContactList(contacts.Get());
  auto recordRoutes = Make<TextRecordRouteList>();
  recordRoutes->text = "Record-Route: <sip:p1.example;lr>\r\n";
  r->put_RecordRouteList(recordRoutes.Get());
  VRefPtr<ISipAllow> allow;
  ASSERT_TRUE(Factory()->CreateSipAllow(&allow));
  allow->put_Method(ISipMethod::INVITE);
  allow->put_Method(ISipMethod::BYE);
  r->put_Allow(allow.Get());
  VRefPtr<ISipEvent> event = Parsed(&IKorvaneFactory::CreateSipEvent, "presence;id=7");
  r->put_Event(event.Get());
  VRefPtr<ISipRequire> require = Parsed(&IKorvaneFactory::CreateSipRequire, "100rel");
  r->put_Require(require.Get());
  VRefPtr<ISipSupported> supported = Parsed(&IKorvaneFactory::CreateSipSupported, "timer, path");
  r->put_Supported(supported.Get());
  VRefPtr<IContentTypeList> accept =
      Parsed(&IKorvaneFactory::CreateContentTypeList, "application/sdp");
  r->put_List(ISipMessage::LIST_ACCEPT, accept.Get());
  VRefPtr<ISipTokenList> events = Parsed(&IKorvaneFactory::CreateSipTokenList, "presence,dialog");
  r->put_List(ISipMessage::LIST_ALLOW_EVENTS, events.Get());
  VRefPtr<ISipCallInfo> callInfo =
      Parsed(&IKorvaneFactory::CreateSipCallInfo, "<http://a.example/p.png>;purpose=icon");
  // Call-Info has no request setter; it reaches the message as a parsed header only.
  VRefPtr<ISipCustomHeaderList> custom;
  ASSERT_TRUE(Factory()->CreateSipCustomHeaderList(&custom));
  // Custom headers keep the order in which they were set and come after the typed lists but before
  // Route. User-Agent is treated like any extension here.
  custom->SetHeader("X-First", "1");
  custom->SetHeader("User-Agent", "tester");
  m.common->put_CustomHeaderList(custom.Get());
  auto routes = Make<TextRouteList>();
  routes->text = "Route: <sip:p1.example;lr>\r\n";
  r->put_RouteList(routes.Get());
  VRefPtr<ISipAuthorization> authorization =
      Parsed(&IKorvaneFactory::CreateSipAuthorization,
             "Digest username=\"alice\", realm=\"a\", nonce=\"n\", uri=\"sip:b\", response=\"r\"");
  r->put_Authorization(authorization.Get());
  VRefPtr<ISipAuthorization> proxyAuthorization =
      Parsed(&IKorvaneFactory::CreateSipAuthorization,
             "Digest username=\"alice\", realm=\"p\", nonce=\"m\", uri=\"sip:b\", response=\"s\"");
  r->put_ProxyAuthorization(proxyAuthorization.Get());
  VRefPtr<ISipContent> body;
  ASSERT_TRUE(Factory()->CreateSipContent(&body));
  body->put_ContentType("application/sdp");
  body->put_Body(VString("v=0\r\n"));
  r->put_Content(body.Get());

  VString bodyText;
  // The content's own text covers Content-Length, Content-Type, the blank line and the body, so
  // the expected text ends with it and needs no line end of its own.
  body->Encode(bodyText);
  // Shows who writes a header's name. Via, Allow, Require and Supported write the whole line
  // themselves, name and line end included. Event, Accept, Allow-Events and the two authorizations
  // write only the value, so the name and CRLF are added around them here, as the writer has to
  // do.
  std::string want =
      "SUBSCRIBE sip:bob@127.0.0.1 SIP/2.0\r\n" + maxForwards->text + Encoded(vias.Get()) +
      m.fromTo->text + m.callId->text + "CSeq: 1 SUBSCRIBE\r\n" +
      "Contact: <sip:alice@127.0.0.1:5070>\r\n" + recordRoutes->text + Encoded(allow.Get()) +
      "Event: " + Encoded(event.Get()) + "\r\n" + Encoded(require.Get()) +
      Encoded(supported.Get()) + "Accept: " + Encoded(accept.Get()) + "\r\n" +
      "Allow-Events: " + Encoded(events.Get()) + "\r\n" + "X-First: 1\r\nUser-Agent: tester\r\n" +
      routes->text + "Authorization: " + Encoded(authorization.Get()) + "\r\n" +
      "Proxy-Authorization: " + Encoded(proxyAuthorization.Get()) + "\r\n" +
      bodyText.GetConstData();
  EXPECT_EQ(m.Text(), want);
  // Spot checks that the values wrote what a peer reads.
  EXPECT_NE(want.find("Via: SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bKa1,SIP/2.0/TCP h2\r\n"),
            std::string::npos)
      << want;
  // The body "v=0\r\n" is five bytes, its CR and LF counted.
  EXPECT_NE(want.find("Content-Length: 5\r\n"), std::string::npos) << want;
}

TEST_F(SipMessageWriterTest, RegisterIsNeverWrittenWithRouteLines) {
  auto routes = Make<TextRouteList>();
  routes->text = "Route: <sip:p1.example;lr>\r\n";
  Message reg = NewMessage(ISipMessage::REQUEST, "REGISTER");
  // One route list serves both messages, so the method alone decides whether the line appears.
  reg.request->put_RouteList(routes.Get());
  EXPECT_EQ(reg.Text().find("Route:"), std::string::npos) << reg.Text();
  Message invite = NewMessage(ISipMessage::REQUEST, "INVITE");
  invite.request->put_RouteList(routes.Get());
  std::string text = invite.Text();
  size_t route = text.find("Route: <sip:p1.example;lr>\r\n");
  ASSERT_NE(route, std::string::npos) << text;
  EXPECT_LT(text.find("CSeq:"), route);
  // The Route line ends exactly where Content-Length begins, which places it last among the
  // headers and shows that nothing stands between.
  EXPECT_EQ(route + routes->text.size(), text.find("Content-Length: 0"));
}

TEST_F(SipMessageWriterTest, ResponseHasNoMaxForwardsRouteOrAuthorizationButItsOwnLines) {
  Message m = NewMessage(ISipMessage::RESPONSE, "INVITE");
  IKorvaneResponse* r = m.response.Get();
  // Values a response must not carry, put in through the request-only setters.
  CSipMessage* object = dynamic_cast<CSipMessage*>(r);
  ASSERT_NE(object, nullptr);
  auto maxForwards = Make<TextMaxForwards>();
  maxForwards->text = "Max-Forwards: 10\r\n";
  object->put_MaxForwards(maxForwards.Get());
  auto routes = Make<TextRouteList>();
  routes->text = "Route: <sip:p1;lr>\r\n";
  object->put_RouteList(routes.Get());
  // The list returned by Vias is a temporary released at the end of this statement, so the message
  // has to keep its own reference. A response packet also needs this top Via, since its
  // destination is taken from it.
  r->put_ViaList(Vias("SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bKa1").Get());
  VRefPtr<ISipUnsupported> unsupported = Parsed(&IKorvaneFactory::CreateSipUnsupported, "foo");
  r->put_Unsupported(unsupported.Get());
  VRefPtr<ISipWarningList> warnings =
      Parsed(&IKorvaneFactory::CreateSipWarningList, "399 h.example \"Oops\"");
  object->put_List(ISipMessage::LIST_WARNING, warnings.Get());

  VRefPtr<ISipPacket> packet;
  // Text() covers requests only, so the response's text is read back from a packet.
  ASSERT_TRUE(r->CreateResponsePacket(&packet)) << Dump();
  std::string text = Bytes(packet.Get());
  std::string want =
      "SIP/2.0 200 OK\r\n" + std::string("Via: SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bKa1\r\n") +
      m.fromTo->text + m.callId->text + "CSeq: 1 INVITE\r\n" + Encoded(unsupported.Get()) +
      "Warning: " + Encoded(warnings.Get()) + "\r\n" + "Content-Length: 0\r\n\r\n";
  EXPECT_EQ(text, want);
  EXPECT_EQ(text.find("Max-Forwards"), std::string::npos);

  // A request never writes the typed Unsupported or Warning.
  Message req = NewMessage(ISipMessage::REQUEST, "OPTIONS");
  // The same two objects that the response just wrote, so the message type is what keeps them out
  // here.
  CSipMessage* reqObject = dynamic_cast<CSipMessage*>(req.request.Get());
  reqObject->put_Unsupported(unsupported.Get());
  reqObject->put_List(ISipMessage::LIST_WARNING, warnings.Get());
  EXPECT_EQ(req.Text().find("Unsupported"), std::string::npos);
  EXPECT_EQ(req.Text().find("Warning"), std::string::npos);
}

TEST_F(SipMessageWriterTest, ChallengesGetOneHeaderLineEachAndAnEmptyListItsName) {
  Message m = NewMessage(ISipMessage::RESPONSE, "REGISTER");
  CSipMessage* object = dynamic_cast<CSipMessage*>(m.response.Get());
  VRefPtr<ISipAuthenticateList> challenges =
      Parsed(&IKorvaneFactory::CreateSipAuthenticateList, "Digest realm=\"a\", nonce=\"1\"");
  {
    Cursor more("Digest realm=\"b\", nonce=\"2\"");
    // A second Parse on the same list adds a challenge instead of replacing the first; both are
    // expected below, in this order.
    ASSERT_TRUE(challenges->Parse(more.Get()));
  }
  object->put_List(ISipMessage::LIST_WWW_AUTHENTICATE, challenges.Get());
  VRefPtr<IContentTypeList> accept;
  ASSERT_TRUE(Factory()->CreateContentTypeList(&accept));
  // A list that was put in but holds no entry still gets its header name with an empty value,
  // unlike a list that was not put in at all, which writes nothing.
  object->put_List(ISipMessage::LIST_ACCEPT, accept.Get());
  std::vector<char> buffer(PacketMemoryPool::kBufferSize);
  // The headers are written directly because this response has no Via, and without one no packet
  // can be made for it.
  int n = object->EncodeHeaders(buffer.data());
  std::string text(buffer.data(), static_cast<size_t>(n));
  // The parameters come out as nonce, then realm, with no space after the comma, although they
  // were parsed the other way round.
  size_t first = text.find("WWW-Authenticate: Digest nonce=\"1\",realm=\"a\"\r\n");
  size_t second = text.find("WWW-Authenticate: Digest nonce=\"2\",realm=\"b\"\r\n");
  EXPECT_NE(first, std::string::npos) << text;
  EXPECT_NE(second, std::string::npos) << text;
  EXPECT_LT(first, second);
  EXPECT_NE(text.find("Accept: \r\n"), std::string::npos) << text;
  EXPECT_LT(text.find("Accept: \r\n"), first);
}

TEST_F(SipMessageWriterTest, EncodeListRefusesANumberOutsideTheLists) {
  Message m = NewMessage(ISipMessage::REQUEST, "INVITE");
  CSipMessage* object = dynamic_cast<CSipMessage*>(m.request.Get());
  char buffer[16] = "xyz";
  // Both ends of the range are tried. The assertion only logs and execution continues, so the call
  // has to return 0 by itself instead of indexing the array of lists.
  EXPECT_EQ(object->EncodeList(5, buffer), 0);
  EXPECT_EQ(object->EncodeList(-1, buffer), 0);
  EXPECT_TRUE(AssertionLogged("nList >= 0 && nList < LIST_SIZE", kWriterSource)) << Dump();
  // A list number that holds nothing writes nothing.
  EXPECT_EQ(object->EncodeList(ISipMessage::LIST_WARNING, buffer), 0);
}

TEST_F(SipMessageWriterTest, RequestPacketGoesToTheTargetWithTransportIdentityAndBytes) {
  Message m = NewMessage(ISipMessage::REQUEST, "INVITE");
  // A packet reports its transport only if the message has an identity; without this line the
  // transport checked below would be -1.
  m.request->put_SipID(FakeSipID(5).Get());
  // Changed on the stub after it was put into the message, which is enough because the message
  // refers to the same object. The port affects only the destination, not the text of the request
  // line.
  m.uri->port = 5080;
  VRefPtr<ISipPacket> packet;
  // A null target means that the Request-URI decides where the packet goes.
  ASSERT_TRUE(m.request->CreateRequestPacket(nullptr, &packet)) << Dump();
  EXPECT_EQ(Bytes(packet.Get()), kMinimalInvite);
  VRefPtr<IVSimplePacket> bytes;
  ASSERT_TRUE(packet->get_TovraPacket(&bytes));
  ASSERT_NE(bytes->get_SockAddr(), nullptr);
  EXPECT_STREQ(bytes->get_SockAddr()->GetAddressString().GetConstData(), "127.0.0.1");
  EXPECT_EQ(bytes->get_SockAddr()->GetPort(), 5080);
  // Starts at a value that is not expected, so a getter that writes nothing cannot pass. The flag
  // for compression below begins as true for the same reason.
  int transport = -1;
  packet->get_Transport(&transport);
  EXPECT_EQ(transport, 2);  // UDP when the URI names none
  VRefPtr<ISipID> id;
  ASSERT_TRUE(packet->get_SipID(&id));
  EXPECT_EQ(FakeSipIDImpl::NumberOf(id.Get()), 5);
  bool compressed = true;
  packet->get_Compression(&compressed);
  EXPECT_FALSE(compressed);

  // Another next hop: its transport and address.
  auto hop = Make<TextUri>();
  hop->text = "sip:proxy.example;transport=tcp";
  hop->transport = 0;
  hop->host = "127.0.0.2";
  VRefPtr<ISipPacket> second;
  ASSERT_TRUE(m.request->CreateRequestPacket(hop.Get(), &second));
  second->get_Transport(&transport);
  EXPECT_EQ(transport, 0);
  ASSERT_TRUE(second->get_TovraPacket(&bytes));
  EXPECT_STREQ(bytes->get_SockAddr()->GetAddressString().GetConstData(), "127.0.0.2");
  // The Request-URI stays in the request line.
  EXPECT_EQ(Bytes(second.Get()), kMinimalInvite);
}

// The library's own URIs as next hops: the packet's address is a copy of the URI's (or its
// maddr's) with the port the URI gives, else the scheme's or transport's default (RFC 3263).
TEST_F(SipMessageWriterTest, RequestPacketToALibraryUriGoesToItsHostAndPortOrTheDefault) {
  struct Case {
    const char* uri;
    const char* host;
    unsigned short port;
  };
  const Case cases[] = {
      {"sip:proxy.example", "proxy.example", 5060},
      {"sip:proxy.example:5070", "proxy.example", 5070},
      {"sips:proxy.example", "proxy.example", 5061},
      {"sip:proxy.example;transport=tls", "proxy.example", 5061},
      {"sip:192.0.2.8:5072", "192.0.2.8", 5072},
      {"sip:proxy.example:5070;maddr=192.0.2.1", "192.0.2.1", 5070},
      {"sip:proxy.example;maddr=192.0.2.1", "192.0.2.1", 5060},
      {"sip:[2001:db8::1]:5080", "2001:db8::1", 5080},
  };
  // One message serves all rows; each packet's bytes are compared again, so a target that leaked
  // into the message would show in the next row.
  Message m = NewMessage(ISipMessage::REQUEST, "INVITE");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    VRefPtr<ISipUri> hop;
    hop.Attach(CSipUri::Parse(c.uri));
    ASSERT_FALSE(hop.IsNull());
    VRefPtr<ISipPacket> packet;
    ASSERT_TRUE(m.request->CreateRequestPacket(hop.Get(), &packet)) << Dump();
    EXPECT_EQ(Bytes(packet.Get()), kMinimalInvite);
    VRefPtr<IVSimplePacket> bytes;
    ASSERT_TRUE(packet->get_TovraPacket(&bytes));
    IVSockAddr* to = bytes->get_SockAddr();
    ASSERT_NE(to, nullptr);
    EXPECT_STREQ(to->GetAddressString().GetConstData(), c.host);
    EXPECT_EQ(to->GetPort(), c.port);
    // The packet outlives the URI with its own copy.
    hop = nullptr;
    // The variable bytes still holds the simple packet, and that keeps the pointer to its address
    // valid after the URI and the outer packet are let go. Were the address shared with the URI
    // instead of copied, the checks below would read released memory.
    packet = nullptr;
    EXPECT_STREQ(to->GetAddressString().GetConstData(), c.host);
    EXPECT_EQ(to->GetPort(), c.port);
  }
}

TEST_F(SipMessageWriterTest, AMessageWithoutIdentityGivesAPacketWithoutTransportAndIdentity) {
  // No SipID is put in, which is the whole difference from the test that expects transport 2. The
  // variable starts at 9 so that -1 has to be written by the getter.
  Message m = NewMessage(ISipMessage::REQUEST, "OPTIONS");
  VRefPtr<ISipPacket> packet;
  ASSERT_TRUE(m.request->CreateRequestPacket(nullptr, &packet));
  int transport = 9;
  packet->get_Transport(&transport);
  EXPECT_EQ(transport, -1);
  VRefPtr<ISipID> id;
  EXPECT_FALSE(packet->get_SipID(&id));
}

TEST_F(SipMessageWriterTest, AnyCompParameterOfTheTargetAsksForCompression) {
  struct Case {
    const char* name;
    const char* value;
    bool compressed;
  };
  // For a request the mere presence of comp counts and its value is ignored. Responses are
  // stricter and want sigcomp, as the next test shows.
  const Case cases[] = {{"comp", "sigcomp", true}, {"comp", "other", true}, {"lr", "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + std::string("=") + c.value);
    Message m = NewMessage(ISipMessage::REQUEST, "INVITE");
    VRefPtr<ISipUriParamList> params;
    ASSERT_TRUE(Factory()->CreateSipUriParamList(&params));
    VRefPtr<ISipUriParam> param;
    ASSERT_TRUE(Factory()->CreateSipUriParam(&param));
    param->put_Name(c.name);
    param->put_Value(c.value);
    params->put_UriParam(param.Get());
    // The parameters are attached to the stub only, so its text and with it the request line stay
    // as they were; the flag has to come from the parameter list.
    m.uri->params = params;
    VRefPtr<ISipPacket> packet;
    ASSERT_TRUE(m.request->CreateRequestPacket(nullptr, &packet));
    // Starts as the opposite of what is expected, so the row fails if the getter leaves it alone.
    bool compressed = !c.compressed;
    packet->get_Compression(&compressed);
    EXPECT_EQ(compressed, c.compressed);
  }
}

TEST_F(SipMessageWriterTest, ResponseIsCompressedOnlyForCompSigcompInItsTopVia) {
  struct Case {
    const char* via;
    bool compressed;
  };
  // The last row carries comp=sigcomp in the second Via, which belongs to another hop, so it must
  // not lead to compression.
  const Case cases[] = {
      {"SIP/2.0/UDP 127.0.0.1:5070;comp=sigcomp;branch=z9hG4bK1", true},
      {"SIP/2.0/UDP 127.0.0.1:5070;comp=other;branch=z9hG4bK1", false},
      {"SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bK1,SIP/2.0/UDP h;comp=sigcomp", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.via);
    Message m = NewMessage(ISipMessage::RESPONSE, "INVITE");
    m.response->put_ViaList(Vias(c.via).Get());
    VRefPtr<ISipPacket> packet;
    ASSERT_TRUE(m.response->CreateResponsePacket(&packet)) << Dump();
    bool compressed = !c.compressed;
    packet->get_Compression(&compressed);
    EXPECT_EQ(compressed, c.compressed);
    VRefPtr<IVSimplePacket> bytes;
    ASSERT_TRUE(packet->get_TovraPacket(&bytes));
    // The destination still comes from the top Via's sent-by, whose port is 5070 in each row.
    EXPECT_EQ(bytes->get_SockAddr()->GetPort(), 5070);
  }
}

// A response goes where its top Via says (RFC 3261 18.2.2, RFC 3581): received and rport over
// UDP, a maddr before both, received over a connection, else the sent-by; 5060 or 5061 by
// default.
TEST_F(SipMessageWriterTest, ResponsePacketGoesToTheTopViasReturnAddress) {
  struct Case {
    const char* via;
    const char* to;
  };
  const Case cases[] = {
      {"SIP/2.0/UDP 192.0.2.4:5070;branch=z9hG4bK1", "192.0.2.4:5070"},
      {"SIP/2.0/UDP host.example;branch=z9hG4bK1", "host.example:5060"},
      {"SIP/2.0/UDP 192.0.2.4;received=10.0.0.1;rport=5062;branch=z9hG4bK1", "10.0.0.1:5062"},
      {"SIP/2.0/UDP 192.0.2.4:5070;received=10.0.0.1;branch=z9hG4bK1", "10.0.0.1:5070"},
      {"SIP/2.0/UDP 192.0.2.4;maddr=239.1.1.1;received=10.0.0.1;branch=z9hG4bK1", "239.1.1.1:5060"},
      {"SIP/2.0/TCP 192.0.2.4;received=10.0.0.1;rport=5062;branch=z9hG4bK1", "10.0.0.1:5060"},
      {"SIP/2.0/TLS host.example;branch=z9hG4bK1", "host.example:5061"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.via);
    Message m = NewMessage(ISipMessage::RESPONSE, "INVITE");
    m.response->put_ViaList(Vias(c.via).Get());
    VRefPtr<ISipPacket> packet;
    ASSERT_TRUE(m.response->CreateResponsePacket(&packet)) << Dump();
    VRefPtr<IVSimplePacket> bytes;
    ASSERT_TRUE(packet->get_TovraPacket(&bytes));
    IVSockAddr* to = bytes->get_SockAddr();
    ASSERT_NE(to, nullptr);
    EXPECT_EQ(std::string(to->GetAddressString().GetConstData()) + ":" +
                  std::to_string(to->GetPort()),
              c.to);
  }
}

TEST_F(SipMessageWriterTest, AValueLongerThanTheScratchAreaIsRefusedWithALogLine) {
  // 12,000 Via values write about 340 KB: more than the writer's scratch area holds.
  std::string text = "OPTIONS sip:b@example.com SIP/2.0\r\n";
  // "v" is SIP's short form of Via. Each line adds one value to the list, so a single header grows
  // too long although no single value is.
  for (int i = 0; i < 12000; ++i) text += "v: SIP/2.0/UDP 192.0.2.1\r\n";
  text +=
      "From: <sip:a@example.com>;tag=1\r\nTo: <sip:b@example.com>\r\nCall-ID: big\r\n"
      "CSeq: 1 OPTIONS\r\nContent-Length: 0\r\n\r\n";
  VRefPtr<ISipMessage> parsed = sipsamples::Parse(text);
  ASSERT_FALSE(parsed.IsNull()) << Dump();
  // Parsing this much may log lines of its own; only those of the two writes below are to be
  // counted.
  qxplatform::LogCaptureClear();
  std::vector<char> room(65536);
  VRefPtr<IKorvaneRequest> request = sipsamples::AsRequest(parsed);
  // A result of 0 alone would not tell the scratch area's limit from a caller's buffer that is too
  // small, as this text exceeds both. The log line counted below makes the difference.
  EXPECT_EQ(request->EncodeRequest(room.data(), static_cast<unsigned>(room.size())), 0);
  VRefPtr<ISipPacket> packet;
  EXPECT_FALSE(request->CreateRequestPacket(nullptr, &packet));
  // One line from the text write and one from the packet, so a refused write is tried once and not
  // repeated.
  EXPECT_EQ(LoggedBy("SipTextWriter: a value of ", "LogTooLong"), 2) << Dump();
}

TEST_F(SipMessageWriterTest, AUriTooLongToWriteRefusesTheMessageInsteadOfDroppingIt) {
  // A URI past the URI writer's chunk encodes to nothing: the message must not go out with
  // "To: <>" or without its Route. A received Record-Route is written back as it came, so it
  // goes out whole.
  const std::string user(3000, 'u');
  // replacesTo exists because To is mandatory and may appear once: its long form has to take the
  // place of the normal line, while the other headers are simply added. writtenAsReceived marks
  // the row that must succeed.
  struct Case {
    const char* what;
    std::string line;
    bool replacesTo;
    bool writtenAsReceived;
  } cases[] = {
      {"To", "To: <sip:" + user + "@example.com>", true, false},
      {"Route", "Route: <sip:" + user + "@192.0.2.4;lr>", false, false},
      {"Record-Route", "Record-Route: <sip:" + user + "@192.0.2.4;lr>", false, true},
      {"Contact", "Contact: <sip:" + user + "@192.0.2.3>", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = "OPTIONS sip:b@example.com SIP/2.0\r\n"
                       "Via: SIP/2.0/UDP 192.0.2.1;branch=z9hG4bKlong\r\n"
                       "From: <sip:a@example.com>;tag=1\r\n";
    text += c.replacesTo ? c.line + "\r\n" : std::string("To: <sip:b@example.com>\r\n");
    text += "Call-ID: long\r\nCSeq: 1 OPTIONS\r\n";
    if (!c.replacesTo) text += c.line + "\r\n";
    text += "Content-Length: 0\r\n\r\n";
    VRefPtr<ISipMessage> parsed = sipsamples::Parse(text);
    ASSERT_FALSE(parsed.IsNull()) << Dump();
    std::vector<char> room(65536);
    VRefPtr<IKorvaneRequest> request = sipsamples::AsRequest(parsed);
    int written = request->EncodeRequest(room.data(), static_cast<unsigned>(room.size()));
    VRefPtr<ISipPacket> packet;
    if (c.writtenAsReceived) {
      ASSERT_GT(written, 0);
      // The whole received line is searched for, so a shortened user part would be noticed.
      EXPECT_NE(std::string(room.data(), static_cast<size_t>(written)).find(c.line + "\r\n"),
                std::string::npos);
      EXPECT_TRUE(request->CreateRequestPacket(nullptr, &packet));
      continue;
    }
    // Nothing may be written at all: a text lacking only the long value would still look like a
    // valid message.
    EXPECT_EQ(written, 0) << std::string(room.data(), static_cast<size_t>(written));
    EXPECT_FALSE(request->CreateRequestPacket(nullptr, &packet));
  }
  // One line a refused write (the text, then the packet, in each refused case), from the URI's
  // Encode as the URI writes it.
  EXPECT_EQ(LoggedBy("len > sizeof(buf)!!, buffer overflow is detected", "Encode"), 6) << Dump();
}

TEST_F(SipMessageWriterTest, EveryKindOfValueLongerThanTheScratchAreaIsRefusedUnwritten) {
  // One value of about 300 KB in each kind of header; written whole, any of them would run
  // into the guard page behind the scratch area.
  const std::string big(300 * 1024, 'a');
  // The header number serves two purposes: it tells the loop where the line belongs, and it names
  // the header that is read back at the end of each row.
  struct Case {
    const char* what;
    int header;
    std::string line;
  } cases[] = {
      {"From display name", ISipHeader::FROM, "From: \"" + big + "\" <sip:a@example.com>;tag=1"},
      {"To parameter", ISipHeader::TO, "To: <sip:b@example.com>;x=" + big},
      {"Call-ID", ISipHeader::CALL_ID, "Call-ID: " + big},
      {"Contact parameter", ISipHeader::CONTACT, "Contact: <sip:c@192.0.2.3>;x=" + big},
      {"Route parameter", ISipHeader::ROUTE, "Route: <sip:p@192.0.2.4;lr>;x=" + big},
      {"Record-Route parameter", ISipHeader::RECORD_ROUTE,
       "Record-Route: <sip:p@192.0.2.4;lr>;x=" + big},
      {"Contact display name", ISipHeader::CONTACT, "Contact: \"" + big + "\" <sip:c@192.0.2.3>"},
      {"Authorization", ISipHeader::AUTHORIZATION,
       "Authorization: Digest username=\"u\", realm=\"r\", nonce=\"" + big +
           "\", uri=\"sip:b@example.com\", response=\"0\""},
      {"Event parameter", ISipHeader::EVENT, "Event: presence;id=" + big},
      {"Supported", ISipHeader::SUPPORTED, "Supported: " + big},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = "OPTIONS sip:b@example.com SIP/2.0\r\n"
                       "Via: SIP/2.0/UDP 192.0.2.1;branch=z9hG4bKbig\r\n";
    std::string from = "From: <sip:a@example.com>;tag=1\r\n";
    std::string to = "To: <sip:b@example.com>\r\n";
    std::string callId = "Call-ID: big\r\n";
    // From, To and Call-ID are mandatory, so their long line replaces the short one and the
    // message still parses; the other headers are appended after CSeq.
    if (c.header == ISipHeader::FROM) from = c.line + "\r\n";
    if (c.header == ISipHeader::TO) to = c.line + "\r\n";
    if (c.header == ISipHeader::CALL_ID) callId = c.line + "\r\n";
    text += from + to + callId + "CSeq: 1 OPTIONS\r\n";
    if (c.header != ISipHeader::FROM && c.header != ISipHeader::TO &&
        c.header != ISipHeader::CALL_ID) {
      text += c.line + "\r\n";
    }
    text += "Content-Length: 0\r\n\r\n";
    VRefPtr<ISipMessage> parsed = sipsamples::Parse(text);
    ASSERT_FALSE(parsed.IsNull()) << Dump();
    std::vector<char> room(65536);
    VRefPtr<IKorvaneRequest> request = sipsamples::AsRequest(parsed);
    int written = request->EncodeRequest(room.data(), static_cast<unsigned>(room.size()));
    // Beyond the count, getting here at all is part of the check: a write past the scratch area
    // would have ended the process.
    EXPECT_EQ(written, 0) << std::string(room.data(), static_cast<size_t>(written));
    VString value;
    // Reads the long value through the text getter. Its result is not compared; the step only has
    // to return without running over an area.
    parsed->get_HeaderEx(c.header, value);
  }
}

TEST_F(SipMessageWriterTest, TheTextEncodersTakeTheBufferSizeAndFailCleanly) {
  VRefPtr<ISipMessage> parsed = sipsamples::Parse(sipsamples::Invite());
  ASSERT_FALSE(parsed.IsNull());
  VRefPtr<IKorvaneRequest> request = sipsamples::AsRequest(parsed);
  CSipMessage* message = dynamic_cast<CSipMessage*>(request.Get());
  ASSERT_NE(message, nullptr);
  std::vector<char> room(65536);
  // The count leaves out the terminating NUL, so a buffer has to offer whole + 1 bytes.
  const int whole = request->EncodeRequest(room.data(), static_cast<unsigned>(room.size()));
  ASSERT_GT(whole, 0);
  const std::string text(room.data(), static_cast<size_t>(whole));
  // The overload without a size has to give the same count as the one that takes it.
  EXPECT_EQ(request->EncodeRequest(room.data()), whole);
  // Exactly enough room (the NUL included), then one byte less: nothing past the size.
  std::unique_ptr<char[]> exact(new char[static_cast<size_t>(whole) + 1]);
  EXPECT_EQ(request->EncodeRequest(exact.get(), static_cast<unsigned>(whole) + 1), whole);
  // Built from the pointer alone, so the string ends at the NUL; a missing terminator would change
  // the comparison or read on past the block.
  EXPECT_EQ(std::string(exact.get()), text);
  std::unique_ptr<char[]> shorter(new char[static_cast<size_t>(whole)]);
  // All characters would fit, but the NUL would not, and that already counts as too small. The
  // buffer then holds an empty string and not a cut-off message.
  EXPECT_EQ(request->EncodeRequest(shorter.get(), static_cast<unsigned>(whole)), 0);
  EXPECT_EQ(shorter[0], '\0');
  const int headers = message->EncodeHeaders(room.data(), 65536u);
  ASSERT_GT(headers, 0);
  std::unique_ptr<char[]> small(new char[16]);
  // Sixteen bytes cannot hold the headers, so the result is 0 instead of the part that would fit.
  EXPECT_EQ(message->EncodeHeaders(small.get(), 16u), 0);
  EXPECT_EQ(message->EncodeContent(small.get(), 16u), 0);
  EXPECT_EQ(message->EncodeList(ISipMessage::LIST_WWW_AUTHENTICATE, small.get(), 1u), 0);
  // With a size of 0 there is not even room for the NUL.
  EXPECT_EQ(request->EncodeRequest(small.get(), 0u), 0);
}

// Buffers that the library's message area holds and ones larger than it (written in place by
// the caller's size) give the same bytes; nothing lands past the size the caller gave.
TEST_F(SipMessageWriterTest, EveryBufferSizeThatHoldsTheTextGetsTheSameBytes) {
  VRefPtr<ISipMessage> parsed = sipsamples::Parse(sipsamples::Invite());
  ASSERT_FALSE(parsed.IsNull());
  VRefPtr<IKorvaneRequest> request = sipsamples::AsRequest(parsed);
  std::vector<char> room(65536);
  const int whole = request->EncodeRequest(room.data(), static_cast<unsigned>(room.size()));
  ASSERT_GT(whole, 0);
  const std::string text(room.data(), static_cast<size_t>(whole));
  // The smallest size that works comes first. The last, 307,200 bytes, is far above the others, so
  // both ways of writing are covered.
  const size_t sizes[] = {static_cast<size_t>(whole) + 1, 65536, 65537, 300 * 1024};
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    // Eight spare bytes behind the size that is passed on. They belong to the vector, so an
    // overrun is reported by the check below and not left to chance.
    std::vector<char> buffer(size + 8, 'z');
    EXPECT_EQ(request->EncodeRequest(buffer.data(), static_cast<unsigned>(size)), whole);
    EXPECT_EQ(std::string(buffer.data()), text);
    for (size_t i = size; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 'z') << i;
  }
}

TEST_F(SipMessageWriterTest, AResponseKeepsAnyTransportTokenOfItsTopVia) {
  // SCTP (RFC 4168), WS and WSS (RFC 7118) and tokens of the future are written as received.
  const char* transports[] = {"SCTP", "WS", "WSS", "X-NEW"};
  for (const char* transport : transports) {
    SCOPED_TRACE(transport);
    // A response has to return the Via as it came so that the peer recognises it, so the whole
    // value including the token is compared, not just the transport.
    Message m = NewMessage(ISipMessage::RESPONSE, "INVITE");
    std::string via = std::string("SIP/2.0/") + transport + " 127.0.0.1:5070;branch=z9hG4bK1";
    m.response->put_ViaList(Vias(via).Get());
    VRefPtr<ISipPacket> packet;
    ASSERT_TRUE(m.response->CreateResponsePacket(&packet)) << Dump();
    EXPECT_NE(Bytes(packet.Get()).find("Via: " + via + "\r\n"), std::string::npos)
        << Bytes(packet.Get());
  }
}

TEST_F(SipMessageWriterTest, WithEveryPoolBufferTakenBothPacketOperationsFailWithOutOfMemory) {
  Message req = NewMessage(ISipMessage::REQUEST, "INVITE");
  Message resp = NewMessage(ISipMessage::RESPONSE, "INVITE");
  resp.response->put_ViaList(Vias("SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bK1").Get());
  // Comes after both messages are complete, so that the empty pool affects only the two packet
  // operations.
  TakeAllBuffers();
  // A plain pointer, so the checks can show that a failed call left it null. The same variable
  // serves the second call.
  ISipPacket* packet = nullptr;
  EXPECT_FALSE(req.request->CreateRequestPacket(nullptr, &packet));
  EXPECT_EQ(packet, nullptr);
  // Each operation reports the shortage under its own name, in addition to the pool's line.
  EXPECT_EQ(LoggedBy("KorvaneApi: Out of memory!", "CreateRequestPacket"), 1) << Dump();
  EXPECT_FALSE(resp.response->CreateResponsePacket(&packet));
  EXPECT_EQ(packet, nullptr);
  EXPECT_EQ(LoggedBy("KorvaneApi: Out of memory!", "CreateResponsePacket"), 1) << Dump();
  // One refused check-out for each operation. The refusal that ended TakeAllBuffers is not
  // included, because that method clears the capture afterwards.
  EXPECT_EQ(LoggedBy("No more available packet memory!", "CheckOutPacketMemory"), 2);
}

// While the message area is taken (a text written inside another's write), a packet's text is
// written in a pool buffer, which goes back to the pool (TearDown checks that all four are free
// and clear again); with the area and every pool buffer taken, both operations fail as with
// every pool buffer taken.
TEST_F(SipMessageWriterTest, PacketsWrittenWhileTheMessageAreaIsTakenTakeAPoolBufferAndGiveItBack) {
  Message req = NewMessage(ISipMessage::REQUEST, "INVITE");
  Message resp = NewMessage(ISipMessage::RESPONSE, "INVITE");
  const std::string via = "SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bK1";
  resp.response->put_ViaList(Vias(via).Get());
  // Takes the area when constructed and gives it back when the test's scope ends, also after a
  // failed ASSERT. An area that could not be taken is not given back. Leaving it taken would
  // change how later tests' messages are written.
  struct AreaTaken {
    char* area = SipTextWriter::TakeMessageArea();
    ~AreaTaken() {
      if (area) SipTextWriter::GiveBackMessageArea();
    }
  } held;
  ASSERT_NE(held.area, nullptr);
  // The second round repeats the work after the first round's packets were released at the end of
  // the loop body.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    VRefPtr<ISipPacket> request;
    ASSERT_TRUE(req.request->CreateRequestPacket(nullptr, &request)) << Dump();
    EXPECT_EQ(Bytes(request.Get()), kMinimalInvite);
    VRefPtr<ISipPacket> response;
    ASSERT_TRUE(resp.response->CreateResponsePacket(&response)) << Dump();
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the text begins with the status line's version.
    EXPECT_EQ(Bytes(response.Get()).rfind("SIP/2.0 ", 0), 0u) << Bytes(response.Get());
    EXPECT_NE(Bytes(response.Get()).find("\r\nVia: " + via + "\r\n"), std::string::npos)
        << Bytes(response.Get());
  }
  TakeAllBuffers();
  // All four were still there to be taken, so neither round kept a buffer. This also shows that
  // the pool is truly empty for the calls below.
  EXPECT_EQ(taken.size(), 4u);
  ISipPacket* packet = nullptr;
  EXPECT_FALSE(req.request->CreateRequestPacket(nullptr, &packet));
  EXPECT_EQ(packet, nullptr);
  EXPECT_FALSE(resp.response->CreateResponsePacket(&packet));
  EXPECT_EQ(packet, nullptr);
  EXPECT_EQ(LoggedBy("KorvaneApi: Out of memory!", "CreateRequestPacket"), 1) << Dump();
  EXPECT_EQ(LoggedBy("KorvaneApi: Out of memory!", "CreateResponsePacket"), 1) << Dump();
  EXPECT_EQ(LoggedBy("No more available packet memory!", "CheckOutPacketMemory"), 2);
}

// Texts just under and over one pool buffer, in every place a long text can come from.
TEST_F(SipMessageWriterTest, AMessageThatDoesNotFitIsRefusedWithOutOfMemory) {
  struct Case {
    const char* where;
    int kind;  // 0 custom header, 1 body, 2 Call-ID value, 3 Request-URI
  };
  const Case cases[] = {{"custom header", 0}, {"body", 1}, {"Call-ID", 2}, {"Request-URI", 3}};
  for (const Case& c : cases) {
    for (bool fits : {true, false}) {
      SCOPED_TRACE(std::string(c.where) + (fits ? " fitting" : " too long"));
      qxplatform::LogCaptureClear();
      Message m = NewMessage(ISipMessage::REQUEST, "INVITE");
      // Measured instead of written as a constant, so that the sizes below follow any change in
      // NewMessage. The minimal INVITE is 173 bytes, so the fitting growth is kBufferSize - 174
      // and the other one byte more.
      size_t base = m.Text().size();
      // One byte more than the room left ends the text one byte past the buffer.
      size_t grow = PacketMemoryPool::kBufferSize - 1 - base + (fits ? 0 : 1);
      switch (c.kind) {
        case 0:
          // "X-Long: " and the line end are 10 bytes of the growth.
          m.request->put_Header("X-Long", std::string(grow - 10, 'x').c_str());
          break;
        case 1: {
          VRefPtr<ISipContent> body;
          ASSERT_TRUE(Factory()->CreateSipContent(&body));
          // The body's headers add "Content-Length: NNNNN" over "Content-Length: 0".
          body->put_Body(VString(std::string(grow - 4, 'b').c_str()));
          m.request->put_Content(body.Get());
          break;
        }
        case 2:
          // The extra characters go in front of the original value, which base already counts, so
          // the line grows by exactly grow.
          m.callId->text = "Call-ID: " + std::string(grow, 'c') + "c1@a.example\r\n";
          break;
        default:
          m.uri->text += std::string(grow, 'u');
          break;
      }
      VRefPtr<ISipPacket> packet;
      EXPECT_EQ(m.request->CreateRequestPacket(nullptr, &packet), fits) << Dump();
      EXPECT_EQ(packet.IsNull(), !fits);
      // The refusal is logged as a lack of memory and is expected once; the fitting text has to
      // leave no such line.
      EXPECT_EQ(LoggedBy("KorvaneApi: Out of memory!", "CreateRequestPacket"), fits ? 0 : 1)
          << Dump();
      if (fits) {
        // Exactly full apart from the NUL, which confirms that the arithmetic above reached the
        // limit and the fitting row was not merely short.
        EXPECT_EQ(Bytes(packet.Get()).size(), PacketMemoryPool::kBufferSize - 1);
      }
      // Filled with 'z' so that the empty string expected after a refusal has to be written by
      // EncodeRequest.
      std::vector<char> buffer(PacketMemoryPool::kBufferSize, 'z');
      EXPECT_EQ(m.request->EncodeRequest(buffer.data()) > 0, fits);
      if (!fits) {
        EXPECT_EQ(buffer[0], '\0');
      }
    }
  }
}

TEST_F(SipMessageWriterTest, ARequestWithoutMethodIsRefusedNotWritten) {
  Message m = NewMessage(ISipMessage::REQUEST, nullptr);
  VRefPtr<ISipPacket> packet;
  EXPECT_FALSE(m.request->CreateRequestPacket(nullptr, &packet));
  EXPECT_TRUE(packet.IsNull());
  // Counted before EncodeRequest is called below, since that is refused for the same reason.
  EXPECT_EQ(LoggedBy("_sipMethod is NULL", "WriteRequest"), 1) << Dump();
  char buffer[64] = "zz";
  EXPECT_EQ(m.request->EncodeRequest(buffer), 0);
  // The previous content is replaced by an empty string, so a caller that ignores the count does
  // not send old bytes.
  EXPECT_STREQ(buffer, "");
}

// An extension-header list that hands its one entry out byte for byte (a copy of it is
// itself), so that any byte reaches the writer.
class OneHeaderList : public ISipCustomHeaderList {
 public:
  VString name;
  VString value;
  // Hands out itself with one more reference. Copying through the ordinary setters would take C
  // strings, which end at a NUL, and that byte would not reach the writer.
  bool CreateCopy(ISipCustomHeaderList** copy) override {
    AddRef();
    *copy = this;
    return true;
  }
  int Encode(char*) override { return 0; }
  bool SetHeader(int, const char*) override { return false; }
  bool SetHeader(int, int) override { return false; }
  bool SetHeader(const char*, const char*) override { return false; }
  bool SetHeader(const char*, int) override { return false; }
  bool put_Header(ISipHeader*, ISipParser*) override { return false; }
  bool put_Header(ISipHeader*, VString) override { return false; }
  bool get_Header(int, uint32_t*) override { return false; }
  bool get_Header(int, VString&) override { return false; }
  unsigned int get_HeaderSize(int) override { return 0; }
  bool get_Header(int, unsigned int, VString&) override { return false; }
  bool get_HeaderEx(const char*, VString&) override { return false; }
  // Index 0 is the one entry, in agreement with get_HeaderCount; a higher index is refused and
  // leaves both strings unchanged.
  bool get_HeaderEx(unsigned int index, VString& n, VString& v) override {
    if (index != 0) return false;
    n = name;
    v = value;
    return true;
  }
  unsigned int get_HeaderCount() override { return 1; }
};

TEST_F(SipMessageWriterTest, ExtensionHeadersWithLineBreaksOrNulAreRefused) {
  struct Case {
    const char* what;
    std::string name;
    std::string value;
    bool refused;
  };
  // For embedded NULs the string is built with an explicit length, because a plain literal would
  // end at the first one: "a\0b" with length 3 keeps all three bytes. Tabs, spaces and bytes above
  // 127 are no line breaks and have to pass unchanged.
  const Case cases[] = {
      {"CR in value", "X-A", "a\rInjected: 1", true},
      {"LF in value", "X-A", "a\nInjected: 1", true},
      {"CRLF in value", "X-A", "a\r\nInjected: 1", true},
      {"NUL in value", "X-A", std::string("a\0b", 3), true},
      {"LF in name", "X-A\nInjected", "1", true},
      {"CR in name", "X\r", "1", true},
      {"NUL in name", std::string("X\0Y", 3), "1", true},
      {"tab and spaces", "X-A", "a\t b  c", false},
      // Values of sixteen bytes and more are looked at sixteen bytes a step.
      {"CR inside the second step", "X-A", std::string(20, 'a') + "\r" + std::string(19, 'b'), true},
      {"LF as the last of 17", "X-A", std::string(16, 'a') + "\n", true},
      {"NUL first of 32", "X-A", std::string(1, '\0') + std::string(31, 'a'), true},
      {"tab inside a long value", "X-A", std::string(20, 'a') + "\t" + std::string(20, 'b'), false},
      {"bytes above 127", "X-A", std::string(18, '\xC3'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qxplatform::LogCaptureClear();
    Message m = NewMessage(ISipMessage::REQUEST, "MESSAGE");
    VRefPtr<OneHeaderList> custom = Make<OneHeaderList>();
    // Passes the data with its length for the same reason: a constructor from a C string would cut
    // the name at a NUL.
    custom->name = VString(c.name.data(), static_cast<int>(c.name.size()));
    custom->value = VString(c.value.data(), static_cast<int>(c.value.size()));
    m.common->put_CustomHeaderList(custom.Get());
    VRefPtr<ISipPacket> packet;
    EXPECT_EQ(m.request->CreateRequestPacket(nullptr, &packet), !c.refused);
    EXPECT_EQ(packet.IsNull(), c.refused);
    // The message is refused as a whole, with one line naming the header's index. Dropping only
    // that header or altering its value would not satisfy the row.
    EXPECT_EQ(
        LoggedBy("KorvaneApi: Header 0 carries CR, LF or NUL; message refused!", "WriteHeaders"),
        c.refused ? 1 : 0)
        << Dump();
    // The refusal has a reason of its own and must not be reported as a buffer that was too small.
    EXPECT_EQ(LoggedBy("KorvaneApi: Out of memory!", "CreateRequestPacket"), 0);
    if (!c.refused) {
      EXPECT_NE(Bytes(packet.Get()).find("X-A: " + c.value + "\r\n"), std::string::npos);
    }
  }
  // Through the message's own list a line break is refused the same way.
  Message m = NewMessage(ISipMessage::REQUEST, "MESSAGE");
  // Here the header passes through the message's real list, so the check works for ordinary
  // callers as well and not just for the class above.
  m.request->put_Header("X-A", "a\r\nInjected: 1");
  VRefPtr<ISipPacket> packet;
  EXPECT_FALSE(m.request->CreateRequestPacket(nullptr, &packet));
  Message ok = NewMessage(ISipMessage::REQUEST, "MESSAGE");
  ok.request->put_Header("X-A", "plain value");
  EXPECT_NE(ok.Text().find("X-A: plain value\r\n"), std::string::npos);
}

// Values of 16 bytes and more are looked at sixteen bytes a step, the last step overlapping,
// values of four to fifteen bytes in two words that overlap: a break is found in the first
// step, across the steps' seam and in the overlapped last bytes; other low bytes (tab, VT, FF)
// are written as they stand.
TEST_F(SipMessageWriterTest, LongerExtensionValuesAreRefusedWhereverTheBreakLies) {
  struct Case {
    size_t length;
    size_t at;
  };
  // The positions sit at the seams. For length 17 the steps cover bytes 0 to 15 and then 1 to 16,
  // so position 16 is seen only by the second. For length 40 they cover 0 to 15, 16 to 31 and 24
  // to 39, which makes 24 the first overlapped byte and 39 the last. For length 7, two four-byte
  // words would cover 0 to 3 and 3 to 6 and share byte 3.
  const Case cases[] = {{4, 0},   {4, 3},   {5, 2},   {7, 3},   {7, 6},   {8, 0},
                        {8, 7},   {9, 4},   {12, 5},  {15, 7},  {15, 14}, {16, 0},
                        {16, 15}, {17, 0},  {17, 15}, {17, 16}, {31, 16}, {31, 30},
                        {32, 15}, {32, 16}, {32, 31}, {33, 32}, {40, 20}, {40, 24},
                        {40, 39}};
  const char breaks[] = {'\r', '\n', '\0'};
  // A request carrying one extension header X-A with the value.
  auto Write = [this](const std::string& value, ISipPacket** packet) {
    Message m = NewMessage(ISipMessage::REQUEST, "MESSAGE");
    VRefPtr<OneHeaderList> custom = Make<OneHeaderList>();
    custom->name = VString("X-A");
    custom->value = VString(value.data(), static_cast<int>(value.size()));
    m.common->put_CustomHeaderList(custom.Get());
    // The message is released on return, so the packet handed out has to stand on its own.
    return m.request->CreateRequestPacket(nullptr, packet);
  };
  for (const Case& c : cases) {
    for (char b : breaks) {
      SCOPED_TRACE(testing::Message() << "length " << c.length << ", byte " << int(b) << " at "
                                      << c.at);
      std::string value(c.length, 'v');
      // A single byte is changed and all the others are 'v', so a refusal can only be due to this
      // position.
      value[c.at] = b;
      VRefPtr<ISipPacket> packet;
      EXPECT_FALSE(Write(value, &packet));
      EXPECT_TRUE(packet.IsNull());
    }
  }
  // Without a break the same lengths are written as they stand, low bytes that are no break
  // among them.
  for (size_t length : {4, 5, 7, 8, 9, 12, 15, 16, 17, 31, 32, 33, 40}) {
    // 'v' leaves the value plain. Tab (9) lies directly below LF (10), and VT (11) and FF (12) lie
    // between LF and CR (13), so a check that tested a range instead of the exact bytes would
    // refuse them.
    for (char low : {'v', '\t', '\x0b', '\x0c'}) {
      SCOPED_TRACE(testing::Message() << "length " << length << ", byte " << int(low));
      std::string value(length, 'v');
      // Puts the low byte in the middle and at the very end; for length 17 these are positions 8
      // and 16, the second of which lies in the overlapping last step.
      value[length / 2] = low;
      value[length - 1] = low;
      VRefPtr<ISipPacket> packet;
      ASSERT_TRUE(Write(value, &packet));
      EXPECT_NE(Bytes(packet.Get()).find("\r\nX-A: " + value + "\r\n"), std::string::npos);
    }
  }
}

TEST_F(SipMessageWriterTest, ATargetWithoutDestinationFailsAndGivesTheBufferBack) {
  Message m = NewMessage(ISipMessage::REQUEST, "INVITE");
  // Makes the stub report no destination while its text stays valid, so the request line could be
  // written and only the address is lacking. That the buffer went back is checked by TearDown.
  m.uri->destination = false;
  VRefPtr<ISipPacket> packet;
  EXPECT_FALSE(m.request->CreateRequestPacket(nullptr, &packet));
  EXPECT_EQ(LoggedBy("KorvaneApi: No destination address!", "CreateRequestPacket"), 1) << Dump();
  // A request without Request-URI and no target has no next hop either.
  VRefPtr<ISipMessage> bare;
  ASSERT_TRUE(Factory()->CreateSipMessage(&bare));
  bare->put_MessageType(ISipMessage::REQUEST);
  VRefPtr<IKorvaneRequest> none;
  ASSERT_TRUE(bare->get_Request(&none));
  // The first half logged the same line, so without clearing, the count below would be 2.
  qxplatform::LogCaptureClear();
  // This message has no method either, yet the complaint expected is the one about the address.
  EXPECT_FALSE(none->CreateRequestPacket(nullptr, &packet));
  EXPECT_EQ(LoggedBy("KorvaneApi: No destination address!", "CreateRequestPacket"), 1) << Dump();
}

TEST_F(SipMessageWriterTest, AResponseWithoutTopViaFailsTheCheck) {
  Message m = NewMessage(ISipMessage::RESPONSE, "INVITE");
  VRefPtr<ISipPacket> packet;
  // Without a Via there is no return address to send to; the call logs the failed check and
  // returns false with no packet.
  EXPECT_FALSE(m.response->CreateResponsePacket(&packet));
  EXPECT_TRUE(packet.IsNull());
  EXPECT_TRUE(AssertionLogged("bResult", kWriterSource)) << Dump();
}

TEST_F(SipMessageWriterTest, PacketOperationsOnTheWrongKindAssertAndGoOn) {
  Message resp = NewMessage(ISipMessage::RESPONSE, "INVITE");
  CSipMessage* object = dynamic_cast<CSipMessage*>(resp.response.Get());
  // Gives the response a target, so the call gets past the question of where to send and the
  // assertion on the message type is what is examined.
  object->put_RequestURI(resp.uri.Get());
  VRefPtr<ISipPacket> packet;
  // The result is ignored on purpose: what matters is that the wrong type is logged and the
  // process carries on. If a packet is made, its pointer releases it.
  object->CreateRequestPacket(nullptr, &packet);
  EXPECT_TRUE(AssertionLogged("m_nMessageType == REQUEST", kWriterSource)) << Dump();
  Message req = NewMessage(ISipMessage::REQUEST, "INVITE");
  VRefPtr<ISipPacket> other;
  // The cast to the implementing class is needed because the request view is meant for requests
  // only.
  dynamic_cast<CSipMessage*>(req.request.Get())->CreateResponsePacket(&other);
  EXPECT_TRUE(AssertionLogged("m_nMessageType == RESPONSE", kWriterSource)) << Dump();
}

}  // namespace

namespace {

// Moves on by one character after each hit, so overlapping hits count too: "aa" occurs twice in
// "aaa".
size_t Occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

TEST_F(SipMessageWriterTest, AMaxForwardsKeptAsTextIsWrittenOnceInItsPlaceAndNeverInAResponse) {
  Message request = NewMessage(ISipMessage::REQUEST, "OPTIONS");
  // Stored by name as text, not as a typed value. The writer has to recognise the name, use the
  // value on the Max-Forwards line and leave it out of the extension headers.
  request.request->put_Header("Max-Forwards", "12");
  std::string text = request.Text();
  EXPECT_EQ(Occurrences(text, "Max-Forwards"), 1u) << text;
  // The first CRLF ends the request line, so two characters further the second line begins. The
  // header has to stand there, ahead of everything else.
  EXPECT_EQ(text.find("Max-Forwards: 12\r\n"), text.find("\r\n") + 2) << text;
  // A typed value wins over the text.
  auto typed = Make<TextMaxForwards>();
  typed->text = "Max-Forwards: 5\r\n";
  request.request->put_MaxForwards(typed.Get());
  text = request.Text();
  EXPECT_EQ(Occurrences(text, "Max-Forwards"), 1u) << text;
  EXPECT_NE(text.find("Max-Forwards: 5\r\n"), std::string::npos) << text;

  // Extension names near it, shorter, longer or of its length, are lines of their own.
  Message near = NewMessage(ISipMessage::REQUEST, "OPTIONS");
  // The names have 11, 12 and 13 characters and the real one has 12, so neither comparing the
  // length nor comparing a prefix is enough to tell them apart. None of them may replace the
  // default of 70.
  near.request->put_Header("Max-Forward", "1");
  near.request->put_Header("Max-Forwardz", "2");
  near.request->put_Header("Max-Forwardss", "3");
  text = near.Text();
  EXPECT_NE(text.find("\r\nMax-Forward: 1\r\nMax-Forwardz: 2\r\nMax-Forwardss: 3\r\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Max-Forwards: 70\r\n"), text.find("\r\n") + 2) << text;

  Message response = NewMessage(ISipMessage::RESPONSE, "OPTIONS");
  // Needed only so that the response has somewhere to go; without it no packet would be made and
  // nothing could be examined.
  response.response->put_ViaList(Vias("SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bK1").Get());
  response.response->put_Header("Max-Forwards", "12");
  VRefPtr<ISipPacket> packet;
  ASSERT_TRUE(response.response->CreateResponsePacket(&packet));
  EXPECT_EQ(Bytes(packet.Get()).find("Max-Forwards"), std::string::npos) << Bytes(packet.Get());
}

}  // namespace
