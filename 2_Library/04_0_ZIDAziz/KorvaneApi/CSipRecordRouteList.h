// A Record-Route header or a dialog's route set, index 0 the first value in the text. Made by
// IKorvaneFactory::CreateSipRecordRouteList; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_CSIPRECORDROUTELIST_H
#define KORVANEAPI_CSIPRECORDROUTELIST_H

#include "BaseApi/VRefPtr.h"
#include "BaseApi/Vector.h"
#include "KorvaneApi/ISipRecordRouteList.h"
#include "KorvaneApi/ISipRoute.h"

class CSipRecordRouteList : public ISipRecordRouteList {
 public:
  CSipRecordRouteList() = default;
  ~CSipRecordRouteList() override = default;

  bool CreateRouteList(ISipRouteList** list) override;
  bool CreateCopy(ISipRecordRouteList** copy) override;
  bool CreateReverseCopy(ISipRecordRouteList** copy) override;
  bool RemoveLastRoute() override;
  bool Parse(ISipParser* parser) override;
  // An empty list writes nothing at all.
  int Encode(char* buffer) override;
  bool get_LastRoute(ISipUri** uri) override;
  bool put_Route(ISipRoute* route) override;
  bool get_RouteAt(unsigned int index, ISipRoute** route) override;
  unsigned int GetSize() override;

  bool IsEmpty() const { return m_routes.Empty(); }

 private:
  // A new list with the same routes, in this order or reversed.
  bool MakeCopy(bool reverse, ISipRecordRouteList** copy);

  RoomVector<VRefPtr<ISipRoute>, 2> m_routes;
};

#endif
