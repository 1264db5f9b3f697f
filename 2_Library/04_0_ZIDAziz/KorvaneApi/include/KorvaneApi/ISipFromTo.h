// The From and To headers of a message as one pair: the From side is the client side (its tag
// the client tag), the To side the server side. Made by IKorvaneFactory::CreateSipFromTo (a
// message holds one); used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_ISIPFROMTO_H
#define KORVANEAPI_ISIPFROMTO_H

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"

class IVMD5;
class IVSockAddr;
class ISipParser;
class ISipUri;
class ISipTransport;
class ISipNameAddress;
class ISipTag;
class ISipParamList;
// The two header classes of the pair.
class CSipHdrFrom;
class CSipHdrTo;

class ISipFromTo : public IRef {
 public:
  // The first From (To) of a message wins: a second one is not read, and the result is true.
  virtual bool ParseFrom(ISipParser* parser) = 0;
  virtual bool ParseFrom(VString& text) = 0;
  virtual bool ParseTo(ISipParser* parser) = 0;
  virtual bool ParseTo(VString& text) = 0;
  // The From line and the To line; the characters written.
  virtual int Encode(char* buffer) = 0;
  virtual bool CreateRequestURI(ISipUri** uri) = 0;
  virtual bool CreateDomainRequestURI(ISipUri** uri) = 0;
  // The pair of the opposite direction (From and To swapped, tags included).
  virtual bool CreateReverse(ISipFromTo** reverse) = 0;
  virtual bool CreateClientContact(IVSockAddr* local, ISipTransport* transport, ISipUri** uri) = 0;
  virtual bool CreateServerContact(IVSockAddr* local, ISipTransport* transport, ISipUri** uri) = 0;
  // The From's URI and tag, a space, the To's URI (never the To tag).
  virtual bool MD5Update(IVMD5* md5) = 0;
  virtual bool put_From(CSipHdrFrom* from) = 0;
  virtual bool put_From(ISipNameAddress* address) = 0;
  virtual bool put_To(CSipHdrTo* to) = 0;
  virtual bool put_To(ISipNameAddress* address) = 0;
  virtual void put_ServerTag(ISipTag* tag) = 0;
  virtual void put_ClientTag(ISipTag* tag) = 0;
  virtual bool get_From(CSipHdrFrom** from) = 0;
  virtual bool get_From(ISipNameAddress** address) = 0;
  virtual bool get_To(CSipHdrTo** to) = 0;
  // The To header's URI (not its name-address).
  virtual bool get_To(ISipUri** uri) = 0;
  virtual bool get_ServerTag(ISipTag** tag) = 0;
  virtual bool get_ClientTag(ISipTag** tag) = 0;
  // Borrowed, or null.
  virtual ISipParamList* GetToParamList() const = 0;
  // A new pair sharing the selected members: From name-address, To name-address, client tag,
  // server tag.
  virtual bool CopyFromTo(ISipFromTo** copy, bool fromAddress, bool toAddress, bool clientTag,
                          bool serverTag) = 0;
};

#endif
