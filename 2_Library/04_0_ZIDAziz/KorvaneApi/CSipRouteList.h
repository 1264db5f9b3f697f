// The Route header of a request, with the remote target as a last line under strict routing.
// Made by IKorvaneFactory::CreateSipRouteList or from a route set; used on the thread that
// pumps the SIP stack.
#ifndef KORVANEAPI_CSIPROUTELIST_H
#define KORVANEAPI_CSIPROUTELIST_H

#include "BaseApi/VRefPtr.h"
#include "BaseApi/Vector.h"
#include "KorvaneApi/ISipRoute.h"
#include "KorvaneApi/ISipRouteList.h"

class CSipRouteList : public ISipRouteList {
 public:
  CSipRouteList() = default;
  ~CSipRouteList() override = default;

  bool IsEmpty() override;
  // The copy starts with loose routing off.
  bool CreateCopy(ISipRouteList** copy) override;
  bool Parse(ISipParser* parser) override;
  int Encode(char* buffer) override;
  void SetLooselyRoute(bool loose) override;
  bool get_Route(unsigned int index, ISipRoute** route) override;
  bool put_Route(ISipRoute* route) override;
  // False, the out-parameter untouched, without a contact route.
  bool get_Contact(ISipUri** uri) override;
  bool get_Contact(ISipRoute** route) override;
  void put_Contact(ISipUri* uri) override;
  void put_Contact(ISipRoute* route) override;
  unsigned int GetSize() override;

 private:
  bool m_loose = false;
  RoomVector<VRefPtr<ISipRoute>, 2> m_routes;
  VRefPtr<ISipRoute> m_contact;
};

#endif
