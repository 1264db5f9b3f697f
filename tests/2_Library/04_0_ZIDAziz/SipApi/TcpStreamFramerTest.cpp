#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "SipApiTestUtil.h"
#include "TcpStreamFramer.h"

namespace {

// Real messages as they stand on a stream (RFC 3261 18.3): with and without bodies, keep-alive
// line ends in front, compact and lower-case Content-Length, LF-only lines, folded headers,
// and a body holding NUL bytes.
std::vector<std::string> Messages() {
  return {
      "\r\n\r\nOPTIONS sip:bob@example.com SIP/2.0\r\n"
      "Via: SIP/2.0/TCP 192.0.2.1:5060;branch=z9hG4bK1\r\nCall-ID: a1\r\nCSeq: 1 OPTIONS\r\n"
      "Content-Length: 0\r\n\r\n",
      "MESSAGE sip:bob@example.com SIP/2.0\r\nVia: SIP/2.0/TCP 192.0.2.1;branch=z9hG4bK2\r\n"
      "Subject: a long\r\n  folded subject\r\nContent-Type: text/plain\r\n"
      "Content-Length: 12\r\n\r\nHello, Bob!\n",
      "SIP/2.0 200 OK\r\nVia: SIP/2.0/TCP 192.0.2.1;branch=z9hG4bK2\r\nl: 5\r\n\r\nabcde",
      "SIP/2.0 180 Ringing\nVia: SIP/2.0/TCP 192.0.2.1;branch=z9hG4bK3\ncontent-length:   4 \n\n"
      "wxyz",
      "INFO sip:bob@example.com SIP/2.0\r\nContent-Length : 3\r\n\r\n" + std::string("a\0b", 3),
      "BYE sip:bob@example.com SIP/2.0\r\nCall-ID: a1\r\n\r\n",
  };
}

std::string Joined() {
  std::string all;
  for (const std::string& m : Messages()) all += m;
  return all;
}

// Feeds the stream in the given pieces; every message taken out, in order.
std::vector<std::string> Feed(const std::string& stream, const std::vector<size_t>& cuts,
                              TcpStreamFramer& framer, int* errors) {
  std::vector<std::string> out;
  size_t from = 0;
  std::vector<size_t> ends = cuts;
  ends.push_back(stream.size());
  for (size_t end : ends) {
    if (end < from) continue;
    EXPECT_TRUE(framer.Append(stream.data() + from, static_cast<uint32_t>(end - from)));
    from = end;
    for (;;) {
      VString header, body;
      int next = framer.Next(header, body);
      if (next == TcpStreamFramer::NEXT_ERROR) ++*errors;
      if (next != TcpStreamFramer::NEXT_MESSAGE) break;
      out.push_back(std::string(header.GetConstData(), static_cast<size_t>(header.GetLength())) +
                    std::string(body.GetConstData(), static_cast<size_t>(body.GetLength())));
    }
  }
  return out;
}

TEST(TcpStreamFramerTest, MessagesComeOutWholeAndInOrderWhereverTheStreamIsCut) {
  const std::string stream = Joined();
  const std::vector<std::string> want = Messages();
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    TcpStreamFramer framer;
    int errors = 0;
    EXPECT_EQ(Feed(stream, {cut}, framer, &errors), want) << "cut at " << cut;
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(framer.Pending(), 0u);
  }
  std::mt19937 random(20261227);
  for (int run = 0; run < 300; ++run) {
    std::vector<size_t> cuts;
    size_t at = 0;
    while (at < stream.size()) {
      at += 1 + random() % 40;
      cuts.push_back(at < stream.size() ? at : stream.size());
    }
    TcpStreamFramer framer;
    int errors = 0;
    EXPECT_EQ(Feed(stream, cuts, framer, &errors), want) << "run " << run;
    EXPECT_EQ(errors, 0);
  }
}

TEST(TcpStreamFramerTest, ByteByByteGivesTheSame) {
  const std::string stream = Joined();
  std::vector<size_t> cuts;
  for (size_t i = 1; i < stream.size(); ++i) cuts.push_back(i);
  TcpStreamFramer framer;
  int errors = 0;
  EXPECT_EQ(Feed(stream, cuts, framer, &errors), Messages());
}

TEST(TcpStreamFramerTest, ReadEndingBetweenCrAndLfOfTheEmptyLineWaitsForTheLf) {
  std::string m = "OPTIONS sip:a@b SIP/2.0\r\nContent-Length: 0\r\n\r\n";
  TcpStreamFramer framer;
  ASSERT_TRUE(framer.Append(m.data(), static_cast<uint32_t>(m.size() - 1)));
  VString header, body;
  EXPECT_EQ(framer.Next(header, body), TcpStreamFramer::NEXT_NEED_MORE);
  ASSERT_TRUE(framer.Append("\n", 1));
  ASSERT_EQ(framer.Next(header, body), TcpStreamFramer::NEXT_MESSAGE);
  EXPECT_EQ(std::string(header.GetConstData()), m);
  EXPECT_TRUE(body.IsEmpty());
  EXPECT_EQ(framer.Pending(), 0u);
}

TEST(TcpStreamFramerTest, LoneKeepAliveStaysPending) {
  TcpStreamFramer framer;
  ASSERT_TRUE(framer.Append("\r\n\r\n", 4));
  VString header, body;
  EXPECT_EQ(framer.Next(header, body), TcpStreamFramer::NEXT_NEED_MORE);
  EXPECT_EQ(framer.Pending(), 4u);
}

