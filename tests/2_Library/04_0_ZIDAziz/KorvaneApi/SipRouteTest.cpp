#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "BaseApi/VRefPtr.h"
#include "KorvaneApi/CSipParseUtil.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/IRouteInfo.h"
#include "KorvaneApi/ISipRecordRouteList.h"
#include "KorvaneApi/ISipRoute.h"
#include "KorvaneApi/ISipRouteList.h"
#include "KorvaneApi/ISipUri.h"
#include "KorvaneParserTestUtil.h"
#include "KorvaneTestUtil.h"

namespace {

using korvanetest::AssertLogged;
using korvanetest::Cursor;

IKorvaneFactory* Factory() { return IKorvaneFactory::GetKorvaneFactory(); }

const char kRemoteTarget[] = "sip:c@192.0.2.9";

VRefPtr<ISipUri> Uri(const char* text) {
  VString value(text);
  VRefPtr<ISipUri> uri(CSipParseUtil::ParseSipUri(value), true);
  EXPECT_FALSE(uri.IsNull()) << text;
  return uri;
}

std::string Text(ISipUri* uri) { return uri ? uri->Encode(0).GetConstData() : "<null>"; }

VRefPtr<ISipRecordRouteList> RecordRoute(const std::string& value) {
  VRefPtr<ISipRecordRouteList> list;
  EXPECT_TRUE(Factory()->CreateSipRecordRouteList(&list));
  if (!value.empty()) {
    Cursor cursor(value);
    EXPECT_TRUE(list->Parse(cursor.Get())) << value;
  }
  return list;
}

template <class List>
std::string Encode(List* list) {
  char buffer[2048];
  memset(buffer, '#', sizeof buffer);
  int n = list->Encode(buffer);
  EXPECT_EQ(list->Encode(nullptr), n);
  return std::string(buffer, static_cast<size_t>(n));
}

std::string Encode(ISipRoute* route) {
  char buffer[1024];
  int n = route->Encode(buffer);
  EXPECT_EQ(route->Encode(nullptr), n);
  std::string text(buffer);
  EXPECT_EQ(static_cast<size_t>(n), text.size());
  return text;
}

class SipRouteTest : public ::testing::Test {
 protected:
  void SetUp() override { qxplatform::LogCaptureClear(); }
};

TEST_F(SipRouteTest, DialogRouteSetsGiveRequestUriAndRouteLines) {
  struct Case {
    const char* name;
    const char* recordRoute;
    bool uas;  // taken from a request (kept in order), else from a response (reversed)
    const char* requestUri;
    const char* routes;
  };
  const Case cases[] = {
      {"UAC loose", "<sip:192.0.2.1;lr>,<sip:192.0.2.2;lr>", false, kRemoteTarget,
       "Route: <sip:192.0.2.2;lr>,<sip:192.0.2.1;lr>\r\n"},
      {"UAS loose", "<sip:192.0.2.1;lr>,<sip:192.0.2.2;lr>", true, kRemoteTarget,
       "Route: <sip:192.0.2.1;lr>,<sip:192.0.2.2;lr>\r\n"},
      {"UAS strict then loose", "<sip:192.0.2.5>,<sip:192.0.2.6;lr>", true, "sip:192.0.2.5",
       "Route: <sip:192.0.2.6;lr>\r\nRoute: <sip:c@192.0.2.9>\r\n"},
      {"UAC strict first after reversal", "<sip:192.0.2.6;lr>,<sip:192.0.2.5>", false,
       "sip:192.0.2.5", "Route: <sip:192.0.2.6;lr>\r\nRoute: <sip:c@192.0.2.9>\r\n"},
      {"one strict router", "<sip:192.0.2.5>", true, "sip:192.0.2.5",
       "Route: <sip:c@192.0.2.9>\r\n"},
  };
  for (const Case& c : cases) {
    VRefPtr<IRouteInfo> info;
    ASSERT_TRUE(Factory()->CreateRouteInfo(&info));
    EXPECT_TRUE(info->put_ContactUri(Uri(kRemoteTarget).Get()));
    VRefPtr<ISipRecordRouteList> recordRoute = RecordRoute(c.recordRoute);
    if (c.uas) {
      info->SetRecordRouteFromRequest(recordRoute.Get());
    } else {
      info->SetRecordRouteFromResponse(recordRoute.Get());
    }
    EXPECT_TRUE(info->IsRecordRoute()) << c.name;
    VRefPtr<ISipUri> requestUri;
    ASSERT_TRUE(info->get_RequestURI(&requestUri)) << c.name;
    EXPECT_EQ(Text(requestUri.Get()), c.requestUri) << c.name;
    VRefPtr<ISipRouteList> routes;
    ASSERT_TRUE(info->CreateRouteList(&routes)) << c.name;
    EXPECT_FALSE(routes->IsEmpty()) << c.name;
    EXPECT_EQ(Encode(routes.Get()), c.routes) << c.name;
    // The received Record-Route itself is left as it was.
    EXPECT_EQ(Encode(recordRoute.Get()), std::string("Record-Route: ") + c.recordRoute + "\r\n")
        << c.name;
  }
}

TEST_F(SipRouteTest, LooseRoutingTakesTheStoredRemoteTargetItself) {
  VRefPtr<IRouteInfo> info;
  ASSERT_TRUE(Factory()->CreateRouteInfo(&info));
  VRefPtr<ISipUri> target = Uri(kRemoteTarget);
  info->put_ContactUri(target.Get());
  VRefPtr<ISipUri> stored;
  ASSERT_TRUE(info->get_ContactUri(&stored));
  // A copy is stored, not the caller's object.
  EXPECT_NE(stored.Get(), target.Get());
  EXPECT_TRUE(stored->IsEqual(target.Get()));
  info->SetRecordRouteFromResponse(RecordRoute("<sip:192.0.2.1;lr>").Get());
  VRefPtr<ISipUri> requestUri;
  ASSERT_TRUE(info->get_RequestURI(&requestUri));
  EXPECT_EQ(requestUri.Get(), stored.Get());
}

TEST_F(SipRouteTest, WithoutRecordRouteNothingIsDerived) {
  VRefPtr<IRouteInfo> info;
  ASSERT_TRUE(Factory()->CreateRouteInfo(&info));
  VRefPtr<ISipUri> none;
  EXPECT_FALSE(info->get_RequestURI(&none));
  EXPECT_FALSE(info->get_ContactUri(&none));
  info->put_ContactUri(Uri(kRemoteTarget).Get());
  info->SetRecordRouteFromResponse(RecordRoute("").Get());
  EXPECT_FALSE(info->IsRecordRoute());
  VRefPtr<ISipRouteList> routes;
  EXPECT_FALSE(info->CreateRouteList(&routes));
  VRefPtr<ISipUri> requestUri;
  ASSERT_TRUE(info->get_RequestURI(&requestUri));
  EXPECT_EQ(Text(requestUri.Get()), kRemoteTarget);
}

TEST_F(SipRouteTest, RouteSetWithoutRemoteTargetIsAnAssertion) {
  VRefPtr<IRouteInfo> info;
  ASSERT_TRUE(Factory()->CreateRouteInfo(&info));
  info->SetRecordRouteFromRequest(RecordRoute("<sip:192.0.2.5>").Get());
  EXPECT_TRUE(AssertLogged("_pContactUri"));
  // Strict routing needs no remote target to derive the Request-URI.
  VRefPtr<ISipUri> requestUri;
  ASSERT_TRUE(info->get_RequestURI(&requestUri));
  EXPECT_EQ(Text(requestUri.Get()), "sip:192.0.2.5");
  VRefPtr<ISipRouteList> routes;
  ASSERT_TRUE(info->CreateRouteList(&routes));
  EXPECT_TRUE(routes->IsEmpty());
  EXPECT_EQ(Encode(routes.Get()), "");
}

TEST_F(SipRouteTest, RouteValueKeepsHeaderParametersAfterTheBracket) {
  VRefPtr<ISipRecordRouteList> list = RecordRoute("<sip:192.0.2.1;lr>;x=1, \"P\" <sip:192.0.2.2>");
  ASSERT_EQ(list->GetSize(), 2u);
  VRefPtr<ISipRoute> first;
  ASSERT_TRUE(list->get_RouteAt(0, &first));
  EXPECT_EQ(Encode(first.Get()), "<sip:192.0.2.1;lr>;x=1");
  EXPECT_EQ(Encode(list.Get()), "Record-Route: <sip:192.0.2.1;lr>;x=1,\"P\" <sip:192.0.2.2>\r\n");
  VRefPtr<ISipUri> top;
  ASSERT_TRUE(list->get_LastRoute(&top));
  EXPECT_EQ(Text(top.Get()), "sip:192.0.2.1;lr");
}

TEST_F(SipRouteTest, BadValueFailsTheListAndKeepsTheValuesBefore) {
  VRefPtr<ISipRecordRouteList> list;
  ASSERT_TRUE(Factory()->CreateSipRecordRouteList(&list));
  Cursor cursor("<sip:192.0.2.1;lr>,<sip:192.0.2.2");
  EXPECT_FALSE(list->Parse(cursor.Get()));
  EXPECT_EQ(list->GetSize(), 1u);
  VRefPtr<ISipRouteList> routes;
  ASSERT_TRUE(Factory()->CreateSipRouteList(&routes));
  Cursor again("<sip:192.0.2.1;lr>,<sip:192.0.2.2");
  EXPECT_FALSE(routes->Parse(again.Get()));
  EXPECT_EQ(routes->GetSize(), 1u);
}

// Two Record-Route or Route lines, the second "<sip:p2.example.com;lr>": a first whose last
// parameter value the parser reads whole only at a line's end (RFC 3261 section 25.1: a
// gen-value is a token, a host or a quoted string; "a/b" is none of them) ends its line; the
// others share one line. Either way each written line reads back into the same list.
TEST_F(SipRouteTest, RouteWhoseLastValueReadsWholeOnlyAtALineEndEndsItsLine) {
  struct Case {
    const char* first;
    bool joined;
  };
  const Case cases[] = {
      {"<sip:p1.example.com;lr>;x=a/b", false},
      {"<sip:p1.example.com;lr>;x=a&b", false},
      {"<sip:p1.example.com;lr>;x=a:b/c", false},
      {"<sip:p1.example.com;lr>;y=1;x=%41/", false},
      {"<sip:p1.example.com;lr>;x=a/b;y=c", true},
      {"<sip:p1.example.com;lr>;x=a", true},
      {"<sip:p1.example.com;lr>;x", true},
      {"<sip:p1.example.com;lr>;x=\"a/b, c\"", true},
      {"<sip:p1.example.com;lr>;x=[2001:db8::1]", true},
      {"<sip:p1.example.com;lr>;x=192.0.2.1", true},
      {"<sip:p1.example.com;lr;x=a/b>", true},
      {"\"P, one\" <sip:p1.example.com;lr>", true},
      {"<sip:p1.example.com;lr>", true},
  };
  const std::string second = "<sip:p2.example.com;lr>";
  for (const Case& c : cases) {
    for (const std::string name : {"Record-Route: ", "Route: "}) {
      bool record = name == "Record-Route: ";
      VRefPtr<ISipRecordRouteList> records;
      VRefPtr<ISipRouteList> routes;
      ASSERT_TRUE(Factory()->CreateSipRecordRouteList(&records));
      ASSERT_TRUE(Factory()->CreateSipRouteList(&routes));
      routes->SetLooselyRoute(true);
      auto parse = [&](const std::string& line) {
        Cursor cursor(line);
        return record ? records->Parse(cursor.Get()) : routes->Parse(cursor.Get());
      };
      ASSERT_TRUE(parse(c.first)) << c.first;
      ASSERT_TRUE(parse(second)) << c.first;
      VRefPtr<ISipRoute> top;
      ASSERT_TRUE(record ? records->get_RouteAt(0, &top) : routes->get_Route(0, &top));
      const std::string written = record ? Encode(records.Get()) : Encode(routes.Get());
      EXPECT_EQ(written, name + Encode(top.Get()) + (c.joined ? "," : "\r\n" + name) + second +
                             "\r\n")
          << c.first;
      // Each written line read into one list, as the message reader reads them.
      VRefPtr<ISipRecordRouteList> again;
      VRefPtr<ISipRouteList> againRoutes;
      ASSERT_TRUE(Factory()->CreateSipRecordRouteList(&again));
      ASSERT_TRUE(Factory()->CreateSipRouteList(&againRoutes));
      againRoutes->SetLooselyRoute(true);
      for (size_t at = 0; at < written.size();) {
        size_t end = written.find("\r\n", at);
        Cursor line(written.substr(at + name.size(), end - at - name.size()));
        EXPECT_TRUE(record ? again->Parse(line.Get()) : againRoutes->Parse(line.Get())) << written;
        EXPECT_EQ(line.Rest(), "") << written;
        at = end + 2;
      }
      ASSERT_EQ(record ? again->GetSize() : againRoutes->GetSize(), 2u) << written;
      EXPECT_EQ(record ? Encode(again.Get()) : Encode(againRoutes.Get()), written);
    }
  }
}

// A fold is white space (RFC 3261 7.3.1): a value folded inside a quoted parameter is read
// and written again on one line, the white space after the line end kept, whether read as a
// Record-Route or a Route.
TEST_F(SipRouteTest, AValueFoldedInsideAQuotedParameterIsWrittenOnOneLine) {
  struct Case {
    const char* received;
    const char* written;
  } const cases[] = {
      {"<sip:p1.example.com;lr>;x=\"a\r\n b\"", "<sip:p1.example.com;lr>;x=\"a b\""},
      {"<sip:p1.example.com;lr>;x=\"a\r\n\tb\";y=1", "<sip:p1.example.com;lr>;x=\"a\tb\";y=1"},
      {"<sip:p1.example.com;lr>;x=\"a,\r\n  b\"", "<sip:p1.example.com;lr>;x=\"a,  b\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    VRefPtr<ISipRecordRouteList> records = RecordRoute(c.received);
    ASSERT_EQ(records->GetSize(), 1u);
    VRefPtr<ISipRoute> route;
    ASSERT_TRUE(records->get_RouteAt(0, &route));
    EXPECT_EQ(Encode(route.Get()), c.written) << "from its parts";
    EXPECT_EQ(Encode(records.Get()), std::string("Record-Route: ") + c.written + "\r\n");
    VRefPtr<ISipRouteList> routes;
    ASSERT_TRUE(Factory()->CreateSipRouteList(&routes));
    routes->SetLooselyRoute(true);
    Cursor cursor(c.received);
    ASSERT_TRUE(routes->Parse(cursor.Get()));
    EXPECT_EQ(Encode(routes.Get()), std::string("Route: ") + c.written + "\r\n");
  }
}

// The route set goes out as its Record-Route was received (RFC 3261 12.1.1, 12.2.1.1): each
// value as it came, where writing it again from its parts reorders maddr and lr, drops URI
// headers, quotes a token display name or refuses a URI too long for the URI writer.
TEST_F(SipRouteTest, ARouteSetMadeOfARecordRouteIsWrittenAsItWasReceived) {
  const std::string longUri = "<sip:" + std::string(1200, 'u') + "@p1.example.com;lr>";
  const std::string values[] = {
      "<sip:p1.example.com;lr;maddr=192.0.2.1>", "Proxy2 <sip:p2.example.com;transport=udp;lr>",
      "<sip:p3.example.com;lr?X-Route=1>", "<sip:p5.example.com;LR>", longUri,
  };
  for (const std::string& value : values) {
    SCOPED_TRACE(value.substr(0, 60));
    VRefPtr<ISipRecordRouteList> records = RecordRoute(value);
    VRefPtr<ISipRouteList> routes;
    ASSERT_TRUE(records->CreateRouteList(&routes));
    routes->SetLooselyRoute(true);
    char buffer[2048];
    int n = routes->Encode(buffer);
    ASSERT_GT(n, 0);
    EXPECT_EQ(routes->Encode(nullptr), n);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), "Route: " + value + "\r\n");
  }
}

