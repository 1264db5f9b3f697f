// The value of a Call-Info header, kept as the text received. Made by IKorvaneFactory::
// CreateSipCallInfo; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_CSIPCALLINFO_H
#define KORVANEAPI_CSIPCALLINFO_H

#include "BaseApi/VString.h"
#include "KorvaneApi/ISipCallInfo.h"

class CSipCallInfo : public ISipCallInfo {
 public:
  CSipCallInfo() = default;
  ~CSipCallInfo() override = default;

  bool Parse(ISipParser* parser) override;
  int Encode(char* buffer) override;

 private:
  VString m_text;
};

#endif
