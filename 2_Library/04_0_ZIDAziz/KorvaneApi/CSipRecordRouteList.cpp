#include "CSipRecordRouteList.h"
#include "KorvaneStage.h"

#include "BaseApi/RefObjImpl.h"
#include "CSipParser.h"
#include "CSipRoute.h"
#include "KorvaneCreate.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipParser.h"
#include "KorvaneApi/ISipRouteList.h"
#include "KorvaneApi/ISipUri.h"
#include "KorvaneLog.h"
#include "KorvanePut.h"

bool CSipRecordRouteList::CreateRouteList(ISipRouteList** list) {
  if (!EnsureOutArgValid(list)) return false;
  VRefPtr<ISipRouteList> made;
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipRouteList(&made)) return false;
  for (uint32_t i = 0; i < m_routes.Size(); ++i) made->put_Route(m_routes[i].Get());
  *list = made.Detach();
  return true;
}

bool CSipRecordRouteList::MakeCopy(bool reverse, ISipRecordRouteList** copy) {
  if (!EnsureOutArgValid(copy)) return false;
  VRefPtr<ISipRecordRouteList> made;
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipRecordRouteList(&made)) return false;
  uint32_t count = m_routes.Size();
  for (uint32_t i = 0; i < count; ++i) made->put_Route(m_routes[reverse ? count - 1 - i : i].Get());
  *copy = made.Detach();
  return true;
}

bool CSipRecordRouteList::CreateCopy(ISipRecordRouteList** copy) { return MakeCopy(false, copy); }

bool CSipRecordRouteList::CreateReverseCopy(ISipRecordRouteList** copy) {
  return MakeCopy(true, copy);
}

bool CSipRecordRouteList::RemoveLastRoute() {
  if (m_routes.Empty()) {
    K_ASSERT(false);
    return false;
  }
  return m_routes.RemoveAt(0);
}

bool CSipRecordRouteList::Parse(ISipParser* parser) {
  if (!parser) return false;
  do {
    // The factory's kind, made here without the factory's look-up and virtual call.
    CSipRoute* made = KORVANE_NEW(CSipRoute);
    VRefPtr<ISipRoute> route(made, true);
    if (!route) return false;
    CSipParser* own = CSipParser::Own(parser);
    if (!(own ? made->ParseKeepingText(own) : made->CSipRoute::Parse(parser))) return false;
    m_routes.PushBack(route);
  } while (CSipParser::SeparatorOf(parser, ','));
  return true;
}

int CSipRecordRouteList::Encode(char* buffer) {
  return CSipRoute::EncodeLines(buffer, "Record-Route: ", m_routes, true);
}

bool CSipRecordRouteList::get_LastRoute(ISipUri** uri) {
  if (!EnsureOutArgValid(uri)) return false;
  if (m_routes.Empty()) return false;
  return m_routes[0]->get_Uri(uri);
}

bool CSipRecordRouteList::put_Route(ISipRoute* route) {
  if (!route) return false;
  return m_routes.PushBack(VRefPtr<ISipRoute>(route));
}

bool CSipRecordRouteList::get_RouteAt(unsigned int index, ISipRoute** route) {
  if (!EnsureOutArgValid(route)) return false;
  if (index >= m_routes.Size()) return false;
  *route = m_routes[index].Get();
  (*route)->AddRef();
  return true;
}

unsigned int CSipRecordRouteList::GetSize() { return m_routes.Size(); }