TEST_F(SipRouteTest, EmptyRecordRouteListWritesNothing) {
  VRefPtr<ISipRecordRouteList> list = RecordRoute("");
  char buffer[16];
  memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(list->Encode(buffer), 0);
  EXPECT_EQ(buffer[0], '#');
  EXPECT_FALSE(list->RemoveLastRoute());
  EXPECT_TRUE(AssertLogged("false"));
  VRefPtr<ISipUri> top;
  EXPECT_FALSE(list->get_LastRoute(&top));
  VRefPtr<ISipRoute> route;
  EXPECT_FALSE(list->get_RouteAt(0, &route));
}

TEST_F(SipRouteTest, CopiesShareTheRouteObjects) {
  VRefPtr<ISipRecordRouteList> list =
      RecordRoute("<sip:192.0.2.1;lr>,<sip:192.0.2.2;lr>,<sip:192.0.2.3;lr>");
  VRefPtr<ISipRecordRouteList> same;
  VRefPtr<ISipRecordRouteList> reversed;
  VRefPtr<ISipRouteList> routes;
  ASSERT_TRUE(list->CreateCopy(&same));
  ASSERT_TRUE(list->CreateReverseCopy(&reversed));
  ASSERT_TRUE(list->CreateRouteList(&routes));
  ASSERT_EQ(reversed->GetSize(), 3u);
  ASSERT_EQ(routes->GetSize(), 3u);
  for (unsigned i = 0; i < 3; ++i) {
    VRefPtr<ISipRoute> a;
    VRefPtr<ISipRoute> b;
    VRefPtr<ISipRoute> c;
    VRefPtr<ISipRoute> d;
    ASSERT_TRUE(list->get_RouteAt(i, &a));
    ASSERT_TRUE(same->get_RouteAt(i, &b));
    ASSERT_TRUE(reversed->get_RouteAt(2 - i, &c));
    ASSERT_TRUE(routes->get_Route(i, &d));
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_EQ(a.Get(), c.Get());
    EXPECT_EQ(a.Get(), d.Get());
  }
  VRefPtr<ISipRoute> none;
  EXPECT_FALSE(routes->get_Route(3, &none));
  EXPECT_EQ(Encode(reversed.Get()),
            "Record-Route: <sip:192.0.2.3;lr>,<sip:192.0.2.2;lr>,<sip:192.0.2.1;lr>\r\n");
  EXPECT_TRUE(list->RemoveLastRoute());
  EXPECT_EQ(list->GetSize(), 2u);
  EXPECT_EQ(same->GetSize(), 3u);
}

