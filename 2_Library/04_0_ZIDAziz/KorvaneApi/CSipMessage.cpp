#include "CSipMessage.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <typeinfo>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVMD5.h"
#include "BaseApi/RefObjImpl.h"
#include "BaseApi/Vector.h"
#include "CSipCallID.h"
#include "CSipContactList.h"
#include "CSipContent.h"
#include "CSipCustomHeaderList.h"
#include "CSipFromTo.h"
#include "CSipHdrFrom.h"
#include "CSipHdrTo.h"
#include "CSipNameAddress.h"
#include "CSipParser.h"
#include "CSipUri.h"
#include "CSipVia.h"
#include "CSipViaList.h"
#include "KorvaneApi/CSipParseUtil.h"
#include "KorvaneApi/IContentType.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipAuthenticate.h"
#include "KorvaneApi/ISipContact.h"
#include "KorvaneApi/ISipCredential.h"
#include "KorvaneApi/ISipHeader.h"
#include "KorvaneApi/ISipNameAddress.h"
#include "KorvaneApi/ISipParser.h"
#include "KorvaneApi/ISipRoute.h"
#include "KorvaneApi/ISipTag.h"
#include "KorvaneApi/ISipVia.h"
#include "KorvaneApi/ISipWarning.h"
#include "KorvaneCreate.h"
#include "KorvaneLog.h"
#include "KorvaneStage.h"
#include "SipTextWriter.h"
#include "KorvanePut.h"
#include "KorvaneText.h"

namespace {

IKorvaneFactory* Factory() { return IKorvaneFactory::GetKorvaneFactory(); }

// Value texts are written into the writer's scratch area (SipTextWriter::Stage), whose end
// no encoder writes past (KorvaneStage.h).
// SetLastError code of a Content-Length that does not read as a 32-bit count.
constexpr uint32_t kErrorContentLength = 400;

// An out-parameter guard plus a held value: the value with a reference added, or false.
template <class T, class U>
bool GiveOut(const VRefPtr<T>& held, U** out) {
  if (!EnsureOutArgValid(out)) return false;
  if (held.IsNull()) return false;
  *out = held.Get();
  (*out)->AddRef();
  return true;
}

// A new object of the library's own class into holder, as the factory makes it, without the
// factory's look-up and virtual call (the reader's paths); false when the heap has no block.
template <class Class, class T>
__attribute__((hot)) bool MakeOwn(VRefPtr<T>& holder) {
  VRefObject<Class>* made = KORVANE_NEW(Class);
  if (!made) return false;
  holder.Attach(made);
  return true;
}

}  // namespace

#define ASSERT_REQUEST() K_ASSERT_EXP(m_nMessageType == REQUEST, "m_nMessageType == REQUEST")
#define ASSERT_RESPONSE() K_ASSERT_EXP(m_nMessageType == RESPONSE, "m_nMessageType == RESPONSE")

template <class Encoder>
bool CSipMessage::EncodeToText(Encoder encode, VString& value) {
  char* stage = SipTextWriter::Stage();
  if (!stage) return false;
  stage[0] = '\0';
  korvane::t_chunkFailed = false;
  int length = encode(stage);
  if (korvane::t_chunkFailed) {
    korvane::t_chunkFailed = false;
    return false;
  }
  if (length <= 0) return false;
  if (static_cast<uint32_t>(length) >= SipTextWriter::kStageSize) {
    SipTextWriter::LogTooLong(length);
    return false;
  }
  korvane::SetText(value, stage, stage + length);
  return true;
}

// Here, not in the class: see the header.
__attribute__((hot)) CSipMessage::CSipMessage() = default;

// Out of the class as well: one copy, with the reader's code, instead of one in every file
// that destroys a message.
__attribute__((hot)) CSipMessage::~CSipMessage() = default;

// ---- view switches ----

__attribute__((hot)) bool CSipMessage::get_Request(IKorvaneRequest** request) {
  if (!request) return false;
  K_ASSERT_EXP(*request == nullptr, "*ppRequest == NULL");
  if (m_nMessageType != REQUEST) return false;
  *request = static_cast<IKorvaneRequest*>(this);
  (*request)->AddRef();
  return true;
}

bool CSipMessage::get_Response(IKorvaneResponse** response) {
  if (!response) return false;
  K_ASSERT_EXP(*response == nullptr, "*ppResp == NULL");
  if (m_nMessageType != RESPONSE) return false;
  *response = static_cast<IKorvaneResponse*>(this);
  (*response)->AddRef();
  return true;
}

bool CSipMessage::get_SipMessage(ISipMessage** message) {
  if (!message) return false;
  if (*message) {
    (*message)->Release();
    *message = nullptr;
  }
  *message = static_cast<ISipMessage*>(this);
  (*message)->AddRef();
  return true;
}

// ---- parse hooks ----

bool CSipMessage::StartParse() {
  BeginParse();
  MakeOwn<CSipContent>(m_pContent);
  return true;
}

__attribute__((hot)) void CSipMessage::BeginParse() {
  m_pFromTo = nullptr;
  m_pContent = nullptr;
  MakeOwn<CSipFromTo>(m_pFromTo);
}

__attribute__((hot)) bool CSipMessage::EndParse() {
  if (!m_pContent.IsNull()) {
    unsigned int length = 0;
    m_pContent->get_Length(&length);
    if (length == 0) m_pContent = nullptr;
  }
  // The identity is worked out when first needed (most received messages are matched by
  // their Via and tags without it); until then nothing it is made of may change unseen.
  m_pSipID = nullptr;
  m_idPending = !m_pCallID.IsNull() && !m_pFromTo.IsNull();
  return m_idPending;
}

__attribute__((hot)) void CSipMessage::SettleSipID() {
  if (!m_idPending) return;
  m_idPending = false;
  m_pSipID = nullptr;
  CreateSipID(&m_pSipID);
}

