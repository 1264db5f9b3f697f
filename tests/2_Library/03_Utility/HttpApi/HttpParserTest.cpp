// The lexical steps against hand-worked texts, the chunk decoder against RFC 9112's chunked
// coding: data split at every position, extensions and trailers, broken framing refused; and
// the head buffer, which finds the empty line that ends a head however the reads cut it.
#include "HttpTestSupport.h"

using namespace httptest;

namespace {

class HttpParserTest : public ::testing::Test {
 protected:
  void SetUp() override { qxplatform::LogCaptureClear(); }
};

TEST_F(HttpParserTest, ExpectAndStatusCode) {
  VString t = V("HTTP/1.10");
  unsigned int at = 0;
  EXPECT_FALSE(HttpParser::Expect(t, &at, "HTTP/1.1 "));
  EXPECT_EQ(0u, at);
  VString digits = V("1234");
  unsigned short code = 0;
  ASSERT_TRUE(HttpParser::ParseStatusCode(digits, &at, &code));
  EXPECT_EQ(123, code);
  EXPECT_EQ(3u, at);
  VString two = V("12");
  at = 0;
  EXPECT_FALSE(HttpParser::ParseStatusCode(two, &at, &code));
  EXPECT_TRUE(Logged("HttpParse Error : missing StatusCode"));
}

TEST_F(HttpParserTest, TokensStopAtSeparatorsAndTakeHighBytes) {
  struct Case {
    std::string text;
    std::string token;
  };
  const Case cases[] = {{"Content-Type:", "Content-Type"}, {"a b", "a"},      {"a\tb", "a"},
                        {"a/b", "a"},                      {"x\xc3\xa9y;", "x\xc3\xa9y"}};
  for (const Case& c : cases) {
    VString t = V(c.text);
    unsigned int at = 0;
    VString token;
    ASSERT_TRUE(HttpParser::ParseToken(t, &at, token)) << c.text;
    EXPECT_EQ(c.token, Str(token));
    EXPECT_EQ(c.token.size(), at);
  }
}

TEST_F(HttpParserTest, LinearWhiteSpaceNeedsABlankAfterTheLineEnd) {
  struct Case {
    std::string text;
    bool ok;
    unsigned int at;
  };
  const Case cases[] = {{"\r\nX", false, 0}, {"\r\n\tX", true, 3}, {"  X", true, 2}};
  for (const Case& c : cases) {
    VString t = V(c.text);
    unsigned int at = 0;
    EXPECT_EQ(c.ok, HttpParser::ParseLws(t, &at));
    EXPECT_EQ(c.at, at);
  }
}

TEST_F(HttpParserTest, TextRunsOverFoldsAndStopsAtALineEnd) {
  VString t = V("a\r\n b\r\nc");
  unsigned int at = 0;
  VString out;
  ASSERT_TRUE(HttpParser::ParseText(t, &at, out));
  EXPECT_EQ("a\r\n b", Str(out));
  EXPECT_EQ(5u, at);
  VString tab = V("a\t\r\nY");
  at = 0;
  ASSERT_TRUE(HttpParser::ParseText(tab, &at, out));
  EXPECT_EQ("a\t", Str(out));
  EXPECT_EQ(2u, at);
}

TEST_F(HttpParserTest, NumbersAndHostPorts) {
  VString n = V("0080");
  unsigned int at = 0;
  unsigned long value = 0;
  ASSERT_TRUE(HttpParser::ParseNumber(n, &at, &value));
  EXPECT_EQ(80ul, value);
  VString big = V("99999999999");
  at = 0;
  ASSERT_TRUE(HttpParser::ParseNumber(big, &at, &value));
  EXPECT_EQ(2147483647ul, value);

  struct Case {
    std::string text;
    bool ok;
    std::string host;
    unsigned short port;
    unsigned int at;
  };
  const Case cases[] = {{"10.0.0.1:8080/x", true, "10.0.0.1", 8080, 13},
                        {"10.0.0.1:x", false, "10.0.0.1", 80, 0},
                        {"10.0.0.1:70000", true, "10.0.0.1", 4464, 14},
                        {"a_b", true, "a", 80, 1}};
  for (const Case& c : cases) {
    IVSockAddr* raw = nullptr;
    IBaseApi::GetBaseFactory()->CreateSockAddr(&raw, 4);
    VRefPtr<IVSockAddr> addr(raw, true);
    VString t = V(c.text);
    at = 0;
    EXPECT_EQ(c.ok, HttpParser::ParseHostPort(t, &at, addr.Get())) << c.text;
    EXPECT_EQ(c.host, Str(addr->GetAddressString())) << c.text;
    EXPECT_EQ(c.port, addr->GetPort()) << c.text;
    EXPECT_EQ(c.at, at) << c.text;
  }
}

TEST_F(HttpParserTest, DecodeHexReadsAtMostItsCount) {
  int count = 10;
  EXPECT_EQ(6699, DecodeHex("1a2B;", &count));
  EXPECT_EQ(4, count);
  count = 10;
  EXPECT_EQ(-1, DecodeHex("FFFFFFFF", &count));
  count = 10;
  EXPECT_EQ(0x23456789, DecodeHex("123456789", &count));
  EXPECT_EQ(9, count);
}

// RFC 9112 7.1 framing; the body reads "Wikipedia in\r\n\r\nchunks.".
const std::string kChunked =
    "4\r\nWiki\r\n5;name=value\r\npedia\r\nE\r\n in\r\n\r\nchunks.\r\n0\r\nExpires: never\r\n\r\n";
const std::string kBody = "Wikipedia in\r\n\r\nchunks.";

TEST_F(HttpParserTest, ChunkFilterDecodesWhateverTheCuts) {
  for (size_t a = 0; a <= kChunked.size(); ++a) {
    for (size_t b = a; b <= kChunked.size(); b += 7) {
      HttpChunkFilter filter;
      std::string out;
      ASSERT_TRUE(Dechunk(kChunked, {a, b}, &out, &filter)) << a << "," << b;
      EXPECT_EQ(kBody, out) << a << "," << b;
      EXPECT_TRUE(filter.IsDone());
      EXPECT_TRUE(filter.IsLastChunkSeen());
    }
  }
}

TEST_F(HttpParserTest, ChunkFilterStopsAtTheEndOfTheBody) {
  HttpChunkFilter filter;
  std::string out;
  ASSERT_TRUE(Dechunk(kChunked + "HTTP/1.1 200 OK\r\n", {}, &out, &filter));
  EXPECT_EQ(kBody, out);
  HttpChunkFilter unfinished;
  ASSERT_TRUE(Dechunk("5\r\nhel", {}, &out, &unfinished));
  EXPECT_EQ("hel", out);
  EXPECT_FALSE(unfinished.IsDone());
}

TEST_F(HttpParserTest, BrokenChunkFramingIsRefused) {
  struct Case {
    std::string body;
    const char* logged;
  };
  const Case cases[] = {
      {"80000000\r\n", "chunk size overflows"},
      {"fffffffff\r\n", "chunk size overflows"},
      {"zz\r\nab\r\n", "chunk size is not hexadecimal"},
      {"\r\n", "chunk size is not hexadecimal"},
      {"3\r\nabcd\r\n", "chunk data not followed by its line end"},
      {std::string(5000, '1'), "chunk line too long"},
  };
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    HttpChunkFilter filter;
    std::string out;
    EXPECT_FALSE(Dechunk(c.body, {}, &out, &filter)) << c.logged;
    EXPECT_TRUE(filter.HasFailed());
    EXPECT_TRUE(Logged(c.logged)) << qxplatform::LogCaptureDump();
  }
  // Leading zeros do not count towards the size's width.
  HttpChunkFilter zeros;
  std::string out;
  ASSERT_TRUE(Dechunk("000000000003\r\nabc\r\n0\r\n\r\n", {}, &out, &zeros));
  EXPECT_EQ("abc", out);
}

