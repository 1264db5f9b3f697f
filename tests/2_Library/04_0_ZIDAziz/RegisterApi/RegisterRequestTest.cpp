// The REGISTERs as they leave on the wire (RFC 3261 10.2): Request-URI, To and From of the
// identity, our Contact with its parameters in order, Call-ID and CSeq kept from the answers,
// the option tags, the configured Route and body, and the hook that may stop a request.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "RegisterTestSupport.h"

namespace {

using regtest::HeaderOf;
using regtest::HeadersOf;
using regtest::Logged;
using regtest::Manager;

class RegisterRequestTest : public regtest::RegisterFixture {};

TEST_F(RegisterRequestTest, TheFirstRegisterCarriesTheIdentityOurContactAndTheConfiguredExpiry) {
  Config()->displayName = "Alice";
  ASSERT_TRUE(Manager()->Register(&config, false, false));
  std::string r = Next();
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r.substr(0, r.find("\r\n")), "REGISTER " + Registrar() + " SIP/2.0");
  EXPECT_EQ(HeaderOf(r, "To"), "\"Alice\" <sip:alice@example.com>");
  std::string from = HeaderOf(r, "From");
  EXPECT_EQ(from.substr(0, from.find(';')), "\"Alice\" <sip:alice@example.com>");
  EXPECT_NE(from.find(";tag="), std::string::npos);
  EXPECT_EQ(HeaderOf(r, "Contact"), OurContact() + ";expires=3600");
  EXPECT_EQ(HeaderOf(r, "Supported"), "path");
  EXPECT_EQ(HeaderOf(r, "Authorization"), "");
  EXPECT_EQ(HeaderOf(r, "Expires"), "");
  EXPECT_FALSE(HeaderOf(r, "Call-ID").empty());
  EXPECT_EQ(HeaderOf(r, "CSeq").substr(HeaderOf(r, "CSeq").find(' ')), " REGISTER");
  EXPECT_EQ(std::string(Manager()->GetContactUri()), OurContact());
}

TEST_F(RegisterRequestTest, ContactParametersComeInTheirOrderAndOptionTagsJoinSupported) {
  Config()->publicUriParams = "user=phone";
  config.useOutbound = true;
  config.supportedHeader = "timer";
  config.requireHeader = "pref";
  config.proxyRequireHeader = "sec-x";
  IGruuManager* gruu = IGruuFactory::GetGruuFactory()->GetGruuManager();
  gruu->SetEnableGruu(true);
  gruu->SetUUID("<urn:uuid:f81d4fae-7dec-11d0-a765-00a0c91e6bf6>");
  Manager()->SetMediaFeatures("+g.3gpp.smsip");
  Manager()->SetAdditionalContactParam("audio");
  regtest::Hook hook;
  std::string built;
  hook.onSend = [&](ISipRequest* request) { built = regtest::S(request->GetValue("Contact")); };
  Manager()->SetRegModule(&hook);
  ASSERT_TRUE(Manager()->Register(&config, false, false));
  gruu->SetEnableGruu(false);
  std::string r = Next();
  ASSERT_FALSE(r.empty());
  std::string uri = "<sip:127.0.0.1:" + std::to_string(_stack.port) + ";user=phone>";
  const std::string params[] = {";+g.3gpp.smsip", ";audio", ";expires=3600", ";reg-id=1",
                                ";+sip.instance=\"<urn:uuid:f81d4fae-7dec-11d0-a765-00a0c91e6bf6>\""};
  std::string inOrder = uri;
  for (const std::string& p : params) inOrder += p;
  EXPECT_EQ(built, inOrder);
  // The message library writes "expires" last; header parameters have no order.
  std::string wire = HeaderOf(r, "Contact");
  EXPECT_EQ(wire.substr(0, uri.size()), uri);
  for (const std::string& p : params) EXPECT_NE(wire.find(p), std::string::npos) << p;
  EXPECT_EQ(HeaderOf(r, "To"), "<sip:alice@example.com;user=phone>");
  EXPECT_EQ(HeadersOf(r, "Supported").size(), 1u);
  EXPECT_EQ(HeaderOf(r, "Supported"), "outbound,timer,gruu,path");
  EXPECT_EQ(HeaderOf(r, "Require"), "pref");
  EXPECT_EQ(HeaderOf(r, "Proxy-Require"), "sec-x");
  EXPECT_EQ(std::string(Manager()->GetContactUri()), uri);
}

