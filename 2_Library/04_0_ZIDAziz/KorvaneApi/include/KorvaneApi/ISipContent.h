// A message body with the body headers that describe it (Content-Type, Content-Length,
// Content-Disposition, Content-ID). Made by IKorvaneFactory::CreateSipContent (the message
// keeps at most one); used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_ISIPCONTENT_H
#define KORVANEAPI_ISIPCONTENT_H

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"

class IVMD5;
class ISipParser;
class IContentType;

class ISipContent : public IRef {
 public:
  // The body headers, the blank line and the body; the characters written.
  virtual int Encode(char* buffer) = 0;
  virtual int Encode(VString& text) = 0;
  virtual bool ParseContentType(ISipParser* parser) = 0;
  virtual bool ParseContentLength(ISipParser* parser) = 0;
  virtual bool ParseContentID(ISipParser* parser) = 0;
  // True only for the eight coded media types (IContentType::Code).
  virtual bool IsValid() = 0;
  // "type/subtype"; nothing after the first "/" is split off.
  virtual bool put_ContentType(const char* text) = 0;
  virtual bool put_ContentType(int code) = 0;
  virtual bool put_ContentType(IContentType* type) = 0;
  virtual bool get_ContentType(IContentType** type) = 0;
  virtual bool get_ContentType(int* code) = 0;
  virtual bool put_ContentDisposition(VString text) = 0;
  virtual VString get_ContentDisposition() = 0;
  virtual bool put_ContentId(VString text) = 0;
  virtual VString get_ContentId() = 0;
  virtual bool get_Length(unsigned int* length) = 0;
  virtual void put_Body(const VString& text) = 0;
  virtual VString get_Body() = 0;
  // A digest of the body bytes.
  virtual bool get_Body(IVMD5** digest) = 0;
};

#endif
