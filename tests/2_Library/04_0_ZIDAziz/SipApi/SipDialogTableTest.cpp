// The stack's dialog table: received requests and responses land in the dialog RFC 3261
// section 12 says (early and confirmed dialogs, forked responses, unknown To tags), a request
// that matches none founds a new dialog, released numbers are reused.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "KorvaneApi/ISipRoute.h"
#include "KorvaneApi/ISipRouteList.h"
#include "KorvaneApi/ISipUri.h"
#include "SipDialog.h"
#include "SipFactory.h"
#include "SipStack.h"
#include "SipTestMessages.h"

namespace {

VRefPtr<ISipTag> Tag(const char* text) {
  VRefPtr<ISipTag> tag;
  IKorvaneFactory::GetKorvaneFactory()->CreateSipTag(&tag);
  tag->put_Tag(text);
  return tag;
}

VRefPtr<ISipCallID> CallId(const char* local) {
  VRefPtr<ISipCallID> id;
  IKorvaneFactory::GetKorvaneFactory()->CreateSipCallID(&id);
  id->SetLocal(local);
  return id;
}

// A message with the given Call-ID, From tag and To tag (empty: none).
std::string Message(bool request, const std::string& method, int status, const std::string& callId,
                    const std::string& fromTag, const std::string& toTag) {
  std::string start = request ? method + " sip:bob@example.com SIP/2.0\r\n"
                              : "SIP/2.0 " + std::to_string(status) + " Reason\r\n";
  return start + "Via: SIP/2.0/UDP 192.0.2.1;branch=z9hG4bK" + callId + fromTag + toTag + "\r\n"
         "From: <sip:alice@example.com>" + (fromTag.empty() ? "" : ";tag=" + fromTag) + "\r\n"
         "To: <sip:bob@example.com>" + (toTag.empty() ? "" : ";tag=" + toTag) + "\r\n"
         "Call-ID: " + callId + "\r\nCSeq: 1 " + method + "\r\nContent-Length: 0\r\n\r\n";
}

// A dialog's From/To as the dialog keeps it: From tag ours, To tag the peer's.
VRefPtr<ISipFromTo> Pair(const char* local, const char* remote) {
  VRefPtr<ISipFromTo> pair;
  IKorvaneFactory::GetKorvaneFactory()->CreateSipFromTo(&pair);
  if (local) pair->put_ClientTag(Tag(local).Get());
  if (remote) pair->put_ServerTag(Tag(remote).Get());
  return pair;
}

VRefPtr<ISipTag> RemoteTag(SipDialog* d) {
  VRefPtr<ISipFromTo> pair;
  VRefPtr<ISipTag> tag;
  if (d->GetFromTo(&pair)) pair->get_ServerTag(&tag);
  return tag;
}

VRefPtr<ISipRouteList> Routes(SipDialog* d) {
  VRefPtr<ISipRouteList> routes;
  d->GetRouteList(&routes);
  return routes;
}

VRefPtr<ISipUri> Target(SipDialog* d) {
  VRefPtr<ISipUri> uri;
  d->GetRemoteTarget(&uri);
  return uri;
}

int Id(SipDialog* d) {
  int id = -1;
  d->GetID(&id);
  return id;
}

// What reached a dialog: a request makes a server transaction, a response to INVITE is
// learnt (the dialog takes its From/To).
struct Seen {
  uint32_t transactions;
  ISipFromTo* fromTo;
};
Seen SeenBy(SipDialog* d) {
  VRefPtr<ISipFromTo> pair;
  d->GetFromTo(&pair);
  return Seen{d->GetTransactionCount(), pair.Get()};
}

class SipDialogTableTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SipFactory::Get()->CreateSipStack(&_stack)); }

  VRefPtr<SipDialog> Dialog(const char* callId, int state, const char* local, const char* remote) {
    VRefPtr<SipDialog> d;
    EXPECT_TRUE(_stack->CreateSipDialog(&d, nullptr));
    d->SetCallID(CallId(callId).Get());
    d->SetState(state);
    d->SetFromTo(Pair(local, remote).Get());
    return d;
  }
  void Receive(const std::string& text) { ASSERT_TRUE(siptest::Deliver(_stack.Get(), text)) << text; }

  VRefPtr<SipStack> _stack;
};

