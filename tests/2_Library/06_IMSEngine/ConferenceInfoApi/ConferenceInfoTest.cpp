// Conference-info documents (RFC 4575) read into the conference's users: a full document
// replaces the known users, a partial one replaces those it names again in place and appends
// new ones (RFC 4575 4.1, 5.3); the received list is the latest document's complete users;
// incomplete users, other roots and malformed text; xmllint counting the complete users.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include <string>
#include <vector>

#include "BaseApi/VRefPtr.h"
#include "ConferenceInfoApi/IConferenceInfo.h"
#include "ConferenceInfoApi/IConferenceInfoFactory.h"
#include "ConferenceInfoApi/IParticipantInfo.h"
#include "android/log_capture.h"

namespace {

std::string S(const VString& v) { return std::string(v.GetConstData(), v.GetLength()); }

// A user element "entity|display|endpoint entity|status"; "-" leaves a part out.
std::string User(const std::string& entity, const std::string& display,
                 const std::string& endpoint, const std::string& status) {
  std::string u = "  <user" + (entity == "-" ? "" : " entity=\"" + entity + "\"") +
                  " state=\"full\">\n";
  if (display != "-") u += "   <display-text>" + display + "</display-text>\n";
  if (endpoint != "-") {
    u += "   <endpoint" + (endpoint.empty() ? "" : " entity=\"" + endpoint + "\"") + ">\n";
    if (status != "-") u += "    <status>" + status + "</status>\n";
    u += "   </endpoint>\n";
  }
  return u + "  </user>\n";
}

std::string Document(const std::string& attributes, const std::string& users) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<conference-info xmlns=\"urn:ietf:params:xml:ns:conference-info\" " +
         attributes + ">\n <conference-description><subject>Weekly</subject>"
         "</conference-description>\n <users>\n" + users + " </users>\n</conference-info>\n";
}

const char* kConf = "entity=\"sips:conf233@example.com\"";

using Rows = std::vector<std::string>;

Rows Users(IConferenceInfo* info, bool received) {
  Rows out;
  int n = received ? info->GetRecvUserSize() : info->UserSize();
  for (int i = 0; i < n; ++i) {
    IParticipantInfo* p = received ? info->GetRecvUser(i) : info->GetUser(i);
    VString e, d, ee, st;
    p->Get(e, d, ee, st);
    out.push_back(S(e) + "|" + S(d) + "|" + S(ee) + "|" + S(st));
  }
  return out;
}

class ConferenceInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(IConferenceInfoFactory::GetConferenceInfoFactory()->CreateConferenceInfo(&_info));
    ASSERT_TRUE(_info);
    qxplatform::LogCaptureClear();
  }
  bool Decode(const std::string& text) { return _info->Decode(text.c_str()); }
  VRefPtr<IConferenceInfo> _info;
};

TEST_F(ConferenceInfoTest, PartialDocumentReplacesNamedUsersInPlaceAndAppendsNewOnes) {
  ASSERT_TRUE(Decode(Document(std::string(kConf) + " state=\"full\" version=\"1\"",
                              User("sip:u1@example.com", "Alice", "sip:u1@pc.example.com",
                                   "connected") +
                                  User("sip:u2@example.com", "Bob", "", "dialing-out"))));
  EXPECT_EQ(S(_info->GetEntity()), "sips:conf233@example.com");
  EXPECT_EQ(S(_info->GetState()), "full");
  EXPECT_EQ(_info->GetVersion(), 1);
  ASSERT_TRUE(Decode(Document(std::string(kConf) + " state=\"partial\" version=\"2\"",
                              User("sip:u2@example.com", "Bob", "", "connected") +
                                  User("sip:u3@example.com", "-", "sip:u3@ph", "on-hold"))));
  EXPECT_EQ(S(_info->GetState()), "partial");
  EXPECT_EQ(_info->GetVersion(), 2);
  EXPECT_EQ(Users(_info.Get(), false),
            (Rows{"sip:u1@example.com|Alice|sip:u1@pc.example.com|connected",
                  "sip:u2@example.com|Bob||connected", "sip:u3@example.com||sip:u3@ph|on-hold"}));
  EXPECT_EQ(Users(_info.Get(), true),
            (Rows{"sip:u2@example.com|Bob||connected", "sip:u3@example.com||sip:u3@ph|on-hold"}));
  // The same object in both lists.
  EXPECT_EQ(_info->GetUser(1), _info->GetRecvUser(0));

  ASSERT_TRUE(Decode(Document(std::string(kConf) + " state=\"full\" version=\"3\"",
                              User("sip:u3@example.com", "Carol", "sip:u3@ph", "disconnected"))));
  EXPECT_EQ(Users(_info.Get(), false), (Rows{"sip:u3@example.com|Carol|sip:u3@ph|disconnected"}));
  EXPECT_EQ(Users(_info.Get(), true), (Rows{"sip:u3@example.com|Carol|sip:u3@ph|disconnected"}));
  _info->ToPrint();
}