TEST_F(SipRouteTest, CopyOfALooseRouteListWritesTheRemoteTargetAgain) {
  VRefPtr<ISipRouteList> routes;
  ASSERT_TRUE(Factory()->CreateSipRouteList(&routes));
  EXPECT_TRUE(routes->IsEmpty());
  Cursor cursor("<sip:192.0.2.1;lr>");
  ASSERT_TRUE(routes->Parse(cursor.Get()));
  routes->put_Contact(Uri(kRemoteTarget).Get());
  routes->SetLooselyRoute(true);
  EXPECT_EQ(Encode(routes.Get()), "Route: <sip:192.0.2.1;lr>\r\n");
  VRefPtr<ISipRouteList> copy;
  ASSERT_TRUE(routes->CreateCopy(&copy));
  EXPECT_EQ(Encode(copy.Get()), "Route: <sip:192.0.2.1;lr>\r\nRoute: <sip:c@192.0.2.9>\r\n");
  VRefPtr<ISipRoute> a;
  VRefPtr<ISipRoute> b;
  ASSERT_TRUE(routes->get_Contact(&a));
  ASSERT_TRUE(copy->get_Contact(&b));
  EXPECT_EQ(a.Get(), b.Get());
  VRefPtr<ISipUri> uri;
  ASSERT_TRUE(copy->get_Contact(&uri));
  EXPECT_EQ(Text(uri.Get()), kRemoteTarget);
}

TEST_F(SipRouteTest, RouteListWithoutContactRouteHasNoContact) {
  VRefPtr<ISipRouteList> routes;
  ASSERT_TRUE(Factory()->CreateSipRouteList(&routes));
  VRefPtr<ISipUri> uri;
  EXPECT_FALSE(routes->get_Contact(&uri));
  EXPECT_TRUE(uri.IsNull());
  VRefPtr<ISipRoute> route;
  EXPECT_FALSE(routes->get_Contact(&route));
  // A contact route alone makes the list not empty and, under strict routing, one line.
  VRefPtr<ISipRoute> made;
  ASSERT_TRUE(Factory()->CreateSipRoute(&made));
  EXPECT_TRUE(made->put_Uri(Uri(kRemoteTarget).Get()));
  routes->put_Contact(made.Get());
  EXPECT_FALSE(routes->IsEmpty());
  EXPECT_EQ(routes->GetSize(), 0u);
  EXPECT_EQ(Encode(routes.Get()), "Route: <sip:c@192.0.2.9>\r\n");
}

}  // namespace
