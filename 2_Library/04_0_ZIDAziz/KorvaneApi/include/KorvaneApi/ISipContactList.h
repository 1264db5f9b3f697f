// All Contact values of a message, or the wildcard "*". Made by IKorvaneFactory::
// CreateSipContactList (a message holds one); used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_ISIPCONTACTLIST_H
#define KORVANEAPI_ISIPCONTACTLIST_H

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"

class ISipParser;
class ISipContact;
class ISipUri;

class ISipContactList : public IRef {
 public:
  // One Contact header line's values, added to the list.
  virtual bool Parse(ISipParser* parser) = 0;
  virtual bool EnableWildcard() = 0;
  // One "Contact: " line per contact, or "Contact: *"; the characters written.
  virtual int Encode(char* buffer) = 0;
  virtual int Encode(VString& text) = 0;
  virtual bool GetMatchingContact(ISipContact* contact, ISipContact** match) = 0;
  virtual bool put_Contact(ISipContact* contact) = 0;
  virtual bool IsWildcardAtContact() = 0;
  virtual bool del_Contact(unsigned int index) = 0;
  virtual bool del_Contact(ISipContact* contact) = 0;
  virtual bool get_ContactAt(unsigned int index, ISipContact** contact) = 0;
  // Borrowed, or null.
  virtual ISipContact* get_ContactAt(unsigned int index) = 0;
  virtual unsigned int GetSize() = 0;
  virtual void Clear() = 0;
  virtual bool put_Contact(ISipUri* uri) = 0;
};

#endif
