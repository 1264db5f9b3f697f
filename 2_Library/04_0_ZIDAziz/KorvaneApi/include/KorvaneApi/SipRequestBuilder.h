// Plain new requests by method number, for the SIP stack and the layers above it: the
// Request-URI of a From/To pair (its domain for REGISTER) and a request with method, URI,
// pair and Call-ID. Used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_SIPREQUESTBUILDER_H
#define KORVANEAPI_SIPREQUESTBUILDER_H

class IKorvaneRequest;
class ISipCallID;
class ISipFromTo;
class ISipUri;

// A new request (one reference for the caller) of the method number (ISipMethod::Method).
bool CreateRequest(int method, ISipUri* requestUri, ISipFromTo* fromTo, ISipCallID* callId,
                   IKorvaneRequest** request);
// A new Request-URI for the method from the pair (one reference for the caller), or null.
ISipUri* CreateRequestUri(int method, ISipFromTo* fromTo);

#endif
