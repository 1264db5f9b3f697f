// A participant record: its initial status and what the setters and FindEntity do.
#include <gtest/gtest.h>

#include <string>

#include "BaseApi/VRefPtr.h"
#include "ConferenceInfoApi/IConferenceInfoFactory.h"
#include "ConferenceInfoApi/IParticipantInfo.h"

namespace {

std::string S(const VString& v) { return std::string(v.GetConstData(), v.GetLength()); }

VRefPtr<IParticipantInfo> NewParticipant() {
  IParticipantInfo* made = nullptr;
  EXPECT_TRUE(IConferenceInfoFactory::GetConferenceInfoFactory()->CreateParticipantInfo(&made));
  return VRefPtr<IParticipantInfo>(made, true);
}

TEST(ParticipantInfoTest, NewParticipantIsDisconnectedWithAnEmptyEntity) {
  VRefPtr<IParticipantInfo> p = NewParticipant();
  EXPECT_EQ(S(p->GetStatus()), "disconnected");
  EXPECT_EQ(S(p->GetEntity()), "");
  EXPECT_TRUE(p->FindEntity(""));
}

TEST(ParticipantInfoTest, SettersCopyAndFindEntityComparesExactly) {
  VRefPtr<IParticipantInfo> p = NewParticipant();
  std::string entity = "sip:bob@example.com";
  p->Set(entity.c_str(), "Bob", "sip:bob@192.0.2.2", "connected");
  entity[4] = 'X';  // the record keeps its own copy
  VString e, d, ee, es;
  p->Get(e, d, ee, es);
  EXPECT_EQ(S(e), "sip:bob@example.com");
  EXPECT_EQ(S(d), "Bob");
  EXPECT_EQ(S(ee), "sip:bob@192.0.2.2");
  EXPECT_EQ(S(es), "connected");
  EXPECT_TRUE(p->FindEntity("sip:bob@example.com"));
  EXPECT_FALSE(p->FindEntity("SIP:bob@example.com"));
  EXPECT_FALSE(p->FindEntity(nullptr));
  p->SetEndpointStatus("on-hold");
  EXPECT_EQ(S(p->GetStatus()), "on-hold");
}

}  // namespace
