// Conversions between the usage-level messages (ISipRequest, ISipResponse, ISipHeaders,
// ISipContents) and the message library's, with the header completion of outgoing messages;
// From/To values, user parts and name-address texts. Static operations only. Stack thread.
#ifndef SIPAPI_SIPUTIL_H
#define SIPAPI_SIPUTIL_H

#include <stdint.h>

#include "BaseApi/VString.h"

class IKorvaneRequest;
class IKorvaneResponse;
class ISipContent;
class ISipContents;
class ISipHeaders;
class ISipNameAddress;
class ISipRequest;
class ISipResponse;

class SipUtil {
 public:
  SipUtil() = default;
  virtual ~SipUtil() = default;

  // A new library name-address parsed from text in the To context, or the URI context given
  // (a Request-URI keeps its transport, maddr and ttl); out holds it also when the parse fails.
  static bool StringToNameAddress(char const* text, ISipNameAddress** out, int context = 1);
  static VString GetUserPart(VString uri);
  // Copies the list into the request, completing User-Agent, Contact, To, From, Call-ID and
  // CSeq; the list may gain a User-Agent.
  static bool SetHeader(ISipHeaders* headers, IKorvaneRequest* request);
  static bool SetHeader(ISipHeaders* headers, IKorvaneResponse* response);
  static void ToISipHeaders(IKorvaneRequest* req, ISipHeaders* headers);
  static void ToISipHeaders(IKorvaneResponse* res, ISipHeaders* headers);
  static bool ToISipRequest(IKorvaneRequest* req, ISipRequest** out);
  // What ToISipRequest refuses a request for (no method, a Request-URI longer than its room),
  // with the same lines; a request that passes is copied unless memory runs out.
  static bool IsCopyableRequest(IKorvaneRequest* req);
  static bool ToISipResponse(IKorvaneResponse* res, ISipResponse** out);
  static void InsertUserAgent(ISipHeaders* headers);
  // " \"name\" <uri;uriParams>;headerParams"; the name written as an RFC 3261 quoted-string.
  static VString MakeFromToValue(char const* uri, char const* displayName, char const* uriParams,
                                 char const* headerParams);
  // A display name as an RFC 3261 quoted-string: in double quotes, a quote and a backslash
  // each preceded by a backslash.
  static VString QuotedDisplayName(char const* name);
  static bool SipToKorvaneContent(ISipContents* sip, ISipContent** out);
  // True with out untouched when the body is empty.
  static bool KorvaneToSipContent(ISipContent* content, ISipContents** out);
  // Answers a 401 or 407 (statusCode and headers of the response) through the default
  // authentication context: the request gets its Authorization or Proxy-Authorization. A
  // given password makes a plain digest answer; null takes the manager's password and the
  // challenge's algorithm (digest or AKA).
  static bool AuthComplete(unsigned long statusCode, ISipHeaders* headers, ISipRequest* request,
                           char const* password);
  // A request sent again with the credential AuthComplete gave it (headers, the request's):
  // on the same nonce the credential counts nc up and is computed for this request (uri,
  // method, body; RFC 7616 3.4.5, RFC 2617 3.2.2), else it is left as it is. False when it
  // could not be made again.
  static bool AuthRecount(ISipHeaders* headers, char const* uri, char const* method,
                          ISipContents* body);
  // One privacy value of RFC 3323 ("user", "header", "session", "id" of RFC 3325, "history",
  // "critical") applied to an outgoing header list.
  static bool PrivacyCompleteToRequest(char const* privacy, ISipHeaders* headers, int method);
  static bool PrivacyCompleteToResponse(char const* privacy, ISipHeaders* headers, int method);
  // An RSeq value (RFC 3262 7.1: 1*DIGIT below 2^32); false when the text is not one.
  static bool ReadRSeq(const VString& text, uint32_t* rseq);
  // An RAck value (RFC 3262 7.2: response-num LWS CSeq-num LWS Method); false, with nothing
  // set, when the text is not one.
  static bool ReadRAck(const VString& text, uint32_t* rseq, uint32_t* cseq, VString* method);
  // The RAck acknowledges this reliable provisional response: its RSeq, its CSeq number and
  // method (RFC 3262 3).
  static bool Acknowledges(const VString& rack, uint32_t rseq, uint32_t cseq,
                           const VString& method);
};

#endif
