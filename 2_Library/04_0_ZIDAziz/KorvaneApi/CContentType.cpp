#include "CContentType.h"
#include "KorvaneStage.h"

#include <string.h>

#include "BaseApi/RefObjImpl.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipParser.h"
#include "CSipParser.h"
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

int TokenNumber(const VRefPtr<ISipToken>& token) {
  return token.IsNull() ? ISipToken::TOKEN_UNKNOWN : token->c_enum();
}

}  // namespace

bool CContentType::PreCreate() {
  // No tokens yet: every reader takes a missing one as the empty token, and a parse makes its
  // own (most content types are parsed). The parameter list is made when first asked for
  // (most types have no parameters); the writer takes a missing list as an empty one.
  return true;
}

int CContentType::Encode(VString& text) {
  return korvane::AppendText(text, [this](char* at) { return Encode(at); });
}

int CContentType::Encode(char* buffer) {
  if (korvane::Writable(buffer, 1)) buffer[0] = '\0';
  korvane::Cursor out(buffer);
  korvane::PutToken(out, m_pType.Get());
  out.Char('/');
  korvane::PutToken(out, m_pSubType.Get());
  if (!m_pParamList.IsNull()) out.Add(m_pParamList->Encode(out.Here()));
  return out.Finish();
}

bool CContentType::Parse(ISipParser* parser) {
  if (!parser) return false;
  // The library's own parser is called directly, its usual separators inline.
  CSipParser* own = CSipParser::Own(parser);
  auto token = [parser, own](VRefPtr<ISipToken>& made) {
    made = nullptr;
    return (own ? own->CSipParser::get_Token(&made) : parser->get_Token(&made)) && !made.IsNull();
  };
  auto separator = [parser, own](char c) {
    return own ? own->Separator(c) : parser->ExpectSeparator(c);
  };
  if (!token(m_pType)) return false;
  if (!separator('/')) return false;
  if (!token(m_pSubType)) return false;
  if (!separator(';')) return true;
  VRefPtr<ISipParamList> list;
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipParamList(&list)) return false;
  m_listPending = false;
  m_pParamList = list;
  return list->Parse(parser, nullptr, 0);
}

void CContentType::get_ContentType(int* code) {
  if (!code) return;
  *code = CONTENT_UNKNOWN;
  int type = TokenNumber(m_pType);
  int subType = TokenNumber(m_pSubType);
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
  m_pType = type;
  VRefPtr<ISipToken> subType;
  if (!ISipToken::CreateInstance(found->subType, &subType)) return;
  m_pSubType = subType;
}

bool CContentType::get_Type(ISipToken::Token* token) {
  int number = TokenNumber(m_pType);
  if (token) *token = static_cast<ISipToken::Token>(number);
  return number != ISipToken::TOKEN_UNKNOWN;
}

VString CContentType::get_Type() { return m_pType.IsNull() ? VString() : VString(m_pType->c_str()); }

void CContentType::put_Type(VString text) {
  VRefPtr<ISipToken> made;
  if (ISipToken::CreateInstance(text, &made)) m_pType = made;
}

bool CContentType::get_SubType(ISipToken::Token* token) {
  int number = TokenNumber(m_pSubType);
  if (token) *token = static_cast<ISipToken::Token>(number);
  return number != ISipToken::TOKEN_UNKNOWN;
}

VString CContentType::get_SubType() {
  return m_pSubType.IsNull() ? VString() : VString(m_pSubType->c_str());
}

void CContentType::put_SubType(VString text) {
  VRefPtr<ISipToken> made;
  if (ISipToken::CreateInstance(text, &made)) m_pSubType = made;
}

ISipParamList* CContentType::get_ParamList() {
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
  m_pParamList = list;
}

void CContentType::put_Type(ISipToken::Token token) {
  VRefPtr<ISipToken> made;
  if (ISipToken::CreateInstance(token, &made)) m_pType = made;
}

void CContentType::put_SubType(ISipToken::Token token) {
  VRefPtr<ISipToken> made;
  if (ISipToken::CreateInstance(token, &made)) m_pSubType = made;
}

bool CContentType::get_SubType(ISipToken** token) {
  if (!EnsureOutArgValid(token)) return false;
  if (m_pSubType.IsNull() && !ISipToken::CreateInstance(&m_pSubType)) {
    K_LOG(ERR, "ISipToken::CreateInstance() fail for sub type");
    return false;
  }
  *token = m_pSubType.Get();
  (*token)->AddRef();
  return true;
}
