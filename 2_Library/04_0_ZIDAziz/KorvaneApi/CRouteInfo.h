// The routing of one dialog: route set, remote target and the Request-URI derived from them.
// Made by IKorvaneFactory::CreateRouteInfo; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_CROUTEINFO_H
#define KORVANEAPI_CROUTEINFO_H

#include "BaseApi/VRefPtr.h"
#include "KorvaneApi/IRouteInfo.h"
#include "KorvaneApi/ISipRecordRouteList.h"
#include "KorvaneApi/ISipUri.h"

class CRouteInfo : public IRouteInfo {
 public:
  CRouteInfo() = default;
  ~CRouteInfo() override = default;

  bool IsRecordRoute() override;
  bool CreateRouteList(ISipRouteList** list) override;
  bool SetRecordRouteFromRequest(ISipRecordRouteList* list) override;
  bool SetRecordRouteFromResponse(ISipRecordRouteList* list) override;
  bool get_RequestURI(ISipUri** uri) override;
  bool get_ContactUri(ISipUri** uri) override;
  bool put_ContactUri(ISipUri* uri) override;

  // Loose routing ("lr" on the first route): the remote target; strict routing: the first
  // route, taken out of the set.
  void ExtractRequestUriFromRecordRoute();

 private:
  VRefPtr<ISipRecordRouteList> _pRecordRouteList;
  VRefPtr<ISipUri> m_requestUri;
  VRefPtr<ISipUri> _pContactUri;
};

#endif
