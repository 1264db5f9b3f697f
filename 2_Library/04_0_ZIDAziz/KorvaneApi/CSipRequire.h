// The Require value: option tags written as one header line ("Require: a, b"). Made by
// IKorvaneFactory::CreateSipRequire; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_CSIPREQUIRE_H
#define KORVANEAPI_CSIPREQUIRE_H

#include "COptionList.h"
#include "KorvaneApi/ISipOptionTags.h"

class CSipRequire : public ISipRequire {
 public:
  CSipRequire() = default;
  ~CSipRequire() override = default;

  bool Parse(ISipParser* parser) override;
  int Encode(char* buffer) override;
  bool put_Option(ISipToken* option) override;
  bool put_Option(const char* option) override;

  // The tags, for the values of this library that read each other's lists.
  COptionList& Options() { return m_options; }

 private:
  COptionList m_options;
};

#endif
