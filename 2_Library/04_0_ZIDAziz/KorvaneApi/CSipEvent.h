// The value of an Event header: package, optional template after a ".", and parameters.
// Made by IKorvaneFactory::CreateSipEvent; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_CSIPEVENT_H
#define KORVANEAPI_CSIPEVENT_H

#include "BaseApi/VRefPtr.h"
#include "KorvaneApi/ISipEvent.h"
#include "KorvaneApi/ISipParamList.h"
#include "KorvaneApi/ISipToken.h"

class CSipEvent : public ISipEvent {
 public:
  CSipEvent() = default;
  ~CSipEvent() override = default;

  int Encode(char* buffer) override;
  bool Parse(ISipParser* parser) override;
  void put_Package(const char* package) override;
  bool get_Package(ISipToken** package) override;

 private:
  VRefPtr<ISipToken> _pPackage;
  VRefPtr<ISipToken> _pTemplate;
  VRefPtr<ISipParamList> _pParamList;
};

#endif
