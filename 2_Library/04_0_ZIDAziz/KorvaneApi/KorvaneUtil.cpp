/*
 * Builds a name address or a content object from plain text by asking the factory for each part
 * and joining them. Parts sit in VRefPtr until the last step, so an early return releases whatever
 * was made. The result leaves by Detach, which passes its reference to the caller, and out is
 * written only on success.
 */
#include "KorvaneApi/KorvaneUtil.h"

#include <string.h>

#include "BaseApi/VRefPtr.h"
#include "KorvaneApi/IContentType.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipContent.h"
#include "KorvaneApi/ISipNameAddress.h"
#include "KorvaneApi/ISipParser.h"
#include "KorvaneApi/ISipUri.h"
#include "KorvaneLog.h"

QX_C_API bool SipCreateNameAddressHelper(const char* text, ISipNameAddress** out) {
  if (!text || !out) return false;
  IKorvaneFactory* factory = IKorvaneFactory::GetKorvaneFactory();
  VRefPtr<ISipParser> parser;
  if (!factory->CreateSipParser(&parser)) return false;
  // The parser may write into its buffer, so it reads a copy of the caller's text.
  VString copy(text);
  parser->put_Buffer(copy.GetData(), static_cast<unsigned int>(strlen(text)), true);
  VRefPtr<ISipUri> uri;
  if (!factory->CreateSipUri(&uri)) return false;
  // Text that does not parse as a URI_TO ends here, before any name address is made.
  if (!uri->Parse(ISipUri::URI_TO, parser.Get(), true)) return false;
  VRefPtr<ISipNameAddress> address;
  if (!factory->CreateSipNameAddress(&address)) return false;
  address->SetUri(uri.Get());
  *out = address.Detach();
  return true;
}

QX_C_API bool KorvaneCreateContent(const VString& type, const VString& subType,
                                   ISipContent** out) {
  if (!out) return false;
  IKorvaneFactory* factory = IKorvaneFactory::GetKorvaneFactory();
  VRefPtr<IContentType> contentType;
  factory->CreateContentType(&contentType);
  // Failure is judged by the pointer, not by what the factory call returned.
  if (contentType.IsNull()) {
    K_ASSERT_EXP(false, "contentType");
    return false;
  }
  contentType->put_Type(type);
  contentType->put_SubType(subType);
  VRefPtr<ISipContent> temp;
  factory->CreateSipContent(&temp);
  if (temp.IsNull()) {
    K_ASSERT_EXP(false, "temp");
    return false;
  }
  temp->put_ContentType(contentType.Get());
  *out = temp.Detach();
  return true;
}
