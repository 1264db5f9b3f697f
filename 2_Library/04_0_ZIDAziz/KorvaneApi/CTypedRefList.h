// The typed header lists (Accept, Allow-Events, the two authenticate headers, Warning): one
// template over the element type, with one class per list. Made by the factory's
// CreateContentTypeList, CreateSipTokenList, CreateSipAuthenticateList, CreateSipWarningList;
// used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_CTYPEDREFLIST_H
#define KORVANEAPI_CTYPEDREFLIST_H

#include "BaseApi/RefObjImpl.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/Vector.h"
#include "KorvaneStage.h"
#include "KorvaneApi/IContentType.h"
#include "KorvaneApi/IRefList.h"
#include "KorvaneApi/ISipAuthenticate.h"
#include "KorvaneApi/ISipToken.h"
#include "KorvaneApi/ISipWarning.h"

// List: the list interface; Element: its element interface. ListTraits<List> says how an
// element is made and read and how a new list is made.
template <class List>
struct ListTraits;

template <class List, class Element>
class CTypedRefList : public List {
 public:
  CTypedRefList() = default;
  ~CTypedRefList() override = default;

  // A null buffer only measures.
  int Encode(char* buffer) override {
    int n = 0;
    if (korvane::Writable(buffer, 1)) *buffer = '\0';
    for (uint32_t i = 0; i < m_elements.Size(); ++i) {
      if (i > 0) {
        char* w = korvane::Advance(buffer, n);
        if (korvane::Writable(w, 2)) {
          w[0] = ',';
          w[1] = '\0';
        }
        ++n;
      }
      n += m_elements[i]->Encode(korvane::Advance(buffer, n));
    }
    return n;
  }

  // Elements separated by ","; an element that does not parse fails the list (those before
  // it stay); an element that cannot be made ends it quietly.
  bool Parse(ISipParser* parser) override {
    for (;;) {
      VRefPtr<Element> element;
      bool made = false;
      if (!ListTraits<List>::ReadElement(parser, &element, &made)) {
        if (!made) return true;
        return false;
      }
      m_elements.PushBack(element);
      if (!ListTraits<List>::Comma(parser)) return true;
    }
  }

  bool get_Count(unsigned int* count) override {
    if (count) *count = m_elements.Size();
    return m_elements.Size() != 0;
  }

  bool CreateCopy(List** copy) override {
    if (!copy || !ListTraits<List>::CreateList(copy)) return false;
    for (uint32_t i = 0; i < m_elements.Size(); ++i) (*copy)->put_Element(m_elements[i].Get());
    return true;
  }

  bool put_Element(Element* element) override {
    if (!element) return false;
    return m_elements.PushBack(VRefPtr<Element>(element));
  }

  bool get_Element(unsigned int index, Element** element) override {
    if (!EnsureOutArgValid(element) || index >= m_elements.Size()) return false;
    *element = m_elements[index].Get();
    (*element)->AddRef();
    return true;
  }

  // The element at index, borrowed (no reference added); null past the end.
  Element* ElementAt(uint32_t index) const {
    return index < m_elements.Size() ? m_elements[index].Get() : nullptr;
  }
  uint32_t Size() const { return m_elements.Size(); }

 private:
  Vector<VRefPtr<Element>> m_elements;
};

#define KORVANE_LIST_TRAITS(List, Element)                                          \
  template <>                                                                       \
  struct ListTraits<List> {                                                         \
    /* False when no element was read; made tells whether one could be made. */    \
    static bool ReadElement(ISipParser* parser, Element** element, bool* made);     \
    static bool Comma(ISipParser* parser);                                          \
    static bool CreateList(List** list);                                            \
  }

KORVANE_LIST_TRAITS(IContentTypeList, IContentType);
KORVANE_LIST_TRAITS(ISipTokenList, ISipToken);
KORVANE_LIST_TRAITS(ISipAuthenticateList, ISipAuthenticate);
KORVANE_LIST_TRAITS(ISipWarningList, ISipWarning);

#undef KORVANE_LIST_TRAITS

class CContentTypeList : public CTypedRefList<IContentTypeList, IContentType> {};
class CSipTokenList : public CTypedRefList<ISipTokenList, ISipToken> {};
class CSipAuthenticateList : public CTypedRefList<ISipAuthenticateList, ISipAuthenticate> {};
class CSipWarningList : public CTypedRefList<ISipWarningList, ISipWarning> {};

#endif