bool CSipMessage::CheckMandatoryHeaders() {
  if (m_nLastError != 0 || m_pCallID.IsNull() || m_pViaList.IsNull() ||
      (m_nCSeq == 0 && !m_bCSeqRead) || _sipMethod.IsNull()) {
    return false;
  }
  // Answers, identities and the writer all use the top Via, the From and the To: a message
  // without one of them is refused here rather than failing later in the stack.
  if (m_pViaList->GetSize() == 0 || m_pFromTo.IsNull()) return false;
  // The reader's own pair (the library's kind) is asked directly.
  ISipFromTo* pair = m_pFromTo.Get();
  if (typeid(*pair) == typeid(VRefObject<CSipFromTo>)) {
    return static_cast<const CSipFromTo*>(pair)->HasFromAndToUris();
  }
  VRefPtr<ISipNameAddress> from;
  VRefPtr<ISipUri> to;
  return m_pFromTo->get_From(&from) && m_pFromTo->get_To(&to) && from->GetUri() != nullptr;
}

bool CSipMessage::ParseCSeq(ISipParser* parser) {
  return ReadCSeq(parser, CSipParser::Own(parser));
}

__attribute__((hot)) bool CSipMessage::ReadCSeq(ISipParser* parser, CSipParser* own) {
  SettleSipID();
  uint32_t number = 0;
  if (!parser) return false;
  if (!(own ? own->CSipParser::get_Token(&number) : parser->get_Token(&number))) return false;
  // A sequence number is below 2^31.
  if (number >= 0x80000000u) return false;
  // A request's CSeq names the method of its request line (methods are case-sensitive). The
  // request keeps the object of its request line: the CSeq's name is only compared, from the
  // text where the library's parser reads it.
  bool same = true;
  const char* name = nullptr;
  size_t length = 0;
  if (m_nMessageType == REQUEST && !_sipMethod.IsNull() && own && own->TakeToken(&name, &length)) {
    const char* mine = _sipMethod->c_str();
    // Compared in place: the names are short, and the token read holds no NUL, so a shorter
    // name of ours stops the loop before length.
    size_t i = 0;
    while (i < length && mine[i] == name[i]) ++i;
    same = i == length && mine[length] == '\0';
  } else {
    VRefPtr<ISipMethod> method;
    if (!(own ? own->CSipParser::get_SipMethod(&method) : parser->get_SipMethod(&method))) {
      return false;
    }
    if (m_nMessageType == RESPONSE) {
      _sipMethod = method;
    } else if (m_nMessageType == REQUEST) {
      same = !_sipMethod.IsNull() && strcmp(_sipMethod->c_str(), method->c_str()) == 0;
    }
  }
  if (!same) {
    K_LOG(ERR, "CSeq method differs from the request method");
    return false;
  }
  m_nCSeq = number;
  m_bCSeqRead = true;
  return true;
}

void CSipMessage::SetLastError(uint32_t code) { m_nLastError = code; }

int CSipMessage::ParseList(VRefPtr<IRefList>& slot, int list, ISipParser* parser) {
  if (slot.IsNull()) {
    IRefList* made = nullptr;
    bool created = false;
    if (list == LIST_WWW_AUTHENTICATE || list == LIST_PROXY_AUTHENTICATE) {
      ISipAuthenticateList* authenticate = nullptr;
      created = Factory()->CreateSipAuthenticateList(&authenticate);
      made = authenticate;
    }
    if (!created || !made) return -1;
    slot.Attach(made);
  }
  return slot->Parse(parser) ? 1 : -1;
}

namespace {

// Folded continuation lines belong to the value: each comes back from get_Line after the fold
// is skipped, and an empty read means the line really ended.
void AppendFoldedLines(ISipParser* parser, VString& value) {
  VString more;
  if (!parser->get_Line(more) || more.IsEmpty()) return;
  // Gathered where appending grows geometrically: linear in the folded lines.
  std::string all(value.GetConstData(), static_cast<size_t>(value.GetLength()));
  do {
    all += ' ';
    all.append(more.GetConstData(), static_cast<size_t>(more.GetLength()));
  } while (parser->get_Line(more) && !more.IsEmpty());
  korvane::SetText(value, all.data(), all.data() + all.size());
}

// Creates a value of one kind into a local holder, parses it and stores it only when both
// worked; the field never holds a half-made value.
template <class T, class Create>
int CreateAndParse(VRefPtr<T>& field, Create create, ISipParser* parser) {
  VRefPtr<T> made;
  if (!create(&made) || made.IsNull()) return -1;
  if (!made->Parse(parser)) return -1;
  field.Attach(made.Detach());
  return 1;
}

}  // namespace

int CSipMessage::put_Header(ISipHeader* header, ISipParser* parser) {
  if (!header) return -1;
  SettleSipID();
  return ParseHeader(header, header->c_enum(), parser, CSipParser::Own(parser));
}

