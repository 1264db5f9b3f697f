// The Allow value built by the library's user: method numbers in the order added. Made by
// IKorvaneFactory::CreateSipAllow; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_CSIPALLOW_H
#define KORVANEAPI_CSIPALLOW_H

#include "BaseApi/Vector.h"
#include "KorvaneApi/ISipAllow.h"

class CSipAllow : public ISipAllow {
 public:
  CSipAllow() = default;
  ~CSipAllow() override = default;

  bool Parse(ISipParser* parser) override;
  int Encode(char* buffer) override;
  bool IsAllowed(int method) override;
  bool put_Method(int method) override;

 private:
  Vector<int> m_methods;
};

#endif
