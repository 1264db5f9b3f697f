// An optional display name and a URI, the shape that From, To, Contact, Refer-To, Route and
// Record-Route share; written with the URI in angle brackets. Made by IKorvaneFactory::
// CreateSipNameAddress or CreateInstance; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_ISIPNAMEADDRESS_H
#define KORVANEAPI_ISIPNAMEADDRESS_H

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"

class IVMD5;
class ISipParser;
class ISipUri;

class ISipNameAddress : public IRef {
 public:
  // A new, empty name-address with one reference.
  static bool CreateInstance(ISipNameAddress** address);

  // The display name as the user sees it (no quotes, escapes decoded).
  virtual void SetName(VString name) = 0;
  virtual VString GetName() const = 0;
  virtual void SetUri(ISipUri* uri) = 0;
  virtual bool GetUri(ISipUri** uri) const = 0;
  // Borrowed (no reference added), or null.
  virtual ISipUri* GetUri() const = 0;
  virtual bool GetDomainUri(ISipUri** uri) const = 0;
  // context: ISipUri::Context.
  virtual bool Parse(int context, ISipParser* parser) = 0;
  virtual VString Encode(int context) const = 0;
  // Equal URIs; display names do not count.
  virtual bool IsEqual(ISipNameAddress* other) const = 0;
  // Feeds the URI into the digest; false without a URI.
  virtual bool MD5Update(IVMD5* md5) = 0;
};

#endif
