// The Proxy-Require value: option tags written as one header line ("Proxy-Require: a, b"). Made by
// IKorvaneFactory::CreateSipProxyRequire; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_CSIPPROXYREQUIRE_H
#define KORVANEAPI_CSIPPROXYREQUIRE_H

#include "COptionList.h"
#include "KorvaneApi/ISipOptionTags.h"

class CSipProxyRequire : public ISipProxyRequire {
 public:
  CSipProxyRequire() = default;
  ~CSipProxyRequire() override = default;

  bool Parse(ISipParser* parser) override;
  int Encode(char* buffer) override;
  bool put_Option(ISipToken* option) override;

  // The tags, for the values of this library that read each other's lists.
  COptionList& Options() { return m_options; }

 private:
  COptionList m_options;
};

#endif
