// The Unsupported value: option tags written as one header line ("Unsupported: a, b"). Made by
// IKorvaneFactory::CreateSipUnsupported; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_CSIPUNSUPPORTED_H
#define KORVANEAPI_CSIPUNSUPPORTED_H

#include "COptionList.h"
#include "KorvaneApi/ISipOptionTags.h"

class CSipUnsupported : public ISipUnsupported {
 public:
  CSipUnsupported() = default;
  ~CSipUnsupported() override = default;

  bool Parse(ISipParser* parser) override;
  int Encode(char* buffer) override;
  bool put_Option(ISipToken* option) override;

  // The tags, for the values of this library that read each other's lists.
  COptionList& Options() { return m_options; }

 private:
  COptionList m_options;
};

#endif