__attribute__((hot))
int CSipMessage::ParseHeader(ISipHeader* header, int number, ISipParser* parser,
                             CSipParser* own) {
  // (No identity to settle: the reader's message has none pending before EndParse, and
  // put_Header settles it first.)
  // The factory is asked only where a value is made; the headers few messages carry are read
  // out of line (ParseRareHeader).
  switch (number) {
    case ISipHeader::AUTHORIZATION:
    case ISipHeader::PROXY_AUTHORIZATION:
    case ISipHeader::CALL_INFO:
    case ISipHeader::EVENT:
    case ISipHeader::PROXY_AUTHENTICATE:
    case ISipHeader::WWW_AUTHENTICATE:
    case ISipHeader::REFER_TO:
      return ParseRareHeader(number, parser);
    case ISipHeader::CALL_ID:
      if (!m_pCallID.IsNull()) {
        K_LOG(DBG, "'Call-ID' header is already existed");
        return -1;
      }
      return CreateAndParse(
          m_pCallID,
          [](ISipCallID** out) {
            *out = KORVANE_NEW(CSipCallID);
            return *out != nullptr;
          },
          parser);
    case ISipHeader::CONTACT:
      if (m_pContactList.IsNull() && !MakeOwn<CSipContactList>(m_pContactList)) return -1;
      return m_pContactList->Parse(parser) ? 1 : -1;
    case ISipHeader::CONTENT_LENGTH:
      // A length of 0 needs no body object while none is held: EndParse drops one of length 0.
      if (m_pContent.IsNull() && own && own->TakeLoneZero()) return 1;
      if (m_pContent.IsNull() && !MakeOwn<CSipContent>(m_pContent)) return -1;
      if (m_pContent->ParseContentLength(parser)) return 1;
      // Without a length the body cannot be delimited: the whole message is refused.
      SetLastError(kErrorContentLength);
      return -1;
    case ISipHeader::CONTENT_TYPE:
      if (m_pContent.IsNull() && !MakeOwn<CSipContent>(m_pContent)) return -1;
      return m_pContent->ParseContentType(parser) ? 1 : -1;
    case ISipHeader::CSEQ:
      return ReadCSeq(parser, own) ? 1 : -1;
    case ISipHeader::FROM:
      if (m_pFromTo.IsNull()) return -1;
      return m_pFromTo->ParseFrom(parser) ? 1 : -1;
    case ISipHeader::TO:
      if (m_pFromTo.IsNull()) return -1;
      return m_pFromTo->ParseTo(parser) ? 1 : -1;
    case ISipHeader::RECORD_ROUTE:
      if (m_bRecordRouteUnreadable) return 0;
      if (m_pRecordRouteList.IsNull() &&
          !Factory()->CreateSipRecordRouteList(&m_pRecordRouteList)) {
        return -1;
      }
      return m_pRecordRouteList->Parse(parser) ? 1 : -1;
    case ISipHeader::ROUTE:
      if (m_nMessageType != REQUEST) {
        K_LOG(DBG, "The message is not request");
        return 0;
      }
      if (m_pRouteList.IsNull() && !Factory()->CreateSipRouteList(&m_pRouteList)) return -1;
      return m_pRouteList->Parse(parser) ? 1 : -1;
    case ISipHeader::VIA:
      if (m_pViaList.IsNull() && !MakeOwn<CSipViaList>(m_pViaList)) return -1;
      return m_pViaList->Parse(parser) ? 1 : -1;
    default:
      if (m_pCustomHeaderList.IsNull() && !MakeOwn<CSipCustomHeaderList>(m_pCustomHeaderList)) {
        return -1;
      }
      // The library's parser and list: the value is read straight into its entry.
      if (CSipCustomHeaderList* list = own ? CSipCustomHeaderList::Own(m_pCustomHeaderList.Get())
                                           : nullptr) {
        // An extension name of the reader's own header object is shared, not copied.
        VString* value = number == ISipHeader::EXTENSION &&
                                 typeid(*header) == typeid(VRefObject<CSipHeader>)
                             ? list->BeginValue(*static_cast<CSipHeader*>(header))
                             : list->BeginValue(number, CSipParser::HeaderName(header, number));
        if (value) {
          own->ReadFoldedLine(*value);
          list->EndValue();
          return 1;
        }
      }
      return ReadExtensionText(header, number, parser, own);
  }
}

bool CSipMessage::DropUnreadableRecordRoute() {
  if (m_nMessageType != RESPONSE) return false;
  m_pRecordRouteList = nullptr;
  m_bRecordRouteUnreadable = true;
  return true;
}

int CSipMessage::ParseRareHeader(int number, ISipParser* parser) {
  switch (number) {
    case ISipHeader::AUTHORIZATION:
    case ISipHeader::PROXY_AUTHORIZATION: {
      VRefPtr<ISipAuthorization>& field = number == ISipHeader::AUTHORIZATION
                                              ? m_pAuthorization
                                              : m_pProxyAuthorization;
      if (m_nMessageType != REQUEST) {
        K_LOG_AS(DBG, "ParseHeader", "The message is not request");
        return 0;
      }
      if (!field.IsNull()) return -1;
      VRefPtr<ISipAuthorization> made;
      if (!Factory()->CreateSipAuthorization(&made)) {
        K_LOG_AS(DBG, "ParseHeader", "The message is not request");
        return 0;
      }
      if (!made->Parse(parser)) return -1;
      field = made;
      return 1;
    }
    case ISipHeader::CALL_INFO: {
      VRefPtr<ISipCallInfo> made;
      if (!m_pCallInfo.IsNull() || !Factory()->CreateSipCallInfo(&made)) {
        K_LOG_AS(DBG, "ParseHeader", "'Call-Info' header is already existed");
        return 0;
      }
      if (!made->Parse(parser)) return -1;
      m_pCallInfo = made;
      return 1;
    }
    case ISipHeader::EVENT: {
      VRefPtr<ISipEvent> made;
      if (!m_pEvent.IsNull() || !Factory()->CreateSipEvent(&made)) {
        K_LOG_AS(DBG, "ParseHeader", "'Event' header is already existed");
        return 0;
      }
      if (!made->Parse(parser)) return -1;
      m_pEvent = made;
      return 1;
    }
    case ISipHeader::PROXY_AUTHENTICATE:
    case ISipHeader::WWW_AUTHENTICATE: {
      if (m_nMessageType != RESPONSE) {
        K_LOG_AS(DBG, "ParseHeader", "The message is not response");
        return 0;
      }
      int list = number == ISipHeader::WWW_AUTHENTICATE ? LIST_WWW_AUTHENTICATE
                                                                   : LIST_PROXY_AUTHENTICATE;
      return ParseList(m_pLists[list], list, parser);
    }
    case ISipHeader::REFER_TO: {
      int read = CreateAndParse(
          m_pReferTo, [](ISipReferTo** out) { return Factory()->CreateSipReferTo(out); }, parser);
      // Its parameters (RFC 3515 section 2.1: generic-params) are read over, not kept: the
      // line must still read whole.
      while (read == 1 && parser->ExpectSeparator(';')) {
        if (!parser->get_SipParam(nullptr)) return -1;
      }
      return read;
    }
    default:
      return -1;
  }
}

int CSipMessage::ReadExtensionText(ISipHeader* header, int number, ISipParser* parser,
                                   CSipParser* own) {
  // The list keeps the object itself: named as its number says (the reader's object may hold
  // the name of an earlier line).
  if (number >= 0 && header->c_enum() != number) header->put_Name(number);
  VString value;
  bool read = false;
  if (own) {
    read = own->ReadFoldedLine(value);
  } else if (parser && parser->get_Line(value)) {
    read = true;
    AppendFoldedLines(parser, value);
  }
  if (read && !value.IsEmpty()) m_pCustomHeaderList->put_Header(header, value);
  return 1;
}

