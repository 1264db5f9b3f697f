// Message identities: the comparisons on hand-filled identities, and the identities the
// parser gives real messages (retransmission, answer, CANCEL, ACK, digests).
#include <gtest/gtest.h>

#include <string>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVMD5.h"
#include "BaseApi/VRefPtr.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/ISipCallID.h"
#include "KorvaneApi/ISipID.h"
#include "KorvaneApi/ISipMethod.h"
#include "KorvaneApi/ISipTag.h"
#include "KorvaneTestUtil.h"
#include "SipMessageSamples.h"

namespace {

IKorvaneFactory* Factory() { return IKorvaneFactory::GetKorvaneFactory(); }

VRefPtr<IVMD5> Digest(const char* text) {
  VRefPtr<IVMD5> md5;
  IBaseApi::GetBaseFactory()->CreateMD5(&md5);
  md5->Update(text);
  md5->Encode(static_cast<uint32_t*>(nullptr));
  return md5;
}

VRefPtr<ISipMethod> Method(int number) {
  VRefPtr<ISipMethod> method;
  Factory()->CreateSipMethod(&method);
  method->put_Name(number);
  return method;
}

VRefPtr<ISipTag> Tag(const char* text) {
  VRefPtr<ISipTag> tag;
  Factory()->CreateSipTag(&tag);
  tag->put_Tag(text);
  return tag;
}

// type 0 request, 1 response; request names the request ID's source text.
VRefPtr<ISipID> Id(int type, int method, const char* request, const char* serverTag = nullptr,
                   const char* clientTag = "c1") {
  VRefPtr<ISipID> id;
  EXPECT_TRUE(Factory()->CreateSipID(&id));
  id->put_MessageType(type);
  id->put_Method(Method(method).Get());
  id->put_RequestID(Digest(request).Get());
  if (serverTag) id->put_ServerTag(Tag(serverTag).Get());
  if (clientTag) id->put_ClientTag(Tag(clientTag).Get());
  return id;
}

VRefPtr<ISipID> IdOf(const VRefPtr<ISipMessage>& message) {
  VRefPtr<ISipID> id;
  if (!message.IsNull()) message->get_SipID(&id);
  return id;
}

class SipIDTest : public ::testing::Test {
 protected:
  void SetUp() override { qxplatform::LogCaptureClear(); }
};

constexpr int kReq = 0;
constexpr int kResp = 1;

struct CompareCase {
  const char* what;
  VRefPtr<ISipID> (*self)();
  VRefPtr<ISipID> (*other)();
  bool isomorphic;
  bool triggered;
  bool stopped;
};

const CompareCase kCompareCases[] = {
    {"a request and its retransmission", [] { return Id(kReq, ISipMethod::INVITE, "r1"); },
     [] { return Id(kReq, ISipMethod::INVITE, "r1"); }, true, false, false},
    {"a 200 and its INVITE", [] { return Id(kResp, ISipMethod::INVITE, "r1", "s1"); },
     [] { return Id(kReq, ISipMethod::INVITE, "r1"); }, false, true, false},
    {"a 200 and an INVITE of another CSeq", [] { return Id(kResp, ISipMethod::INVITE, "r1"); },
     [] { return Id(kReq, ISipMethod::INVITE, "r2"); }, false, false, false},
    {"a 200 to BYE and an INVITE of the same CSeq", [] { return Id(kResp, ISipMethod::BYE, "r1"); },
     [] { return Id(kReq, ISipMethod::INVITE, "r1"); }, false, false, false},
    {"an INVITE and its 200", [] { return Id(kReq, ISipMethod::INVITE, "r1"); },
     [] { return Id(kResp, ISipMethod::INVITE, "r1", "s1"); }, false, false, true},
    {"an INVITE and its CANCEL", [] { return Id(kReq, ISipMethod::INVITE, "r1"); },
     [] { return Id(kReq, ISipMethod::CANCEL, "r1"); }, false, false, true},
    {"a CANCEL and another CANCEL", [] { return Id(kReq, ISipMethod::CANCEL, "r1"); },
     [] { return Id(kReq, ISipMethod::CANCEL, "r1"); }, true, false, false},
    {"an ACK and the 200 to INVITE", [] { return Id(kReq, ISipMethod::ACK, "r1", "s1"); },
     [] { return Id(kResp, ISipMethod::INVITE, "r1", "s1"); }, false, true, false},
    {"an ACK and a 200 to INVITE from another fork",
     [] { return Id(kReq, ISipMethod::ACK, "r1", "s1"); },
     [] { return Id(kResp, ISipMethod::INVITE, "r1", "s2"); }, false, false, false},
    {"a 200 to INVITE and its ACK", [] { return Id(kResp, ISipMethod::INVITE, "r1", "s1"); },
     [] { return Id(kReq, ISipMethod::ACK, "r1", "s1"); }, false, false, true},
    {"a 200 to INVITE and an ACK without the tag",
     [] { return Id(kResp, ISipMethod::INVITE, "r1", "s1"); },
     [] { return Id(kReq, ISipMethod::ACK, "r1"); }, false, false, false},
    {"a response and the same response with another To tag",
     [] { return Id(kResp, ISipMethod::INVITE, "r1", "s1"); },
     [] { return Id(kResp, ISipMethod::INVITE, "r1", "s2"); }, false, false, false},
};

TEST_F(SipIDTest, ComparisonsFollowTypeMethodRequestIdAndServerTag) {
  for (const CompareCase& c : kCompareCases) {
    VRefPtr<ISipID> self = c.self();
    VRefPtr<ISipID> other = c.other();
    EXPECT_EQ(self->IsIsomorphic(other.Get()), c.isomorphic) << c.what;
    EXPECT_EQ(self->IsTriggeredBy(other.Get()), c.triggered) << c.what;
    EXPECT_EQ(self->IsStoppedBy(other.Get()), c.stopped) << c.what;
  }
}

TEST_F(SipIDTest, AFinalResponseToByeIsNotStoppedAndLogsTheAssertion) {
  VRefPtr<ISipID> ok = Id(kResp, ISipMethod::BYE, "r1", "s1");
  VRefPtr<ISipID> ack = Id(kReq, ISipMethod::ACK, "r1", "s1");
  EXPECT_FALSE(ok->IsStoppedBy(ack.Get()));
  EXPECT_TRUE(korvanetest::AssertionLogged("GetMethod() == ISipMethod::INVITE",
                                           "2_Library/04_0_ZIDAziz/KorvaneApi/CSipID.cpp"))
      << korvanetest::Dump();
}

TEST_F(SipIDTest, AnIdentityWithoutMethodOrRequestIdComparesFalse) {
  VRefPtr<ISipID> empty;
  ASSERT_TRUE(Factory()->CreateSipID(&empty));
  VRefPtr<ISipID> full = Id(kReq, ISipMethod::INVITE, "r1");
  EXPECT_FALSE(empty->IsIsomorphic(full.Get()));
  EXPECT_FALSE(full->IsIsomorphic(empty.Get()));
  EXPECT_FALSE(full->IsTriggeredBy(empty.Get()));
  EXPECT_FALSE(full->IsStoppedBy(empty.Get()));
  EXPECT_FALSE(full->IsIsomorphic(nullptr));
}

TEST_F(SipIDTest, SettersAndGettersHandOutWhatWasPut) {
  VRefPtr<ISipID> id = Id(kResp, ISipMethod::REGISTER, "r1");
  int type = -1;
  id->get_MessageType(&type);
  EXPECT_EQ(type, kResp);
  int method = -1;
  EXPECT_TRUE(id->get_Method(&method));
  EXPECT_EQ(method, ISipMethod::REGISTER);
  VRefPtr<IVMD5> digest;
  EXPECT_TRUE(id->get_RequestID(&digest));
  EXPECT_TRUE(digest->IsEqual(Digest("r1").Get()));
  VRefPtr<IVMD5> none;
  EXPECT_FALSE(id->get_CompartmentID(&none));
  VRefPtr<ISipTag> local;
  EXPECT_FALSE(id->get_LocalTag(&local));
  id->put_LocalTag(Tag("mine").Get());
  EXPECT_TRUE(id->get_LocalTag(&local));
  EXPECT_EQ(local->GetTag(), "mine");
  EXPECT_FALSE(id->get_RequestID(nullptr));
}

// ---- identities of parsed messages ----

TEST_F(SipIDTest, ARetransmittedInviteIsIsomorphic) {
  VRefPtr<ISipID> first = IdOf(sipsamples::Parse(sipsamples::Invite()));
  VRefPtr<ISipID> again = IdOf(sipsamples::Parse(sipsamples::Invite()));
  ASSERT_FALSE(first.IsNull());
  ASSERT_FALSE(again.IsNull());
  EXPECT_TRUE(first->IsIsomorphic(again.Get()));
  EXPECT_TRUE(first->IsSameCall(again.Get()));
}

TEST_F(SipIDTest, The200IsTriggeredByItsInviteAndStopsIt) {
  VRefPtr<ISipID> invite = IdOf(sipsamples::Parse(sipsamples::Invite()));
  VRefPtr<ISipID> ok = IdOf(sipsamples::Parse(sipsamples::InviteOk()));
  ASSERT_FALSE(invite.IsNull());
  ASSERT_FALSE(ok.IsNull());
  EXPECT_FALSE(invite->IsIsomorphic(ok.Get()));
  EXPECT_TRUE(ok->IsTriggeredBy(invite.Get()));
  EXPECT_FALSE(invite->IsTriggeredBy(ok.Get()));
  EXPECT_TRUE(invite->IsStoppedBy(ok.Get()));
  EXPECT_TRUE(invite->IsSameCall(ok.Get()));
}

TEST_F(SipIDTest, AnInviteIsStoppedByItsCancelAndACancelIsNot) {
  VRefPtr<ISipID> invite = IdOf(sipsamples::Parse(sipsamples::Invite()));
  VRefPtr<ISipID> cancel = IdOf(sipsamples::Parse(sipsamples::Cancel()));
  VRefPtr<ISipID> cancel2 = IdOf(sipsamples::Parse(sipsamples::Cancel()));
  ASSERT_FALSE(invite.IsNull());
  ASSERT_FALSE(cancel.IsNull());
  VRefPtr<IVMD5> a, b;
  ASSERT_TRUE(invite->get_RequestID(&a));
  ASSERT_TRUE(cancel->get_RequestID(&b));
  EXPECT_TRUE(a->IsEqual(b.Get()));
  EXPECT_TRUE(invite->IsStoppedBy(cancel.Get()));
  EXPECT_FALSE(cancel->IsStoppedBy(cancel2.Get()));
  EXPECT_FALSE(invite->IsIsomorphic(cancel.Get()));
}

TEST_F(SipIDTest, TheAckAnswersThe200AndStopsIt) {
  VRefPtr<ISipID> ok = IdOf(sipsamples::Parse(sipsamples::InviteOk()));
  VRefPtr<ISipID> ack = IdOf(sipsamples::Parse(sipsamples::Ack()));
  ASSERT_FALSE(ok.IsNull());
  ASSERT_FALSE(ack.IsNull());
  EXPECT_TRUE(ack->IsTriggeredBy(ok.Get()));
  EXPECT_TRUE(ok->IsStoppedBy(ack.Get()));
}

TEST_F(SipIDTest, TheRequestIdChangesWithTheCSeqNumberOnly) {
  VRefPtr<ISipID> one = IdOf(sipsamples::Parse(sipsamples::Invite("x@y", 1)));
  VRefPtr<ISipID> two = IdOf(sipsamples::Parse(sipsamples::Invite("x@y", 2)));
  ASSERT_FALSE(one.IsNull());
  ASSERT_FALSE(two.IsNull());
  VRefPtr<IVMD5> c1, c2, r1, r2;
  ASSERT_TRUE(one->get_CompartmentID(&c1));
  ASSERT_TRUE(two->get_CompartmentID(&c2));
  EXPECT_TRUE(c1->IsEqual(c2.Get()));
  ASSERT_TRUE(one->get_RequestID(&r1));
  ASSERT_TRUE(two->get_RequestID(&r2));
  EXPECT_FALSE(r1->IsEqual(r2.Get()));
  EXPECT_FALSE(one->IsIsomorphic(two.Get()));
  EXPECT_TRUE(one->IsSameCall(two.Get()));
}

TEST_F(SipIDTest, DigestsAreThoseOfTheCallIdAndCSeqBytes) {
  VRefPtr<ISipID> id = IdOf(sipsamples::Parse(sipsamples::Invite("local@global", 0x01020304)));
  ASSERT_FALSE(id.IsNull());
  VRefPtr<IVMD5> compartment = Digest("local@global");
  VRefPtr<IVMD5> got;
  ASSERT_TRUE(id->get_CompartmentID(&got));
  EXPECT_TRUE(got->IsEqual(compartment.Get()));
  VString hex;
  compartment->Encode(hex);
  VRefPtr<IVMD5> request;
  IBaseApi::GetBaseFactory()->CreateMD5(&request);
  request->Update(hex.GetConstData());
  request->Update(' ');
  const unsigned char cseq[4] = {0x04, 0x03, 0x02, 0x01};
  request->Update(cseq, 4);
  request->Encode(static_cast<uint32_t*>(nullptr));
  VRefPtr<IVMD5> gotRequest;
  ASSERT_TRUE(id->get_RequestID(&gotRequest));
  EXPECT_TRUE(gotRequest->IsEqual(request.Get()));
}

// The identity is the parsed message's, however its values are changed before it is first
// asked for.
TEST_F(SipIDTest, TheIdentityKeepsTheParsedValuesWhenTheMessageChangesFirst) {
  struct Case {
    const char* what;
    void (*change)(ISipMessage* message, IKorvaneRequest* request);
  };
  const Case cases[] = {
      {"CSeq number", [](ISipMessage*, IKorvaneRequest* r) { r->put_CSeqNumber(9); }},
      {"Call-ID replaced",
       [](ISipMessage* m, IKorvaneRequest*) {
         VRefPtr<ISipCallID> other;
         Factory()->CreateSipCallID(&other);
         other->SetLocal("other");
         m->put_CallID(other.Get());
       }},
      {"Call-ID changed in place",
       [](ISipMessage*, IKorvaneRequest* r) {
         VRefPtr<ISipCallID> held;
         if (r->get_CallID(&held)) held->SetLocal("other");
       }},
  };
  VRefPtr<IVMD5> compartment = Digest("local@global");
  VString hex;
  compartment->Encode(hex);
  VRefPtr<IVMD5> request;
  IBaseApi::GetBaseFactory()->CreateMD5(&request);
  request->Update(hex.GetConstData());
  request->Update(' ');
  const unsigned char cseq[4] = {0x04, 0x03, 0x02, 0x01};
  request->Update(cseq, 4);
  request->Encode(static_cast<uint32_t*>(nullptr));
  for (const Case& k : cases) {
    VRefPtr<ISipMessage> message = sipsamples::Parse(sipsamples::Invite("local@global", 0x01020304));
    ASSERT_FALSE(message.IsNull()) << k.what;
    VRefPtr<IKorvaneRequest> view;
    ASSERT_TRUE(message->get_Request(&view)) << k.what;
    k.change(message.Get(), view.Get());
    VRefPtr<ISipID> id = IdOf(message);
    ASSERT_FALSE(id.IsNull()) << k.what;
    VRefPtr<IVMD5> got;
    ASSERT_TRUE(id->get_CompartmentID(&got)) << k.what;
    EXPECT_TRUE(got->IsEqual(compartment.Get())) << k.what;
    ASSERT_TRUE(id->get_RequestID(&got)) << k.what;
    EXPECT_TRUE(got->IsEqual(request.Get())) << k.what;
  }
}

TEST_F(SipIDTest, CallIdsWithAndWithoutGlobalPartAreDifferentCompartments) {
  VRefPtr<ISipID> with = IdOf(sipsamples::Parse(sipsamples::Invite("abc@host")));
  VRefPtr<ISipID> without = IdOf(sipsamples::Parse(sipsamples::Invite("abc")));
  ASSERT_FALSE(with.IsNull());
  ASSERT_FALSE(without.IsNull());
  VRefPtr<IVMD5> a, b;
  ASSERT_TRUE(with->get_CompartmentID(&a));
  ASSERT_TRUE(without->get_CompartmentID(&b));
  EXPECT_FALSE(a->IsEqual(b.Get()));
  EXPECT_FALSE(with->IsSameCall(without.Get()));
}

TEST_F(SipIDTest, ARequestFromTheOtherSideIsTheSameCallWithReverseTag) {
  VRefPtr<ISipID> invite = IdOf(sipsamples::Parse(sipsamples::Invite()));
  // Bob's BYE: From carries Bob's tag, To carries Alice's.
  std::string bye =
      "BYE sip:alice@pc33.atlanta.example.com SIP/2.0\r\n"
      "Via: SIP/2.0/UDP 192.0.2.4;branch=z9hG4bKnashds10\r\n"
      "From: Bob <sip:bob@biloxi.example.com>;tag=a6c85cf\r\n"
      "To: Alice <sip:alice@atlanta.example.com>;tag=1928301774\r\n"
      "Call-ID: a84b4c76e66710@pc33.atlanta.example.com\r\n"
      "CSeq: 231 BYE\r\n"
      "Content-Length: 0\r\n\r\n";
  VRefPtr<ISipID> reverse = IdOf(sipsamples::Parse(bye));
  ASSERT_FALSE(invite.IsNull());
  ASSERT_FALSE(reverse.IsNull());
  EXPECT_FALSE(invite->IsSameCall(reverse.Get()));
  EXPECT_TRUE(invite->IsSameCallWithReverseTag(reverse.Get()));
}

}  // namespace
