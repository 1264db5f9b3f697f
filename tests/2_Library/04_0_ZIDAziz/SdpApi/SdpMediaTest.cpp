// Media descriptions and the media collection: directions, attributes, answer, hold, copy.
#include <gtest/gtest.h>

#include <string>

#include "android/log_capture.h"

#include "SdpTestUtil.h"

namespace {

// The attribute names in order, joined by blanks.
std::string Names(ISdpMedia* media) {
  std::string out;
  for (unsigned i = 0; i < media->GetAttributeCount(); ++i) {
    if (!out.empty()) out += " ";
    out += media->GetAttribute(i)->GetName();
  }
  return out;
}

std::string Fmts(ISdpMedia* media) {
  std::string out;
  for (unsigned i = 0; i < media->GetFmtCount(); ++i) {
    if (!out.empty()) out += " ";
    out += media->GetFmt(i);
  }
  return out;
}

TEST(SdpMediaTest, SettingHeldRewritesTheDirectionAttribute) {
  struct Case {
    const char* before;  // "" for none
    bool sending;        // SetHeldSending, else SetHeldRecving
    bool held;
    const char* after;
  } const cases[] = {
      {"sendonly", true, true, "rtpmap inactive"},  {"inactive", true, false, "rtpmap sendonly"},
      {"recvonly", true, false, "rtpmap"},          {"", true, true, "rtpmap recvonly"},
      {"sendrecv", true, true, "rtpmap recvonly"},  {"", false, true, "rtpmap sendonly"},
      {"recvonly", false, true, "rtpmap inactive"}, {"inactive", false, false, "rtpmap recvonly"},
      {"sendonly", false, false, "rtpmap"},
  };
  for (const Case& c : cases) {
    VRefPtr<ISdpMedia> media = NewMedia("audio", "RTP/AVP");
    if (*c.before) media->AddAttribute(c.before, "");
    media->AddAttribute("rtpmap", "0 PCMU/8000");
    if (c.sending) {
      media->SetHeldSending(c.held);
    } else {
      media->SetHeldRecving(c.held);
    }
    EXPECT_EQ(Names(media.Get()), c.after) << c.before << " " << c.sending << c.held;
  }
}

TEST(SdpMediaTest, HeldTestsReadTheDirectionAttributes) {
  struct Case {
    const char* direction;
    bool sending;
    bool recving;
  } const cases[] = {{"", false, false},
                     {"sendrecv", false, false},
                     {"inactive", true, true},
                     {"recvonly", true, false},
                     {"SENDONLY", false, true}};
  for (const Case& c : cases) {
    VRefPtr<ISdpMedia> media = NewMedia("audio", "RTP/AVP");
    if (*c.direction) media->AddAttribute(c.direction, "");
    EXPECT_EQ(media->IsHeldSending(), c.sending) << c.direction;
    EXPECT_EQ(media->IsHeldRecving(), c.recving) << c.direction;
  }
}

TEST(SdpMediaTest, AttributesByNameAreCountedFoundAndRemovedWithoutCase) {
  VRefPtr<ISdpMedia> media = NewMedia("audio", "RTP/AVP");
  media->AddAttribute("ptime", "20");
  media->AddAttribute("rtpmap", "0 PCMU/8000");
  media->AddAttribute("rtpmap", "8 PCMA/8000");
  media->AddAttribute("rtpmap", "101 telephone-event/8000");
  media->AddAttribute("fmtp", "101 0-15");
  media->AddAttribute("fmtp", "96 x");
  EXPECT_EQ(media->GetAttributeCountByName("RtpMap"), 3u);
  EXPECT_STREQ(media->GetAttribute("RTPMAP", 1)->GetValue(), "8 PCMA/8000");
  EXPECT_EQ(media->FindAttribute("fmtp", 1), 5);
  EXPECT_EQ(media->FindAttribute("fmtp", 5), -1);
  EXPECT_EQ(media->GetAttribute("fmtp", 2), nullptr);
  media->RemoveAttribute("rtpmap");
  EXPECT_EQ(Names(media.Get()), "ptime fmtp fmtp");
  media->RemoveAllAttribute();
  EXPECT_EQ(media->GetAttributeCount(), 0u);
}

// The n-th attribute of a name is found whatever the order of the questions (in turn, again,
// backwards, names interleaved) and after attributes are added or removed.
TEST(SdpMediaTest, AttributesOfANameAreFoundByNumberInAnyOrderAndAfterChanges) {
  VRefPtr<ISdpMedia> media = NewMedia("audio", "RTP/AVP");
  const char* const attributes[][2] = {{"ptime", "20"},          {"fmtp", "96 a"}, {"rtpmap", "96 AMR/8000"},
                                       {"fmtp", "96 b"},         {"FMTP", "96 c"}, {"rtpmap", "0 PCMU/8000"},
                                       {"fmtp", "96 d"}};
  for (const auto& a : attributes) media->AddAttribute(a[0], a[1]);
  struct Ask {
    const char* name;
    unsigned n;
    int at;
  };
  auto ask = [&media](std::initializer_list<Ask> asks, const char* when) {
    for (const Ask& a : asks) {
      EXPECT_EQ(media->FindAttribute(a.name, a.n), a.at) << when << ": " << a.name << " " << a.n;
      ISdpAttribute* found = media->GetAttribute(a.name, a.n);
      EXPECT_EQ(found, a.at < 0 ? nullptr : media->GetAttribute(static_cast<unsigned>(a.at)))
          << when << ": " << a.name << " " << a.n;
    }
  };
  ask({{"fmtp", 0, 1}, {"fmtp", 1, 3}, {"fmtp", 1, 3}, {"rtpmap", 0, 2}, {"fmtp", 2, 4}, {"fmtp", 0, 1},
       {"Fmtp", 3, 6}, {"fmtp", 4, -1}, {"fmtp", 3, 6}, {"rtpmap", 1, 5}, {"rtpmap", 2, -1}, {"fmtp", 2, 4}},
      "as added");
  media->AddAttribute("fmtp", "96 e");
  ask({{"fmtp", 4, 7}, {"fmtp", 3, 6}}, "one added");
  media->RemoveAttribute("rtpmap");
  ask({{"fmtp", 3, 4}, {"fmtp", 4, 5}, {"fmtp", 1, 2}, {"rtpmap", 0, -1}}, "rtpmap removed");
  media->RemoveAllAttribute();
  ask({{"fmtp", 0, -1}}, "all removed");
  media->AddAttribute("fmtp", "96 f");
  ask({{"fmtp", 0, 0}, {"fmtp", 1, -1}}, "one again");
}

// RFC 3264 section 6: directions mirrored, at most one format in common.
TEST(SdpMediaTest, AnswerMirrorsTheDirectionAndTakesTheFirstCommonFormat) {
  struct Case {
    const char* offered;
    const char* local;
    const char* answered;
  } const cases[] = {
      {"sendonly", "", "recvonly"},         {"sendonly", "inactive", "inactive"},
      {"sendonly", "sendonly", "inactive"}, {"recvonly", "", "sendonly"},
      {"recvonly", "recvonly", "inactive"}, {"inactive", "", "inactive"},
      {"sendrecv", "", ""},
  };
  for (const Case& c : cases) {
    VRefPtr<ISdpMedia> offer = NewMedia("audio", "RTP/AVP");
    for (const char* f : {"0", "8", "96"}) offer->AddFmt(f);
    offer->AddAttribute("rtpmap", "96 opus/48000/2");
    offer->AddAttribute(c.offered, "");
    VRefPtr<ISdpMedia> local = NewMedia("audio", "RTP/AVP");
    local->AddFmt("96");
    local->AddFmt("8");
    if (*c.local) local->AddAttribute(c.local, "");
    VRefPtr<ISdpMedia> answer;
    ASSERT_TRUE(offer->CreateAnswer(local.Get(), &answer));
    EXPECT_EQ(Names(answer.Get()), c.answered) << c.offered << "/" << c.local;
    EXPECT_EQ(Fmts(answer.Get()), "8");
    EXPECT_STREQ(answer->GetMediaType(), "audio");
  }
}

TEST(SdpMediaTest, AnswerIsRefusedForOtherTransportsAndOtherMediaTypes) {
  VRefPtr<ISdpMedia> local = NewMedia("audio", "RTP/AVP");
  VRefPtr<ISdpMedia> secure = NewMedia("audio", "RTP/SAVP");
  VRefPtr<ISdpMedia> answer;
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(secure->CreateAnswer(local.Get(), &answer));
  EXPECT_TRUE(qxplatform::LogCaptureContains("", "does not understand any other trasport"));
  EXPECT_TRUE(answer.IsNull());
  VRefPtr<ISdpMedia> video = NewMedia("video", "RTP/AVP");
  EXPECT_FALSE(video->CreateAnswer(local.Get(), &answer));
  EXPECT_FALSE(answer.IsNull());
  VRefPtr<ISdpMedia> msrp = NewMedia("message", "tcp/msrp");
  VRefPtr<ISdpMedia> msrpLocal = NewMedia("message", "tcp/msrp");
  VRefPtr<ISdpMedia> msrpAnswer;
  EXPECT_TRUE(msrp->CreateAnswer(msrpLocal.Get(), &msrpAnswer));
}

TEST(SdpMediaTest, HoldCopyTurnsSendrecvIntoSendonlyAndSharesTheRest) {
  VRefPtr<ISdpMedia> media = NewMedia("audio", "RTP/AVP");
  media->SetPort(4000);
  media->AddFmt("0");
  media->AddAttribute("sendrecv", "");
  media->AddAttribute("rtpmap", "0 PCMU/8000");
  VRefPtr<ISdpConnection> connection;
  ISdpFactory::GetSdpFactory()->CreateSdpConnection(&connection);
  connection->SetAddress(Addr("192.0.2.1").Get());
  media->SetConnection(connection.Get());
  VRefPtr<ISdpMedia> hold;
  ASSERT_TRUE(media->CreateHold(&hold));
  EXPECT_EQ(Names(hold.Get()), "sendonly rtpmap");
  EXPECT_EQ(hold->GetAttribute(1u), media->GetAttribute(1u));
  EXPECT_EQ(hold->GetPort(), 4000);
  EXPECT_EQ(Fmts(hold.Get()), "0");
  EXPECT_FALSE(hold->GetConnection()->GetAddress()->IsValidIP());

  VRefPtr<ISdpMedia> receiving = NewMedia("audio", "RTP/AVP");
  receiving->AddAttribute("recvonly", "");
  VRefPtr<ISdpMedia> hold2;
  ASSERT_TRUE(receiving->CreateHold(&hold2));
  EXPECT_EQ(Names(hold2.Get()), "recvonly");
}

TEST(SdpMediaTest, CopyAppendsFormatsAndCopiesAttributes) {
  VRefPtr<ISdpMedia> media = NewMedia("audio", "RTP/AVP");
  media->AddFmt("0");
  media->AddFmt("8");
  media->AddAttribute("ptime", "20");
  VRefPtr<ISdpMedia> target = NewMedia("", "");
  target->AddFmt("18");
  ASSERT_TRUE(media->Copy(target.Get()));
  EXPECT_EQ(Fmts(target.Get()), "18 0 8");
  EXPECT_NE(target->GetAttribute(0u), media->GetAttribute(0u));
  EXPECT_STREQ(target->GetAttribute(0u)->GetValue(), "20");
  EXPECT_STREQ(target->GetTransport(), "RTP/AVP");
}

TEST(SdpMediaTest, CollectionRemovesMatchesAndCopies) {
  VRefPtr<ISdpMediaCollection> collection;
  ASSERT_TRUE(ISdpFactory::GetSdpFactory()->CreateSdpMediaCollection(&collection));
  VRefPtr<ISdpMedia> audio1 = NewMedia("audio", "RTP/AVP");
  VRefPtr<ISdpMedia> video = NewMedia("video", "RTP/AVP");
  VRefPtr<ISdpMedia> audio2 = NewMedia("audio", "RTP/AVP");
  audio2->AddAttribute("ptime", "30");
  collection->AddMedia(audio1.Get());
  collection->AddMedia(video.Get());
  collection->AddMedia(audio2.Get());
  VString reason;
  VRefPtr<ISdpMedia> offer = NewMedia("video", "RTP/AVP");
  EXPECT_EQ(collection->FindMatchedMedia(offer.Get(), reason), video.Get());
  VRefPtr<ISdpMedia> secure = NewMedia("video", "RTP/SAVP");
  EXPECT_FALSE(collection->Match(secure.Get(), reason));
  VRefPtr<ISdpMedia> upper = NewMedia("VIDEO", "RTP/AVP");
  EXPECT_FALSE(collection->Match(upper.Get(), reason));

  VRefPtr<ISdpMediaCollection> copy;
  ISdpFactory::GetSdpFactory()->CreateSdpMediaCollection(&copy);
  ASSERT_TRUE(collection->Copy(copy.Get()));
  ASSERT_EQ(copy->GetMediaCount(), 3u);
  EXPECT_NE(copy->GetMedia(2), audio2.Get());
  EXPECT_STREQ(copy->GetMedia(2)->GetAttribute("ptime", 0)->GetValue(), "30");

  EXPECT_TRUE(collection->RemoveMedia("AUDIO"));
  ASSERT_EQ(collection->GetMediaCount(), 2u);
  EXPECT_EQ(collection->GetMedia(0), video.Get());
  EXPECT_EQ(collection->GetMedia(1), audio2.Get());
  EXPECT_FALSE(collection->RemoveMedia("text"));
  collection->ReplaceMedia(0, audio1.Get());
  EXPECT_EQ(collection->GetMedia(0), audio1.Get());
  EXPECT_EQ(video->GetRefCnt(), 1);
}

}  // namespace
