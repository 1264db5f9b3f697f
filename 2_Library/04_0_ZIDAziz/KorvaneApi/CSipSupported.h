// The Supported value: option tags written as one header line ("Supported: a, b"). Made by
// IKorvaneFactory::CreateSipSupported; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_CSIPSUPPORTED_H
#define KORVANEAPI_CSIPSUPPORTED_H

#include "COptionList.h"
#include "KorvaneApi/ISipOptionTags.h"

class CSipSupported : public ISipSupported {
 public:
  CSipSupported() = default;
  ~CSipSupported() override = default;

  bool Parse(ISipParser* parser) override;
  int Encode(char* buffer) override;
  bool CreateUnsupported(ISipRequire* require, ISipUnsupported** unsupported) override;
  bool put_Option(ISipToken* option) override;
  bool put_Option(const char* option) override;

  // The tags, for the values of this library that read each other's lists.
  COptionList& Options() { return m_options; }

 private:
  COptionList m_options;
};

#endif
