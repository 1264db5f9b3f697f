#include "CSipRouteList.h"
#include "KorvaneStage.h"

#include "BaseApi/RefObjImpl.h"
#include "CSipParser.h"
#include "CSipRoute.h"
#include "KorvaneCreate.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipParser.h"
#include "KorvaneApi/ISipUri.h"
#include "KorvaneLog.h"
#include "KorvanePut.h"

bool CSipRouteList::IsEmpty() { return m_routes.Empty() && !m_contact; }

bool CSipRouteList::CreateCopy(ISipRouteList** copy) {
  if (!EnsureOutArgValid(copy)) return false;
  VRefPtr<ISipRouteList> list;
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipRouteList(&list)) return false;
  for (uint32_t i = 0; i < m_routes.Size(); ++i) list->put_Route(m_routes[i].Get());
  if (m_contact) list->put_Contact(m_contact.Get());
  *copy = list.Detach();
  return true;
}

bool CSipRouteList::Parse(ISipParser* parser) {
  if (!parser) return false;
  do {
    // The factory's kind, made here without the factory's look-up and virtual call.
    CSipRoute* made = KORVANE_NEW(CSipRoute);
    VRefPtr<ISipRoute> route(made, true);
    if (!route) return false;
    if (!made->CSipRoute::Parse(parser)) return false;
    m_routes.PushBack(route);
  } while (CSipParser::SeparatorOf(parser, ','));
  return true;
}

int CSipRouteList::Encode(char* buffer) {
  using korvane::Put;
  int n = 0;
  // A route set's values go out as they were received (RFC 3261 12.1.1, 12.2.1.1): a proxy
  // reads its own Record-Route value back, and a URI our writer would refuse still goes.
  n += CSipRoute::EncodeLines(buffer, "Route: ", m_routes, true);
  // Strict routing: the remote target goes last, on a line of its own.
  if (!m_loose && m_contact) {
    n += Put(buffer, n, "Route: ");
    n += m_contact->Encode(korvane::Advance(buffer, n));
    n += Put(buffer, n, "\r\n");
  }
  return n;
}

void CSipRouteList::SetLooselyRoute(bool loose) { m_loose = loose; }

bool CSipRouteList::get_Route(unsigned int index, ISipRoute** route) {
  if (!EnsureOutArgValid(route)) return false;
  if (index >= m_routes.Size()) return false;
  *route = m_routes[index].Get();
  (*route)->AddRef();
  return true;
}

bool CSipRouteList::put_Route(ISipRoute* route) {
  if (!route) return false;
  return m_routes.PushBack(VRefPtr<ISipRoute>(route));
}

bool CSipRouteList::get_Contact(ISipUri** uri) {
  if (!m_contact) return false;
  if (!EnsureOutArgValid(uri)) return false;
  return m_contact->get_Uri(uri);
}

bool CSipRouteList::get_Contact(ISipRoute** route) {
  if (!EnsureOutArgValid(route)) return false;
  if (!m_contact) return false;
  *route = m_contact.Get();
  (*route)->AddRef();
  return true;
}

void CSipRouteList::put_Contact(ISipUri* uri) {
  if (!m_contact) {
    VRefPtr<ISipRoute> route;
    if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipRoute(&route)) return;
    m_contact = route;
  }
  m_contact->put_Uri(uri);
}

void CSipRouteList::put_Contact(ISipRoute* route) { m_contact = route; }

unsigned int CSipRouteList::GetSize() { return m_routes.Size(); }