TEST_F(RegisterRequestTest, ExpiresHeaderRouteAndBodyAsConfigured) {
  config.useExpiresHeader = true;
  config.expires = 600;
  config.routeHeader = "<sip:pcscf.example.com;lr>";
  Manager()->SetContent("application", "vnd.example+xml", "<a/>");
  ASSERT_TRUE(Manager()->Register(&config, false, false));
  std::string r = Next();
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(HeaderOf(r, "Contact"), OurContact());
  EXPECT_EQ(HeaderOf(r, "Expires"), "600");
  EXPECT_EQ(HeadersOf(r, "Route").size(), 1u);
  EXPECT_EQ(HeaderOf(r, "Route"), "<sip:pcscf.example.com;lr>");
  EXPECT_EQ(HeaderOf(r, "Content-Type"), "application/vnd.example+xml");
  EXPECT_EQ(r.substr(r.find("\r\n\r\n") + 4), "<a/>");
}

TEST_F(RegisterRequestTest, LaterRequestsKeepCallIdFromAndTheCSeqOfTheAnswer) {
  ASSERT_TRUE(Manager()->Register(&config, false, false));
  std::string first = Next();
  ASSERT_FALSE(first.empty());
  // The registrar's CSeq 7 is what the next request counts on from.
  std::string callId = HeaderOf(first, "Call-ID");
  std::string answer = first;
  size_t at = answer.find("\r\nCSeq: ");
  answer.replace(at, answer.find("\r\n", at + 2) - at, "\r\nCSeq: 7 REGISTER");
  Answer(answer, "200 OK", "Contact: " + OurContact() + ";expires=3600\r\n");
  ASSERT_TRUE(Await("register"));
  std::string from = HeaderOf(first, "From");

  ASSERT_TRUE(Manager()->Refresh("sip:alice@example.com"));
  EXPECT_EQ(listener.Count("refreshing"), 1);
  std::string refresh = Next();
  ASSERT_FALSE(refresh.empty());
  EXPECT_EQ(HeaderOf(refresh, "Call-ID"), callId);
  EXPECT_EQ(HeaderOf(refresh, "CSeq"), "8 REGISTER");
  EXPECT_EQ(HeaderOf(refresh, "From"), from);
  EXPECT_EQ(HeaderOf(refresh, "To"), "<sip:alice@example.com>");
  EXPECT_EQ(HeaderOf(refresh, "Contact"), OurContact() + ";expires=3600");
  EXPECT_FALSE(Manager()->Refresh("sip:alice@example.com"));
  EXPECT_TRUE(Logged("waiting for response"));
  Answer(refresh, "200 OK", "Contact: " + OurContact() + ";expires=3600\r\n");
  ASSERT_TRUE(Await("refresh"));

  // Fetching all bindings: no Contact (RFC 3261 10.2.3).
  ASSERT_TRUE(Manager()->FetchAllBindings());
  std::string fetch = Next();
  ASSERT_FALSE(fetch.empty());
  EXPECT_EQ(HeaderOf(fetch, "Call-ID"), callId);
  EXPECT_EQ(HeaderOf(fetch, "CSeq"), "9 REGISTER");
  EXPECT_TRUE(HeadersOf(fetch, "Contact").empty());
  Answer(fetch, "200 OK", "Contact: " + OurContact() + ";expires=3000\r\n");
  ASSERT_TRUE(Await("fetch"));
  EXPECT_EQ(listener.Last("fetch")->bindings,
            std::vector<std::string>{OurContact() + ";expires=3000"});

  // Removing our binding: expires 0 (RFC 3261 10.2.2).
  ASSERT_TRUE(Manager()->Unregister());
  std::string remove = Next();
  ASSERT_FALSE(remove.empty());
  EXPECT_EQ(HeaderOf(remove, "CSeq"), "10 REGISTER");
  EXPECT_EQ(HeaderOf(remove, "Contact"), OurContact() + ";expires=0");
  Answer(remove, "200 OK");
  ASSERT_TRUE(Await("unregister"));
  EXPECT_EQ(listener.Last("unregister")->error, RE_UNREGISTERED);
  EXPECT_EQ(Manager()->RecordCount(), 0u);
}

TEST_F(RegisterRequestTest, TheWildcardRemovalAndTheExpiresHeaderUnregistration) {
  Registered();
  RegisterManager* m = Manager();
  config.useExpiresHeader = true;
  ASSERT_TRUE(m->ChangeRegConfig(&config));
  RegisterManager::RegistrationSet* set = m->RecordAt(0);
  VRefPtr<ISipRequest> previous = set->lastRequest;
  ASSERT_TRUE(m->DoRequest(RT_UNREGISTER_ALL, *set, previous.Get(), nullptr));
  std::string all = Next();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(HeaderOf(all, "Contact"), "*");
  EXPECT_EQ(HeaderOf(all, "Expires"), "0");
  // Its 2xx ends the registration without reading bindings.
  Answer(all, "200 OK", "Contact: " + OurContact() + ";expires=3600\r\n");
  ASSERT_TRUE(Await("unregister"));
  EXPECT_EQ(listener.Last("unregister")->error, RE_EXPIRED);
  EXPECT_EQ(m->RecordCount(), 0u);

  Registered();
  ASSERT_TRUE(m->Unregister());
  std::string one = Next();
  EXPECT_EQ(HeaderOf(one, "Contact"), OurContact());
  EXPECT_EQ(HeaderOf(one, "Expires"), "0");
}

