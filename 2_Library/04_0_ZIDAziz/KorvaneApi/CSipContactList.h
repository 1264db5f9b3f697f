// All Contact values of a message, or the wildcard. Made by IKorvaneFactory::
// CreateSipContactList; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_CSIPCONTACTLIST_H
#define KORVANEAPI_CSIPCONTACTLIST_H

#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"
#include "KorvaneApi/ISipContact.h"
#include "KorvaneApi/ISipContactList.h"

namespace korvane {
class Cursor;
}

class CSipContactList : public ISipContactList {
 public:
  CSipContactList() = default;
  ~CSipContactList() override = default;

  bool Parse(ISipParser* parser) override;
  bool EnableWildcard() override;
  // An empty list without the wildcard writes nothing at all.
  int Encode(char* buffer) override;
  // The same at a cursor. Inline, in SipValueText.h.
  void WriteTo(korvane::Cursor& out);
  int Encode(VString& text) override;
  bool GetMatchingContact(ISipContact* contact, ISipContact** match) override;
  bool put_Contact(ISipContact* contact) override;
  bool IsWildcardAtContact() override;
  bool del_Contact(unsigned int index) override;
  bool del_Contact(ISipContact* contact) override;
  bool get_ContactAt(unsigned int index, ISipContact** contact) override;
  ISipContact* get_ContactAt(unsigned int index) override;
  unsigned int GetSize() override;
  void Clear() override;
  bool put_Contact(ISipUri* uri) override;

  // The other list's wildcard, or its contacts (shared) behind this list's own.
  bool Copy(const CSipContactList& other);

 private:
  bool m_bWildcard = false;
  RoomVector<VRefPtr<ISipContact>, 2> m_arrContact;
};

#endif
