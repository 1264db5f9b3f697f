#include "CRouteInfo.h"

#include "BaseApi/RefObjImpl.h"
#include "KorvaneApi/ISipRoute.h"
#include "KorvaneApi/ISipRouteList.h"
#include "KorvaneApi/ISipUriParam.h"
#include "KorvaneApi/ISipUriParamList.h"
#include "KorvaneLog.h"

namespace {

bool IsLooseRouter(ISipUri* uri) {
  VRefPtr<ISipUriParamList> params;
  if (!uri->get_SipUriParamList(&params) || !params) return false;
  VRefPtr<ISipUriParam> lr;
  return params->FindElement("lr", &lr);
}

}  // namespace

bool CRouteInfo::IsRecordRoute() { return !m_requestUri.IsNull(); }

bool CRouteInfo::CreateRouteList(ISipRouteList** list) {
  if (!EnsureOutArgValid(list)) return false;
  if (!IsRecordRoute()) return false;
  K_ASSERT(_pRecordRouteList);
  if (!_pRecordRouteList) return false;
  VRefPtr<ISipRouteList> routes;
  if (!_pRecordRouteList->CreateRouteList(&routes)) return false;
  if (_pContactUri) routes->put_Contact(_pContactUri.Get());
  if (_pContactUri &&
      (m_requestUri.Get() == _pContactUri.Get() || m_requestUri->IsEqual(_pContactUri.Get()))) {
    routes->SetLooselyRoute(true);
  }
  *list = routes.Detach();
  return true;
}

void CRouteInfo::ExtractRequestUriFromRecordRoute() {
  if (!_pRecordRouteList) return;
  VRefPtr<ISipUri> first;
  if (!_pRecordRouteList->get_LastRoute(&first) || !first) return;
  if (IsLooseRouter(first.Get())) {
    m_requestUri = _pContactUri;
    return;
  }
  _pRecordRouteList->RemoveLastRoute();
  m_requestUri = first;
}

bool CRouteInfo::SetRecordRouteFromRequest(ISipRecordRouteList* list) {
  K_ASSERT(_pContactUri);
  if (!list) return false;
  VRefPtr<ISipRecordRouteList> set;
  if (!list->CreateCopy(&set)) return false;
  _pRecordRouteList = set;
  ExtractRequestUriFromRecordRoute();
  return true;
}

bool CRouteInfo::SetRecordRouteFromResponse(ISipRecordRouteList* list) {
  K_ASSERT(_pContactUri);
  if (!list) return false;
  VRefPtr<ISipRecordRouteList> set;
  if (!list->CreateReverseCopy(&set)) return false;
  _pRecordRouteList = set;
  ExtractRequestUriFromRecordRoute();
  return true;
}

bool CRouteInfo::get_RequestURI(ISipUri** uri) {
  if (!EnsureOutArgValid(uri)) return false;
  ISipUri* chosen = m_requestUri ? m_requestUri.Get() : _pContactUri.Get();
  if (!chosen) return false;
  *uri = chosen;
  chosen->AddRef();
  return true;
}

bool CRouteInfo::get_ContactUri(ISipUri** uri) {
  if (!EnsureOutArgValid(uri)) return false;
  if (!_pContactUri) return false;
  *uri = _pContactUri.Get();
  (*uri)->AddRef();
  return true;
}

bool CRouteInfo::put_ContactUri(ISipUri* uri) {
  _pContactUri = nullptr;
  if (!uri) return false;
  VRefPtr<ISipUri> copy;
  if (!uri->Copy(ISipUri::URI_ROUTE, &copy)) return false;
  _pContactUri = copy;
  return true;
}