TEST_F(ConferenceInfoTest, IncompleteUsersAreSkippedAndOnlyTheFirstEndpointIsRead) {
  std::string users = User("-", "NoEntity", "", "connected") +
                      User("sip:a@x", "NoEndpoint", "-", "-") +
                      User("sip:b@x", "NoStatus", "sip:b@ep", "-") +
                      "  <user entity=\"sip:c@x\"><endpoint entity=\"sip:c@one\"><status>"
                      "connected</status></endpoint><endpoint entity=\"sip:c@two\"><status>"
                      "muted-via-focus</status></endpoint></user>\n";
  ASSERT_TRUE(Decode(Document(std::string(kConf) + " state=\"full\" version=\"1\"", users)));
  EXPECT_EQ(Users(_info.Get(), false), (Rows{"sip:c@x||sip:c@one|connected"}));
  EXPECT_EQ(Users(_info.Get(), true), (Rows{"sip:c@x||sip:c@one|connected"}));
  // Child elements and attributes are found whatever their case.
  ASSERT_TRUE(Decode(Document(std::string(kConf) + " State=\"full\"",
                              "<user ENTITY=\"sip:d@x\"><Display-Text>D</Display-Text>"
                              "<ENDPOINT><Status>connected</Status></ENDPOINT></user>")));
  EXPECT_EQ(Users(_info.Get(), false), (Rows{"sip:d@x|D||connected"}));
}

TEST_F(ConferenceInfoTest, DocumentWithoutStateIsAFullOneAndReplacesTheUsers) {
  ASSERT_TRUE(Decode(Document(std::string(kConf) + " state=\"partial\" version=\"5\"",
                              User("sip:u1@x", "-", "", "connected"))));
  ASSERT_TRUE(Decode(Document("entity=\"sip:other@example.com\" version=\"9\"",
                              User("sip:u2@x", "-", "", "alerting"))));
  EXPECT_EQ(S(_info->GetEntity()), "sip:other@example.com");
  EXPECT_EQ(S(_info->GetState()), "full");
  EXPECT_EQ(_info->GetVersion(), 9);
  EXPECT_EQ(Users(_info.Get(), false), (Rows{"sip:u2@x|||alerting"}));
  EXPECT_EQ(Users(_info.Get(), true), (Rows{"sip:u2@x|||alerting"}));
}

TEST_F(ConferenceInfoTest, VersionIsReadFromItsDigitsAndNeverCompared) {
  struct Case {
    const char* version;  // nullptr: absent
    int read;
  } const cases[] = {{"7", 7}, {"12abc", 12}, {nullptr, 12}, {"3", 3}, {"x", 0}, {" 42", 42}};
  for (const Case& c : cases) {
    std::string attributes = std::string(kConf) + " state=\"partial\"";
    if (c.version) attributes += std::string(" version=\"") + c.version + "\"";
    ASSERT_TRUE(Decode(Document(attributes, User("sip:u@x", "-", "", "connected"))));
    EXPECT_EQ(_info->GetVersion(), c.read) << (c.version ? c.version : "-");
  }
}

