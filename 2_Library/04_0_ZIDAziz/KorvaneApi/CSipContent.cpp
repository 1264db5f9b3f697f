#include "CSipContent.h"
#include "KorvaneStage.h"

#include <string.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVMD5.h"
#include "BaseApi/RefObjImpl.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipParser.h"
#include "CContentType.h"
#include "KorvaneCreate.h"
#include "KorvanePut.h"
#include "SipValueText.h"
#include "KorvaneText.h"

int CSipContent::Encode(VString& text) {
  return korvane::AppendText(text, [this](char* at) { return Encode(at); });
}

__attribute__((hot)) int CSipContent::Encode(char* buffer) {
  korvane::Cursor out(buffer);
  WriteTo(out);
  return out.Finish();
}

bool CSipContent::ParseContentType(ISipParser* parser) {
  // The factory's kind, made without its look-up and virtual call (its PreCreate makes
  // nothing); parsed without a virtual call.
  VRefObject<CContentType>* type = KORVANE_NEW(CContentType);
  if (!type) return false;
  VRefPtr<IContentType> made(type, true);
  if (!type->PreCreate() || !type->CContentType::Parse(parser)) return false;
  m_pContentType.Attach(made.Detach());
  return true;
}

bool CSipContent::ParseContentLength(ISipParser* parser) {
  uint32_t length = 0;
  if (!parser || !parser->get_Token(&length)) return false;
  m_length = length;
  return true;
}

bool CSipContent::ParseContentID(ISipParser* parser) {
  VString line;
  if (!parser || !parser->get_Line(line)) return false;
  m_contentId = line;
  return true;
}

bool CSipContent::IsValid() {
  int code = IContentType::CONTENT_UNKNOWN;
  return get_ContentType(&code) && code != IContentType::CONTENT_UNKNOWN;
}

bool CSipContent::put_ContentType(const char* text) {
  VRefPtr<IContentType> made;
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateContentType(&made)) return false;
  VString whole(text ? text : "");
  int slash = whole.Find('/');
  if (slash >= 0) {
    made->put_Type(whole.Left(slash));
    made->put_SubType(whole.Mid(slash + 1));
  } else {
    made->put_Type(whole);
  }
  m_pContentType = made;
  return true;
}

bool CSipContent::put_ContentType(int code) {
  m_pContentType = nullptr;
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateContentType(&m_pContentType)) return false;
  m_pContentType->put_ContentType(code);
  return true;
}

bool CSipContent::put_ContentType(IContentType* type) {
  m_pContentType = type;
  return true;
}

bool CSipContent::get_ContentType(IContentType** type) {
  if (!EnsureOutArgValid(type)) return false;
  if (m_pContentType.IsNull()) return false;
  *type = m_pContentType.Get();
  (*type)->AddRef();
  return true;
}

bool CSipContent::get_ContentType(int* code) {
  if (m_pContentType.IsNull()) return false;
  int value = IContentType::CONTENT_UNKNOWN;
  m_pContentType->get_ContentType(&value);
  if (code) *code = value;
  return true;
}

bool CSipContent::put_ContentDisposition(VString text) {
  m_disposition = text;
  return true;
}

VString CSipContent::get_ContentDisposition() { return m_disposition; }

bool CSipContent::put_ContentId(VString text) {
  m_contentId = text;
  return true;
}

VString CSipContent::get_ContentId() { return m_contentId; }

bool CSipContent::get_Length(unsigned int* length) {
  if (length) *length = m_length;
  return true;
}

void CSipContent::put_Body(const VString& text) {
  korvane::ShareText(m_body, text);
  m_length = static_cast<uint32_t>(m_body.GetLength());
}

void CSipContent::PutBodyBytes(const char* bytes, unsigned int length) {
  m_body.~VString();
  new (&m_body) VString(bytes, static_cast<int>(length));
  m_length = static_cast<uint32_t>(m_body.GetLength());
}

__attribute__((hot)) VString CSipContent::get_Body() { return m_body; }

bool CSipContent::get_Body(IVMD5** digest) {
  if (!EnsureOutArgValid(digest)) return false;
  VRefPtr<IVMD5> md5;
  if (!IBaseApi::GetBaseFactory()->CreateMD5(&md5)) return false;
  md5->Update(m_body.GetConstData(), static_cast<unsigned int>(m_body.GetLength()));
  md5->Encode(static_cast<uint32_t*>(nullptr));
  *digest = md5.Detach();
  return true;
}
