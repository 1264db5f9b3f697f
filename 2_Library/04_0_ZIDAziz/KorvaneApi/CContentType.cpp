#include "CContentType.h"
#include "KorvaneStage.h"

#include <string.h>

#include "BaseApi/RefObjImpl.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipParser.h"
#include "CSipParser.h"
#include "CSipToken.h"
#include "KorvaneCreate.h"
#include "KorvaneLog.h"
#include "KorvanePut.h"
#include "SipValueText.h"
#include "KorvaneText.h"

namespace {

struct CodedType {
  int code;
  ISipToken::Token type;
  ISipToken::Token subType;
};

const CodedType kCodes[] = {
    {IContentType::CONTENT_CPIM_PIDF_XML, ISipToken::APPLICATION, ISipToken::CPIM_PIDF_XML},
    {IContentType::CONTENT_SDP, ISipToken::APPLICATION, ISipToken::SDP},
    {IContentType::CONTENT_PTT_SIDF_XML, ISipToken::APPLICATION, ISipToken::PTT_SIDF_XML},
    {IContentType::CONTENT_PTT_VIDF_XML, ISipToken::APPLICATION, ISipToken::PTT_VIDF_XML},
    {IContentType::CONTENT_POC_GROUP_EVENTS_XML, ISipToken::APPLICATION,
     ISipToken::VND_POC_GROUP_EVENTS_XML},
    {IContentType::CONTENT_X_PTTS, ISipToken::APPLICATION, ISipToken::X_PTTS},
    {IContentType::CONTENT_SIPFRAG, ISipToken::MESSAGE, ISipToken::SIPFRAG},
    {IContentType::CONTENT_MULTIPART_MIXED, ISipToken::MULTIPART, ISipToken::MIXED},
};

bool g_keepLoneParams = true;

}  // namespace

void CContentType::KeepLoneParams(bool keep) { g_keepLoneParams = keep; }

int CContentType::TokenSlot::Number() const {
  if (!token.IsNull()) return token->c_enum();
  return pending >= 0 ? pending : ISipToken::TOKEN_UNKNOWN;
}

VString CContentType::TokenSlot::Text() const {
  if (!token.IsNull()) return VString(token->c_str());
  return pending >= 0 ? VString(CSipToken::m_Table[pending]) : VString();
}

ISipToken* CContentType::TokenSlot::Object() {
  if (token.IsNull() && pending >= 0) {
    // The object the parse would have made: a token of the table by its number.
    VRefPtr<ISipToken> made;
    if (!ISipToken::CreateInstance(static_cast<ISipToken::Token>(pending), &made)) return nullptr;
    Set(made.Get());
  }
  return token.Get();
}

void CContentType::TokenSlot::Set(ISipToken* made) {
  token = made;
  pending = -1;
}

bool CContentType::ReadSlot(ISipParser* parser, CSipParser* own, TokenSlot& slot) {
  slot.Set(nullptr);
  const char* text = nullptr;
  size_t length = 0;
  if (own && own->TakeToken(&text, &length)) {
    // A token of the table is kept as its number; any other is made as get_Token makes it.
    int number = -1;
    if (CSipToken::Search(text, length, &number)) {
      slot.pending = number;
      return true;
    }
    CSipToken* made = KORVANE_NEW(CSipToken);
    if (!made) {
      K_LOG(ERR, "CreateInstance() fail");
      return false;
    }
    made->CSipToken::put_Name(VString(text, text + length));
    slot.token.Attach(made);
    return true;
  }
  VRefPtr<ISipToken> made;
  if (!(own ? own->CSipParser::get_Token(&made) : parser->get_Token(&made)) || made.IsNull()) {
    return false;
  }
  slot.Set(made.Get());
  return true;
}

bool CContentType::PreCreate() {
  // No tokens yet: every reader takes a missing one as the empty token, and a parse makes its
  // own (most content types are parsed). The parameter list is made when first asked for
  // (most types have no parameters); the writer takes a missing list as an empty one.
  return true;
}

int CContentType::Encode(VString& text) {
  return korvane::AppendText(text, [this](char* at) { return Encode(at); });
}

__attribute__((hot)) int CContentType::Encode(char* buffer) {
  if (korvane::Writable(buffer, 1)) buffer[0] = '\0';
  korvane::Cursor out(buffer);
  WriteTo(out);
  return out.Finish();
}

