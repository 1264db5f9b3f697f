// The Refer-To value: one name-address. Made by IKorvaneFactory::CreateSipReferTo; used on
// the thread that pumps the SIP stack.
#ifndef KORVANEAPI_CSIPREFERTO_H
#define KORVANEAPI_CSIPREFERTO_H

#include "BaseApi/VRefPtr.h"
#include "KorvaneApi/ISipNameAddress.h"
#include "KorvaneApi/ISipReferTo.h"

class CSipReferTo : public ISipReferTo {
 public:
  CSipReferTo() = default;
  ~CSipReferTo() override = default;

  bool put_NameAddress(ISipNameAddress* address) override;
  bool get_NameAddress(ISipNameAddress** address) override;
  int Encode(char* buffer) override;
  // Reads the name-address alone; any parameters behind it stay at the cursor.
  bool Parse(ISipParser* parser) override;

 private:
  VRefPtr<ISipNameAddress> m_nameAddress;
};

#endif
