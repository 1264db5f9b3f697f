// The Max-Forwards count of a request: 70 until set or read, no range check. Made by
// IKorvaneFactory::CreateSipMaxForwards; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_CSIPMAXFORWARDS_H
#define KORVANEAPI_CSIPMAXFORWARDS_H

#include <stdint.h>

#include "KorvaneApi/ISipMaxForwards.h"

class CSipMaxForwards : public ISipMaxForwards {
 public:
  CSipMaxForwards() = default;
  ~CSipMaxForwards() override = default;

  bool Parse(ISipParser* parser) override;
  int Encode(char* buffer) override;
  bool put_Value(int value) override;
  bool get_Value(int* value) override;

 private:
  int32_t m_value = 70;
};

#endif
