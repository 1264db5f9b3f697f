#include "CSipContactList.h"
#include "KorvaneStage.h"
#include "SipValueText.h"

#include "BaseApi/RefObjImpl.h"
#include "CSipContact.h"
#include "CSipParser.h"
#include "KorvaneCreate.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipParser.h"
#include "KorvaneLog.h"
#include "KorvanePut.h"
#include "KorvaneText.h"

bool CSipContactList::Parse(ISipParser* parser) {
  if (!parser || m_bWildcard) return false;
  // The library's own parser is called directly (its Expect and separators inline).
  CSipParser* own = CSipParser::Own(parser);
  for (;;) {
    if (own ? own->CSipParser::Expect('*') : parser->Expect('*')) {
      m_bWildcard = true;
      return true;
    }
    // The factory's kind, made here without the factory's look-up and virtual call.
    CSipContact* made = KORVANE_NEW(CSipContact);
    VRefPtr<ISipContact> contact(made, true);
    if (!made) return false;
    if (!made->CSipContact::Parse(parser)) return false;
    m_arrContact.PushBack(contact);
    if (!(own ? own->Separator(',') : parser->ExpectSeparator(','))) return true;
  }
}

bool CSipContactList::EnableWildcard() {
  K_ASSERT(m_arrContact.Size() == 0);
  m_bWildcard = true;
  return true;
}

__attribute__((hot)) int CSipContactList::Encode(char* buffer) {
  korvane::Cursor out(buffer);
  WriteTo(out);
  return out.Finish();
}

int CSipContactList::Encode(VString& text) {
  if (m_bWildcard) {
    int before = text.GetLength();
    text += "Contact: *\r\n";
    return text.GetLength() - before;
  }
  // Measured, then written into the string grown once: linear in the values.
  return korvane::AppendText(text, [this](char* at) { return Encode(at); });
}

bool CSipContactList::GetMatchingContact(ISipContact* contact, ISipContact** match) {
  if (!EnsureOutArgValid(match)) return false;
  for (uint32_t i = 0; i < m_arrContact.Size(); ++i) {
    if (m_arrContact[i]->IsMatch(contact)) {
      *match = m_arrContact[i].Get();
      (*match)->AddRef();
      return true;
    }
  }
  return false;
}

bool CSipContactList::put_Contact(ISipContact* contact) {
  if (m_bWildcard) K_LOG_MASK(ERR, 0x20000u, "%s. m_bWildcard is true", "put_Contact");
  if (!contact) return false;
  m_arrContact.PushBack(VRefPtr<ISipContact>(contact));
  return true;
}

bool CSipContactList::IsWildcardAtContact() { return m_bWildcard; }

bool CSipContactList::del_Contact(unsigned int index) { return m_arrContact.RemoveAt(index); }

bool CSipContactList::del_Contact(ISipContact* contact) {
  for (uint32_t i = 0; i < m_arrContact.Size(); ++i) {
    if (m_arrContact[i]->IsMatch(contact)) return m_arrContact.RemoveAt(i);
  }
  return false;
}

bool CSipContactList::get_ContactAt(unsigned int index, ISipContact** contact) {
  if (!EnsureOutArgValid(contact)) return false;
  if (index >= m_arrContact.Size()) return false;
  *contact = m_arrContact[index].Get();
  (*contact)->AddRef();
  return true;
}

ISipContact* CSipContactList::get_ContactAt(unsigned int index) {
  return index < m_arrContact.Size() ? m_arrContact[index].Get() : nullptr;
}

unsigned int CSipContactList::GetSize() { return m_arrContact.Size(); }

void CSipContactList::Clear() { m_arrContact.Clear(); }

bool CSipContactList::put_Contact(ISipUri* uri) {
  K_ASSERT(m_bWildcard == false);
  VRefPtr<ISipContact> contact;
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipContact(&contact)) return false;
  contact->put_Uri(uri);
  m_arrContact.PushBack(contact);
  return true;
}

bool CSipContactList::Copy(const CSipContactList& other) {
  if (other.m_bWildcard) {
    m_bWildcard = true;
    return true;
  }
  for (uint32_t i = 0; i < other.m_arrContact.Size(); ++i) {
    put_Contact(other.m_arrContact[i].Get());
  }
  return true;
}
