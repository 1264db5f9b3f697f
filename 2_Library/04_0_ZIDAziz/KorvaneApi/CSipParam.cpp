#include "CSipParam.h"
#include "KorvaneText.h"
#include "KorvaneStage.h"
#include "SipValueText.h"

#include <stdint.h>
#include <string.h>

#include "BaseApi/RefObjImpl.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipTag.h"
#include "KorvaneLog.h"
#include "NameTable.h"
#include "KorvanePut.h"

namespace {

// The table's names as fixed texts: a parameter named by number shares one (no copy, no
// count), and the table points at the same bytes.
VFixedText<12> g_names[CSipParam::PARAM_SIZE] = {
    "boundary", "branch",   "charset", "comp",     "description", "domain",      "duration",
    "encoding", "expires",  "handling", "key",     "maddr",       "purpose",     "q",
    "reason",   "received", "retry-after", "rport", "tag",        "ttl",
};

}  // namespace

const char* const CSipParam::m_Table[PARAM_SIZE] = {
    g_names[0].text,  g_names[1].text,  g_names[2].text,  g_names[3].text,  g_names[4].text,
    g_names[5].text,  g_names[6].text,  g_names[7].text,  g_names[8].text,  g_names[9].text,
    g_names[10].text, g_names[11].text, g_names[12].text, g_names[13].text, g_names[14].text,
    g_names[15].text, g_names[16].text, g_names[17].text, g_names[18].text, g_names[19].text,
};

namespace {

const korvane::NameTableIndex<CSipParam::PARAM_SIZE>& ParamIndex() {
  static const korvane::NameTableIndex<CSipParam::PARAM_SIZE> index(CSipParam::m_Table, true);
  return index;
}

// Every name of the table is a token, so a token is folded with one OR a word.
const korvane::NameTableIndex<CSipParam::PARAM_SIZE>& ParamTokenIndex() {
  static const korvane::NameTableIndex<CSipParam::PARAM_SIZE> index(CSipParam::m_Table,
                                                                     korvane::kTokenCase);
  return index;
}

}  // namespace

int CSipParam::SearchToken(const char* name, size_t length) {
  return ParamTokenIndex().FindFolded<korvane::kTokenCase>(name, length);
}

bool CSipParam::Search(const char* name, int* number) {
  int found = name ? ParamIndex().FindFolded<korvane::kIgnoreCase>(name, strlen(name)) : -1;
  if (number) *number = found;
  return found >= 0;
}

bool CSipParam::Search(const char* name, size_t length, int* number) {
  int found = name ? ParamIndex().FindFolded<korvane::kIgnoreCase>(name, length) : -1;
  if (number) *number = found;
  return found >= 0;
}

int CSipParam::c_enum() const { return m_number; }

bool CSipParam::IsEqual(char const* name, char const* value) const {
  if (!name || name[0] == '\0') {
    K_LOG(ERR, "<Bad Param> (%s), param:%d(0x%x), ret:%d(0x%x)", "name != NULL && name[0] !='\\0'",
          static_cast<int>(reinterpret_cast<intptr_t>(name)),
          static_cast<unsigned>(reinterpret_cast<uintptr_t>(name)), 0, 0u);
    return false;
  }
  return m_name == name && m_value == value;
}

bool CSipParam::IsEqualName(ISipParam* other) const {
  if (!other || other->c_enum() != m_number) return false;
  if (m_number != PARAM_UNKNOWN) return true;
  return m_name == other->GetName();
}

bool CSipParam::IsEqualName(VString name) const { return m_name == name; }

int CSipParam::Encode(char* buffer) const {
  korvane::Cursor out(buffer);
  WriteTo(out);
  return out.Finish();
}

int CSipParam::Encode(VString& text) const {
  int before = text.GetLength();
  text += ";";
  text += m_name;
  if (!m_value.IsEmpty()) {
    text += "=";
    text += m_value;
  }
  return text.GetLength() - before;
}

bool CSipParam::GetTag(ISipTag** tag) const {
  if (!EnsureOutArgValid(tag)) return false;
  if (m_value.IsEmpty()) return false;
  ISipTag* temp = nullptr;
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipTag(&temp)) {
    K_ASSERT_EXP(false, "temp");
    return false;
  }
  temp->put_Tag(m_value);
  *tag = temp;
  return true;
}

void CSipParam::SetName(int param) {
  K_ASSERT_EXP(param >= 0 && param < PARAM_SIZE, "name >= 0 && name < PARAM_SIZE");
  // A number outside the table changes nothing.
  if (param < 0 || param >= PARAM_SIZE) return;
  m_number = param;
  if (m_nameNumber == param) return;  // the name holds this text already
  m_name = g_names[param];
  m_nameNumber = param;
}

void CSipParam::SetName(VString name) {
  int number = PARAM_UNKNOWN;
  if (Search(name.GetConstData(), &number)) {
    SetName(number);
    return;
  }
  // The number stays as it was (-1 on a new object). The text is shared, not copied.
  korvane::ShareText(m_name, name);
  m_nameNumber = PARAM_UNKNOWN;
}

void CSipParam::SetOtherName(const char* begin, const char* end) {
  korvane::SetText(m_name, begin, end);
  m_nameNumber = PARAM_UNKNOWN;
}

VString CSipParam::GetName() const { return m_name; }

void CSipParam::SetValue(VString value) {
  int length = value.GetLength();
  if (m_name.GetLength() == 8 && m_name == "boundary" && length > 0 && value[0] == '"' && value[length - 1] == '"') {
    m_value = length > 2 ? VString(value.GetConstData() + 1, value.GetConstData() + length - 1)
                         : VString();
    return;
  }
  korvane::ShareText(m_value, value);
}

VString CSipParam::GetValue() const { return m_value; }