TEST_F(HttpParserTest, RemoveHexDecodesAWholeBody) {
  bool last = false;
  VRefPtr<IVStream> src = StreamOf("5\r\nhello\r\n0\r\n\r\n");
  VRefPtr<IVStream> out = HttpParser::RemoveHex(src.Get(), &last);
  ASSERT_FALSE(out.IsNull());
  EXPECT_EQ("hello", Text(out.Get()));
  EXPECT_TRUE(last);
  // Content lines made of hex digits and line ends inside the data are data.
  last = false;
  VRefPtr<IVStream> hexy = StreamOf("6\r\nab\r\ncd\r\n0\r\n\r\n");
  out = HttpParser::RemoveHex(hexy.Get(), &last);
  ASSERT_FALSE(out.IsNull());
  EXPECT_EQ("ab\r\ncd", Text(out.Get()));
  VRefPtr<IVStream> broken = StreamOf("q\r\n");
  EXPECT_TRUE(HttpParser::RemoveHex(broken.Get(), &last).IsNull());
  EXPECT_TRUE(HttpParser::RemoveHex(nullptr, &last).IsNull());
  EXPECT_TRUE(Logged("<Bad Param> (source)"));
}

// The example response of RFC 7230, section 2.1; the "\r\n\r\n" that ends its head is at
// offset 233.
const std::string kHead =
    "HTTP/1.1 200 OK\r\nDate: Mon, 27 Jul 2009 12:28:53 GMT\r\nServer: Apache\r\n"
    "Last-Modified: Wed, 22 Jul 2009 19:15:56 GMT\r\nETag: \"34aa387-d-1568eb00\"\r\n"
    "Accept-Ranges: bytes\r\nContent-Length: 51\r\nVary: Accept-Encoding\r\n"
    "Content-Type: text/plain\r\n\r\nHello World! My payload includes a trailing CRLF.\r\n";

