#include "CSipParamList.h"

#include <typeinfo>

#include "CSipParam.h"
#include "CSipParser.h"
#include "KorvaneStage.h"
#include "KorvanePut.h"
#include "SipValueText.h"

#include "BaseApi/VKeepLast.h"
#include "KorvaneCreate.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipParser.h"
#include "KorvaneLog.h"

namespace korvane {

bool ValueEndsBeforeComma(const char* p, const char* end) {
  if (p == end) return true;
  if (*p == '"') {
    for (const char* q = p + 1; q < end; ++q) {
      if (*q == '\\') {
        ++q;
      } else if (*q == '"') {
        return q + 1 == end;
      }
    }
    return false;
  }
  const char* token = p;
  while (token < end && IsSipChar(*token, SC_TOKEN)) ++token;
  if (token == end) return true;
  if (token != p && *token != ':') return false;
  const char* from = *p == '[' ? p + 1 : p;
  const char* run = from;
  while (run < end && IsSipChar(*run, SC_IPV6)) ++run;
  if (*p == '[') return run != from && run + 1 == end && *run == ']';
  return run == end;
}

bool LastParamEndsBeforeComma(ISipParamList* list) {
  unsigned int count = list ? list->get_ParamCount() : 0;
  ISipParam* last = count > 0 ? list->get_Param(count - 1) : nullptr;
  if (!last) return true;
  VString value = last->GetValue();
  const char* text = value.GetConstData();
  return ValueEndsBeforeComma(text, text + value.GetLength());
}

}  // namespace korvane

int CSipParamList::Encode(char* buffer) {
  korvane::Cursor out(buffer);
  WriteTo(out);
  if (out.Count() == 0 && korvane::Writable(buffer, 1)) buffer[0] = '\0';
  return out.Finish();
}

int CSipParamList::Encode(VString& text) {
  int n = 0;
  for (uint32_t i = 0; i < m_params.Size(); ++i) n += m_params[i]->Encode(text);
  return n;
}

template <class Keep>
void CSipParamList::ReadParams(ISipParser* parser, IParamArrayEvent* event, int context, Keep keep) {
  if (!parser) return;
  // The library's parser keeps a parameter no one kept, for the next one.
  CSipParser* own = CSipParser::Own(parser);
  for (;;) {
    ISipParam* param = nullptr;
    if (!(own ? own->CSipParser::get_SipParam(&param) : parser->get_SipParam(&param))) break;
    // Received parameters are appended as they come and their namesakes settled once at the
    // end (SettleNamesakes), so reading stays linear in the text.
    if (!event || !event->OnNewParam(context, param)) keep(param);
    if (own) {
      own->TakeBackParam(param);
    } else {
      param->Release();
    }
    if (!(own ? own->Separator(';') : parser->ExpectSeparator(';'))) break;
  }
}

void CSipParamList::SettleNamesakes() {
  // As put_Param files them: an exact duplicate (name and value) leaves only its last copy.
  KeepLastOfEach(
      m_params,
      [](const VRefPtr<ISipParam>& p) {
        return vkeep::TextHash(p->GetName().GetConstData()) * 31 +
               vkeep::TextHash(p->GetValue().GetConstData());
      },
      [](const VRefPtr<ISipParam>& a, const VRefPtr<ISipParam>& b) { return SameParam(a.Get(), b.Get()); });
}

bool CSipParamList::SameParam(ISipParam* a, ISipParam* b) {
  // The library's own parameters (what the parser makes) are compared in place.
  if (typeid(*a) == typeid(VRefObject<CSipParam>) && typeid(*b) == typeid(VRefObject<CSipParam>)) {
    const CSipParam* x = static_cast<const CSipParam*>(a);
    const CSipParam* y = static_cast<const CSipParam*>(b);
    return x->NameText() == y->NameText() && x->ValueText() == y->ValueText();
  }
  return a->GetName() == b->GetName() && a->GetValue() == b->GetValue();
}

bool CSipParamList::Parse(ISipParser* parser, IParamArrayEvent* event, int context) {
  uint32_t had = m_params.Size();
  ReadParams(parser, event, context,
             [this](ISipParam* param) { m_params.PushBack(VRefPtr<ISipParam>(param)); });
  if (m_params.Size() != had) SettleNamesakes();
  return true;
}

bool CSipParamList::ParseKept(ISipParser* parser, IParamArrayEvent* event, int context,
                              VRefPtr<ISipParamList>& list) {
  list = nullptr;
  CSipParamList* made = nullptr;
  ReadParams(parser, event, context, [&list, &made](ISipParam* param) {
    if (!made) {
      // The factory's kind, made here so the parameter goes in as Parse files it.
      made = KORVANE_NEW(CSipParamList);
      if (!made) return;
      list.Attach(made);
    }
    made->m_params.PushBack(VRefPtr<ISipParam>(param));
  });
  if (made) made->SettleNamesakes();
  return true;
}