TEST_F(SipDialogTableTest, MessagesLandInTheDialogTheirCallIdAndTagsName) {
  // Our requests carry our tag as From tag: a received response names us in From, the peer
  // in To; a received request the other way round.
  VRefPtr<SipDialog> early = Dialog("c1", SipDialog::DIALOG_EARLY, "a", "b");
  VRefPtr<SipDialog> confirmed = Dialog("c2", SipDialog::DIALOG_CONFIRMED, "x", "y");
  VRefPtr<SipDialog> trying = Dialog("c4", SipDialog::DIALOG_TRYING, "t", nullptr);
  struct Case {
    const char* what;
    std::string message;
    SipDialog* lands;       // null: a new dialog
    bool isResponse;
    bool untouched;  // a response that leaves the dialog it names as it was
  } const cases[] = {
      {"180 of the early dialog", Message(false, "INVITE", 180, "c1", "a", "b"), early.Get(), true, false},
      {"forked 183 with another To tag: still our early dialog",
       Message(false, "INVITE", 183, "c1", "a", "c"), early.Get(), true, false},
      {"200 of the confirmed dialog", Message(false, "INVITE", 200, "c2", "x", "y"), confirmed.Get(), true, false},
      {"in-dialog BYE from the peer", Message(true, "BYE", 0, "c2", "y", "x"), confirmed.Get(), false, false},
      {"retransmitted initial INVITE of the confirmed dialog", Message(true, "INVITE", 0, "c2", "y", ""),
       confirmed.Get(), false, false},
      // RFC 3261 13.2.2.4: that fork's dialog is its own, ours keeps its tags.
      {"forked 200 with another To tag: the confirmed dialog of our tag stays as it was",
       Message(false, "INVITE", 200, "c2", "x", "z"), confirmed.Get(), true, true},
      {"first response to our request, To tag new", Message(false, "INVITE", 180, "c4", "t", "u"),
       trying.Get(), true, false},
      {"request with an unknown To tag founds a new dialog", Message(true, "INFO", 0, "c2", "z", "q"),
       nullptr, false, false},
      {"initial request of a new call founds a new dialog", Message(true, "INVITE", 0, "c3", "n", ""),
       nullptr, false, false},
  };
  for (const Case& c : cases) {
    uint32_t before = _stack->GetDialogCount();
    Seen seen = c.lands ? SeenBy(c.lands) : Seen{0, nullptr};
    Receive(c.message);
    if (c.lands) {
      Seen now = SeenBy(c.lands);
      EXPECT_EQ(_stack->GetDialogCount(), before) << c.what;
      if (c.untouched) {
        EXPECT_EQ(now.fromTo, seen.fromTo) << c.what;
      } else if (c.isResponse) {
        EXPECT_NE(now.fromTo, seen.fromTo) << c.what << ": the response was not learnt";
      } else {
        EXPECT_EQ(now.transactions, seen.transactions + 1) << c.what;
      }
    } else {
      EXPECT_EQ(_stack->GetDialogCount(), before + 1) << c.what;
    }
  }
}

TEST_F(SipDialogTableTest, ResponsesWithoutDialogAreDroppedNotFounded) {
  Receive(Message(false, "MESSAGE", 200, "none", "a", "b"));
  Receive(Message(false, "INVITE", 486, "none", "a", "b"));
  EXPECT_EQ(_stack->GetDialogCount(), 0u);
}

TEST_F(SipDialogTableTest, TagRulesByState) {
  struct Rule {
    int state;
    const char* local;
    const char* remote;
    bool matches;
  } const rules[] = {
      {SipDialog::DIALOG_EARLY, nullptr, nullptr, true},
      {SipDialog::DIALOG_EARLY, nullptr, "r", true},
      {SipDialog::DIALOG_EARLY, "l", nullptr, false},
      {SipDialog::DIALOG_EARLY, "l", "other", true},
      {SipDialog::DIALOG_CONFIRMED, "l", "r", true},
      {SipDialog::DIALOG_CONFIRMED, "l", "other", false},
      {SipDialog::DIALOG_INIT, nullptr, nullptr, true},
      {SipDialog::DIALOG_INIT, "l", "other", true},
      {SipDialog::DIALOG_INIT, nullptr, "r", false},
      {SipDialog::DIALOG_TRYING, nullptr, "r", true},
      {SipDialog::DIALOG_TERMINATED, nullptr, "r", false},
      {SipDialog::DIALOG_TERMINATED, "other", nullptr, false},
  };
  for (const Rule& r : rules) {
    VRefPtr<SipStack> stack;
    ASSERT_TRUE(SipFactory::Get()->CreateSipStack(&stack));
    VRefPtr<SipDialog> d;
    ASSERT_TRUE(stack->CreateSipDialog(&d, nullptr));
    d->SetCallID(CallId("k").Get());
    d->SetState(r.state);
    d->SetFromTo(Pair("l", "r").Get());
    VRefPtr<SipDialog> found;
    bool got = stack->GetSipDialog(CallId("k").Get(), r.local ? Tag(r.local).Get() : nullptr,
                                   r.remote ? Tag(r.remote).Get() : nullptr, &found);
    EXPECT_EQ(got, r.matches) << "state " << r.state << " local " << (r.local ? r.local : "-")
                              << " remote " << (r.remote ? r.remote : "-");
  }
}

