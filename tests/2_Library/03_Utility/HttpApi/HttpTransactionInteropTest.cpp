// Transactions against lighttpd (digest-protected resource for a user of the test's own, bodies
// of 0 bytes to 50 MB with Content-Length and chunked, checked by SHA-256 against sha256sum)
// and against a Python server of the test's own that misbehaves in the ways a server can.
#include "HttpTestPeers.h"
#include "HttpTransactionSupport.h"

using namespace httptest;

namespace {

class HttpTransactionInteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qxplatform::LogCaptureClear();
    UseLoopbackAsLocalAddress();
  }
  // One GET through a new transaction until it ends.
  void Get(const std::string& url, RecordingHttpListener& listener, const char* user = nullptr,
           const char* password = nullptr, int timeoutMs = 20000) {
    VRefPtr<IHttpTransaction> t = NewTransaction(listener);
    if (user) t->SetUserName(user);
    if (password) t->SetPassword(password);
    t->SetTimeout(timeoutMs);
    int rc = t->Open(url.c_str(), "GET", nullptr);
    ASSERT_TRUE(rc == 0 || rc == -2013 || rc == -2014) << rc;
    ASSERT_TRUE(PumpUntilFinished(listener, timeoutMs + 10000)) << url;
    t->Close();
  }
};

class LighttpdTransactionTest : public HttpTransactionInteropTest {
 protected:
  void SetUp() override {
    HttpTransactionInteropTest::SetUp();
    ASSERT_TRUE(server_.Start()) << "lighttpd is a test peer";
  }
  std::string Url(const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(server_.Port()) + path;
  }
  Lighttpd server_;
};

TEST_F(LighttpdTransactionTest, PlainGetReportsEachStateOnce) {
  RecordingHttpListener listener;
  Get(Url("/index.html"), listener);
  EXPECT_EQ((std::vector<int>{V_HTTP_CONNECTED, V_HTTP_UPLOADING, V_HTTP_UPLOADED,
                              V_HTTP_DOWNLOADED}),
            listener.states);
  EXPECT_EQ("hello\n", listener.body);
}

TEST_F(LighttpdTransactionTest, HostNameIsResolvedThroughTheSystemResolver) {
  // "localhost" comes from the hosts file (RFC 6761 6.3: a loopback address).
  RecordingHttpListener listener;
  Get("http://localhost:" + std::to_string(server_.Port()) + "/index.html", listener);
  EXPECT_EQ(V_HTTP_DOWNLOADED, listener.states.back()) << qxplatform::LogCaptureDump();
  EXPECT_EQ(200, listener.status);
  EXPECT_EQ("hello\n", listener.body);
}

TEST_F(LighttpdTransactionTest, DigestProtectedResourceAfterOneChallenge) {
  RecordingHttpListener listener;
  Get(Url("/protected/secret.txt"), listener, "alice", "wonderland");
  EXPECT_EQ(V_HTTP_DOWNLOADED, listener.states.back());
  EXPECT_EQ(200, listener.status);
  EXPECT_EQ("only for alice\n", listener.body);
  // Two exchanges (the challenged one and the answered one), one answer reported.
  EXPECT_EQ(2, listener.Count(V_HTTP_CONNECTED));
  EXPECT_EQ(1, listener.Count(V_HTTP_DOWNLOADED));
  EXPECT_FALSE(Logged("wonderland"));
  for (const qxplatform::LogLine& line : qxplatform::LogCaptureLines()) {
    EXPECT_EQ(std::string::npos, line.text.find("response=\"")) << "logged: " << line.text;
  }
}

TEST_F(LighttpdTransactionTest, WrongPasswordFailsAfterOneRetry) {
  RecordingHttpListener listener;
  Get(Url("/protected/secret.txt"), listener, "alice", "looking-glass");
  EXPECT_EQ(V_HTTP_AUTH_FAIL, listener.states.back());
  EXPECT_EQ(401, listener.status);
  EXPECT_EQ(2, listener.Count(V_HTTP_CONNECTED));
}

