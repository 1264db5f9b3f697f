// A sip or sips URI (user, password, host and port, typed parameters, other parameters, URI
// headers) or a URI of another scheme as an opaque text. Made by IKorvaneFactory::CreateSipUri;
// used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_CSIPURI_H
#define KORVANEAPI_CSIPURI_H

#include <stddef.h>

#include "BaseApi/IVSockAddr.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"
#include "KorvaneApi/ISipUri.h"
#include "KorvaneApi/ISipUriHeader.h"
#include "KorvaneApi/ISipUriParam.h"
#include "KorvaneApi/ISipUriParamList.h"
#include "KorvaneApi/IUriScheme.h"
#include "KorvaneHostport.h"

class CSipParser;

namespace korvane {
class Cursor;
}

class CSipUri : public ISipUri {
 public:
  // Bound of each part of the full form (user info, host, a parameter, the headers), NUL
  // included: a URI with a longer part is refused.
  static constexpr int kChunkBufferSize = 1024;

  CSipUri();
  ~CSipUri() override;

  bool Parse(int context, ISipParser* parser, bool withParams) override;
  int EncodeRequestURI(char* buffer) override;
  int Encode(char* buffer) const override;
  VString Encode(int unused) const override;
  bool Copy(int context, ISipUri** copy) const override;
  bool IsEqual(ISipUri* other) override;
  bool CreateContactUri(IVSockAddr* local, ISipTransport* transport, ISipUri** uri) override;
  bool HasParams() override;
  void MD5Update(IVMD5* md5) override;
  void put_Scheme(IUriScheme* scheme) override;
  void get_Scheme(int* scheme) override;
  int get_Scheme() const override;
  bool put_Address(IVSockAddr* address) override;
  bool put_SimpleUri(const char* text) override;
  bool get_DomainURI(ISipUri** uri) override;
  bool get_Destination(IVSockAddr** address) override;
  VString get_User() const override;
  void put_User(VString user) override;
  VString get_Password() const override;
  void put_Password(const VString& password) override;
  bool put_UserParam(const char* value) override;
  bool put_Transport(ISipTransport* transport) override;
  bool get_Transport(int* transport) override;
  void put_Param(ISipUriParam* param) override;
  bool put_SipUriParamList(ISipUriParamList* list) override;
  bool get_SipUriParamList(ISipUriParamList** list) override;
  void put_UriHeader(ISipUriHeader* header) override;
  VString get_Opaque() const override;
  void put_Opaque(VString opaque) override;

  // The full form at a cursor inside the writer's window, as Encode writes it there (its
  // refusals included). Inline, in SipValueText.h.
  void WriteStaged(korvane::Cursor& out) const;
  // What EncodeRequestURI writes, at a cursor. Inline, in SipValueText.h.
  void WriteRequestUri(korvane::Cursor& out);

  // The scheme number, -1 without a scheme.
  int GetScheme() const;
  // With a null buffer only the length is returned.
  int EncodeUserinfo(char* buffer) const;
  int EncodeHeaders(char* buffer) const;
  // Files a typed parameter when the context allows it; false for comp and other names.
  bool OnNewParam(int context, ISipUriParam* param);
  bool ParseHeaders(bool keep, ISipParser* parser);
  // What get_Destination copies and the port the copy gets: the URI's own address or its
  // maddr's (held in maddr while it is used); null when there is none. With transport, also
  // what get_Transport gives (written for a sip or sips URI only, the scheme read once).
  IVSockAddr* DestinationSource(VRefPtr<IVSockAddr>& maddr, unsigned short* port,
                                int* transport = nullptr);
  // The parameter list, borrowed (no reference added); null when there is none. A parsed
  // list still to be made is made now.
  ISipUriParamList* ParamList() const {
    if (_pendingLooseRoute || !_paramText.IsEmpty()) MakeParamList();
    return _pParamList.Get();
  }
  // ParamList when the list may hold a parameter of exactly this name; else null, and a
  // list still kept as text is not made for the question.
  ISipUriParamList* ParamListWith(const char* name) const;
  // Whether ParseParams with the library's parser keeps the list's parameters as their text
  // (the default) or makes the list at once.
  static void KeepParamText(bool keep);
  static bool KeepsParamText();
  // SkipParams' reading up to the first typed parameter: true with the cursor behind that
  // one's ";" (*at, its name), false where the parameters end. *start (where the kept text
  // starts), *looseRoute (a bare "lr" first, pending) and *other (another parameter read) as
  // SkipParams keeps them.
  static bool SkipUntyped(CSipParser* own, char** start, bool* looseRoute, bool* other,
                          char** at);
  // For a URI SetPlain made: the parameter text SkipParams would have kept.
  void KeepParamTextOf(const char* begin, const char* end) { _paramText.Set(begin, end); }

