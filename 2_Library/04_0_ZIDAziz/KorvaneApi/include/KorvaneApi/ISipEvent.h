// The value of an Event header: package, optional template and parameters. Made by
// IKorvaneFactory::CreateSipEvent; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_ISIPEVENT_H
#define KORVANEAPI_ISIPEVENT_H

#include "BaseApi/IRef.h"

class ISipParser;
class ISipToken;

class ISipEvent : public IRef {
 public:
  // The value alone ("presence.winfo;id=7"); the characters written.
  virtual int Encode(char* buffer) = 0;
  virtual bool Parse(ISipParser* parser) = 0;
  virtual void put_Package(const char* package) = 0;
  virtual bool get_Package(ISipToken** package) = 0;
};

#endif