TEST_F(SipDialogTableTest, ReleasedNumbersAreReused) {
  VRefPtr<SipDialog> a = Dialog("n1", 0, nullptr, nullptr);
  VRefPtr<SipDialog> b = Dialog("n2", 0, nullptr, nullptr);
  EXPECT_EQ(Id(a.Get()), 0);
  EXPECT_EQ(Id(b.Get()), 1);
  _stack->ReleaseSipDialog(a.Get());
  VRefPtr<SipDialog> c = Dialog("n3", 0, nullptr, nullptr);
  EXPECT_EQ(Id(c.Get()), 0);
  VRefPtr<SipDialog> byNumber;
  ASSERT_TRUE(_stack->GetSipDialog(1, &byNumber));
  EXPECT_EQ(byNumber.Get(), b.Get());
  // A dialog given its Call-ID later is found under it, and only there.
  VRefPtr<SipDialog> late;
  ASSERT_TRUE(_stack->CreateSipDialog(&late, nullptr));
  late->SetCallID(CallId("late").Get());
  VRefPtr<SipDialog> found;
  ASSERT_TRUE(_stack->GetSipDialog(CallId("late").Get(), nullptr, nullptr, &found));
  EXPECT_EQ(found.Get(), late.Get());
  VRefPtr<SipDialog> first;
  late->SetCallID(CallId("n2").Get());
  ASSERT_TRUE(_stack->GetSipDialog(CallId("n2").Get(), nullptr, nullptr, &first));
  EXPECT_EQ(first.Get(), b.Get()) << "the dialog that had the Call-ID first is found first";
  VRefPtr<SipDialog> gone;
  EXPECT_FALSE(_stack->GetSipDialog(CallId("late").Get(), nullptr, nullptr, &gone));
  EXPECT_EQ(_stack->GetDialogCount(), 3u);
}

TEST_F(SipDialogTableTest, LocalTagsAreSecureHexOfTheConfiguredLengthAndKept) {
  IKorvaneFactory* factory = IKorvaneFactory::GetKorvaneFactory();
  VKorvaneConfig saved = *factory->GetConfig();
  // 8 digits are 32 random bits: 20,000 of them repeat one in about twenty runs (birthday
  // bound), so uniqueness is asked of 16 digits, where a repeat is about 1e-11.
  for (int32_t length : {8, 16}) {
    VKorvaneConfig config = saved;
    config.localTagLength = length;
    factory->SetConfig(&config);
    std::set<std::string> seen;
    for (int i = 0; i < 20000; ++i) {
      VRefPtr<SipDialog> d;
      ASSERT_TRUE(SipFactory::Get()->CreateSipDialog(&d));
      ASSERT_TRUE(d->CreateLocalTag());
      std::string tag(d->GetLocalTag()->GetTag().GetConstData());
      ASSERT_EQ(tag.size(), static_cast<size_t>(length));
      // RFC 3261 19.3: a tag is a token; hex digits are token characters.
      ASSERT_EQ(tag.find_first_not_of("0123456789abcdef"), std::string::npos) << tag;
      if (length == 16) {
        ASSERT_TRUE(seen.insert(tag).second) << "repeated after " << i;
      }
      ISipTag* first = d->GetLocalTag();
      ASSERT_TRUE(d->CreateLocalTag());
      ASSERT_EQ(d->GetLocalTag(), first) << "an existing tag is kept";
    }
  }
  factory->SetConfig(&saved);
}

TEST_F(SipDialogTableTest, StateFollowsResponsesToInviteAndSubscribeOnly) {
  struct Step {
    const char* method;
    int status;
    int state;
  };
  const struct {
    const char* what;
    std::vector<Step> steps;
  } flows[] = {
      {"INVITE answered 100, 180, 200",
       {{"INVITE", 100, SipDialog::DIALOG_TRYING}, {"INVITE", 180, SipDialog::DIALOG_EARLY},
        {"INVITE", 200, SipDialog::DIALOG_CONFIRMED}}},
      {"INVITE refused", {{"INVITE", 183, SipDialog::DIALOG_EARLY}, {"INVITE", 486, SipDialog::DIALOG_TERMINATED}}},
      {"INVITE redirected", {{"INVITE", 302, SipDialog::DIALOG_TERMINATED}}},
      {"SUBSCRIBE accepted", {{"SUBSCRIBE", 202, SipDialog::DIALOG_CONFIRMED}}},
      {"MESSAGE answered: no dialog state", {{"MESSAGE", 200, SipDialog::DIALOG_INIT}}},
  };
  int call = 0;
  for (const auto& f : flows) {
    std::string callId = "flow" + std::to_string(call++);
    VRefPtr<SipDialog> d = Dialog(callId.c_str(), SipDialog::DIALOG_INIT, "ours", nullptr);
    for (const Step& s : f.steps) {
      Receive(Message(false, s.method, s.status, callId, "ours", s.status == 100 ? "" : "theirs"));
      EXPECT_EQ(d->GetState(), s.state) << f.what << " at " << s.status;
    }
  }
}