TEST_F(LighttpdTransactionTest, DigestAnswersTheMd5ChallengeAfterASha256One) {
  // lighttpd offers SHA-256 first and MD5 second; this client answers MD5 (RFC 7616 3.7).
  RecordingHttpListener listener;
  Get(Url("/sha-first/secret.txt"), listener, "alice", "wonderland");
  EXPECT_EQ(V_HTTP_DOWNLOADED, listener.states.back()) << qxplatform::LogCaptureDump();
  EXPECT_EQ(200, listener.status);
  EXPECT_EQ("md5 for alice\n", listener.body);
  EXPECT_EQ(2, listener.Count(V_HTTP_CONNECTED));
}

TEST_F(LighttpdTransactionTest, InterimAnswerBeforeTheFinalOneIsSkipped) {
  // 103 Early Hints and the 200 after it arrive in one read.
  RecordingHttpListener listener;
  Get(Url("/hints.py"), listener);
  EXPECT_EQ((std::vector<int>{V_HTTP_CONNECTED, V_HTTP_UPLOADING, V_HTTP_UPLOADED, V_HTTP_DOWNLOADED}),
            listener.states);
  EXPECT_EQ(200, listener.status);
  EXPECT_EQ("hello", listener.body);
}

TEST_F(LighttpdTransactionTest, BadRequestAnswerBringsItsBody) {
  RecordingHttpListener listener;
  Get(Url("/bad.py"), listener);
  EXPECT_EQ(V_HTTP_DOWNLOADED, listener.states.back());
  EXPECT_EQ(400, listener.status);
  EXPECT_EQ("bad request", listener.body);
}

TEST_F(LighttpdTransactionTest, BodiesArriveIntactWithContentLength) {
  const size_t sizes[] = {0, 1, 8191, 8192, 8193, (1u << 20) + 7, 50u << 20};
  for (size_t size : sizes) {
    std::string name = "/file_" + std::to_string(size) + ".bin";
    ASSERT_TRUE(WritePatternFile(server_.Root() + name, size, static_cast<uint32_t>(size)));
    RecordingHttpListener listener;
    listener.keepBody = false;
    Get(Url(name), listener);
    EXPECT_EQ(V_HTTP_DOWNLOADED, listener.states.back()) << size;
    EXPECT_EQ(size, listener.bytes) << size;
    EXPECT_EQ(Sha256OfFile(server_.Root() + name), listener.Sha256()) << size;
    unlink((server_.Root() + name).c_str());
  }
}

TEST_F(LighttpdTransactionTest, ChunkedBodiesArriveIntact) {
  const size_t sizes[] = {0, 100, (1u << 20) + 3, 50u << 20};
  for (size_t size : sizes) {
    std::string file = server_.Root() + "/chunked_" + std::to_string(size) + ".bin";
    ASSERT_TRUE(WritePatternFile(file, size, static_cast<uint32_t>(size) + 11));
    RecordingHttpListener listener;
    listener.keepBody = false;
    Get(Url("/stream.py?" + file), listener);
    EXPECT_EQ(V_HTTP_DOWNLOADED, listener.states.back()) << size << "\n" << server_.Log();
    EXPECT_EQ(size, listener.bytes) << size;
    EXPECT_EQ(Sha256OfFile(file), listener.Sha256()) << size;
    unlink(file.c_str());
  }
}

class BadServerTransactionTest : public HttpTransactionInteropTest {
 protected:
  void SetUp() override {
    HttpTransactionInteropTest::SetUp();
    ASSERT_TRUE(server_.Start()) << "python3 is a test peer";
  }
  std::string Url(const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(server_.Port()) + path;
  }
  MisbehavingServer server_;
};