  // What Parse leaves for a "sip:" (or with sips a "sips:") URI of user [user, userEnd) (none
  // when empty), password [password, passwordEnd) (none when null), a host name or dotted quad
  // [host, hostEnd) of version 4 (literal: the quad's address as read, null for a name), the
  // port digits [port, portEnd) (none when empty), a transport parameter of the table's number
  // transport (none when -1) and, with looseRoute, a bare "lr": a name-address kept that text
  // and makes its URI from it when asked.
  void SetPlain(const char* user, const char* userEnd, const char* password,
                const char* passwordEnd, const char* host, const char* hostEnd,
                const uint32_t* literal, const char* port, const char* portEnd, int transport,
                bool sips, bool looseRoute);

  // What Parse reads behind the host and port when it reads parameters (parameters, then URI
  // headers); own is the library's parser behind parser, or null.
  void ParseParams(int context, ISipParser* parser, CSipParser* own);
  // Parse's reading behind a "sip:" or "sips:" scheme and its colon: user, host, parameters.
  bool ParseSipRest(int context, ISipParser* parser, CSipParser* own, bool withParams);

  // A new URI (one reference) from a whole text or a range, or null.
  static ISipUri* Parse(const char* text);
  static ISipUri* Parse(const char* begin, const char* end);

 private:
  bool IsSipOrSips() const;
  // A parameter the URI files apart from its list (maddr, method, transport, ttl, user).
  static bool IsTyped(int number) {
    return number >= ISipUriParam::MADDR && number <= ISipUriParam::USER;
  }
  int EncodeHost(char* buffer) const;
  // (These three inline, in SipValueText.h.)
  void EncodeUserinfo(korvane::Cursor& out) const;
  void EncodeHost(korvane::Cursor& out) const;
  // Scheme, then the opaque part or user info, host and the typed parameters given, then the
  // parameter list. With chunked, a chunk past the bound stops it: false then.
  bool EncodeMain(korvane::Cursor& out, ISipUriParam* const* typed, size_t count,
                  bool chunked) const;

  // The inline writers' refusals, logged from the function whose lines they are, wherever the
  // writing was inlined.
  enum class Refusal { NO_SCHEME, TOO_LONG, NO_ADDRESS };
  static void Encode(Refusal refusal);
  static void EncodeRequestURI(Refusal refusal);

  // The scheme object, made on first need for a URI that still has the default one (sip):
  // most URIs are parsed, and the parser brings its own.
  IUriScheme* Scheme() const;

  mutable VRefPtr<IUriScheme> _pScheme;
  // No scheme was given or parsed yet: the URI reads as sip.
  mutable bool _schemeDefault = true;
  // A parsed host is made into an object when first asked for.
  korvane::PendingAddress _pAddress;
  korvane::UserText _user;
  VString _password;
  VString _opaque;
  VRefPtr<ISipUriParam> _pUserParam;
  VRefPtr<ISipUriParam> _pMethodParam;
  VRefPtr<ISipUriParam> _pMaddrParam;
  VRefPtr<ISipUriParam> _pTtlParam;
  VRefPtr<ISipUriParam> _pTransportParam;
  mutable VRefPtr<ISipUriParamList> _pParamList;
  // With _pParamList null: a parsed list holding nothing but "lr" (most Route and Record-Route
  // URIs), made when first asked for; the writer writes it from its text.
  mutable bool _pendingLooseRoute = false;
  // The list _pendingLooseRoute and _paramText stand for (the flag stays pending when no
  // list could be made).
  void MakeParamList() const;
  // With _pParamList null: the text of the parameters read after the host (typed ones among
  // them already filed, a leading "lr" pending), read into the list when first asked for.
  // (Most such texts fit the room: no string is made for them.)
  mutable korvane::ShortText<40> _paramText;
  // ParseParams' reading of the parameters: each typed one filed (with typedFiled passed over:
  // it was filed when the text was first read), the others into the list.
  void ReadParams(int context, ISipParser* parser, CSipParser* own, bool typedFiled);
  // The same read over without objects for the list: its text kept in _paramText.
  void SkipParams(int context, CSipParser* own);
  Vector<VRefPtr<ISipUriHeader>> _uriHeaders;
};

#endif