// ---- header text ----

bool CSipMessage::put_Header(int header, const char* value) {
  if (m_pCustomHeaderList.IsNull() && !Factory()->CreateSipCustomHeaderList(&m_pCustomHeaderList)) {
    return false;
  }
  return m_pCustomHeaderList->SetHeader(header, value);
}

bool CSipMessage::put_Header(const char* name, const char* value) {
  if (m_pCustomHeaderList.IsNull() && !Factory()->CreateSipCustomHeaderList(&m_pCustomHeaderList)) {
    return false;
  }
  return m_pCustomHeaderList->SetHeader(name, value);
}

void CSipMessage::put_List(int list, IRefList* value) {
  if (list < 0 || list >= LIST_SIZE) {
    K_ASSERT_EXP(false, "nList >= 0 && nList < LIST_SIZE");
    return;
  }
  m_pLists[list] = value;
}

bool CSipMessage::get_Header(int header, uint32_t* value) {
  if (m_pCustomHeaderList.IsNull()) return false;
  return m_pCustomHeaderList->get_Header(header, value);
}

VString CSipMessage::GetHeader(int header) const {
  VString text;
  if (!m_pCustomHeaderList.IsNull()) m_pCustomHeaderList->get_Header(header, text);
  return text;
}

unsigned int CSipMessage::GetHeaderSize(int header) const {
  return m_pCustomHeaderList.IsNull() ? 0u : m_pCustomHeaderList->get_HeaderSize(header);
}

VString CSipMessage::GetHeader(int header, unsigned int index) const {
  VString text;
  if (!m_pCustomHeaderList.IsNull()) m_pCustomHeaderList->get_Header(header, index, text);
  return text;
}

bool CSipMessage::get_HeaderEx(int header, VString& value) const {
  switch (header) {
    case ISipHeader::AUTHORIZATION:
    case ISipHeader::PROXY_AUTHORIZATION: {
      ISipAuthorization* held = header == ISipHeader::AUTHORIZATION
                                    ? m_pAuthorization.Get()
                                    : m_pProxyAuthorization.Get();
      if (!held) return false;
      return EncodeToText([held](char* b) { return held->Encode(b); }, value);
    }
    case ISipHeader::CALL_ID: {
      if (m_pCallID.IsNull()) return false;
      VString local = m_pCallID->GetLocal();
      VString global = m_pCallID->GetGlobal();
      if (global.IsEmpty()) {
        if (local.IsEmpty()) return false;
        value = local;
      } else {
        value = local + "@" + global;
      }
      return true;
    }
    case ISipHeader::CALL_INFO: {
      ISipCallInfo* held = m_pCallInfo.Get();
      if (!held) return false;
      return EncodeToText([held](char* b) { return held->Encode(b); }, value);
    }
    case ISipHeader::CONTACT: {
      if (m_pContactList.IsNull()) return false;
      // The wildcard of RFC 3261 10.2.2 has no contacts of its own.
      if (m_pContactList->IsWildcardAtContact()) {
        value = "*";
        return true;
      }
      // Each value once into the scratch area, the whole text made in one allocation: linear
      // in the number of values.
      unsigned int size = m_pContactList->GetSize();
      Vector<VString> texts;
      int total = 0;
      for (unsigned int i = 0; i < size; ++i) {
        ISipContact* contact = m_pContactList->get_ContactAt(i);
        if (!contact) return false;
        VString text;
        EncodeToText([contact](char* b) { return contact->Encode(b); }, text);
        total += text.GetLength() + (i > 0 ? 1 : 0);
        texts.PushBack(text);
      }
      VString joined;
      char* w = total > 0 ? joined.GetBufferSetLength(total) : nullptr;
      if (total > 0 && !w) return false;
      int n = 0;
      for (uint32_t i = 0; w && i < texts.Size(); ++i) {
        if (i > 0) w[n++] = ',';
        memcpy(w + n, texts[i].GetConstData(), static_cast<size_t>(texts[i].GetLength()));
        n += texts[i].GetLength();
      }
      value += joined;
      return true;
    }
    case ISipHeader::CONTENT_LENGTH: {
      if (m_pContent.IsNull()) return false;
      unsigned int length = 0;
      m_pContent->get_Length(&length);
      // Unsigned: a declared length above 2^31 must not come back as a negative text.
      char digits[16];
      int n = korvane::PutNumber(digits, 0, length);
      korvane::SetText(value, digits, digits + n);
      return true;
    }
    case ISipHeader::CONTENT_TYPE: {
      if (m_pContent.IsNull()) return false;
      VRefPtr<IContentType> type;
      if (!m_pContent->get_ContentType(&type)) return false;
      IContentType* held = type.Get();
      return EncodeToText([held](char* b) { return held->Encode(b); }, value);
    }
    case ISipHeader::CSEQ: {
      const char* name = _sipMethod.IsNull() ? "" : _sipMethod->c_str();
      value = VString::Format("%u %s", m_nCSeq, name ? name : "");
      return true;
    }
    case ISipHeader::EVENT: {
      ISipEvent* held = m_pEvent.Get();
      if (!held) return false;
      return EncodeToText([held](char* b) { return held->Encode(b); }, value);
    }
    case ISipHeader::FROM:
    case ISipHeader::TO:
      return EncodeFromTo(header == ISipHeader::FROM, value);
    case ISipHeader::PROXY_AUTHENTICATE:
    case ISipHeader::WWW_AUTHENTICATE: {
      IRefList* held = m_pLists[header == ISipHeader::WWW_AUTHENTICATE ? LIST_WWW_AUTHENTICATE
                                                                       : LIST_PROXY_AUTHENTICATE]
                           .Get();
      if (!held) return false;
      return EncodeToText([held](char* b) { return held->Encode(b); }, value);
    }
    case ISipHeader::RECORD_ROUTE: {
      if (m_pRecordRouteList.IsNull()) return false;
      VRefPtr<ISipUri> uri;
      if (!m_pRecordRouteList->get_LastRoute(&uri) || uri.IsNull()) return false;
      ISipUri* held = uri.Get();
      return EncodeToText([held](char* b) { return held->Encode(b); }, value);
    }
    case ISipHeader::REFER_TO: {
      ISipReferTo* held = m_pReferTo.Get();
      if (!held) return false;
      return EncodeToText([held](char* b) { return held->Encode(b); }, value);
    }
    case ISipHeader::ROUTE: {
      if (m_pRouteList.IsNull()) return false;
      VRefPtr<ISipRoute> route;
      if (!m_pRouteList->get_Route(0, &route) || route.IsNull()) return false;
      ISipRoute* held = route.Get();
      return EncodeToText([held](char* b) { return held->Encode(b); }, value);
    }
    case ISipHeader::VIA: {
      if (m_pViaList.IsNull()) return false;
      VRefPtr<ISipVia> via;
      if (!m_pViaList->get_LastVia(&via) || via.IsNull()) return false;
      ISipVia* held = via.Get();
      return EncodeToText([held](char* b) { return held->Encode(b); }, value);
    }
    default:
      if (m_pCustomHeaderList.IsNull()) return false;
      return m_pCustomHeaderList->get_Header(header, value);
  }
}

