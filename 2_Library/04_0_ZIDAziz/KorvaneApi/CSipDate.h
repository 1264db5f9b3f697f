// The value of a Date header (RFC 1123 form, always GMT), held as seconds since 1970 UTC.
// Made by IKorvaneFactory::CreateSipDate; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_CSIPDATE_H
#define KORVANEAPI_CSIPDATE_H

#include <stdint.h>

#include "KorvaneApi/ISipDate.h"

class CSipDate : public ISipDate {
 public:
  CSipDate() = default;
  ~CSipDate() override = default;

  bool Parse(ISipParser* parser) override;
  int Encode(char* buffer) override;
  bool get_Expires(uint32_t* seconds) override;

 private:
  int64_t m_time = 0;
};

#endif
