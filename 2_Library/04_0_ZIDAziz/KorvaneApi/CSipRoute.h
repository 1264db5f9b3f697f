// One Route or Record-Route value: a name-address and header parameters. Made by
// IKorvaneFactory::CreateSipRoute; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_CSIPROUTE_H
#define KORVANEAPI_CSIPROUTE_H

#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"
#include "CSipNameAddress.h"
#include "CSipParamList.h"
#include "KorvaneApi/ISipNameAddress.h"
#include "KorvaneApi/ISipParamList.h"
#include "KorvaneApi/ISipRoute.h"
#include "KorvaneHostport.h"

class CSipParser;

class CSipRoute : public ISipRoute {
 public:
  // Provided, so a new route (its name-address's rooms included) is not zeroed first.
  CSipRoute() {}
  ~CSipRoute() override = default;

  bool Parse(ISipParser* parser) override;
  // Parse, keeping the value's text for EncodeReceived (a Record-Route value).
  bool ParseKeepingText(CSipParser* parser);
  int Encode(char* buffer) override;
  // Its text followed by "," (the next value of one line) reads back as it is: the last
  // parameter's value ends at the ",".
  bool EndsBeforeComma() { return korvane::LastParamEndsBeforeComma(m_params.Get()); }
  // The value as it was received when it was (a Record-Route echoed in a response, RFC
  // 3261 12.1.1), else as Encode writes it.
  int EncodeReceived(char* buffer);
  // The lines of a Route or Record-Route list (name: "Route: " or "Record-Route: "), nothing
  // for none: values joined by ",", a new line after a value a "," would cut; asReceived
  // writes each value as EncodeReceived does.
  static int EncodeLines(char* buffer, const char* name, const Vector<VRefPtr<ISipRoute>>& routes,
                         bool asReceived = false);
  bool get_Uri(ISipUri** uri) override;
  bool put_Uri(ISipUri* uri) override;

 private:
  // The route's own name-address, in the route's block: no one else is ever handed it (the
  // route answers with its URI), so it lives and goes with the route. Unused until a parse or
  // a URI is put (m_hasAddress).
  VRefObject<CSipNameAddress> m_nameAddress;
  bool m_hasAddress = false;
  VRefPtr<ISipParamList> m_params;
  void ForgetReceived();
  // The value as received, written back as it came (RFC 3261 12.1.1: a UAS copies the
  // Record-Route into its answer, and the route set goes out as it was received); empty for
  // a route made here or changed since. Most values fit the room: no block of their own.
  korvane::ShortText<64> m_received;
};

#endif
