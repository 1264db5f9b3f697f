#include "CSipToken.h"

#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneLog.h"
#include "NameTable.h"
#include "sappend.h"

const char* const CSipToken::m_Table[TOKEN_SIZE] = {
    "2.0",           "active",      "application",
    "cpim-pidf+xml", "group-event", "html",
    "message",       "mixed",       "multipart",
    "pending",       "presence",    "ptt-sidf+xml",
    "ptt-vidf+xml",  "refer",       "related",
    "sdp",           "SIP",         "sipfrag",
    "terminated",    "text",        "vnd.poc.group-events+xml",
    "x-ptts",
};

bool ISipToken::CreateInstance(ISipToken** token) {
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipToken(token)) {
    K_LOG(ERR, "CreateSipToken() fail");
    return false;
  }
  return true;
}

bool ISipToken::CreateInstance(VString text, ISipToken** token) {
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipToken(token)) {
    K_LOG(ERR, "CreateInstance() fail");
    return false;
  }
  (*token)->put_Name(text);
  return true;
}

bool ISipToken::CreateInstance(ISipToken::Token number, ISipToken** token) {
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipToken(token)) {
    K_LOG(ERR, "CreateInstance() fail");
    return false;
  }
  (*token)->put_Name(number);
  return true;
}

namespace {

const korvane::NameTableIndex<CSipToken::TOKEN_SIZE>& TokenIndex() {
  static const korvane::NameTableIndex<CSipToken::TOKEN_SIZE> index(CSipToken::m_Table, false);
  return index;
}

}  // namespace

bool CSipToken::Search(char const* text, int* number) {
  int found = TokenIndex().Find(text);
  if (number) *number = found;
  return found >= 0;
}

bool CSipToken::Search(char const* text, size_t length, int* number) {
  int found = text ? TokenIndex().FindFolded<korvane::kExactCase>(text, length) : -1;
  if (number) *number = found;
  return found >= 0;
}

char const* CSipToken::c_str() { return m_tableName ? m_tableName : m_name.GetConstData(); }

int CSipToken::c_enum() { return m_number; }

bool CSipToken::IsEqual(ISipToken::Token token) { return m_number == token; }

int CSipToken::Encode(char* buffer) { return sappend(buffer, c_str()); }

bool CSipToken::Parse(ISipParser* parser) {
  // Tokens are made from the text by the parser's token readers.
  K_ASSERT(false);
  return false;
}

void CSipToken::put_Name(VString name) {
  int number = TOKEN_UNKNOWN;
  if (Search(name.GetConstData(), &number)) {
    put_Name(static_cast<ISipToken::Token>(number));
    return;
  }
  // A word outside the table keeps its text; the number stays as it was.
  m_tableName = nullptr;
  m_name = name;
}

void CSipToken::put_Name(ISipToken::Token token) {
  K_ASSERT(token >= 0 && token < TOKEN_SIZE);
  if (token < 0 || token >= TOKEN_SIZE) return;
  m_number = token;
  m_tableName = m_Table[token];
  if (!m_name.IsEmpty()) m_name.Clear();  // mostly empty already: no call
}