bool CSipMessage::EncodeFromTo(bool from, VString& value) const {
  if (m_pFromTo.IsNull()) return false;
  VRefPtr<CSipBaseFromTo> header;
  if (from) {
    CSipHdrFrom* got = nullptr;
    if (!m_pFromTo->get_From(&got) || !got) return false;
    header.Attach(got);
  } else {
    CSipHdrTo* got = nullptr;
    if (!m_pFromTo->get_To(&got) || !got) return false;
    header.Attach(got);
  }
  // Measured first, so the scratch write is known to fit.
  int length = header->Encode(nullptr);
  if (length <= 0 || static_cast<size_t>(length) >= SipTextWriter::kStageSize) return false;
  CSipBaseFromTo* held = header.Get();
  return EncodeToText([held](char* b) { return held->Encode(b); }, value);
}

// ---- stored values ----

bool CSipMessage::put_SipID(ISipID* id) {
  m_idPending = false;
  m_pSipID = id;
  return true;
}

bool CSipMessage::get_SipID(ISipID** id) {
  SettleSipID();
  return GiveOut(m_pSipID, id);
}

bool CSipMessage::put_FromTo(ISipFromTo* fromTo) {
  SettleSipID();
  m_pFromTo = fromTo;
  return true;
}

bool CSipMessage::get_FromTo(ISipFromTo** fromTo) {
  SettleSipID();
  return GiveOut(m_pFromTo, fromTo);
}

bool CSipMessage::put_CallID(ISipCallID* callId) {
  SettleSipID();
  m_pCallID = callId;
  return true;
}

bool CSipMessage::get_CallID(ISipCallID** callId) {
  SettleSipID();
  return GiveOut(m_pCallID, callId);
}

bool CSipMessage::put_Allow(ISipAllow* allow) {
  m_pAllow = allow;
  return true;
}

bool CSipMessage::put_Event(ISipEvent* event) {
  m_pEvent = event;
  return true;
}

bool CSipMessage::get_Event(ISipEvent** event) { return GiveOut(m_pEvent, event); }

bool CSipMessage::get_Content(ISipContent** content) { return GiveOut(m_pContent, content); }

bool CSipMessage::put_Require(ISipRequire* require) {
  m_pRequire = require;
  return true;
}

bool CSipMessage::get_Require(ISipRequire** require) { return GiveOut(m_pRequire, require); }

bool CSipMessage::put_Supported(ISipSupported* supported) {
  m_pSupported = supported;
  return true;
}

bool CSipMessage::put_Unsupported(ISipUnsupported* unsupported) {
  m_pUnsupported = unsupported;
  return true;
}

bool CSipMessage::get_ContactList(ISipContactList** list) { return GiveOut(m_pContactList, list); }

bool CSipMessage::get_RequestURI(ISipUri** uri) { return GiveOut(m_pRequestURI.Held(), uri); }

bool CSipMessage::get_Authorization(ISipAuthorization** authorization) {
  return GiveOut(m_pAuthorization, authorization);
}

bool CSipMessage::get_ProxyAuthorization(ISipAuthorization** authorization) {
  return GiveOut(m_pProxyAuthorization, authorization);
}

bool CSipMessage::put_MaxForwards(ISipMaxForwards* maxForwards) {
  m_pMaxForwards = maxForwards;
  return true;
}

bool CSipMessage::get_MaxForwards(ISipMaxForwards** maxForwards) {
  // Written without releasing what the out-parameter held.
  if (!maxForwards || m_pMaxForwards.IsNull()) return false;
  *maxForwards = m_pMaxForwards.Get();
  (*maxForwards)->AddRef();
  return true;
}

// ---- mechanical accessors ----

void CSipMessage::get_MessageType(int* type) {
  if (type) *type = m_nMessageType;
}

__attribute__((hot)) void CSipMessage::put_MessageType(int type) {
  K_ASSERT_EXP(type == REQUEST || type == RESPONSE,
               "nMessageType == REQUEST || nMessageType == RESPONSE");
  SettleSipID();
  m_nMessageType = type;
}

void CSipMessage::put_SipMethod(ISipMethod* method) {
  SettleSipID();
  _sipMethod = method;
}

__attribute__((hot)) void CSipMessage::TakeSipMethod(ISipMethod* method) {
  SettleSipID();
  _sipMethod.Attach(method);
}

ISipMethod* CSipMessage::get_SipMethod() {
  SettleSipID();
  return _sipMethod.Get();
}

uint32_t CSipMessage::get_CSeqNumber() const { return m_nCSeq; }

void CSipMessage::put_CSeqNumber(uint32_t number) {
  SettleSipID();
  m_nCSeq = number;
}

void CSipMessage::SetHostAddress(VString address) { m_strHostAddress = address; }

VString CSipMessage::GetHostAddress() const { return m_strHostAddress; }

void CSipMessage::SetHostPort(uint16_t port) { m_nHostPort = port; }

