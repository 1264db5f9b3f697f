// The presence texts: NOTIFY bodies of status records and XPIDF documents (hand-written in
// the form of the XPIDF draft's presentity/atom/address/status), and the published record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "PsEnginemVoIP/PsParser.h"

namespace {

std::string S(const VString& v) { return std::string(v.GetConstData(), v.GetLength()); }

// The body as a heap buffer of exactly its length, as it arrives.
std::vector<std::pair<std::string, std::string> > Parse(const std::string& body,
                                                        Vector<Buddy>* into = nullptr) {
  char* exact = static_cast<char*>(malloc(body.size() ? body.size() : 1));
  memcpy(exact, body.data(), body.size());
  VString text(exact, static_cast<int>(body.size()));
  free(exact);
  Vector<Buddy> own;
  Vector<Buddy>& buddies = into ? *into : own;
  EXPECT_TRUE(PsParser::GetPsParser()->ParseXpidf(text, buddies));
  std::vector<std::pair<std::string, std::string> > out;
  for (uint32_t i = 0; i < buddies.Size(); ++i) {
    out.emplace_back(S(buddies[i].uri), S(buddies[i].status));
  }
  return out;
}

using Got = std::vector<std::pair<std::string, std::string> >;

TEST(PsParserTest, StatusRecordsEachEndedByALineFeedGiveOneBuddyEach) {
  EXPECT_EQ(Parse("sip:a@x.com\\sip:a@10.0.0.1:5060\\2\\\nsip:b@x.com\\c\\10\\\n"),
            (Got{{"sip:a@x.com", "online"}, {"sip:b@x.com", "ringing"}}));
}

TEST(PsParserTest, StatusRecordsEndedByCrlfGiveTheSameBuddiesAsWithLineFeeds) {
  EXPECT_EQ(Parse("sip:a@x.com\\sip:a@10.0.0.1:5060\\2\\\r\nsip:b@x.com\\c\\10\\\r\n"),
            (Got{{"sip:a@x.com", "online"}, {"sip:b@x.com", "ringing"}}));
  // Mixed line ends in one body.
  EXPECT_EQ(Parse("sip:a@x\\c\\3\\\nsip:b@x\\c\\6\\\r\nsip:c@x\\c\\1\\\n"),
            (Got{{"sip:a@x", "away"}, {"sip:b@x", "busy"}, {"sip:c@x", "offline"}}));
}

TEST(PsParserTest, EveryCodeReadsAsItsWordAndUnknownCodesStayAsTheyAre) {
  const char* words[] = {"offline", "online",    "away",    "ontable", "ontrip",
                         "busy",    "onmeeting", "talking", "hangup",  "ringing"};
  for (int code = 1; code <= 10; ++code) {
    std::string body = "sip:a@x\\c\\" + std::to_string(code) + "\\\n";
    EXPECT_EQ(Parse(body), (Got{{"sip:a@x", words[code - 1]}})) << code;
  }
  EXPECT_EQ(Parse("sip:a@x\\c\\42\\\n"), (Got{{"sip:a@x", "42"}}));
  EXPECT_EQ(Parse("sip:a@x\\c\\0\\\n"), (Got{{"sip:a@x", "0"}}));
}

TEST(PsParserTest, RecordsWithoutTheirLineFeedAreNotRead) {
  EXPECT_EQ(Parse("sip:a@x\\c\\2\\\nsip:b@x\\c\\3\\"), (Got{{"sip:a@x", "online"}}));
  EXPECT_EQ(Parse(""), Got{});
  EXPECT_EQ(Parse("sip:a@x\\c\\2\\"), Got{});
}

TEST(PsParserTest, RecordCutShortEndsTheReadingWithoutReadingPastTheText) {
  EXPECT_EQ(Parse("sip:a@x\\c\\2\\\nsip:b@x\\c\n\n\n"), (Got{{"sip:a@x", "online"}}));
  EXPECT_EQ(Parse("\n\n\n"), Got{});
}

TEST(PsParserTest, XpidfDocumentGivesThePresentityAddressAndItsSubstatus) {
  const std::string doc =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE presence PUBLIC \"-//IETF//DTD RFCxxxx XPIDF 1.0//EN\" \"xpidf.dtd\">\n"
      "<presence>\n"
      "<presentity uri=\"sip:bob@example.com;method=SUBSCRIBE\"/>\n"
      "<atom id=\"1000\">\n"
      "<address uri=\"sip:bob@192.0.2.4;user=ip\" priority=\"0.800000\">\n"
      "<status status=\"open\" substatus=\"busy\"/>\n"
      "</address>\n</atom>\n</presence>\n";
  EXPECT_EQ(Parse(doc), (Got{{"sip:bob@example.com", "busy"}}));
}

TEST(PsParserTest, XpidfAddressWithoutParametersEndsAtItsQuote) {
  const std::string doc =
      "<?xml version=\"1.0\"?><presence><presentity uri=\"sip:bob@example.com\"/>"
      "<atom id=\"a;1\"><address uri=\"sip:bob@192.0.2.4\"><status status=\"open\" "
      "substatus=\"online\"/></address></atom></presence>";
  EXPECT_EQ(Parse(doc), (Got{{"sip:bob@example.com", "online"}}));
}

TEST(PsParserTest, XpidfWithoutItsMarkersGivesNoBuddy) {
  EXPECT_EQ(Parse("<?xml version=\"1.0\"?><presence/>"), Got{});
  EXPECT_EQ(Parse("<?xml version=\"1.0\"?><p uri=\"sip:a@b"), Got{});
  EXPECT_EQ(Parse("<?xml uri=\"sip:a@b;x substatus=\"busy"), (Got{{"sip:a@b", "busy"}}));
}

TEST(PsParserTest, BuddiesAreAppendedToWhatTheVectorHolds) {
  Vector<Buddy> buddies;
  buddies.PushBack(Buddy("sip:old@x", "away"));
  Got got = Parse("sip:a@x\\c\\6\\\n", &buddies);
  EXPECT_EQ(got, (Got{{"sip:old@x", "away"}, {"sip:a@x", "busy"}}));
}

TEST(PsParserTest, PublishedRecordCarriesTheCodeOfTheWordInAnyCase) {
  struct Case {
    const char* word;
    const char* code;
  } const cases[] = {
      {"offline", "1"}, {"ONLINE", "2"}, {"Away", "3"},    {"ontable", "4"},
      {"onTrip", "5"},  {"busy", "6"},   {"onmeeting", "7"}, {"talking", "0"},
      {"hangup", "0"},  {"ringing", "0"}, {"lunch", "0"},   {"", "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(S(PsParser::MakeStatusRecord("sip:alice@example.com", "sip:alice@10.0.0.1:5060",
                                           c.word)),
              std::string("sip:alice@example.com\\sip:alice@10.0.0.1:5060\\") + c.code + "\\\\")
        << c.word;
  }
}

}  // namespace
