// The routing of one dialog: the route set, the remote target and the Request-URI derived
// from them (loose or strict routing). Made by IKorvaneFactory::CreateRouteInfo or from a
// message; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_IROUTEINFO_H
#define KORVANEAPI_IROUTEINFO_H

#include "BaseApi/IRef.h"

class ISipUri;
class ISipRouteList;
class ISipRecordRouteList;

class IRouteInfo : public IRef {
 public:
  // True when a Request-URI was derived from a route set.
  virtual bool IsRecordRoute() = 0;
  virtual bool CreateRouteList(ISipRouteList** list) = 0;
  // Set the contact URI first. The UAS keeps the set in order, the UAC reversed.
  virtual bool SetRecordRouteFromRequest(ISipRecordRouteList* list) = 0;
  virtual bool SetRecordRouteFromResponse(ISipRecordRouteList* list) = 0;
  virtual bool get_RequestURI(ISipUri** uri) = 0;
  virtual bool get_ContactUri(ISipUri** uri) = 0;
  virtual bool put_ContactUri(ISipUri* uri) = 0;
};

#endif
