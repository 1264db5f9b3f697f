// The route set of a call against a kernel UDP socket on loopback playing the remote party
// and its proxy: our requests inside the dialog carry the Record-Route values as they were
// received (RFC 3261 12.1.1, 12.1.2, 12.2.1.1), whatever their length, on one line each (a
// fold is white space, RFC 3261 7.3.1), so a call can always be refreshed and ended on the
// wire.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "ProviderCallFixture.h"

namespace {

using invitetest::Value;
using provtest::Answer;
using provtest::kAnswer;
using provtest::Tag;

class VoipEngineProviderRouteTest : public provtest::CallFixture {
 protected:
  // Requests carrying a 1,200-character route stay on UDP, the peer's only transport (RFC
  // 3261 18.1.1 moves a request within 200 bytes of the MTU to TCP).
  void SetUp() override {
    _mtu = 4000;
    provtest::CallFixture::SetUp();
  }
  // The peer's proxy is the peer itself: a Record-Route URI at its address.
  std::string Proxy(const std::string& user) const {
    return "sip:" + user + (user.empty() ? "" : "@") + "127.0.0.1:" + std::to_string(_bob.port) +
           ";lr";
  }
  struct RouteCase {
    const char* name;
    std::string recordRoute;  // the value in the peer's message, as written on its wire
    std::string route;        // the line our requests carry
  };
  // Record-Route values our URI writer could not write again, and one folded inside a quoted
  // parameter.
  std::vector<RouteCase> Cases() const {
    const std::string longUser(1200, 'u');
    return {
        {"a folded quoted parameter", "<" + Proxy("") + ">;x=\"a\r\n b\"",
         "Route: <" + Proxy("") + ">;x=\"a b\""},
        {"a 1,200-character URI", "<" + Proxy(longUser) + ">", "Route: <" + Proxy(longUser) + ">"},
    };
  }
  // Pumps until the call reports the event; that report, empty for none.
  std::string PumpUntilEvent(int call, int event) {
    for (int i = 0; i < 400; ++i) {
      for (const std::string& r : _reports.all) {
        int id = 0, type = 0, state = 0, e = 0;
        if (sscanf(r.c_str(), "voip %d %d %d %d", &id, &type, &state, &e) == 4 && id == call &&
            e == event) {
          return r;
        }
      }
      siptest::PumpOnce();
    }
    return "";
  }
  // Hangs the call up: its BYE carries the route line, and its 200 closes the call.
  void HangUpAlong(int id, const std::string& route) {
    ASSERT_EQ(_p->HangUp(id, false), 0);
    std::string bye = _inbox.Next("BYE ");
    ASSERT_FALSE(bye.empty()) << "the call is ended on the wire";
    EXPECT_EQ(RouteLines(bye), std::vector<std::string>({route}));
    RespondTo(bye, "200 OK", "");
    EXPECT_EQ(PumpUntilState(7), id) << ::testing::PrintToString(_reports.all);
  }
  // The request's Route lines, each whole (a line folded on would show its CR LF).
  static std::vector<std::string> RouteLines(const std::string& request) {
    std::vector<std::string> lines;
    for (size_t at = request.find("\r\nRoute:"); at != std::string::npos;
         at = request.find("\r\nRoute:", at + 2)) {
      size_t end = request.find("\r\n", at + 2);
      lines.push_back(request.substr(at + 2, end - at - 2));
      // A continuation line belongs to the header; kept so a fold is seen.
      while (end + 2 < request.size() && (request[end + 2] == ' ' || request[end + 2] == '\t')) {
        size_t next = request.find("\r\n", end + 2);
        lines.back() += request.substr(end, next - end);
        end = next;
      }
    }
    return lines;
  }
};

// As the called party: the INVITE's Record-Route is echoed in our 200, and the refresh
// re-INVITE, its ACK and our BYE carry it as the Route; the BYE's 200 closes the call.
TEST_F(VoipEngineProviderRouteTest, ACallWeAnswerIsRefreshedAndHungUpAlongItsRecordRoute) {
  _target = "sip:bob@127.0.0.1:" + std::to_string(_bob.port);  // the Contact of our answers
  int n = 0;
  for (const RouteCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    _reports.all.clear();
    std::string invite =
        Invite("rr" + std::to_string(++n), "Record-Route: " + c.recordRoute + "\r\n");
    _bob.SendTo(_port, invite);
    ASSERT_FALSE(_inbox.Next("SIP/2.0 100").empty());
    const int id = PumpUntilState(1);
    ASSERT_NE(id, 0);
    ASSERT_EQ(_p->Answer(id), 0);
    std::string ok = _inbox.Next("SIP/2.0 200");
    ASSERT_FALSE(ok.empty());
    std::string tag = Tag(Value(ok, "To"));
    _bob.SendTo(_port, InDialog("ACK", invite, tag, 1));
    ASSERT_EQ(PumpUntilState(4), id);

    ASSERT_EQ(_p->SessionRefresh(id, 2), 0);
    std::string refresh = _inbox.Next("INVITE ");
    ASSERT_FALSE(refresh.empty());
    EXPECT_EQ(RouteLines(refresh), std::vector<std::string>({c.route}));
    RespondTo(refresh, "200 OK", kAnswer);
    std::string ack = _inbox.Next("ACK ");
    ASSERT_FALSE(ack.empty());
    EXPECT_EQ(RouteLines(ack), std::vector<std::string>({c.route}));

    HangUpAlong(id, c.route);
  }
}

// As the caller: the 200's Record-Route, reversed, is the route set; its ACK and our BYE carry
// it, and the BYE's 200 closes the call.
TEST_F(VoipEngineProviderRouteTest, ACallWeMakeIsAcknowledgedAndHungUpAlongItsRecordRoute) {
  for (const RouteCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    _reports.all.clear();
    int id = 0;
    std::string invite = DialOut(&id);
    ASSERT_FALSE(invite.empty());
    std::string ok = Answer(invite, "200 OK", _bob.port, kAnswer);
    ok.insert(ok.find("Contact: "), "Record-Route: " + c.recordRoute + "\r\n");
    _bob.SendTo(_port, ok);
    std::string ack = _inbox.Next("ACK ");
    ASSERT_FALSE(ack.empty()) << "the 200 is acknowledged";
    EXPECT_EQ(RouteLines(ack), std::vector<std::string>({c.route}));
    ASSERT_EQ(PumpUntilState(4), id) << ::testing::PrintToString(_reports.all);

    HangUpAlong(id, c.route);
  }
}

// A response to a request inside the dialog leaves the route set as it is (RFC 3261 12.2.1.2):
// a 200 to our hold UPDATE and one to our BYE whose Record-Route cannot be read whole still
// complete their transactions, the hold reported and the call closed, each the once.
TEST_F(VoipEngineProviderRouteTest, AnswersInsideTheDialogWithAnUnreadableRecordRouteComplete) {
  const char held[] =
      "v=0\r\no=bob 2890844527 2890844528 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\n"
      "t=0 0\r\nm=audio 49172 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=recvonly\r\n";
  const std::string unreadable = "Record-Route: <sip:p0.example.com;lr>, <sip:[1::2::3];lr>\r\n";
  int id = 0;
  Dialled(&id);
  ASSERT_EQ(_reports.Last(), "voip 1 1 4 0 -1");
  _reports.all.clear();
  ASSERT_EQ(_p->Hold(id, 1), 0);
  std::string update = _inbox.Next("UPDATE ");
  ASSERT_FALSE(update.empty());
  RespondTo(update, "200 OK", held, unreadable);
  EXPECT_EQ(PumpUntilEvent(id, 3), "voip 1 1 4 3 200") << ::testing::PrintToString(_reports.all);

  _reports.all.clear();
  ASSERT_EQ(_p->HangUp(id, false), 0);
  std::string bye = _inbox.Next("BYE ");
  ASSERT_FALSE(bye.empty());
  RespondTo(bye, "200 OK", "", unreadable);
  EXPECT_EQ(PumpUntilState(7), id) << ::testing::PrintToString(_reports.all);
  for (int i = 0; i < 20; ++i) siptest::PumpOnce();
  EXPECT_EQ(_inbox.Arrived("BYE "), "") << "the BYE is not sent again";
}

}  // namespace
