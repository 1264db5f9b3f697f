// One message body with the body headers that describe it: media type, disposition, ID, the
// length last set and the text. Made by IKorvaneFactory::CreateSipContent; used on the thread
// that pumps the SIP stack.
#ifndef KORVANEAPI_CSIPCONTENT_H
#define KORVANEAPI_CSIPCONTENT_H

#include <stdint.h>

#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "KorvaneApi/IContentType.h"
#include "KorvaneApi/ISipContent.h"

namespace korvane {
class Cursor;
}

class CSipContent : public ISipContent {
 public:
  CSipContent() = default;
  ~CSipContent() override = default;

  int Encode(char* buffer) override;
  // The same at a cursor. Inline, in SipValueText.h.
  void WriteTo(korvane::Cursor& out);
  int Encode(VString& text) override;
  bool ParseContentType(ISipParser* parser) override;
  bool ParseContentLength(ISipParser* parser) override;
  bool ParseContentID(ISipParser* parser) override;
  bool IsValid() override;
  bool put_ContentType(const char* text) override;
  bool put_ContentType(int code) override;
  bool put_ContentType(IContentType* type) override;
  bool get_ContentType(IContentType** type) override;
  bool get_ContentType(int* code) override;
  bool put_ContentDisposition(VString text) override;
  VString get_ContentDisposition() override;
  bool put_ContentId(VString text) override;
  VString get_ContentId() override;
  bool get_Length(unsigned int* length) override;
  void put_Body(const VString& text) override;
  // put_Body(VString(bytes, length)) made in place, for the message reader (no string handed
  // through and shared).
  void PutBodyBytes(const char* bytes, unsigned int length);
  VString get_Body() override;
  // The body's length, read where it is held (get_Body hands out a copy).
  int BodyLength() const { return m_body.GetLength(); }
  bool get_Body(IVMD5** digest) override;

 private:
  VRefPtr<IContentType> m_pContentType;
  VString m_disposition;
  VString m_contentId;
  uint32_t m_length = 0;
  VString m_body;
};

#endif
