// Messages of every kind the stack meets, for the round-trip test: the messages of the parser
// tests (an INVITE with SDP and its answers, CANCEL, ACK, a REGISTER with its 401 challenge,
// compact names, folded lines, repeated list headers, headers of the other kind), and more
// in-dialog requests and extension headers.
#ifndef QX_TESTS_KORVANEAPI_SIPROUNDTRIPMESSAGES_H
#define QX_TESTS_KORVANEAPI_SIPROUNDTRIPMESSAGES_H

#include <string>
#include <vector>

#include "SipMessageSamples.h"

namespace korvanetest {

// One case of the round trip: a label and a complete SIP message as it would arrive on the wire.
// The table below fills the members by position as {name, text}, so their order matters: both are
// std::string, and swapping them would still compile but hand the label to the parser. Each case
// owns its strings, so it does not depend on the locals that built it.
struct RoundTripMessage {
  // Goes into SCOPED_TRACE, so a failure in the loop over the messages shows which case was
  // running. The checks do not read it. Nothing enforces distinct names, but two cases with one
  // name could not be told apart in the output, so a new case needs a name of its own.
  std::string name;
  // Request or status line, header lines, empty line and body, each line ended by CRLF. It need
  // not look the way the writer would put it: compact names, folded lines and lower-case escapes
  // are welcome, because the test compares what is read from the message, not this text with the
  // written one. A case given as a plain literal ends at its first zero byte when it becomes a
  // std::string, so a binary body cannot be spelled that way.
  std::string text;
};

// Completes a message whose body length should not be counted by hand. The head must end in CRLF,
// or Content-Length would run on from the last header line, and must not carry a Content-Length
// itself, or the message would have two. The head brings its own Content-Type; none is added here.
// Changing a body then needs no other edit, unlike the cases that write their length into the
// literal.
inline std::string WithBody(const std::string& head, const std::string& body) {
  // The length is in bytes and covers the body only, not the empty line before it. "Watson, come
  // here." has 18 characters, so the head is followed by "Content-Length: 18", a CRLF that ends
  // that line, a second CRLF that ends the headers, and then the text. An empty body would give
  // Content-Length: 0 and the same two CRLFs.
  return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Builds the whole table anew on each call and returns it by value; a range-for over the call
// keeps the temporary alive until the loop ends, so references to its elements stay valid there. A
// new case must be a message the parser accepts, since the test stops at the first one it gets no
// message for. A request may leave Max-Forwards out: the test expects the writer to add it with 70
// and then leaves that header out of the comparison.
inline std::vector<RoundTripMessage> RoundTripMessages() {
  // Shared body of the INVITE and the 200 that carry SDP; both pass it through WithBody, which
  // works out its 187 bytes, so lines can be edited here without touching a length. Each line ends
  // in CRLF, the last one too, as SDP asks. The media line offers payload types 0, 8 and 101: 101
  // is a dynamic type and needs its rtpmap line, while 8 has a fixed meaning in RTP/AVP and can go
  // without one.
  const std::string sdp =
      "v=0\r\no=alice 2890844526 2890844526 IN IP4 192.0.2.10\r\ns=-\r\n"
      "c=IN IP4 192.0.2.10\r\nt=0 0\r\nm=audio 49170 RTP/AVP 0 8 101\r\n"
      "a=rtpmap:0 PCMU/8000\r\na=rtpmap:101 telephone-event/8000\r\na=sendrecv\r\n";
  // A small request around the given header lines, as the parser tests make them.
  auto options = [](const std::string& headers) {
    // The headers argument must end each line in CRLF, because the CRLF added after it is the
    // empty line that closes the header section; without the caller's last CRLF that empty line
    // would be missing. The fixed part has no Content-Length, so each caller passes one, and no
    // Max-Forwards, so these cases take the test's path for an added header. Headers given here
    // come after the fixed ones: the folded Via of "parser folded values" is therefore the second
    // Via of its request, behind pc33.atlanta.example.com.
    return "OPTIONS sip:carol@chicago.example.com SIP/2.0\r\n"
           "Via: SIP/2.0/UDP pc33.atlanta.example.com;branch=z9hG4bKhjhs8ass877\r\n"
           "To: <sip:carol@chicago.example.com>\r\n"
           "From: Alice <sip:alice@atlanta.example.com>;tag=1928301774\r\n"
           "Call-ID: a84b4c76e66710\r\n"
           "CSeq: 63104 OPTIONS\r\n" +
           headers + "\r\n";
  };
  // Cases run in this order and do not build on each other, even where they share a Call-ID.
  // Lengths inside plain literals are counted by hand: "l: 5" belongs to "hello". A continuation
  // line must keep its leading space or tab, or it turns into a header line of its own.
  // Max-Forwards values such as 87, 69 and 10 differ from the default 70, so a writer that
  // replaced a given value by the default would fail the comparison. Repeated headers carry
  // different values, so that a lost or reordered one shows in the reading.
  return {
      {"parser sample INVITE", sipsamples::Invite()},
      {"parser sample 200 to the INVITE", sipsamples::InviteOk()},
      {"parser sample CANCEL", sipsamples::Cancel()},
      {"parser sample ACK", sipsamples::Ack()},
      {"parser sample REGISTER", sipsamples::Register()},
      {"parser sample 401", sipsamples::Unauthorized()},
      {"parser compact names",
       "MESSAGE sip:bob@example.com SIP/2.0\r\n"
       "v: SIP/2.0/TCP 10.1.1.1:5061;branch=z9hG4bKc0mp4ct\r\n"
       "f: <sip:alice@example.com>;tag=ft1\r\n"
       "t: <sip:bob@example.com>\r\n"
       "i: compact-call-id\r\n"
       "cseq: 7 MESSAGE\r\n"
       "m: <sip:alice@10.1.1.1:5061;transport=tcp>\r\n"
       "c: text/plain\r\n"
       "k: timer\r\n"
       "l: 5\r\n"
       "\r\n"
       "hello"},
      {"parser folded values", options("Contact: <sip:alice@192.0.2.1>,\r\n"
                                       "  <sip:alice@192.0.2.2>\r\n"
                                       "Subject: I know you're there,\r\n"
                                       "\tpick up the phone\r\n"
                                       "Via: SIP/2.0/UDP\r\n"
                                       " proxy.example.com;branch=z9hG4bKfold\r\n"
                                       "Content-Length: 0\r\n")},
      // A value the parser reads whole only at the line's end ends its Via's line when
      // written, too.
      {"Via lines behind a value with a slash",
       "SIP/2.0 200 OK\r\n"
       "Via: SIP/2.0/UDP a.example.com;x=a/b\r\n"
       "Via: SIP/2.0/UDP b.example.com;branch=z9hG4bK/b\r\n"
       "Via: SIP/2.0/UDP c.example.com;branch=z9hG4bKc\r\n"
       "From: <sip:alice@example.com>;tag=1\r\n"
       "To: <sip:bob@example.com>;tag=2\r\n"
       "Call-ID: slash-call\r\n"
       "CSeq: 1 OPTIONS\r\n"
       "Content-Length: 0\r\n\r\n"},
      // The same for Record-Route and Route lines (our 200 carries the Record-Route lines).
      {"Record-Route lines behind a value with a slash",
       "SIP/2.0 200 OK\r\n"
       "Via: SIP/2.0/UDP a.example.com;branch=z9hG4bKrr\r\n"
       "Record-Route: <sip:p1.example.com;lr>;x=a/b\r\n"
       "Record-Route: <sip:p2.example.com;lr>\r\n"
       "Record-Route: <sip:p3.example.com;lr>;y=c\r\n"
       "From: <sip:alice@example.com>;tag=1\r\n"
       "To: <sip:bob@example.com>;tag=2\r\n"
       "Call-ID: slash-routes\r\n"
       "CSeq: 1 INVITE\r\n"
       "Content-Length: 0\r\n\r\n"},
      {"Route lines behind a value with a slash",
       "BYE sip:bob@192.0.2.4 SIP/2.0\r\n"
       "Via: SIP/2.0/UDP a.example.com;branch=z9hG4bKrt\r\n"
       "Max-Forwards: 70\r\n"
       "Route: <sip:p1.example.com;lr>;x=a/b\r\n"
       "Route: <sip:p2.example.com;lr>;x=\"a/b, c\",<sip:p3.example.com;lr>\r\n"
       "From: <sip:alice@example.com>;tag=1\r\n"
       "To: <sip:bob@example.com>;tag=2\r\n"
       "Call-ID: slash-routes\r\n"
       "CSeq: 2 BYE\r\n"
       "Content-Length: 0\r\n\r\n"},
      // RFC 4475 section 3.1.1.3 (esc01): the Contact's n%61me=v%61lue%25%34%31 is
      // name=value%41 each time it is read.
      {"escaped percent in a URI parameter",
       "INVITE sip:sips%3Auser%40example.com@example.net SIP/2.0\r\n"
       "To: sip:%75se%72@example.com\r\n"
       "From: <sip:I%20have%20spaces@example.net>;tag=938\r\n"
       "Max-Forwards: 87\r\n"
       "i: esc01.239409asdfakjkn23onasd0-3234\r\n"
       "CSeq: 234234 INVITE\r\n"
       "Via: SIP/2.0/UDP host5.example.net;branch=z9hG4bKkdjuw\r\n"
       "Contact:\r\n"
       "  <sip:cal%6Cer@host5.example.net;%6C%72;n%61me=v%61lue%25%34%31>\r\n"
       "Route: <sip:p1.example.com;lr;x=v%2541>\r\n"
       "Content-Length: 0\r\n\r\n"},
      // A URI header held unescaped is written with the escapes it needs: the Replaces
      // Call-ID a%41b stays a%2541b, the lower-case %3b comes back %3B.
      {"escaped percent in a URI header",
       "REFER sip:bob@biloxi.example.com SIP/2.0\r\n"
       "Via: SIP/2.0/UDP pc33.atlanta.example.com;branch=z9hG4bKrefer1\r\n"
       "Max-Forwards: 70\r\n"
       "From: <sip:alice@atlanta.example.com>;tag=1\r\n"
       "To: <sip:bob@biloxi.example.com>;tag=2\r\n"
       "Call-ID: escaped-uri-headers\r\n"
       "CSeq: 3 REFER\r\n"
       "Refer-To: <sip:carol@example.com?Replaces=a%2541b%40h%3bto-tag%3D1%3Bfrom-tag%3D2"
       "&Subject=100%25>\r\n"
       "Contact: <sip:alice@pc33.atlanta.example.com>\r\n"
       "Content-Length: 0\r\n\r\n"},
      {"parser repeated list headers",
       "SIP/2.0 180 Ringing\r\n"
       "Via: SIP/2.0/UDP a.example.com;branch=z9hG4bKa,SIP/2.0/UDP "
       "b.example.com;branch=z9hG4bKb\r\n"
       "Via: SIP/2.0/UDP c.example.com;branch=z9hG4bKc\r\n"
       "From: <sip:alice@example.com>;tag=1\r\n"
       "To: <sip:bob@example.com>;tag=2\r\n"
       "Call-ID: list-call\r\n"
       "CSeq: 1 INVITE\r\n"
       "Record-Route: <sip:r1.example.com;lr>\r\n"
       "Record-Route: <sip:r2.example.com;lr>,<sip:r3.example.com;lr>\r\n"
       "Contact: <sip:bob@192.0.2.4>\r\n"
       "Contact: <sip:bob@192.0.2.5>, <sip:bob@192.0.2.6>\r\n"
       "Content-Length: 0\r\n\r\n"},
      {"parser request-only headers in a response",
       "SIP/2.0 200 OK\r\n"
       "Via: SIP/2.0/UDP a.example.com;branch=z9hG4bKa\r\n"
       "From: <sip:alice@example.com>;tag=1\r\n"
       "To: <sip:bob@example.com>;tag=2\r\n"
       "Call-ID: kinds\r\n"
       "CSeq: 1 INVITE\r\n"
       "Authorization: Digest username=\"a\", realm=\"r\", nonce=\"n\", uri=\"sip:x\", "
       "response=\"0\"\r\n"
       "Route: <sip:p1.example.com;lr>\r\n"
       "Content-Length: 0\r\n\r\n"},
      {"parser response-only header in a request",
       options("Proxy-Authenticate: Digest realm=\"r\", nonce=\"n\"\r\nContent-Length: 0\r\n")},
      {"parser second Event and Authorization",
       options("Event: presence\r\n"
               "Event: dialog\r\n"
               "Authorization: Digest username=\"a\", realm=\"r\", nonce=\"n\", uri=\"sip:x\", "
               "response=\"0\"\r\n"
               "Authorization: Digest username=\"b\", realm=\"r\", nonce=\"n\", uri=\"sip:x\", "
               "response=\"0\"\r\n"
               "Content-Length: 0\r\n")},
      {"INVITE with SDP",
       WithBody("INVITE sip:bob@biloxi.example.com SIP/2.0\r\n"
                "Via: SIP/2.0/UDP pc33.atlanta.example.com:5060;branch=z9hG4bK776asdhds;rport\r\n"
                "Max-Forwards: 70\r\n"
                "To: Bob <sip:bob@biloxi.example.com>\r\n"
                "From: \"Alice Liddell\" <sip:alice@atlanta.example.com>;tag=1928301774\r\n"
                "Call-ID: a84b4c76e66710@pc33.atlanta.example.com\r\n"
                "CSeq: 314159 INVITE\r\n"
                "Contact: <sip:alice@pc33.atlanta.example.com:5060;transport=udp>\r\n"
                "Allow: INVITE, ACK, CANCEL, BYE, OPTIONS, UPDATE, PRACK\r\n"
                "Supported: timer, 100rel, replaces\r\n"
                "User-Agent: Quorvix test agent 1.0\r\n"
                "Content-Type: application/sdp\r\n",
                sdp)},
      {"180 with Record-Route",
       "SIP/2.0 180 Ringing\r\n"
       "Via: SIP/2.0/UDP 192.0.2.1:5060;branch=z9hG4bKnashds8;received=192.0.2.3\r\n"
       "Via: SIP/2.0/UDP pc33.atlanta.example.com:5060;branch=z9hG4bK776asdhds\r\n"
       "Record-Route: <sip:p2.example.com;lr>,<sip:p1.example.com;lr>\r\n"
       "To: Bob <sip:bob@biloxi.example.com>;tag=a6c85cf\r\n"
       "From: Alice <sip:alice@atlanta.example.com>;tag=1928301774\r\n"
       "Call-ID: a84b4c76e66710@pc33.atlanta.example.com\r\n"
       "Contact: <sip:bob@192.0.2.4>\r\n"
       "CSeq: 314159 INVITE\r\n"
       "Content-Length: 0\r\n\r\n"},
      {"200 with SDP",
       WithBody("SIP/2.0 200 OK\r\n"
                "Via: SIP/2.0/UDP pc33.atlanta.example.com:5060;branch=z9hG4bK776asdhds;"
                "rport=5060;received=192.0.2.10\r\n"
                "To: Bob <sip:bob@biloxi.example.com>;tag=a6c85cf\r\n"
                "From: \"Alice Liddell\" <sip:alice@atlanta.example.com>;tag=1928301774\r\n"
                "Call-ID: a84b4c76e66710@pc33.atlanta.example.com\r\n"
                "CSeq: 314159 INVITE\r\n"
                "Contact: <sip:bob@192.0.2.4>\r\n"
                "Record-Route: <sip:p1.example.com;lr>,<sip:p2.example.com;lr>\r\n"
                "Content-Type: application/sdp\r\n",
                sdp)},
      {"REGISTER",
       "REGISTER sip:ims.example.com SIP/2.0\r\n"
       "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bKnashds7;rport\r\n"
       "Max-Forwards: 70\r\n"
       "From: <sip:alice@ims.example.com>;tag=456248\r\n"
       "To: <sip:alice@ims.example.com>\r\n"
       "Call-ID: 843817637684230@998sdasdh09\r\n"
       "CSeq: 1826 REGISTER\r\n"
       "Contact: <sip:alice@10.0.0.1:5060>;expires=600000\r\n"
       "Expires: 600000\r\n"
       "Supported: path, gruu\r\n"
       "Content-Length: 0\r\n\r\n"},
      {"401 with two challenges",
       "SIP/2.0 401 Unauthorized\r\n"
       "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bKnashds7;rport=5060;received=192.0.2.7\r\n"
       "From: <sip:alice@ims.example.com>;tag=456248\r\n"
       "To: <sip:alice@ims.example.com>;tag=2493k59kd\r\n"
       "Call-ID: 843817637684230@998sdasdh09\r\n"
       "CSeq: 1826 REGISTER\r\n"
       "WWW-Authenticate: Digest realm=\"ims.example.com\", "
       "nonce=\"ea9c8e88df84f1cec4341ae6cbe5a359\", opaque=\"\", stale=FALSE, algorithm=MD5, "
       "qop=\"auth\"\r\n"
       "WWW-Authenticate: Digest realm=\"other.example.com\", nonce=\"2\", algorithm=MD5\r\n"
       "Content-Length: 0\r\n\r\n"},
      {"REGISTER with Authorization",
       "REGISTER sip:ims.example.com SIP/2.0\r\n"
       "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bKnashds9;rport\r\n"
       "Max-Forwards: 70\r\n"
       "From: <sip:alice@ims.example.com>;tag=456248\r\n"
       "To: <sip:alice@ims.example.com>\r\n"
       "Call-ID: 843817637684230@998sdasdh09\r\n"
       "CSeq: 1827 REGISTER\r\n"
       "Contact: <sip:alice@10.0.0.1:5060>\r\n"
       "Authorization: Digest username=\"alice@ims.example.com\", realm=\"ims.example.com\", "
       "nonce=\"ea9c8e88df84f1cec4341ae6cbe5a359\", uri=\"sip:ims.example.com\", "
       "response=\"dfe56131d1958046689d83306477ecc\", algorithm=MD5, qop=auth, nc=00000001, "
       "cnonce=\"0a4f113b\"\r\n"
       "Content-Length: 0\r\n\r\n"},
      {"BYE through routes",
       "BYE sip:bob@192.0.2.4 SIP/2.0\r\n"
       "Via: SIP/2.0/TCP pc33.atlanta.example.com;branch=z9hG4bKnashds10\r\n"
       "Route: <sip:p1.example.com;lr>,<sip:p2.example.com;lr>\r\n"
       "Max-Forwards: 69\r\n"
       "From: Alice <sip:alice@atlanta.example.com>;tag=1928301774\r\n"
       "To: Bob <sip:bob@biloxi.example.com>;tag=a6c85cf\r\n"
       "Call-ID: a84b4c76e66710@pc33.atlanta.example.com\r\n"
       "CSeq: 314160 BYE\r\n"
       "Content-Length: 0\r\n\r\n"},
      {"compact names and folded lines",
       "OPTIONS sip:carol@chicago.example.com SIP/2.0\r\n"
       "v: SIP/2.0/UDP pc33.atlanta.example.com;branch=z9hG4bKhjhs8ass877\r\n"
       "t: <sip:carol@chicago.example.com>\r\n"
       "f: Alice\r\n"
       " <sip:alice@atlanta.example.com>;tag=1928301774\r\n"
       "i: a84b4c76e66710\r\n"
       "CSeq: 63104 OPTIONS\r\n"
       "Max-Forwards: 10\r\n"
       "Subject: a subject\r\n"
       "\tfolded over two lines\r\n"
       "Accept: application/sdp\r\n"
       "l: 0\r\n\r\n"},
      {"MESSAGE with extension headers",
       WithBody("MESSAGE sip:bob@example.com SIP/2.0\r\n"
                "Via: SIP/2.0/UDP 192.0.2.1;branch=z9hG4bKmsg1\r\n"
                "Max-Forwards: 70\r\n"
                "From: <sip:alice@example.com>;tag=49583\r\n"
                "To: <sip:bob@example.com>\r\n"
                "Call-ID: asd88asd77a@1.2.3.4\r\n"
                "CSeq: 1 MESSAGE\r\n"
                "P-Preferred-Identity: <sip:alice@example.com>\r\n"
                "X-Custom: one\r\n"
                "X-Custom: two\r\n"
                "Content-Type: text/plain\r\n",
                "Watson, come here.")},
      {"SUBSCRIBE with Event",
       "SUBSCRIBE sip:alice@example.com SIP/2.0\r\n"
       "Via: SIP/2.0/UDP 192.0.2.1;branch=z9hG4bKsub1\r\n"
       "Max-Forwards: 70\r\n"
       "From: <sip:alice@example.com>;tag=77\r\n"
       "To: <sip:alice@example.com>\r\n"
       "Call-ID: sub1@192.0.2.1\r\n"
       "CSeq: 3 SUBSCRIBE\r\n"
       "Event: reg;id=5\r\n"
       "Contact: <sip:alice@192.0.2.1>\r\n"
       "Expires: 3600\r\n"
       "Accept: application/reginfo+xml\r\n"
       "Content-Length: 0\r\n\r\n"},
  };
}

}  // namespace korvanetest

#endif