TEST_F(RegisterRequestTest, AHookThatRefusesStopsTheRequest) {
  regtest::Hook hook;
  hook.allowSend = false;
  Manager()->SetRegModule(&hook);
  EXPECT_EQ(Manager()->GetRegModule(), &hook);
  EXPECT_FALSE(Manager()->Register(&config, false, false));
  ASSERT_EQ(hook.sent.size(), 1u);
  EXPECT_EQ(hook.sent[0], "sip:alice@example.com 1");
  EXPECT_TRUE(Logged("OnSendRequest() fail"));
  EXPECT_TRUE(Logged("DoRequest() fail"));
  ASSERT_EQ(Manager()->RecordCount(), 1u);
  EXPECT_FALSE(Manager()->RecordAt(0)->waitingResponse);
  EXPECT_TRUE(Quiet());
  // A hook that is gone counts as none.
  {
    regtest::Hook gone;
    Manager()->SetRegModule(&gone);
  }
  EXPECT_EQ(Manager()->GetRegModule(), nullptr);
  EXPECT_TRUE(Manager()->Register(&config, false, false));
  EXPECT_FALSE(Next().empty());
}

TEST_F(RegisterRequestTest, InitialAuthorizationNamesRealmUriAndUserWithoutAResponse) {
  config.initialAuth = true;
  ASSERT_TRUE(Manager()->Register(&config, false, false));
  std::string r = Next();
  ASSERT_FALSE(r.empty());
  std::string hostport = "127.0.0.1:" + std::to_string(peer.port);
  EXPECT_EQ(HeaderOf(r, "Authorization"),
            "Digest algorithm=MD5,realm=\"" + hostport + "\",uri=\"sip:" + hostport +
                "\",username=\"alice.private@example.com\"");
  VString out;
  RegisterManager::GetUserinfoHostport("<sip:bob@h.example.com:5060;transport=tcp>", out);
  EXPECT_EQ(regtest::S(out), "bob@h.example.com:5060");
  RegisterManager::GetUserinfoHostport("h.example.com", out);
  EXPECT_EQ(regtest::S(out), "h.example.com");
}

}  // namespace

namespace {

// The stack on ::1 and a kernel IPv6 socket as registrar.
TEST(RegisterRequestV6Test, AnIpv6LocalAddressGivesABracketedContactUri) {
  ASSERT_EQ(IBaseApi::GetBaseFactory()->GetSocketManager()->Open(), 0);
  QSipStackConfig c;
  ISipFactory::GetSipFactory()->InitSipStackConfig(&c);
  c.localIp = "::1";
  int port = qxtest::FreeLoopbackPort(true);
  c.localPort = static_cast<uint16_t>(port);
  c.publicUri = "sip:alice@example.com";
  refertest::StateListener state;
  ASSERT_EQ(SipStackManager::Get()->Start(c, &state), 0);
  IOutDialogManager* out = IOutDialogFactory::GetOutDialogFactory()->GetOutDialogManager();
  ASSERT_TRUE(out->Start());
  int fd = socket(AF_INET6, SOCK_DGRAM, 0);
  sockaddr_in6 a = {};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  timeval tv = {0, 2000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  RegisterManager* m = Manager();
  ASSERT_TRUE(m->Start());
  VRegConfig config;
  IRegisterFactory::GetRegisterFactory()->InitConfig(&config);
  config.registraUri = ("sip:[::1]:" + std::to_string(ntohs(a.sin6_port))).c_str();
  config.useRegInfo = false;
  ASSERT_TRUE(m->Register(&config, false, false));
  std::string got;
  for (int i = 0; i < 1000 && got.empty(); ++i) {
    siptest::PumpOnce();
    char buffer[4096];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) got.assign(buffer, static_cast<size_t>(n));
  }
  std::string uri = "<sip:[::1]:" + std::to_string(port) + ">";
  EXPECT_EQ(std::string(m->GetContactUri()), uri);
  EXPECT_EQ(HeaderOf(got, "Contact"), uri + ";expires=3600");
  close(fd);
  m->Stop();
  m->Cancel();
  out->Stop();
  SipStackManager::Get()->Stop();
  IBaseApi::GetBaseFactory()->GetSocketManager()->Close();
  ISipFactory::GetSipFactory()->InitSipStackConfig(SipStackManager::Get()->GetConfig());
}

}  // namespace
