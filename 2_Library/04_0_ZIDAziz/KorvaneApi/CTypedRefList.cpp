#include "CTypedRefList.h"

#include "CSipAuthenticate.h"
#include "KorvaneCreate.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipParser.h"

namespace {

IKorvaneFactory* Factory() { return IKorvaneFactory::GetKorvaneFactory(); }

// Elements made by the factory and read by their own Parse.
template <class Element>
bool MakeAndParse(bool (IKorvaneFactory::*create)(Element**), ISipParser* parser,
                  Element** element, bool* made) {
  *made = false;
  if (!parser || !(Factory()->*create)(element)) return false;
  *made = true;
  if ((*element)->Parse(parser)) return true;
  (*element)->Release();
  *element = nullptr;
  return false;
}

}  // namespace

bool ListTraits<IContentTypeList>::ReadElement(ISipParser* parser, IContentType** element,
                                               bool* made) {
  return MakeAndParse(&IKorvaneFactory::CreateContentType, parser, element, made);
}

// A token has no Parse of its own: the list reads each one with the parser's token reader.
bool ListTraits<ISipTokenList>::ReadElement(ISipParser* parser, ISipToken** element,
                                            bool* made) {
  *made = true;
  return parser && parser->get_Token(element) && *element != nullptr;
}

bool ListTraits<ISipAuthenticateList>::ReadElement(ISipParser* parser,
                                                   ISipAuthenticate** element, bool* made) {
  // The factory's kind, made and read without its look-up and virtual calls.
  *made = false;
  if (!parser) return false;
  VRefObject<CSipAuthenticate>* own = KORVANE_NEW(CSipAuthenticate);
  *element = own;
  if (!own) return false;
  *made = true;
  if (own->CSipAuthenticate::Parse(parser)) return true;
  own->Release();
  *element = nullptr;
  return false;
}

bool ListTraits<ISipWarningList>::ReadElement(ISipParser* parser, ISipWarning** element,
                                              bool* made) {
  return MakeAndParse(&IKorvaneFactory::CreateSipWarning, parser, element, made);
}

bool ListTraits<IContentTypeList>::Comma(ISipParser* parser) { return parser->ExpectSeparator(','); }
bool ListTraits<ISipTokenList>::Comma(ISipParser* parser) { return parser->ExpectSeparator(','); }
bool ListTraits<ISipAuthenticateList>::Comma(ISipParser* parser) { return parser->ExpectSeparator(','); }
bool ListTraits<ISipWarningList>::Comma(ISipParser* parser) { return parser->ExpectSeparator(','); }

bool ListTraits<IContentTypeList>::CreateList(IContentTypeList** list) {
  return Factory()->CreateContentTypeList(list);
}
bool ListTraits<ISipTokenList>::CreateList(ISipTokenList** list) {
  return Factory()->CreateSipTokenList(list);
}
bool ListTraits<ISipAuthenticateList>::CreateList(ISipAuthenticateList** list) {
  return Factory()->CreateSipAuthenticateList(list);
}
bool ListTraits<ISipWarningList>::CreateList(ISipWarningList** list) {
  return Factory()->CreateSipWarningList(list);
}
