// One Warning value: code, agent (an address or a token) and text; the fixed text of the code
// is written when none is set. Made by IKorvaneFactory::CreateSipWarning; used on the thread
// that pumps the SIP stack.
#ifndef KORVANEAPI_CSIPWARNING_H
#define KORVANEAPI_CSIPWARNING_H

#include "BaseApi/IVSockAddr.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "KorvaneApi/ISipWarning.h"

class CSipWarning : public ISipWarning {
 public:
  CSipWarning() = default;
  ~CSipWarning() override = default;

  bool Parse(ISipParser* parser) override;
  int Encode(char* buffer) override;
  bool put_Address(IVSockAddr* agent) override;
  bool put_Warning(int code) override;

  // The fixed text of a warn code; empty for a code without one.
  static const char* FixedText(int code);

 private:
  int m_code = 0;
  VString m_agent;
  VString m_text;
  VRefPtr<IVSockAddr> m_pAddress;
};

#endif
