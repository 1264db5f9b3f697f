/*
 * Checks how URL text is split into components, resolved against a base URL and built from
 * separate parts, and how the URI parser escapes and unescapes bytes. Most tests run a table of
 * inputs and expected results through one loop and print the input on failure, so that the failing
 * row can be found. Base URLs come from the factory through NewUrl, while the overload that takes
 * a context is called on local VURL objects. ExpectComponents compares the components one by one;
 * Text joins them again where the whole result matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVURIParser.h"
#include "BaseApi/IVURL.h"
#include "BaseApi/VRefPtr.h"
#include "BaseTestUtil.h"
#include "VURL.h"

namespace {

// Looks through the lines captured so far, so a test that must see just its own lines has to clear
// the capture first.
bool Logged(const std::string& text) { return qxplatform::LogCaptureContains("TsZIDAZIZ", text); }

// A failed creation is recorded but does not stop the test, and the pointer is returned as
// CreateURL left it.
VRefPtr<IVURL> NewUrl() {
  VRefPtr<IVURL> url;
  EXPECT_TRUE(IBaseApi::GetBaseFactory()->CreateURL(&url));
  return url;
}

// The whole URL as text: protocol, "://", authority and file.
std::string Text(IVURL* url) {
  // GetFile already holds the path and the query, so neither is added again. The reference is not
  // added: text parsed from a string keeps its "#..." inside the path or query, where it shows up
  // anyway.
  return std::string(url->GetProtocol()) + "://" + url->GetAuthority() + url->GetFile();
}

// Expected values in the order the table rows list them. A port of -1 means that none was given,
// and file is the path followed by "?" and the query if there is one: "/a/b" and "x=1" give
// "/a/b?x=1".
struct Components {
  const char* protocol;
  const char* authority;
  const char* userInfo;
  const char* host;
  int port;
  const char* path;
  const char* query;
  const char* file;
};

// Every check is non-fatal, so one run shows all the components that differ.
void ExpectComponents(IVURL* url, const Components& p, const std::string& what) {
  EXPECT_STREQ(url->GetProtocol(), p.protocol) << what;
  EXPECT_STREQ(url->GetAuthority(), p.authority) << what;
  EXPECT_STREQ(url->GetUserInfo(), p.userInfo) << what;
  EXPECT_STREQ(url->GetHost(), p.host) << what;
  EXPECT_EQ(url->GetPort(), p.port) << what;
  EXPECT_STREQ(url->GetPath(), p.path) << what;
  EXPECT_STREQ(url->GetQuery(), p.query) << what;
  EXPECT_STREQ(url->GetFile(), p.file) << what;
}

TEST(URLTest, NewUrlIsEmptyWithoutPort) {
  VRefPtr<IVURL> url = NewUrl();
  // The strings of a new URL must be empty and not null, because EXPECT_STREQ treats the two as
  // different.
  ExpectComponents(url.Get(), {"", "", "", "", -1, "", "", ""}, "new");
  EXPECT_STREQ(url->GetRef(), "");
  EXPECT_FALSE(IBaseApi::GetBaseFactory()->CreateURL(nullptr));
  EXPECT_TRUE(Logged("CreateURL, url is NULL"));
}

// Blanks around the text and a leading "URL:" are dropped, and a missing protocol becomes "http".
// The protocol is lowered while the host keeps its case. The authority keeps the text as written
// even where the port cannot be used: "host:" gives port -1, and 99999999999 is held at
// 2147483647, the largest int. A fragment is not split off here and stays in the path.
TEST(URLTest, TextIsSplitIntoItsComponents) {
  struct {
    const char* text;
    Components components;
  } const cases[] = {
      {"http://user@host:8080/a/b?x=1",
       {"http", "user@host:8080", "user", "host", 8080, "/a/b", "x=1", "/a/b?x=1"}},
      {"   http://user@host:8080/a/b?x=1 \t\r\n",
       {"http", "user@host:8080", "user", "host", 8080, "/a/b", "x=1", "/a/b?x=1"}},
      {"URL:http://user@host:8080/a/b?x=1",
       {"http", "user@host:8080", "user", "host", 8080, "/a/b", "x=1", "/a/b?x=1"}},
      {"host/index.html", {"http", "host", "", "host", -1, "/index.html", "", "/index.html"}},
      {"  host/index.html", {"http", "host", "", "host", -1, "/index.html", "", "/index.html"}},
      // Any text before a colon that comes before the first "/" is the protocol.
      {"host:8080/x", {"host", "", "", "", -1, "8080/x", "", "8080/x"}},
      {"http://host:/p", {"http", "host:", "", "host", -1, "/p", "", "/p"}},
      {"HTTPS://Example.COM/Path",
       {"https", "Example.COM", "", "Example.COM", -1, "/Path", "", "/Path"}},
      {"http://host", {"http", "host", "", "host", -1, "", "", ""}},
      {"http://host?q=1", {"http", "host", "", "host", -1, "", "q=1", "?q=1"}},
      {"http://host/a#frag", {"http", "host", "", "host", -1, "/a#frag", "", "/a#frag"}},
      {"http://h:99999999999/", {"http", "h:99999999999", "", "h", 2147483647, "/", "", "/"}},
  };
  for (const auto& c : cases) {
    VRefPtr<IVURL> url = NewUrl();
    url->SetURL(c.text);
    ExpectComponents(url.Get(), c.components, c.text);
  }
}

// The base loses its last segment before the text is appended: "/a/b/c" gives "/a/b/", and "../d"
// makes "/a/b/../d", which folds to "/a/d". Just whole "." and ".." segments are folded, so "..x"
// stays a name, and a trailing ".." leaves the closing slash.
TEST(URLTest, RelativeTextsResolveAgainstTheContextPath) {
  VRefPtr<IVURL> base = NewUrl();
  base->SetURL("http://server/a/b/c");
  ASSERT_STREQ(base->GetPath(), "/a/b/c");
  struct {
    const char* text;
    const char* host;
    const char* path;
  } const cases[] = {
      {"http:d", "server", "/a/b/d"},
      {"http:../d", "server", "/a/d"},
      {"http:./d", "server", "/a/b/d"},
      {"http:x/..", "server", "/a/b/"},
      {"http:x/.", "server", "/a/b/x/"},
      {"http:..x", "server", "/a/b/..x"},
      {"http:x/..y/z", "server", "/a/b/x/..y/z"},
      // Without a protocol the text reads as "http://" followed by it: a host name.
      {"d", "d", ""},
  };
  for (const auto& c : cases) {
    // A new object for each row, so no component can carry over from the row before.
    basetest::Local<VURL> url;
    url.SetURL(base.Get(), c.text);
    EXPECT_STREQ(url.GetHost(), c.host) << c.text;
    EXPECT_STREQ(url.GetPath(), c.path) << c.text;
    EXPECT_STREQ(url.GetProtocol(), "http") << c.text;
  }
}

// RFC 3986 section 5.4 against the base http://a/b/c/d;p?q. A reference without a scheme
// reads as a host name here, so each is written in the "http:" form the RFC keeps for
// backward compatibility (5.4.2, "http:g"), and resolved the non-strict way.
TEST(URLTest, ReferenceResolutionExamplesResolveAsPublished) {
  VRefPtr<IVURL> base = NewUrl();
  base->SetURL("http://a/b/c/d;p?q");
  ASSERT_EQ(Text(base.Get()), "http://a/b/c/d;p?q");
  struct {
    const char* reference;
    const char* resolved;
  } const cases[] = {
      // 5.4.1 normal examples
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"g?y", "http://a/b/c/g?y"},
      {"g#s", "http://a/b/c/g#s"},
      {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"},
      {"g;x", "http://a/b/c/g;x"},
      {"g;x?y#s", "http://a/b/c/g;x?y#s"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../", "http://a/"},
      {"../../g", "http://a/g"},
      // 5.4.2 abnormal examples
      {"../../../g", "http://a/g"},
      {"../../../../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"g?y/../x", "http://a/b/c/g?y/../x"},
  };
  for (const auto& c : cases) {
    basetest::Local<VURL> url;
    // For "../../g" the base directory "/b/c/" gives "/b/c/../../g" and so "/g". Further ".."
    // segments at the root are dropped, which is why "../../../g" ends at the same place. Dot
    // segments behind a "?" belong to the query and are left alone.
    url.SetURL(base.Get(), (std::string("http:") + c.reference).c_str());
    EXPECT_EQ(Text(&url), c.resolved) << c.reference;
  }
  basetest::Local<VURL> compat;
  compat.SetURL(base.Get(), "http:g");
  EXPECT_EQ(Text(&compat), "http://a/b/c/g");
}

// The references of 5.4 outside the set above keep this class's own reading: any scheme is
// read as relative under a base path, a query alone replaces the last segment, a fragment
// stays in the path, and an absolute path keeps its dot segments.
TEST(URLTest, ReferencesOutsideTheResolvedSetKeepTheirOwnReading) {
  // In "g:h" the scheme g is dropped and h resolves below "/b/c/" with the protocol of the base.
  // An empty rest, as in "http:", keeps the whole base path but loses its query. Since a fragment
  // counts as path, "g#s/./x" is folded to "g#s/x", unlike text behind a "?".
  VRefPtr<IVURL> base = NewUrl();
  base->SetURL("http://a/b/c/d;p?q");
  struct {
    const char* text;
    const char* resolved;
  } const cases[] = {
      {"g:h", "http://a/b/c/h"},
      {"http:?y", "http://a/b/c/?y"},
      {"http:#s", "http://a/b/c/#s"},
      {"http:", "http://a/b/c/d;p"},
      {"http:/./g", "http://a/./g"},
      {"http:/../g", "http://a/../g"},
      {"http:g#s/./x", "http://a/b/c/g#s/x"},
  };
  for (const auto& c : cases) {
    basetest::Local<VURL> url;
    url.SetURL(base.Get(), c.text);
    EXPECT_EQ(Text(&url), c.resolved) << c.text;
  }
}

// With an empty base path there is nothing to resolve against, so the text is split on its own.
// Under a base that has a path, the scheme "ftp" would be ignored, as "g:h" shows above.
TEST(URLTest, ContextWithoutPathLeavesAnAbsoluteTextAlone) {
  VRefPtr<IVURL> base = NewUrl();
  base->SetURL("http://a");
  basetest::Local<VURL> url;
  url.SetURL(base.Get(), "ftp://other/x");
  ExpectComponents(&url, {"ftp", "other", "", "other", -1, "/x", "", "/x"}, "ftp");
}

// The steps share one object and their order matters: later checks rely on the query and authority
// that earlier calls left behind.
TEST(URLTest, UrlBuiltFromComponentsSplitsFileQueryAndReference) {
  VRefPtr<IVURL> url = NewUrl();
  url->SetURL("http", "host", 8080u, "/a/b?x=1#frag");
  EXPECT_STREQ(url->GetProtocol(), "http");
  EXPECT_STREQ(url->GetHost(), "host");
  EXPECT_EQ(url->GetPort(), 8080);
  EXPECT_STREQ(url->GetFile(), "/a/b?x=1");
  EXPECT_STREQ(url->GetRef(), "frag");
  EXPECT_STREQ(url->GetPath(), "/a/b");
  EXPECT_STREQ(url->GetQuery(), "x=1#frag");  // the last "?" of the whole text
  EXPECT_STREQ(url->GetAuthority(), "host:8080");

  // The value -1 stands for no port, so the authority gets no ":port" part. Unlike parsed text, a
  // protocol passed by itself keeps its capitals.
  url->SetURL("HTTPS", "other", static_cast<unsigned int>(-1), "/p");
  EXPECT_STREQ(url->GetProtocol(), "HTTPS");
  EXPECT_STREQ(url->GetAuthority(), "other");
  EXPECT_EQ(url->GetPort(), -1);
  EXPECT_STREQ(url->GetPath(), "/p");
  EXPECT_STREQ(url->GetQuery(), "x=1#frag");  // no "?": the query keeps its value
  EXPECT_STREQ(url->GetRef(), "");

  url->SetURL("http", "", 80u, "/q");
  EXPECT_STREQ(url->GetAuthority(), "other");  // an empty host leaves the authority

  // Neither call rebuilds the authority, so host and authority may differ from here on.
  url->ChangeHost("10.0.0.1");
  url->ChangePort(5060u);
  EXPECT_STREQ(url->GetHost(), "10.0.0.1");
  EXPECT_EQ(url->GetPort(), 5060);
  EXPECT_STREQ(url->GetAuthority(), "other");
}

// A space becomes "%20" and not "+", and a literal "+" is escaped too. The characters "?", "#" and
// "%" are escaped, while "/", ":" and "@" pass, so a whole URL with a query does not come through
// unchanged. Hex digits are written as capitals.
TEST(URIParserTest, EncodeEscapesEverythingButUnreservedAndReserved) {
  IVURIParser* parser = IBaseApi::GetBaseFactory()->GetURIParser();
  // Repeated calls must give the same shared parser.
  ASSERT_EQ(parser, IBaseApi::GetBaseFactory()->GetURIParser());
  struct {
    // A std::string carries its length, which a source with a NUL inside needs: the three bytes a,
    // NUL, b become "a%00b".
    std::string in;
    const char* out;
  } const cases[] = {
      {"a b+c", "a%20b%2Bc"},
      {"a/b:c@d~e", "a/b:c@d~e"},
      {"\xE9", "%E9"},
      {"AZaz09!$&'()*,-./:;=@_~", "AZaz09!$&'()*,-./:;=@_~"},
      {"\"#%<>?[\\]^`{|}", "%22%23%25%3C%3E%3F%5B%5C%5D%5E%60%7B%7C%7D"},
      {std::string("\x01\x7F\x80\xFF", 4), "%01%7F%80%FF"},
      {std::string("a\0b", 3), "a%00b"},
      {"", ""},
  };
  for (const auto& c : cases) {
    // The old text shows that a successful call replaces the destination, even when the result is
    // empty.
    VString out("old");
    EXPECT_TRUE(parser->Encode(c.in.data(), static_cast<int>(c.in.size()), out)) << c.out;
    EXPECT_STREQ(out.GetConstData(), c.out);
  }
  VString prefix;
  // The length decides where reading stops, not the terminator: two bytes of "a b c" are "a" and a
  // space.
  EXPECT_TRUE(parser->Encode("a b c", 2, prefix));
  EXPECT_STREQ(prefix.GetConstData(), "a%20");
}

// Hex digits of either case are accepted. A "+" stays a plus sign, which fits Encode writing
// spaces as "%20".
TEST(URIParserTest, DecodeTurnsEscapesIntoBytes) {
  IVURIParser* parser = IBaseApi::GetBaseFactory()->GetURIParser();
  struct {
    const char* in;
    std::string out;
  } const cases[] = {
      {"a%2fb", "a/b"},
      {"a%2Fb", "a/b"},
      {"a+b", "a+b"},
      {"%41%42%43", "ABC"},
      {"%E9", "\xE9"},
      {"a%00b", std::string("a\0b", 3)},
      // A "%" without two characters behind it stays as it is.
      {"end%", "end%"},
      {"end%4", "end%4"},
      {"", ""},
  };
  for (const auto& c : cases) {
    VString out("old");
    EXPECT_TRUE(parser->Decode(c.in, out)) << c.in;
    // Compared by length, because "a%00b" decodes to three bytes with a NUL in the middle and a C
    // string comparison would stop after the "a".
    EXPECT_EQ(std::string(out.GetConstData(), out.GetLength()), c.out) << c.in;
  }
}

TEST(URIParserTest, NullSourceOrNegativeLengthLeavesDestination) {
  IVURIParser* parser = IBaseApi::GetBaseFactory()->GetURIParser();
  // Cleared so that the log checks below can match just the lines of this test.
  qxplatform::LogCaptureClear();
  VString out("kept");
  EXPECT_FALSE(parser->Encode(nullptr, 3, out));
  EXPECT_TRUE(Logged("<Bad Param> (src != NULL), param:0(0x0), ret:0(0x0)"));
  EXPECT_FALSE(parser->Decode(nullptr, out));
  EXPECT_FALSE(parser->Encode("abc", -1, out));
  // The log shows the refused value both as decimal and as 32-bit hex, so -1 reads 0xffffffff.
  EXPECT_TRUE(Logged("<Bad Param> (length >= 0), param:-1(0xffffffff), ret:0(0x0)"));
  EXPECT_STREQ(out.GetConstData(), "kept");
}

}  // namespace
