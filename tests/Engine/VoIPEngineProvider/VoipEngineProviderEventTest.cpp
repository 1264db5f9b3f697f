// The call engine's callbacks turned into call states, call events and response codes, one row
// per callback as worked out by hand from the provider's translation table; the remote party
// of an incoming call from P-Asserted-Identity (RFC 3325 9.1) unless Privacy asks for "id"
// (RFC 3323 4.2), else From; media stop reports; the replacement of a call.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "ProviderTestUtil.h"
#include "SipApi/ISubscriberFactory.h"
#include "VoipEngineProvider.h"

namespace {

using provtest::Logged;

using provtest::NewCall;

// Both media usable: loopback addresses, ports set, send and receive.
SDP_MEDIA_FORMAT UsableMedia() {
  SDP_MEDIA_FORMAT f;
  for (tsmTransportAddr* t : {&f.audio.transportAddr, &f.video.transportAddr}) {
    t->ipVersion = 4;
    t->localAddr[0] = 127;
    t->localAddr[3] = 1;
    t->remoteAddr[0] = 127;
    t->remoteAddr[3] = 2;
    t->localPort = 50000;
    t->remotePort = 49170;
  }
  f.audio.transportType = TRANSPORT_SENDRECV;
  f.video.transportType = TRANSPORT_SENDRECV;
  return f;
}

class VoipEngineProviderEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _p = VoipEngineProvider::Get();
    _p->Reset();
    ASSERT_EQ(_p->AddVoipEngineListener(&_reports), 0);
    _p->Init();
    _call = NewCall();
    ASSERT_EQ(_p->CreateIncomingSession(_call.Get()), 0);
    Record()->SetCallType(1);
    qxplatform::LogCaptureClear();
  }
  void TearDown() override { _p->Reset(); }
  VoipEngineProviderSession* Record() { return _p->SessionAt(_p->GetEngineSession(_call.Get())); }

  VoipEngineProvider* _p = nullptr;
  provtest::Reports _reports;
  VRefPtr<IVoipSession> _call;
};

struct Row {
  const char* name;
  int startEvent;  // the record's event before the callback
  std::function<void(VoipEngineProvider*, IVoipSession*)> callback;
  std::vector<std::string> reports;
  bool kept;  // the record is still in the table afterwards
};

