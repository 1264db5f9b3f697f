// A Record-Route header or a dialog's route set; index 0 ("Last") is the first value in the
// text. Made by IKorvaneFactory::CreateSipRecordRouteList; used on the thread that pumps the
// SIP stack.
#ifndef KORVANEAPI_ISIPRECORDROUTELIST_H
#define KORVANEAPI_ISIPRECORDROUTELIST_H

#include "BaseApi/IRef.h"

class ISipParser;
class ISipRoute;
class ISipRouteList;
class ISipUri;

class ISipRecordRouteList : public IRef {
 public:
  virtual bool CreateRouteList(ISipRouteList** list) = 0;
  virtual bool CreateCopy(ISipRecordRouteList** copy) = 0;
  virtual bool CreateReverseCopy(ISipRecordRouteList** copy) = 0;
  virtual bool RemoveLastRoute() = 0;
  virtual bool Parse(ISipParser* parser) = 0;
  virtual int Encode(char* buffer) = 0;
  virtual bool get_LastRoute(ISipUri** uri) = 0;
  virtual bool put_Route(ISipRoute* route) = 0;
  virtual bool get_RouteAt(unsigned int index, ISipRoute** route) = 0;
  virtual unsigned int GetSize() = 0;
};

#endif