TEST_F(SipDialogTableTest, RecordRouteOfA200IsTheUacRouteSetReversedAndContactTheTarget) {
  VRefPtr<SipDialog> d = Dialog("rr1", SipDialog::DIALOG_INIT, "ours", nullptr);
  std::string ok = Message(false, "INVITE", 200, "rr1", "ours", "theirs");
  ok.insert(ok.find("Content-Length"),
            "Record-Route: <sip:p2.example.com;lr>, <sip:p1.example.com;lr>\r\n"
            "Contact: <sip:bob@192.0.2.4>\r\n");
  Receive(ok);
  ASSERT_EQ(d->GetState(), SipDialog::DIALOG_CONFIRMED);
  VRefPtr<ISipRouteList> routes = Routes(d.Get());
  ASSERT_FALSE(routes.IsNull());
  ASSERT_EQ(routes->GetSize(), 2u);
  // RFC 3261 12.1.2: the UAC takes the Record-Route in reverse order.
  const char* want[] = {"p1.example.com", "p2.example.com"};
  for (unsigned i = 0; i < 2; ++i) {
    VRefPtr<ISipRoute> route;
    VRefPtr<ISipUri> uri;
    ASSERT_TRUE(routes->get_Route(i, &route));
    ASSERT_TRUE(route->get_Uri(&uri));
    EXPECT_NE(std::string(uri->Encode(0).GetConstData()).find(want[i]), std::string::npos) << i;
  }
  ASSERT_FALSE(Target(d.Get()).IsNull());
  EXPECT_NE(std::string(Target(d.Get())->Encode(0).GetConstData()).find("192.0.2.4"),
            std::string::npos);
  EXPECT_STREQ(RemoteTag(d.Get())->GetTag(), "theirs");
}

TEST_F(SipDialogTableTest, FoundingRequestGivesTheReversedIdentityAndTheRouteSetInOrder) {
  std::string invite = Message(true, "INVITE", 0, "uas1", "caller", "");
  invite.insert(invite.find("Content-Length"),
                "Record-Route: <sip:p1.example.com;lr>, <sip:p2.example.com;lr>\r\n"
                "Contact: <sip:alice@192.0.2.9>\r\n");
  Receive(invite);
  ASSERT_EQ(_stack->GetDialogCount(), 1u);
  VRefPtr<SipDialog> d;
  ASSERT_TRUE(_stack->GetSipDialog(CallId("uas1").Get(), nullptr, nullptr, &d));
  EXPECT_STREQ(RemoteTag(d.Get())->GetTag(), "caller");
  EXPECT_EQ(d->GetRemoteCSeqNumber(), 1u);
  ASSERT_FALSE(Routes(d.Get()).IsNull());
  VRefPtr<ISipRoute> first;
  VRefPtr<ISipUri> uri;
  ASSERT_TRUE(Routes(d.Get())->get_Route(0, &first));
  ASSERT_TRUE(first->get_Uri(&uri));
  EXPECT_NE(std::string(uri->Encode(0).GetConstData()).find("p1.example.com"), std::string::npos)
      << "the UAS keeps the Record-Route order";
}

TEST_F(SipDialogTableTest, RequestsWeSentFindTheirDialogAndACancelItsPendingInvite) {
  VRefPtr<SipDialog> trying = Dialog("l1", SipDialog::DIALOG_TRYING, "ours", nullptr);
  VRefPtr<SipDialog> ended = Dialog("l2", SipDialog::DIALOG_TERMINATED, "ours", nullptr);
  auto find = [&](const std::string& text) {
    VRefPtr<ISipMessage> m = siptest::Parse(text);
    VRefPtr<IKorvaneRequest> r;
    VRefPtr<SipDialog> d;
    if (!m.IsNull() && m->get_Request(&r)) _stack->GetLocalSipDialog(r.Get(), &d);
    return d;
  };
  EXPECT_EQ(find(Message(true, "INFO", 0, "l1", "ours", "")).Get(), trying.Get());
  EXPECT_EQ(find(Message(true, "CANCEL", 0, "l1", "ours", "")).Get(), trying.Get());
  EXPECT_TRUE(find(Message(true, "CANCEL", 0, "l2", "ours", "")).IsNull())
      << "nothing pending to cancel in an ended dialog";
  EXPECT_TRUE(find(Message(true, "CANCEL", 0, "l1", "", "")).IsNull()) << "a CANCEL without From tag";
}

}  // namespace
