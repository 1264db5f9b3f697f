#include "CSipUriParamList.h"
#include "KorvaneStage.h"

#include <typeinfo>

#include "BaseApi/RefObjImpl.h"
#include "BaseApi/VKeepLast.h"

#include "CSipUriParam.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneLog.h"

int CSipUriParamList::Encode(char* buffer) {
  int n = 0;
  for (uint32_t i = 0; i < m_params.Size(); ++i) {
    n += m_params[i]->Encode(korvane::Advance(buffer, n));
  }
  if (n == 0 && korvane::Writable(buffer, 1)) buffer[0] = '\0';
  return n;
}

bool CSipUriParamList::HandOut(ISipUriParam* found, ISipUriParam** out) {
  if (out) {
    K_ASSERT_EXP(*out == nullptr, "*ppParam == NULL");
    *out = found;
    if (found) found->AddRef();
  }
  return found != nullptr;
}

bool CSipUriParamList::FindElement(const char* name, ISipUriParam** param) {
  ISipUriParam* found = nullptr;
  for (uint32_t i = 0; i < m_params.Size() && !found; ++i) {
    if (m_params[i]->IsEqual(name)) found = m_params[i].Get();
  }
  return HandOut(found, param);
}

bool CSipUriParamList::FindElement(int param, ISipUriParam** value) {
  ISipUriParam* found = nullptr;
  for (uint32_t i = 0; i < m_params.Size() && !found; ++i) {
    if (m_params[i]->c_enum() == param) found = m_params[i].Get();
  }
  return HandOut(found, value);
}

bool CSipUriParamList::HasElement(const char* name, const char* value) {
  VRefPtr<ISipUriParam> found;
  if (!FindElement(name, &found)) return false;
  VString held = found->GetValue();
  if (held.IsEmpty()) return false;
  return held == value;
}

void CSipUriParamList::put_UriParam(ISipUriParam* param) {
  if (!param) return;
  // Hold it first: it may be the very element that is replaced below.
  VRefPtr<ISipUriParam> keep(param);
  for (uint32_t i = 0; i < m_params.Size(); ++i) {
    if (m_params[i]->IsEqual(param)) {
      m_params.RemoveAt(i);
      break;
    }
  }
  m_params.PushBack(keep);
}

void CSipUriParamList::put_UriParam(int param, const char* value) {
  VRefPtr<ISipUriParam> made;
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipUriParam(&made)) return;
  made->put_Name(param);
  made->put_Value(value);
  put_UriParam(made.Get());
}

int CSipUriParamList::GetParamCount() { return static_cast<int>(m_params.Size()); }

ISipUriParam* CSipUriParamList::get_UriParam(unsigned int index) {
  if (index >= m_params.Size()) return nullptr;
  return m_params[index].Get();
}

void CSipUriParamList::RemoveParam(const char* name) {
  for (uint32_t i = 0; i < m_params.Size(); ++i) {
    if (m_params[i]->IsEqual(name)) {
      m_params.RemoveAt(i);
      return;
    }
  }
}

void CSipUriParamList::RemoveParam(int param) {
  for (uint32_t i = 0; i < m_params.Size(); ++i) {
    if (m_params[i]->c_enum() == param) {
      m_params.RemoveAt(i);
      return;
    }
  }
}

void CSipUriParamList::RemoveParam(unsigned int index) {
  if (index < m_params.Size()) m_params.RemoveAt(index);
}

void CSipUriParamList::SettleNamesakes() {
  // Equal as IsEqual has it: the same table number, or for other names the same exact name.
  KeepLastOfEach(
      m_params,
      [](const VRefPtr<ISipUriParam>& p) {
        int number = p->c_enum();
        if (number != ISipUriParam::URI_PARAM_UNKNOWN) return static_cast<size_t>(number);
        return vkeep::TextHash(p->GetName().GetConstData());
      },
      [](const VRefPtr<ISipUriParam>& a, const VRefPtr<ISipUriParam>& b) {
        // The library's own parameters (what the reader makes) are compared in place.
        const ISipUriParam& first = *a.Get();
        const ISipUriParam& second = *b.Get();
        if (typeid(first) == typeid(VRefObject<CSipUriParam>) &&
            typeid(second) == typeid(VRefObject<CSipUriParam>)) {
          return static_cast<const CSipUriParam*>(a.Get())->SameName(
              *static_cast<const CSipUriParam*>(b.Get()));
        }
        return a->IsEqual(b.Get());
      });
}

CSipUriParamList* CSipUriParamList::OfList(ISipUriParamList* list) {
  if (!list || typeid(*list) != typeid(VRefObject<CSipUriParamList>)) return nullptr;
  return static_cast<CSipUriParamList*>(list);
}