bool CContentType::Parse(ISipParser* parser) {
  if (!parser) return false;
  // The library's own parser is called directly, its usual separators inline.
  CSipParser* own = CSipParser::Own(parser);
  auto separator = [parser, own](char c) {
    return own ? own->Separator(c) : parser->ExpectSeparator(c);
  };
  if (!ReadSlot(parser, own, m_type)) return false;
  if (!separator('/')) return false;
  if (!ReadSlot(parser, own, m_subType)) return false;
  if (!separator(';')) return true;
  const char* begin = nullptr;
  const char* end = nullptr;
  if (own && g_keepLoneParams && own->TakeLoneParam(&begin, &end)) {
    m_listPending = false;
    m_pParamList = nullptr;
    m_paramText.Set(begin, end);
    m_paramKept = true;
    return true;
  }
  m_paramKept = false;
  VRefPtr<ISipParamList> list;
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipParamList(&list)) return false;
  m_listPending = false;
  m_pParamList = list;
  return list->Parse(parser, nullptr, 0);
}

void CContentType::get_ContentType(int* code) {
  if (!code) return;
  *code = CONTENT_UNKNOWN;
  int type = m_type.Number();
  int subType = m_subType.Number();
  for (const CodedType& c : kCodes) {
    if (c.type == type && c.subType == subType) *code = c.code;
  }
}

void CContentType::put_ContentType(int code) {
  const CodedType* found = nullptr;
  for (const CodedType& c : kCodes) {
    if (c.code == code) found = &c;
  }
  if (!found) {
    K_ASSERT(false);
    return;
  }
  VRefPtr<ISipToken> type;
  if (!ISipToken::CreateInstance(found->type, &type)) return;
  m_type.Set(type.Get());
  VRefPtr<ISipToken> subType;
  if (!ISipToken::CreateInstance(found->subType, &subType)) return;
  m_subType.Set(subType.Get());
}

bool CContentType::get_Type(ISipToken::Token* token) {
  int number = m_type.Number();
  if (token) *token = static_cast<ISipToken::Token>(number);
  return number != ISipToken::TOKEN_UNKNOWN;
}

VString CContentType::get_Type() { return m_type.Text(); }

void CContentType::put_Type(VString text) {
  VRefPtr<ISipToken> made;
  if (ISipToken::CreateInstance(text, &made)) m_type.Set(made.Get());
}

bool CContentType::get_SubType(ISipToken::Token* token) {
  int number = m_subType.Number();
  if (token) *token = static_cast<ISipToken::Token>(number);
  return number != ISipToken::TOKEN_UNKNOWN;
}

VString CContentType::get_SubType() { return m_subType.Text(); }

void CContentType::put_SubType(VString text) {
  VRefPtr<ISipToken> made;
  if (ISipToken::CreateInstance(text, &made)) m_subType.Set(made.Get());
}

ISipParamList* CContentType::get_ParamList() {
  if (m_paramKept) {
    m_paramKept = false;
    // Read as the parse would have read it: the factory's list over the parameter's text.
    VRefPtr<ISipParser> parser;
    if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipParser(&parser) ||
        !IKorvaneFactory::GetKorvaneFactory()->CreateSipParamList(&m_pParamList)) {
      K_LOG(ERR, "CreateSipParamList() fail");
      return m_pParamList.Get();
    }
    const VString& kept = m_paramText.Text();
    VString copy(kept.GetConstData(), kept.GetConstData() + kept.GetLength());
    parser->put_Buffer(copy.GetData(), static_cast<unsigned int>(copy.GetLength()), false);
    m_pParamList->Parse(parser.Get(), nullptr, 0);
    m_paramText.Clear();
  }
  if (m_listPending) {
    m_listPending = false;
    if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipParamList(&m_pParamList)) {
      K_LOG(ERR, "CreateSipParamList() fail");
    }
  }
  return m_pParamList.Get();
}

void CContentType::put_ParamList(ISipParamList* list) {
  m_listPending = false;
  m_paramKept = false;
  m_paramText.Clear();
  m_pParamList = list;
}

void CContentType::put_Type(ISipToken::Token token) {
  VRefPtr<ISipToken> made;
  if (ISipToken::CreateInstance(token, &made)) m_type.Set(made.Get());
}

void CContentType::put_SubType(ISipToken::Token token) {
  VRefPtr<ISipToken> made;
  if (ISipToken::CreateInstance(token, &made)) m_subType.Set(made.Get());
}

bool CContentType::get_SubType(ISipToken** token) {
  if (!EnsureOutArgValid(token)) return false;
  ISipToken* sub = m_subType.Object();
  if (!sub) {
    VRefPtr<ISipToken> made;
    if (!ISipToken::CreateInstance(&made)) {
      K_LOG(ERR, "ISipToken::CreateInstance() fail for sub type");
      return false;
    }
    m_subType.Set(made.Get());
    sub = made.Get();
  }
  *token = sub;
  (*token)->AddRef();
  return true;
}