TEST_F(BadServerTransactionTest, BrokenAnswersAreFailuresNeverSuccess) {
  struct Case {
    const char* path;
    int last;
  };
  const Case cases[] = {{"/close-early", V_HTTP_FAIL},
                        {"/truncated", V_HTTP_FAIL},
                        {"/truncated-chunked", V_HTTP_FAIL},
                        {"/until-reset", V_HTTP_FAIL},
                        {"/silent", V_HTTP_TIMEOUT}};
  for (const Case& c : cases) {
    RecordingHttpListener listener;
    Get(Url(c.path), listener, nullptr, nullptr, 1000);
    EXPECT_EQ(c.last, listener.states.back()) << c.path;
    EXPECT_EQ(0, listener.Count(V_HTTP_DOWNLOADED)) << c.path;
  }
}

TEST_F(BadServerTransactionTest, BodyEndingAtAnOrderlyCloseIsComplete) {
  RecordingHttpListener listener;
  Get(Url("/until-close"), listener);
  EXPECT_EQ(V_HTTP_DOWNLOADED, listener.states.back());
  EXPECT_EQ(MisbehavingServer::Body(), listener.body);
}

TEST_F(BadServerTransactionTest, HeadInSeveralReadsIsOneHead) {
  RecordingHttpListener listener;
  Get(Url("/long-head"), listener);
  EXPECT_EQ(V_HTTP_DOWNLOADED, listener.states.back());
  EXPECT_EQ(200, listener.status);
  EXPECT_EQ("hello", listener.body);
  EXPECT_EQ(1, listener.Count(V_HTTP_DOWNLOADED));
}

TEST_F(BadServerTransactionTest, FirstDigestChallengeTheClientCanAnswerIsAnswered) {
  // Basic first, Digest second (RFC 7235 4.1): in one header, and in a header each; MD5 with a
  // SHA-256 challenge after it in one header, each read on its own.
  for (const char* path : {"/basic-then-digest", "/basic-header-then-digest-header", "/md5-then-sha256"}) {
    RecordingHttpListener listener;
    Get(Url(path), listener, "alice", "wonderland");
    EXPECT_EQ(V_HTTP_DOWNLOADED, listener.states.back()) << path << "\n" << qxplatform::LogCaptureDump();
    EXPECT_EQ(200, listener.status) << path;
    EXPECT_EQ("digest ok", listener.body) << path;
  }
}

TEST_F(BadServerTransactionTest, FinalAnswerArrivingInReadsOfItsOwnComesWholeWhateverItsStatus) {
  // A 103 in a read of its own before the 200; a 400 whose chunked body follows its head.
  struct Case {
    const char* path;
    int status;
    const char* body;
  } const cases[] = {{"/hints-apart", 200, "hello"}, {"/bad-chunked", 400, "bad request"}};
  for (const Case& c : cases) {
    RecordingHttpListener listener;
    Get(Url(c.path), listener);
    EXPECT_EQ(V_HTTP_DOWNLOADED, listener.states.back()) << c.path;
    EXPECT_EQ(1, listener.Count(V_HTTP_DOWNLOADED)) << c.path;
    EXPECT_EQ(c.status, listener.status) << c.path;
    EXPECT_EQ(c.body, listener.body) << c.path;
  }
}

TEST_F(BadServerTransactionTest, ProxyChallengeIsAnsweredOnce) {
  RecordingHttpListener listener;
  Get(Url("/proxy"), listener, "alice", "wonderland");
  EXPECT_EQ(V_HTTP_DOWNLOADED, listener.states.back());
  EXPECT_EQ("proxied ok", listener.body);
  RecordingHttpListener refused;
  Get(Url("/proxy"), refused, "alice", "queen");
  EXPECT_EQ(V_HTTP_AUTH_FAIL, refused.states.back());
  EXPECT_EQ(407, refused.status);
  EXPECT_EQ(2, refused.Count(V_HTTP_CONNECTED));
}

}  // namespace
