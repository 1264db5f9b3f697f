// One Contact value: a name-address, an optional expiry in seconds and other parameters;
// contacts match by URI alone. Made by IKorvaneFactory::CreateSipContact (or the contact
// list's parser); used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_ISIPCONTACT_H
#define KORVANEAPI_ISIPCONTACT_H

#include <stdint.h>

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"

class ISipParser;
class ISipUri;
class ISipNameAddress;
class ISipParam;
class ISipParamList;

class ISipContact : public IRef {
 public:
  // The expiry of a contact without an expires parameter.
  static constexpr uint32_t NO_EXPIRES = 0xFFFFFFFFu;

  virtual bool Parse(ISipParser* parser) = 0;
  // The value without header name or line end; ";expires=" always last.
  virtual int Encode(char* buffer) = 0;
  virtual int Encode(VString& text) = 0;
  virtual bool IsMatch(ISipContact* other) = 0;
  virtual bool put_Uri(ISipUri* uri) = 0;
  virtual void SetSipNameAddress(ISipNameAddress* address) = 0;
  virtual void put_Expires(uint32_t seconds) = 0;
  // Borrowed, or null.
  virtual ISipNameAddress* GetSipNameAddress() = 0;
  virtual bool get_Expires(uint32_t* seconds) = 0;
  virtual bool get_Uri(ISipUri** uri) = 0;
  // Borrowed; made empty when the contact has none.
  virtual ISipParamList* GetSipParamList() = 0;
  virtual bool AddParam(const char* name, const char* value) = 0;
  // The parameter list's callback: takes "expires".
  virtual bool OnNewParam(int context, ISipParam* param) = 0;
};

#endif