uint16_t CSipMessage::GetHostPort() const { return m_nHostPort; }

bool CSipMessage::put_Content(ISipContent* content) {
  m_pContent = content;
  return true;
}

__attribute__((hot)) void CSipMessage::put_MessageBody(const char* bytes, unsigned int length) {
  if (m_pContent.IsNull() && !Factory()->CreateSipContent(&m_pContent)) return;
  if (m_pContent.IsNull()) return;
  if (!bytes) length = 0;
  m_pContent->put_Body(VString(bytes ? bytes : "", static_cast<int>(length)));
}

bool CSipMessage::get_ServerTag(ISipTag** tag) {
  SettleSipID();
  if (m_pFromTo.IsNull()) return false;
  return m_pFromTo->get_ServerTag(tag);
}

bool CSipMessage::get_ClientTag(ISipTag** tag) {
  SettleSipID();
  if (m_pFromTo.IsNull()) return false;
  return m_pFromTo->get_ClientTag(tag);
}

void CSipMessage::put_ServerTag(ISipTag* tag) {
  SettleSipID();
  if (!m_pFromTo.IsNull()) m_pFromTo->put_ServerTag(tag);
}

void CSipMessage::put_ClientTag(ISipTag* tag) {
  SettleSipID();
  if (!m_pFromTo.IsNull()) m_pFromTo->put_ClientTag(tag);
}

bool CSipMessage::get_Contact(ISipContact** contact) {
  if (m_pContactList.IsNull()) return false;
  return m_pContactList->get_ContactAt(0, contact);
}

bool CSipMessage::IsWildcardAtContact() {
  return !m_pContactList.IsNull() && m_pContactList->IsWildcardAtContact();
}

bool CSipMessage::get_Expires(uint32_t* expires) {
  if (m_pCustomHeaderList.IsNull()) return false;
  return m_pCustomHeaderList->get_Header(ISipHeader::EXPIRES, expires);
}

bool CSipMessage::get_LastVia(ISipVia** via) {
  if (m_pViaList.IsNull()) return false;
  return m_pViaList->get_LastVia(via);
}

bool CSipMessage::get_ViaList(ISipViaList** list) {
  if (!EnsureOutArgValid(list)) return false;
  if (m_pViaList.IsNull()) return false;
  m_pViaList->CreateCopy(list);
  return true;
}

bool CSipMessage::get_RecordRouteList(ISipRecordRouteList** list) {
  if (!EnsureOutArgValid(list)) return false;
  if (m_pRecordRouteList.IsNull()) return false;
  return m_pRecordRouteList->CreateCopy(list);
}

bool CSipMessage::get_CustomHeaderList(ISipCustomHeaderList** list) {
  if (!EnsureOutArgValid(list)) return false;
  if (m_pCustomHeaderList.IsNull()) return false;
  m_pCustomHeaderList->CreateCopy(list);
  return true;
}

bool CSipMessage::get_RouteList(ISipRouteList** list) { return GiveOut(m_pRouteList, list); }

void CSipMessage::put_RecordRouteList(ISipRecordRouteList* list) {
  m_pRecordRouteList = nullptr;
  if (list) list->CreateCopy(&m_pRecordRouteList);
}

void CSipMessage::put_ViaList(ISipViaList* list) {
  if (!list) return;
  VRefPtr<ISipViaList> copy;
  if (!list->CreateCopy(&copy)) return;
  m_pViaList = copy;
}

void CSipMessage::put_CustomHeaderList(ISipCustomHeaderList* list) {
  ASSERT_REQUEST();
  if (!list) return;
  VRefPtr<ISipCustomHeaderList> copy;
  if (!list->CreateCopy(&copy)) return;
  m_pCustomHeaderList = copy;
}

void CSipMessage::put_Contact(ISipContact* contact) {
  if (m_pContactList.IsNull()) Factory()->CreateSipContactList(&m_pContactList);
  if (!m_pContactList.IsNull()) m_pContactList->put_Contact(contact);
}

bool CSipMessage::put_Warning(ISipWarning* warning) {
  ASSERT_RESPONSE();
  if (m_pLists[LIST_WARNING].IsNull()) {
    ISipWarningList* made = nullptr;
    if (!Factory()->CreateSipWarningList(&made) || !made) return false;
    m_pLists[LIST_WARNING].Attach(made);
  }
  static_cast<ISipWarningList*>(m_pLists[LIST_WARNING].Get())->put_Element(warning);
  return true;
}

VString CSipMessage::GetRequestHeader(int header) const {
  VString text;
  if (!get_HeaderEx(header, text)) return VString("");
  return text;
}

VString CSipMessage::GetResponseHeader(int header) const { return GetRequestHeader(header); }

bool CSipMessage::GetHeaderValue(VString name, VString& value) {
  if (m_pCustomHeaderList.IsNull()) return false;
  return m_pCustomHeaderList->get_HeaderEx(name.GetConstData(), value);
}

// ---- accessors with rules of their own ----

void CSipMessage::put_Contact(bool wildcard) {
  ASSERT_REQUEST();
  if (!wildcard) return;
  if (m_pContactList.IsNull() && !Factory()->CreateSipContactList(&m_pContactList)) return;
  if (!m_pContactList.IsNull()) m_pContactList->EnableWildcard();
}

bool CSipMessage::put_Contact(ISipNameAddress* address) {
  VRefPtr<ISipContact> contact;
  if (!Factory()->CreateSipContact(&contact)) return false;
  contact->SetSipNameAddress(address);
  if (m_pContactList.IsNull() && !Factory()->CreateSipContactList(&m_pContactList)) return false;
  return m_pContactList->put_Contact(contact.Get());
}

void CSipMessage::put_ContactList(ISipContactList* list) {
  ASSERT_REQUEST();
  m_pContactList = list;
}

void CSipMessage::put_StatusCode(int code) {
  ASSERT_RESPONSE();
  m_pStatusCode = nullptr;
  if (Factory()->CreateSipStatusCode(&m_pStatusCode)) m_pStatusCode->put_Code(code);
}

bool CSipMessage::put_StatusCode(ISipStatusCode* status) {
  m_pStatusCode = status;
  return true;
}