TEST(TcpStreamFramerTest, BadLengthsAndOverlongInputAreFramingErrors) {
  const struct {
    const char* what;
    std::string bytes;
    int result;
  } cases[] = {
      {"negative", "MESSAGE sip:a@b SIP/2.0\r\nContent-Length: -5\r\n\r\n", TcpStreamFramer::NEXT_ERROR},
      {"beyond 32 bits", "MESSAGE sip:a@b SIP/2.0\r\nContent-Length: 4294967301\r\n\r\n",
       TcpStreamFramer::NEXT_ERROR},
      {"beyond int32", "MESSAGE sip:a@b SIP/2.0\r\nContent-Length: 2147483648\r\n\r\n",
       TcpStreamFramer::NEXT_ERROR},
      {"letters", "MESSAGE sip:a@b SIP/2.0\r\nContent-Length: ten\r\n\r\n", TcpStreamFramer::NEXT_ERROR},
      {"beyond the pending limit", "MESSAGE sip:a@b SIP/2.0\r\nContent-Length: 70000\r\n\r\n",
       TcpStreamFramer::NEXT_ERROR},
      {"NUL in the header section", std::string("MESSAGE sip:a@b SIP/2.0\r\nX: a\0b\r\n\r\n", 35),
       TcpStreamFramer::NEXT_ERROR},
      {"largest 32-bit signed that fits nothing", "MESSAGE sip:a@b SIP/2.0\r\nl: 2147483647\r\n\r\n",
       TcpStreamFramer::NEXT_ERROR},
      {"body not complete", "MESSAGE sip:a@b SIP/2.0\r\nContent-Length: 10\r\n\r\nabc",
       TcpStreamFramer::NEXT_NEED_MORE},
  };
  for (const auto& c : cases) {
    TcpStreamFramer framer;
    ASSERT_TRUE(framer.Append(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())));
    VString header, body;
    EXPECT_EQ(framer.Next(header, body), c.result) << c.what;
  }
}

TEST(TcpStreamFramerTest, SixtyFiveThousandFiveHundredThirtyFiveBytesFrameAndMoreNeverFits) {
  std::string head = "MESSAGE sip:a@b SIP/2.0\r\nContent-Length: ";
  std::string end = "\r\n\r\n";
  size_t bodyLength = 65535 - head.size() - 5 - end.size();
  std::string m = head + std::to_string(bodyLength) + end + std::string(bodyLength, 'x');
  ASSERT_EQ(m.size(), 65535u);
  TcpStreamFramer framer;
  ASSERT_TRUE(framer.Append(m.data(), static_cast<uint32_t>(m.size())));
  VString header, body;
  ASSERT_EQ(framer.Next(header, body), TcpStreamFramer::NEXT_MESSAGE);
  EXPECT_EQ(static_cast<size_t>(body.GetLength()), bodyLength);
  EXPECT_FALSE(framer.Append("y", 0) && framer.Append(m.data(), 65536));
  // A header section that never ends: the full buffer is an error, not a wait.
  std::string endless = "MESSAGE sip:a@b SIP/2.0\r\nX: " + std::string(65535 - 28, 'z');
  TcpStreamFramer full;
  ASSERT_TRUE(full.Append(endless.data(), static_cast<uint32_t>(endless.size())));
  EXPECT_EQ(full.FreeRoom(), 0u);
  EXPECT_EQ(full.Next(header, body), TcpStreamFramer::NEXT_ERROR);
}

// 64 KB head sections, each fed one byte per read with a Next after every byte: many short
// lines, one long header line, and a long run of keep-alive line ends in front. Each must come
// out whole, and in well under the seconds a scan from the front after every byte took.
TEST(TcpStreamFramerTest, AHeadOf64KilobytesInOneByteReadsIsScannedOnce) {
  const std::string start = "MESSAGE sip:a@b SIP/2.0\r\n";
  const std::string tail = "Content-Length: 3\r\n\r\n";
  std::string lines = start;
  while (lines.size() < 65000) lines += "X-Filler: 0123456789abcdef\r\n";
  lines += tail;
  std::string longLine = start + "Subject: " + std::string(65000, 'a') + "\r\n" + tail;
  std::string leading;
  while (leading.size() < 65000) leading += " \r\n";
  leading += start + tail;
  for (const std::string& head : {lines, longLine, leading}) {
    const std::string message = head + "xyz";
    ASSERT_LE(message.size(), static_cast<size_t>(TcpStreamFramer::kMaxPending));
    TcpStreamFramer framer;
    std::vector<std::string> out;
    auto begin = std::chrono::steady_clock::now();
    for (size_t i = 0; i < message.size(); ++i) {
      ASSERT_TRUE(framer.Append(message.data() + i, 1));
      VString header, body;
      int next = framer.Next(header, body);
      ASSERT_NE(next, TcpStreamFramer::NEXT_ERROR) << i;
      if (next == TcpStreamFramer::NEXT_MESSAGE) {
        out.push_back(std::string(header.GetConstData(), static_cast<size_t>(header.GetLength())) +
                      "|" + std::string(body.GetConstData(), static_cast<size_t>(body.GetLength())));
      }
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // The keep-alive line ends in front come out with the message that follows them.
    EXPECT_EQ(out, std::vector<std::string>{head + "|xyz"});
    EXPECT_EQ(framer.Pending(), 0u);
    EXPECT_LT(seconds, 2.0);
  }
}

}  // namespace