namespace {

// Leaves out of a list made from kept text the parameters the header took when it read it.
class LeaveTaken : public IParamArrayEvent {
 public:
  explicit LeaveTaken(int taken) : m_taken(taken) {}
  bool OnNewParam(int, ISipParam* param) override { return param && param->c_enum() == m_taken; }

 private:
  int m_taken;
};

}  // namespace

bool CSipParamList::ReadKept(VString& text, VString& held, VRefPtr<ISipParser>& parser) {
  // The text read again (the parser may mark its buffer while it reads): the same readers
  // stop at the same places, so the list is the one the first reading would have made.
  held = text;
  text.Clear();
  int length = held.GetLength();
  char* bytes = held.GetBuffer(length);
  if (!bytes || !IKorvaneFactory::GetKorvaneFactory()->CreateSipParser(&parser)) return false;
  parser->put_Buffer(bytes, static_cast<unsigned int>(length), false);
  return true;
}

void CSipParamList::MakeKept(VString& text, int taken, VRefPtr<ISipParamList>& list) {
  VString held;
  VRefPtr<ISipParser> parser;
  if (!ReadKept(text, held, parser)) return;
  LeaveTaken leave(taken);
  ParseKept(parser.Get(), &leave, 0, list);
}

bool CSipParamList::FindElement(char const* name, ISipParam** param) {
  ISipParam* found = FindElement(name);
  if (param) {
    *param = found;
    if (found) found->AddRef();
  }
  return found != nullptr;
}

ISipParam* CSipParamList::FindElement(char const* name) {
  if (!name) return nullptr;
  // The library's own parameters compare their names with the text as it is; a parameter of
  // another class is asked through its interface, with the text as a string (made once).
  VString text;
  bool made = false;
  for (uint32_t i = 0; i < m_params.Size(); ++i) {
    ISipParam* param = m_params[i].Get();
    if (typeid(*param) == typeid(VRefObject<CSipParam>)) {
      if (static_cast<const CSipParam*>(param)->HasName(name)) return param;
      continue;
    }
    if (!made) {
      text = name;
      made = true;
    }
    if (param->IsEqualName(text)) return param;
  }
  return nullptr;
}

bool CSipParamList::HasElement(char const* name, char const* value) {
  VRefPtr<ISipParam> found;
  if (!FindElement(name, &found)) return false;
  return found->GetValue() == value;
}

int CSipParamList::IndexOfSame(ISipParam* param) {
  for (uint32_t i = 0; i < m_params.Size(); ++i) {
    if (SameParam(m_params[i].Get(), param)) return static_cast<int>(i);
  }
  return -1;
}

void CSipParamList::put_Param(ISipParam* param) {
  if (!param) {
    K_LOG(ERR, "<Bad Param> (%s)", "pParam");
    return;
  }
  // Hold it first: it may be the very element that is removed below.
  VRefPtr<ISipParam> keep(param);
  int same = IndexOfSame(param);
  if (same >= 0) m_params.RemoveAt(static_cast<uint32_t>(same));
  m_params.PushBack(keep);
}

void CSipParamList::put_Param(int param, char const* value) {
  VRefPtr<ISipParam> made;
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipParam(&made)) return;
  made->SetName(param);
  if (value) made->SetValue(value);
  put_Param(made.Get());
}

void CSipParamList::put_Param(char const* name, char const* value) {
  VRefPtr<ISipParam> made;
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipParam(&made)) return;
  made->SetName(VString(name));
  if (value) made->SetValue(value);
  put_Param(made.Get());
}

unsigned int CSipParamList::get_ParamCount() { return m_params.Size(); }

ISipParam* CSipParamList::get_Param(unsigned int index) {
  if (index >= m_params.Size()) return nullptr;
  return m_params[index].Get();
}

void CSipParamList::remove_Param(char const* name) {
  VRefPtr<ISipParam> found;
  if (!FindElement(name, &found)) return;
  remove_Param(found.Get());
}

void CSipParamList::remove_Param(ISipParam* param) {
  if (!param) return;
  VRefPtr<ISipParam> keep(param);
  int same = IndexOfSame(param);
  if (same >= 0) m_params.RemoveAt(static_cast<uint32_t>(same));
}

void CSipParamList::remove_Param(unsigned int index) {
  if (index >= m_params.Size()) return;
  m_params.RemoveAt(index);
}