__attribute__((hot)) void CSipMessage::TakeStatusCode(ISipStatusCode* status) {
  m_pStatusCode.Attach(status);
}

bool CSipMessage::get_StatusCode(int* code) {
  ASSERT_RESPONSE();
  K_ASSERT_EXP(!m_pStatusCode.IsNull(), "m_pStatusCode != NULL");
  if (m_pStatusCode.IsNull()) return false;
  if (code) *code = m_pStatusCode->c_enum();
  return true;
}

int CSipMessage::get_StatusCode() const {
  ASSERT_RESPONSE();
  K_ASSERT_EXP(!m_pStatusCode.IsNull(), "m_pStatusCode != NULL");
  return m_pStatusCode.IsNull() ? 0 : m_pStatusCode->c_enum();
}

bool CSipMessage::get_ResponseCode(int* code) {
  if (m_nMessageType != RESPONSE) return false;
  int value = 0;
  if (!get_StatusCode(&value)) return false;
  if (code) *code = value;
  return true;
}

void CSipMessage::put_Authorization(ISipAuthorization* authorization) {
  ASSERT_REQUEST();
  m_pAuthorization = authorization;
}

void CSipMessage::put_ProxyAuthorization(ISipAuthorization* authorization) {
  ASSERT_REQUEST();
  m_pProxyAuthorization = authorization;
}

void CSipMessage::put_Authorization(ISipCredential* credential) {
  ASSERT_REQUEST();
  if (!m_pAuthorization.IsNull()) m_pAuthorization->put_Credential(credential);
}

void CSipMessage::put_ProxyAuthorization(ISipCredential* credential) {
  ASSERT_REQUEST();
  if (!m_pProxyAuthorization.IsNull()) m_pProxyAuthorization->put_Credential(credential);
}

bool CSipMessage::get_Authenticate(int header, ISipAuthenticate** challenge) {
  ASSERT_RESPONSE();
  IRefList* held = nullptr;
  if (header == ISipHeader::WWW_AUTHENTICATE) {
    held = m_pLists[LIST_WWW_AUTHENTICATE].Get();
  } else if (header == ISipHeader::PROXY_AUTHENTICATE) {
    held = m_pLists[LIST_PROXY_AUTHENTICATE].Get();
  } else {
    K_ASSERT_EXP(false, "false");
  }
  if (!held || !challenge) return false;
  ISipAuthenticateList* list = static_cast<ISipAuthenticateList*>(held);
  unsigned int count = 0;
  if (!list->get_Count(&count)) return false;
  for (unsigned int i = 0; i < count; ++i) {
    ISipAuthenticate* element = nullptr;
    if (!list->get_Element(i, &element) || !element) continue;
    int scheme = -1;
    if (element->get_Scheme(&scheme) && scheme == 1) {
      *challenge = element;
      return true;
    }
    element->Release();
  }
  return false;
}

bool CSipMessage::put_RouteList(ISipRouteList* list) {
  ASSERT_REQUEST();
  if (!list) return false;
  m_pRouteList = list;
  return true;
}

bool CSipMessage::put_RequestURI(ISipUri* uri) {
  ASSERT_REQUEST();
  K_ASSERT_EXP(uri != nullptr, "pRequestURI != NULL");
  if (!uri) return false;
  m_pRequestURI = uri;
  return true;
}

__attribute__((hot)) void CSipMessage::TakeRequestURI(ISipUri* uri) {
  ASSERT_REQUEST();
  m_pRequestURI.Attach(uri);
}

void CSipMessage::KeepRequestUri(const char* begin, const char* end) {
  ASSERT_REQUEST();
  m_pRequestURI.Keep(begin, end);
}

void RequestUriSlot::Make() const {
  const char* begin = m_text.GetConstData();
  m_uri.Attach(CSipNameAddress::MakePlainRequestUri(begin, begin + m_text.GetLength()));
  m_kept = false;
  m_text.Clear();
}

bool CSipMessage::put_RequestURI(ISipNameAddress* address) {
  ASSERT_REQUEST();
  K_ASSERT_EXP(address != nullptr, "pRequestURI != NULL");
  if (!address) return false;
  VRefPtr<ISipUri> uri;
  if (!address->GetUri(&uri) || uri.IsNull()) return false;
  VRefPtr<ISipUri> copy;
  bool copied = uri->Copy(ISipUri::URI_REQUEST, &copy);
  m_pRequestURI = copy;
  return copied;
}

bool CSipMessage::get_RequestURI(char* buffer, unsigned int size) {
  ASSERT_REQUEST();
  if (!buffer || size == 0) return false;
  buffer[0] = '\0';
  if (m_pRequestURI.IsNull()) return false;
  // Written into the scratch first: the caller's buffer receives only a text that fits. The
  // full form is never shorter than the request-line form, so it bounds the scratch write.
  char* stage = SipTextWriter::Stage();
  if (!stage) return false;
  if (m_pRequestURI->Encode(0).GetLength() >= static_cast<int>(SipTextWriter::kStageSize)) {
    return false;
  }
  stage[0] = '\0';
  int length = m_pRequestURI->EncodeRequestURI(stage);
  if (length < 0 || static_cast<unsigned int>(length) >= size) {
    K_LOG(ERR, "Request-URI of %d bytes does not fit in %u", length, size);
    return false;
  }
  memcpy(buffer, stage, static_cast<size_t>(length));
  buffer[length] = '\0';
  return true;
}

bool CSipMessage::get_RequestTransport(int* transport) {
  ASSERT_REQUEST();
  K_ASSERT_EXP(!m_pRequestURI.IsNull(), "m_pRequestURI != NULL");
  if (m_pRequestURI.IsNull()) return false;
  return m_pRequestURI->get_Transport(transport);
}