TEST_F(VoipEngineProviderEventTest, EachCallbackGivesItsStateEventAndCode) {
  const Row rows[] = {
      {"100 reports nothing", 0, [](VoipEngineProvider* p, IVoipSession* s) {
         p->OnProvisionalResponse(s, 100, nullptr, "");
       }, {}, true},
      {"180 alerting", 0, [](VoipEngineProvider* p, IVoipSession* s) {
         p->OnProvisionalResponse(s, 180, nullptr, "");
       }, {"voip 1 1 3 1 180"}, true},
      {"181 alerting", 0, [](VoipEngineProvider* p, IVoipSession* s) {
         p->OnProvisionalResponse(s, 181, nullptr, "");
       }, {"voip 1 1 3 1 181"}, true},
      {"183 progress", 0, [](VoipEngineProvider* p, IVoipSession* s) {
         p->OnProvisionalResponse(s, 183, nullptr, "");
       }, {"voip 1 1 3 2 183"}, true},
      {"182 keeps the event", 2, [](VoipEngineProvider* p, IVoipSession* s) {
         p->OnProvisionalResponse(s, 182, nullptr, "");
       }, {"voip 1 1 3 2 182"}, true},
      {"deny 486", 0, [](VoipEngineProvider* p, IVoipSession* s) { p->OnDeny(s, 486, nullptr); },
       {"voip 1 1 5 21 486"}, true},
      {"canceled", 0, [](VoipEngineProvider* p, IVoipSession* s) { p->OnCanceled(s, nullptr); },
       {"voip 1 1 6 0 -1"}, false},
      {"connected", 2, [](VoipEngineProvider* p, IVoipSession* s) { p->OnConnected(s, nullptr); },
       {"voip 1 1 4 0 -1"}, true},
      {"refresh error", 0, [](VoipEngineProvider* p, IVoipSession* s) {
         p->OnRefreshError(s, nullptr);
       }, {"voip 1 1 5 19 -1"}, true},
      {"own hold answered", 0, [](VoipEngineProvider* p, IVoipSession* s) {
         p->OnHoldEvent(s, 0, 200, nullptr);
       }, {"voip 1 1 4 3 200"}, true},
      {"own hold failed 488", 0, [](VoipEngineProvider* p, IVoipSession* s) {
         p->OnHoldEvent(s, 1, 488, nullptr);
       }, {"voip 1 1 4 4 488"}, true},
      {"own resume answered", 3, [](VoipEngineProvider* p, IVoipSession* s) {
         p->OnHoldEvent(s, 2, 200, nullptr);
       }, {"voip 1 1 4 5 200"}, true},
      {"own resume failed", 3, [](VoipEngineProvider* p, IVoipSession* s) {
         p->OnHoldEvent(s, 3, 500, nullptr);
       }, {"voip 1 1 4 6 500"}, true},
      {"held by the peer", 0, [](VoipEngineProvider* p, IVoipSession* s) {
         p->OnHoldEvent(s, 4, 200, nullptr);
       }, {"voip 1 1 4 7 -1"}, true},
      {"resumed by the peer", 7, [](VoipEngineProvider* p, IVoipSession* s) {
         p->OnHoldEvent(s, 5, 200, nullptr);
       }, {"voip 1 1 4 8 -1"}, true},
      {"unknown hold kind", 7, [](VoipEngineProvider* p, IVoipSession* s) {
         p->OnHoldEvent(s, 9, 200, nullptr);
       }, {"voip 1 1 4 0 -1"}, true},
      {"peer asks for video", 0, [](VoipEngineProvider* p, IVoipSession* s) {
         p->OnCallTypeChangingIncoming(s, 4, nullptr);
       }, {"voip 1 4 0 10 -1"}, true},
      {"type change canceled", 10, [](VoipEngineProvider* p, IVoipSession* s) {
         p->OnCallTypeChangingCanceled(s, nullptr);
       }, {"voip 1 1 0 11 -1"}, true},
      {"type change refused 488", 9, [](VoipEngineProvider* p, IVoipSession* s) {
         p->OnCallTypeChangingError(s, 488, nullptr);
       }, {"voip 1 1 0 13 488"}, true},
      {"type changed to video", 9, [](VoipEngineProvider* p, IVoipSession* s) {
         p->OnCallTypeChanged(s, 4, nullptr);
       }, {"voip 1 4 0 12 -1"}, true},
      {"type changed to 3 keeps audio", 9, [](VoipEngineProvider* p, IVoipSession* s) {
         p->OnCallTypeChanged(s, 3, nullptr);
       }, {"voip 1 1 0 12 -1"}, true},
      {"error ACK not sent", 0, [](VoipEngineProvider* p, IVoipSession* s) {
         p->OnError(s, 4, 0, nullptr);
       }, {"voip 1 1 5 20 0"}, true},
      {"error INVITE failed 481", 0, [](VoipEngineProvider* p, IVoipSession* s) {
         p->OnError(s, 2, 481, nullptr);
       }, {"voip 1 1 5 21 481"}, true},
      {"error unusable answer", 0, [](VoipEngineProvider* p, IVoipSession* s) {
         p->OnError(s, 3, 0, nullptr);
       }, {"voip 1 1 5 23 0"}, true},
      {"error ACK never came 408", 0, [](VoipEngineProvider* p, IVoipSession* s) {
         p->OnError(s, 5, 408, nullptr);
       }, {"voip 1 1 5 22 408"}, true},
      {"error kind 7 keeps the event", 8, [](VoipEngineProvider* p, IVoipSession* s) {
         p->OnError(s, 7, 500, nullptr);
       }, {"voip 1 1 5 8 500"}, true},
      {"closed", 4, [](VoipEngineProvider* p, IVoipSession* s) { p->OnClosed(s, nullptr); },
       {"voip 1 1 7 0 -1"}, false},
      {"redirected 302", 0, [](VoipEngineProvider* p, IVoipSession* s) {
         p->OnSessionRedirected(s, 302, nullptr);
       }, {"voip 1 1 8 0 302"}, true},
      {"transfer succeeded", 3, [](VoipEngineProvider* p, IVoipSession* s) {
         p->OnCallTransferSuccess(s);
       }, {"voip 1 1 4 25 -1"}, true},
      {"transfer failed 603", 3, [](VoipEngineProvider* p, IVoipSession* s) {
         p->OnCallTransferError(s, 603);
       }, {"voip 1 1 4 26 603"}, true},
      {"transfer progress 180", 3, [](VoipEngineProvider* p, IVoipSession* s) {
         p->OnReceiveTransferStatus(s, 180);
       }, {"voip 1 1 4 28 180"}, true},
      {"conference started", 0, [](VoipEngineProvider* p, IVoipSession* s) {
         p->OnConferenceStarted(s);
       }, {"voip 1 1 4 14 200"}, true},
      {"conference refused 403", 0, [](VoipEngineProvider* p, IVoipSession* s) {
         p->OnConferenceStartFailed(s, 403);
       }, {"voip 1 1 4 15 403"}, true},
      {"participant failed 486", 0, [](VoipEngineProvider* p, IVoipSession* s) {
         p->OnAddParticipantFailed(s, 486);
       }, {}, true},
      {"auto rejected only logs", 0, [](VoipEngineProvider* p, IVoipSession* s) {
         p->OnVoipSessionAutoRejected(s, nullptr, 486);
       }, {}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    _p->Reset();
    ASSERT_EQ(_p->AddVoipEngineListener(&_reports), 0);
    _reports.all.clear();
    ASSERT_EQ(_p->CreateIncomingSession(_call.Get()), 0);
    Record()->SetCallType(1);
    Record()->SetCallEvent(row.startEvent);
    row.callback(_p, _call.Get());
    EXPECT_EQ(_reports.all, row.reports);
    EXPECT_EQ(_p->GetEngineSession(_call.Get()) >= 0, row.kept);
  }
}

TEST_F(VoipEngineProviderEventTest, RecordChangesStayWithoutAListener) {
  _p->RemoveVoipEngineListener(nullptr);
  _p->OnDeny(_call.Get(), 486, nullptr);
  EXPECT_EQ(Record()->GetCallState(), 5);
  EXPECT_EQ(Record()->GetCallEvent(), 21);
  EXPECT_TRUE(Logged("<Bad Param> (m_pVoipListener)"));
  _p->OnCanceled(_call.Get(), nullptr);
  ASSERT_NE(Record(), nullptr) << "kept without a listener";
  EXPECT_EQ(Record()->GetCallState(), 6);
}

TEST_F(VoipEngineProviderEventTest, UnknownAndNullCallsAreLoggedAndIgnored) {
  VRefPtr<IVoipSession> stranger = NewCall();
  _p->OnConnected(stranger.Get(), nullptr);
  EXPECT_TRUE(Logged("OnConnected Valid session count is 0 (current=-1)"));
  _p->OnCallTransferSuccess(stranger.Get());
  EXPECT_TRUE(Logged("eSession is NULL"));
  _p->OnDeny(nullptr, 486, nullptr);
  EXPECT_TRUE(Logged("<Bad Param> (session)"));
  EXPECT_TRUE(_reports.all.empty());
}

TEST_F(VoipEngineProviderEventTest, EarlyBodyBecomesTheRemoteIceText) {
  _p->OnProvisionalResponse(_call.Get(), 100, nullptr, "a=kice-ufrag:Rf9\r\n");
  EXPECT_EQ(std::string(_p->GetIceRemoteDescriptions(1)), "a=kice-ufrag:Rf9\r\n");
  EXPECT_TRUE(_reports.all.empty());
  EXPECT_EQ(std::string(_p->GetIceRemoteDescriptions(7)), "");
}

TEST_F(VoipEngineProviderEventTest, DisconnectStopsUsableMediaFirstAndOnlyOnce) {
  _p->OnMediaNegotiated(_call.Get(), UsableMedia(), true, true, nullptr);
  ASSERT_EQ(_reports.all, std::vector<std::string>({"media 1 1 1 1 1"}));
  _reports.all.clear();
  _p->OnDisconnected(_call.Get(), nullptr);
  EXPECT_EQ(_reports.all, std::vector<std::string>({"media 1 1 0 0 1", "voip 1 1 5 0 -1"}));
  _reports.all.clear();
  _p->OnDisconnected(_call.Get(), nullptr);
  EXPECT_TRUE(_reports.all.empty());
  EXPECT_TRUE(Logged("Session was already DISCONNECTED."));
}

TEST_F(VoipEngineProviderEventTest, CallHeldByThisSideKeepsTheOtherCallsMedia) {
  VRefPtr<IVoipSession> other = NewCall();
  _p->CreateIncomingSession(other.Get());
  _p->OnMediaNegotiated(_call.Get(), UsableMedia(), false, true, nullptr);
  Record()->SetCallEvent(3);
  _reports.all.clear();
  _p->OnDisconnected(_call.Get(), nullptr);
  EXPECT_EQ(_reports.all, std::vector<std::string>({"voip 1 1 5 0 -1"}));
  EXPECT_EQ(Record()->m_audioUsable, 0);
}

TEST_F(VoipEngineProviderEventTest, ReplacementOfAHeldCallReportsResumeThenReplacedUnderOldId) {
  Record()->SetRole(2);
  Record()->SetCallEvent(7);
  VRefPtr<IVoipSession> replacing = NewCall();
  VRefPtr<ISipHeaders> headers;
  ASSERT_TRUE(ISubscriberFactory::GetSubscriberFactory()->CreateSipHeaders(&headers));
  headers->AddHeader("From", "\"Carol\" <sip:carol@example.com>;tag=c1");
  headers->AddHeader("To", "<sip:alice@example.com>");
  _p->OnSessionReplaced(_call.Get(), replacing.Get(), headers.Get());
  EXPECT_EQ(_reports.all, std::vector<std::string>({"voip 1 1 4 8 -1", "voip 1 1 4 29 -1"}));
  EXPECT_EQ(_p->GetEngineSession(_call.Get()), -1);
  ASSERT_EQ(_p->GetEngineSession(replacing.Get()), 0);
  // The replacing call's role is not known yet, so the To value names the party.
  EXPECT_EQ(std::string(_p->SessionAt(0)->GetCaller().GetConstData()), "alice");
}

struct PartyRow {
  const char* name;
  std::vector<std::pair<const char*, const char*>> headers;
  const char* expected;
};

TEST_F(VoipEngineProviderEventTest, RemotePartyPrefersAssertedIdentityUnlessPrivacyAsksForId) {
  const PartyRow rows[] = {
      {"asserted display name first",
       {{"P-Asserted-Identity", "\"Cullen\" <sip:cullen@example.com>"},
        {"From", "\"Bob\" <sip:bob@biloxi.example.com>;tag=1"}},
       "Cullen"},
      {"asserted user part",
       {{"P-Asserted-Identity", "<sip:cullen@example.com>"},
        {"From", "\"Bob\" <sip:bob@biloxi.example.com>;tag=1"}},
       "cullen"},
      {"privacy id drops the asserted identity",
       {{"P-Asserted-Identity", "\"Cullen\" <sip:cullen@example.com>"},
        {"From", "\"Bob\" <sip:bob@biloxi.example.com>;tag=1"},
        {"Privacy", "id"}},
       "Bob"},
      {"id inside a privacy list",
       {{"P-Asserted-Identity", "\"Cullen\" <sip:cullen@example.com>"},
        {"From", "<sip:bob@biloxi.example.com>;tag=1"},
        {"Privacy", "header;id"}},
       "bob"},
      {"tel asserted identity gives nothing",
       {{"P-Asserted-Identity", "<tel:+14085551212>"},
        {"From", "<sip:bob@biloxi.example.com>;tag=1"}},
       "bob"},
      {"nothing usable", {{"From", "<tel:+14085551212>;tag=1"}}, ""},
  };
  for (const PartyRow& row : rows) {
    SCOPED_TRACE(row.name);
    VRefPtr<ISipHeaders> headers;
    ASSERT_TRUE(ISubscriberFactory::GetSubscriberFactory()->CreateSipHeaders(&headers));
    for (const auto& h : row.headers) headers->AddHeader(h.first, h.second);
    VString got = _p->GetRemoteNumber(headers.Get(), 2);
    EXPECT_EQ(std::string(got.GetConstData(), got.GetLength()), row.expected);
  }
}

TEST_F(VoipEngineProviderEventTest, MediaEventReportsUsableAudioAndVideoSeparately) {
  struct MediaRow {
    const char* name;
    std::function<void(SDP_MEDIA_FORMAT&)> change;
    const char* report;
  } rows[] = {
      {"both usable", [](SDP_MEDIA_FORMAT&) {}, "media 1 1 1 1 1"},
      {"audio to 0.0.0.0", [](SDP_MEDIA_FORMAT& f) {
         for (int i = 0; i < 4; ++i) f.audio.transportAddr.remoteAddr[i] = 0;
       }, "media 1 1 0 1 1"},
      {"audio local port 0", [](SDP_MEDIA_FORMAT& f) { f.audio.transportAddr.localPort = 0; },
       "media 1 1 0 1 1"},
      {"audio inactive", [](SDP_MEDIA_FORMAT& f) { f.audio.transportType = TRANSPORT_INACTIVE; },
       "media 1 1 0 1 1"},
      {"remote video port 0", [](SDP_MEDIA_FORMAT& f) { f.video.transportAddr.remotePort = 0; },
       "media 1 1 1 0 1"},
      {"IPv6 zero but for byte 15", [](SDP_MEDIA_FORMAT& f) {
         f.audio.transportAddr.ipVersion = 6;
         for (int i = 0; i < 16; ++i) f.audio.transportAddr.remoteAddr[i] = i == 15 ? 1 : 0;
         for (int i = 0; i < 16; ++i) f.audio.transportAddr.localAddr[i] = i == 15 ? 1 : 0;
       }, "media 1 1 1 1 1"},
  };
  for (const MediaRow& row : rows) {
    SCOPED_TRACE(row.name);
    _reports.all.clear();
    SDP_MEDIA_FORMAT f = UsableMedia();
    row.change(f);
    _p->OnMediaNegotiated(_call.Get(), f, true, true, nullptr);
    EXPECT_EQ(_reports.all, std::vector<std::string>({row.report}));
  }
}

}  // namespace