// The head fed in pieces cut at the given offsets.
void Feed(HttpHeadBuffer& head, const std::string& text, const std::vector<size_t>& cuts) {
  size_t from = 0;
  for (size_t cut : cuts) {
    head.Append(text.data() + from, static_cast<uint32_t>(cut - from));
    from = cut;
  }
  head.Append(text.data() + from, static_cast<uint32_t>(text.size() - from));
}

TEST_F(HttpParserTest, HeadBufferFindsTheEndWhateverTheCuts) {
  for (size_t a = 0; a <= kHead.size(); ++a) {
    for (size_t b = a; b <= kHead.size(); b += 5) {
      HttpHeadBuffer head;
      Feed(head, kHead, {a, b});
      ASSERT_EQ(233, head.End()) << a << "," << b;
      EXPECT_EQ(kHead, std::string(head.GetConstData(), static_cast<size_t>(head.GetLength())));
    }
  }
  // One byte per read, and the end only once its fourth byte has come.
  HttpHeadBuffer bytes;
  for (size_t i = 0; i < kHead.size(); ++i) {
    bytes.Append(kHead.data() + i, 1);
    EXPECT_EQ(i < 236 ? -1 : 233, bytes.End()) << i;
  }
}

TEST_F(HttpParserTest, HeadBufferReadsItsTextAsAString) {
  struct Case {
    std::string text;
    int end;
  };
  const Case cases[] = {
      {std::string("HTTP/1.1 200 OK\r\n\r\n", 19), 15},
      {std::string("HTTP/1.1 200 OK\r\n\0\r\n\r\n", 22), -1},  // behind a NUL
      {std::string("HTTP/1.1 200 OK\r\n\r\n\0", 20), 15},        // a NUL in the body
      {"HTTP/1.1 200 OK\n\n", -1},                                  // bare LFs end nothing
      {"HTTP/1.1 200 OK\r\n\r \r\n\r\n", 19},
  };
  for (const Case& c : cases) {
    for (size_t cut = 0; cut <= c.text.size(); ++cut) {
      HttpHeadBuffer head;
      Feed(head, c.text, {cut});
      EXPECT_EQ(c.end, head.End()) << cut;
    }
  }
  // What follows a 100 Continue head is searched again from its own start.
  HttpHeadBuffer head;
  std::string interim = "HTTP/1.1 100 Continue\r\n\r\n" + kHead;
  head.Append(interim.data(), static_cast<uint32_t>(interim.size()));
  ASSERT_EQ(21, head.End());
  head.Assign(head.Mid(head.End() + 4));
  EXPECT_EQ(233, head.End());
  head.Empty();
  EXPECT_TRUE(head.IsEmpty());
  EXPECT_EQ(-1, head.End());
}

TEST_F(HttpParserTest, HeadBufferTakesA64KilobyteHeadOneByteARead) {
  // The status line (17 bytes), 2,620 header lines of 25 bytes, the empty line at 65,517: the
  // "\r\n\r\n" that ends the head begins with the last header line's line end, at 65,515.
  std::string text = "HTTP/1.1 200 OK\r\n";
  for (int i = 0; i < 2620; ++i) {
    char line[32];
    snprintf(line, sizeof line, "X-Filler-%05d: 0123456\r\n", i);
    text += line;
  }
  text += "\r\n";
  ASSERT_EQ(65519u, text.size());
  HttpHeadBuffer head;
  for (size_t i = 0; i < text.size(); ++i) head.Append(text.data() + i, 1);
  EXPECT_EQ(65515, head.End());
  EXPECT_EQ(0, memcmp(text.data(), head.GetConstData(), text.size()));
}

}  // namespace