void CSipMessage::put_LastVia(ISipVia* via) {
  if (!via) return;
  SettleSipID();
  VRefPtr<ISipVia> copy;
  if (!via->CreateCopy(&copy) || copy.IsNull()) return;
  // A Via given with its branch keeps it (a CANCEL's or a non-2xx ACK's, the INVITE's). Any
  // other sending is a new client transaction with a branch of its own, unique even for a
  // re-try of the same Call-ID and CSeq (RFC 3261 8.1.1.7): random digits, or, without a
  // generator, the request's digest.
  if (!m_pSipID.IsNull() && copy->get_Branch().IsEmpty()) {
    VString random;
    VRefPtr<IVMD5> digest;
    VRefPtr<IVMD5> branch;
    if (NewViaBranch(&random)) {
      copy->put_Branch(random);
    } else if (m_pSipID->get_RequestID(&digest) &&
               IBaseApi::GetBaseFactory()->CreateMD5(&branch) && !branch.IsNull()) {
      K_LOG(ERR, "No random bytes for a branch");
      branch->Update(digest.Get());
      branch->Encode(static_cast<uint32_t*>(nullptr));
      copy->put_Branch(branch.Get());
    }
  }
  if (!m_pSipID.IsNull()) m_pSipID->put_Branch(copy->get_Branch());
  ASSERT_REQUEST();
  if (m_pViaList.IsNull() && !Factory()->CreateSipViaList(&m_pViaList)) return;
  m_pViaList->put_LastVia(copy.Get());
}

void CSipMessage::put_TransactionVia(ISipVia* via) {
  ASSERT_REQUEST();
  m_transactionVia = via;
}

bool CSipMessage::get_TransactionVia(ISipVia** via) { return GiveOut(m_transactionVia, via); }

bool CSipMessage::RemoveLastVia() {
  ASSERT_RESPONSE();
  if (m_pViaList.IsNull()) return false;
  m_pViaList->RemoveLastVia();
  return true;
}

bool CSipMessage::ScanViaLoop(ISipVia* via) {
  ASSERT_REQUEST();
  if (m_pViaList.IsNull()) return false;
  return m_pViaList->ScanViaLoop(via);
}

void CSipMessage::put_Expires(uint32_t expires) {
  ASSERT_REQUEST();
  if (m_pCustomHeaderList.IsNull() && !Factory()->CreateSipCustomHeaderList(&m_pCustomHeaderList)) {
    return;
  }
  m_pCustomHeaderList->SetHeader(ISipHeader::EXPIRES, static_cast<int>(expires));
}

bool CSipMessage::get_ReferredBy(ISipUri** uri) {
  if (!uri || m_pCustomHeaderList.IsNull()) return false;
  VString text;
  if (!m_pCustomHeaderList->get_Header(ISipHeader::REFERRED_BY, text)) return false;
  ISipUri* parsed = CSipParseUtil::ParseNotEscapedSipUri(text);
  // A text that is no SIP URI gives false and leaves the out-parameter alone.
  if (!parsed) return false;
  *uri = parsed;
  return true;
}

// ---- identity ----

bool CSipMessage::CreateCompartmentID(IVMD5** digest) {
  if (!digest || m_pCallID.IsNull()) return false;
  VRefPtr<IVMD5> md5;
  if (!IBaseApi::GetBaseFactory()->CreateMD5(&md5) || md5.IsNull()) return false;
  m_pCallID->MD5Update(md5.Get());
  if (!md5->IsUpdate()) return false;
  md5->Encode(static_cast<uint32_t*>(nullptr));
  *digest = md5.Detach();
  return true;
}

bool CSipMessage::CreateReverseCompartmentID(IVMD5** digest) {
  if (!digest || m_pFromTo.IsNull() || m_pCallID.IsNull()) return false;
  VRefPtr<IVMD5> md5;
  if (!IBaseApi::GetBaseFactory()->CreateMD5(&md5) || md5.IsNull()) return false;
  VRefPtr<ISipFromTo> reverse;
  if (!m_pFromTo->CreateReverse(&reverse) || reverse.IsNull()) return false;
  reverse->MD5Update(md5.Get());
  md5->Update(' ');
  m_pCallID->MD5Update(md5.Get());
  md5->Encode(static_cast<uint32_t*>(nullptr));
  *digest = md5.Detach();
  return true;
}

bool CSipMessage::CreateRequestID(IVMD5* compartment, IVMD5** digest) {
  if (!compartment || !digest) return false;
  VRefPtr<IVMD5> md5;
  if (!IBaseApi::GetBaseFactory()->CreateMD5(&md5) || md5.IsNull()) return false;
  md5->Update(compartment);
  md5->Update(' ');
  const unsigned char cseq[4] = {
      static_cast<unsigned char>(m_nCSeq & 0xFFu),
      static_cast<unsigned char>((m_nCSeq >> 8) & 0xFFu),
      static_cast<unsigned char>((m_nCSeq >> 16) & 0xFFu),
      static_cast<unsigned char>((m_nCSeq >> 24) & 0xFFu),
  };
  md5->Update(cseq, 4);
  md5->Encode(static_cast<uint32_t*>(nullptr));
  *digest = md5.Detach();
  return true;
}

bool CSipMessage::CreateSipID(ISipID** id) {
  if (!id || *id || m_pCallID.IsNull() || m_pFromTo.IsNull()) return false;
  VRefPtr<IVMD5> compartment;
  if (!CreateCompartmentID(&compartment)) return false;
  VRefPtr<IVMD5> request;
  if (!CreateRequestID(compartment.Get(), &request)) return false;
  VRefPtr<ISipID> made;
  if (!Factory()->CreateSipID(&made) || made.IsNull()) return false;
  made->put_MessageType(m_nMessageType);
  made->put_CallID(m_pCallID.Get());
  made->put_CompartmentID(compartment.Get());
  made->put_RequestID(request.Get());
  made->put_Method(_sipMethod.Get());
  VRefPtr<ISipTag> server;
  if (m_pFromTo->get_ServerTag(&server)) made->put_ServerTag(server.Get());
  VRefPtr<ISipTag> client;
  if (m_pFromTo->get_ClientTag(&client)) made->put_ClientTag(client.Get());
  VRefPtr<ISipVia> top;
  if (!m_pViaList.IsNull() && m_pViaList->get_LastVia(&top) && !top.IsNull()) {
    made->put_Branch(top->get_Branch());
  }
  *id = made.Detach();
  return true;
}