TEST_F(ConferenceInfoTest, OtherRootsAndBrokenTextChangeNothing) {
  ASSERT_TRUE(Decode(Document(std::string(kConf) + " state=\"full\" version=\"1\"",
                              User("sip:u1@x", "-", "", "connected"))));
  const Rows before = Users(_info.Get(), false);
  EXPECT_TRUE(Decode("<conference-information entity=\"sip:x@y\" state=\"full\"><users>"
                     "<user entity=\"sip:z@y\"><endpoint><status>connected</status></endpoint>"
                     "</user></users></conference-information>"));
  EXPECT_FALSE(Decode("<conference-info entity=\"sip:x@y\" state=\"full\"><users>"));
  EXPECT_FALSE(Decode(""));
  EXPECT_FALSE(_info->Decode(nullptr));
  // Without an entity the document is not read at all.
  EXPECT_TRUE(Decode(Document("state=\"full\" version=\"8\"", User("sip:n@x", "-", "", "on-hold"))));
  EXPECT_EQ(S(_info->GetEntity()), "sips:conf233@example.com");
  EXPECT_EQ(_info->GetVersion(), 1);
  EXPECT_EQ(Users(_info.Get(), false), before);
  EXPECT_EQ(_info->GetUser(-1), nullptr);
  EXPECT_EQ(_info->GetUser(_info->UserSize()), nullptr);
  EXPECT_EQ(_info->GetRecvUser(_info->GetRecvUserSize()), nullptr);
  VString out("kept");
  EXPECT_FALSE(_info->Encode(out));
  EXPECT_EQ(S(out), "kept");
}

// xmllint as the independent reader: the users that carry an entity and whose first endpoint
// has a status, counted by XPath, are the received users; text it refuses, we refuse too.
class ConferenceInfoXmllintTest : public ConferenceInfoTest {};

std::string CompleteUsers(const std::string& document, int* status) {
  std::string path = "/tmp/qx_ci_" + std::to_string(getpid()) + ".xml";
  FILE* f = fopen(path.c_str(), "wb");
  fwrite(document.data(), 1, document.size(), f);
  fclose(f);
  std::string query =
      "count(//*[local-name()='users']/*[local-name()='user'][@entity]"
      "[*[local-name()='endpoint'][1]/*[local-name()='status']])";
  std::string out;
  FILE* p = popen(("xmllint --xpath \"" + query + "\" " + path + " 2>/dev/null").c_str(), "r");
  char line[256];
  while (p && fgets(line, sizeof line, p)) out += line;
  *status = p ? pclose(p) : -1;
  unlink(path.c_str());
  return out;
}

TEST_F(ConferenceInfoXmllintTest, ReceivedUsersAreTheCompleteUsersXmllintCounts) {
  const std::string documents[] = {
      Document(std::string(kConf) + " state=\"full\" version=\"1\"",
               User("sip:u1@example.com", "Alice", "sip:u1@pc", "connected") +
                   User("-", "NoEntity", "", "connected") + User("sip:a@x", "-", "-", "-") +
                   User("sip:b@x", "NoStatus", "sip:b@ep", "-") +
                   User("sip:u2@example.com", "-", "", "on-hold")),
      Document(std::string(kConf) + " state=\"partial\" version=\"2\"",
               "<user entity=\"sip:c@x\"><endpoint/><endpoint><status>connected</status>"
               "</endpoint></user>" + User("sip:u3@x", "-", "", "alerting")),
  };
  for (const std::string& d : documents) {
    int status = -1;
    std::string count = CompleteUsers(d, &status);
    ASSERT_EQ(status, 0) << d;
    ASSERT_TRUE(Decode(d));
    EXPECT_EQ(std::to_string(_info->GetRecvUserSize()) + "\n", count) << d;
  }
  int status = 0;
  CompleteUsers("<conference-info entity=\"sip:x@y\" state=\"full\"><users>", &status);
  EXPECT_NE(status, 0);
  EXPECT_FALSE(Decode("<conference-info entity=\"sip:x@y\" state=\"full\"><users>"));
}

}  // namespace
