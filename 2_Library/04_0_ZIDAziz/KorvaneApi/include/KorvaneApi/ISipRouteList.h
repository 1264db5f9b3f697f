// The Route header of a request, with the remote target written as a last Route line under
// strict routing. Made by IKorvaneFactory::CreateSipRouteList or from a route set; used on
// the thread that pumps the SIP stack.
#ifndef KORVANEAPI_ISIPROUTELIST_H
#define KORVANEAPI_ISIPROUTELIST_H

#include "BaseApi/IRef.h"

class ISipParser;
class ISipRoute;
class ISipUri;

class ISipRouteList : public IRef {
 public:
  // No entry and no contact route.
  virtual bool IsEmpty() = 0;
  virtual bool CreateCopy(ISipRouteList** copy) = 0;
  virtual bool Parse(ISipParser* parser) = 0;
  virtual int Encode(char* buffer) = 0;
  virtual void SetLooselyRoute(bool loose) = 0;
  virtual bool get_Route(unsigned int index, ISipRoute** route) = 0;
  virtual bool put_Route(ISipRoute* route) = 0;
  virtual bool get_Contact(ISipUri** uri) = 0;
  virtual bool get_Contact(ISipRoute** route) = 0;
  virtual void put_Contact(ISipUri* uri) = 0;
  virtual void put_Contact(ISipRoute* route) = 0;
  // Entries, the contact route not counted.
  virtual unsigned int GetSize() = 0;
};

#endif
