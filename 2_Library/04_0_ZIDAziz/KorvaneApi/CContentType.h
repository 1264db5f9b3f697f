// The media type of a body: type and subtype tokens and a parameter list, with the small codes
// of the eight media types the stack knows. Made in two steps by IKorvaneFactory::
// CreateContentType (PreCreate); used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_CCONTENTTYPE_H
#define KORVANEAPI_CCONTENTTYPE_H

#include "BaseApi/VRefPtr.h"
#include "KorvaneHostport.h"
#include "KorvaneApi/IContentType.h"
#include "KorvaneApi/ISipParamList.h"
#include "KorvaneApi/ISipToken.h"

class CSipParser;
namespace korvane {
class Cursor;
}

class CContentType : public IContentType {
 public:
  // Written out, not defaulted: every member initialises itself, and a made object is then
  // not zero-filled first (VRefObject value-initialises its class).
  CContentType() {}
  ~CContentType() override = default;

  // The two empty tokens and the empty parameter list.
  bool PreCreate();

  int Encode(char* buffer) override;
  // The text through the writer's cursor (SipValueText.h): what Encode(char*) writes.
  void WriteTo(korvane::Cursor& out) const;
  int Encode(VString& text) override;
  bool Parse(ISipParser* parser) override;
  void get_ContentType(int* code) override;
  void put_ContentType(int code) override;
  bool get_Type(ISipToken::Token* token) override;
  VString get_Type() override;
  void put_Type(VString text) override;
  bool get_SubType(ISipToken::Token* token) override;
  VString get_SubType() override;
  void put_SubType(VString text) override;
  ISipParamList* get_ParamList() override;
  void put_ParamList(ISipParamList* list) override;
  void put_Type(ISipToken::Token token) override;
  void put_SubType(ISipToken::Token token) override;
  bool get_SubType(ISipToken** token) override;

  // For tests: false makes every parse build the parameter list at once (the reading before a
  // lone parameter was kept as text), true (the default) keeps it.
  static void KeepLoneParams(bool keep);

 private:
  // A type or subtype: its object, or (null object) the number of a token of the table read
  // by the parser and not yet asked for as an object (most are: the parse makes none), or
  // neither (no token).
  struct TokenSlot {
    VRefPtr<ISipToken> token;
    int pending = -1;
    int Number() const;
    VString Text() const;
    // The object, made from the pending number first if need be; null when there is none.
    ISipToken* Object();
    void Set(ISipToken* made);
  };
  // One token from the parser into slot; false when none could be read.
  static bool ReadSlot(ISipParser* parser, CSipParser* own, TokenSlot& slot);

  TokenSlot m_type;
  TokenSlot m_subType;
  VRefPtr<ISipParamList> m_pParamList;
  // No list was given or parsed yet: get_ParamList makes the empty one a new object had.
  bool m_listPending = true;
  // The parser read one parameter that ends the line (most types have at most one, most
  // lists are only written again): its text "name=value", read into the list when first
  // asked for; the writer writes it as the list would.
  bool m_paramKept = false;
  korvane::ShortText<48> m_paramText;
};

#endif
