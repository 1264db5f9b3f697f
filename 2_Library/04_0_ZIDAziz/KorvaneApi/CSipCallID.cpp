#include "CSipCallID.h"
#include "KorvaneStage.h"
#include "KorvanePut.h"
#include "SipValueText.h"

#include "BaseApi/IVMD5.h"
#include "KorvaneApi/ISipParser.h"
#include "CSipParser.h"
#include "sappend.h"

bool CSipCallID::Parse(ISipParser* parser) {
  if (!parser) return false;
  // Read straight into the fields (a word that is not there leaves them as they were).
  if (CSipParser* own = CSipParser::Own(parser)) {
    const char* begin = nullptr;
    const char* end = nullptr;
    if (!own->TakeWord(&begin, &end)) return false;
    m_local.Set(begin, end);
    if (own->CSipParser::Expect('@')) {
      if (!own->TakeWord(&begin, &end)) return false;
      m_global.Set(begin, end);
    }
    return true;
  }
  VString word;
  if (!parser->get_Word(word)) return false;
  m_local = word;
  if (parser->Expect('@')) {
    if (!parser->get_Word(word)) return false;
    m_global = word;
  }
  return true;
}

__attribute__((hot)) int CSipCallID::Encode(char* buffer) {
  if (!buffer) {
    int n = 11 + m_local.GetLength();
    if (!m_global.IsEmpty()) n += 1 + m_global.GetLength();
    return n;
  }
  korvane::Cursor out(buffer);
  WriteTo(out);
  return out.Finish();
}

bool CSipCallID::IsEqual(ISipCallID* other) {
  if (!other) return false;
  return m_local.Text() == other->GetLocal() && m_global.Text() == other->GetGlobal();
}

void CSipCallID::MD5Update(IVMD5* md5) {
  if (!md5) return;
  md5->Update(m_local.GetConstData());
  if (!m_global.IsEmpty()) {
    md5->Update('@');
    md5->Update(m_global.GetConstData());
  }
}

void CSipCallID::SetLocal(VString local) { m_local = local; }

VString CSipCallID::GetLocal() const { return m_local.Text(); }

void CSipCallID::SetGlobal(VString global) { m_global = global; }

VString CSipCallID::GetGlobal() const { return m_global.Text(); }
