// The media type of a body: a type token, a subtype token and a parameter list, with a small
// code for the eight media types the stack knows. Made by IKorvaneFactory::CreateContentType;
// used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_ICONTENTTYPE_H
#define KORVANEAPI_ICONTENTTYPE_H

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"
#include "KorvaneApi/ISipToken.h"

class ISipParser;
class ISipParamList;

class IContentType : public IRef {
 public:
  // Content type codes of put_ContentType(int) and get_ContentType(int*).
  enum Code : int {
    CONTENT_UNKNOWN = -1,
    CONTENT_CPIM_PIDF_XML = 0,         // application/cpim-pidf+xml
    CONTENT_SDP = 1,                   // application/sdp
    CONTENT_PTT_SIDF_XML = 2,          // application/ptt-sidf+xml
    CONTENT_PTT_VIDF_XML = 3,          // application/ptt-vidf+xml
    CONTENT_POC_GROUP_EVENTS_XML = 4,  // application/vnd.poc.group-events+xml
    CONTENT_X_PTTS = 5,                // application/x-ptts
    CONTENT_SIPFRAG = 6,               // message/sipfrag
    CONTENT_MULTIPART_MIXED = 7,       // multipart/mixed
  };

  // type "/" subtype and the parameters; the characters written (the caller provides room).
  virtual int Encode(char* buffer) = 0;
  // Appends the same text; the characters appended.
  virtual int Encode(VString& text) = 0;
  virtual bool Parse(ISipParser* parser) = 0;
  virtual void get_ContentType(int* code) = 0;
  virtual void put_ContentType(int code) = 0;
  virtual bool get_Type(ISipToken::Token* token) = 0;
  virtual VString get_Type() = 0;
  virtual void put_Type(VString text) = 0;
  virtual bool get_SubType(ISipToken::Token* token) = 0;
  virtual VString get_SubType() = 0;
  virtual void put_SubType(VString text) = 0;
  // Borrowed (no reference added).
  virtual ISipParamList* get_ParamList() = 0;
  // Shared with the caller, not copied; null removes the list.
  virtual void put_ParamList(ISipParamList* list) = 0;
  virtual void put_Type(ISipToken::Token token) = 0;
  virtual void put_SubType(ISipToken::Token token) = 0;
  virtual bool get_SubType(ISipToken** token) = 0;
};

#endif
