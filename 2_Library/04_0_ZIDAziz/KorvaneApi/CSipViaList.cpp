#include "CSipViaList.h"
#include "KorvaneStage.h"
#include "SipValueText.h"

#include "BaseApi/RefObjImpl.h"
#include "CSipParser.h"
#include "CSipVia.h"
#include "KorvaneCreate.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipParser.h"
#include "KorvaneLog.h"
#include "KorvanePut.h"

bool CSipViaList::CreateCopy(ISipViaList** copy) {
  if (!EnsureOutArgValid(copy)) return false;
  VRefPtr<ISipViaList> list;
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipViaList(&list)) return false;
  for (uint32_t i = 0; i < m_vias.Size(); ++i) list->put_Via(m_vias[i].Get());
  *copy = list.Detach();
  return true;
}

namespace {

// The "," before the next Via, as the parser's separator reads it; the comma at the cursor,
// as the last Via's reading leaves it, taken here with the LWS behind it.
bool NextVia(ISipParser* parser) {
  CSipParser* own = CSipParser::Own(parser);
  if (!own) return parser->ExpectSeparator(',');
  char* at = own->Position();
  if (at < own->End() && *at == ',') {
    own->Rewind(const_cast<char*>(own->LwsEnd(at + 1)));
    return true;
  }
  return own->Separator(',');
}

}  // namespace

bool CSipViaList::Parse(ISipParser* parser) {
  if (!parser) {
    K_LOG(ERR, "<Bad Param> (%s)", "parser");
    return false;
  }
  do {
    // The factory's kind, made here without the factory's look-up and virtual call.
    CSipVia* made = KORVANE_NEW(CSipVia);
    if (!made) {
      K_LOG(ERR, "Fail to create via.");
      return false;
    }
    VRefPtr<ISipVia> via(made, true);
    if (!made->CSipVia::Parse(parser)) {
      K_LOG(ERR, "Fail to parse via.");
      return false;
    }
    // The reference moves into the list's entry: no count taken and given back.
    if (m_vias.PushBack(VRefPtr<ISipVia>())) m_vias[m_vias.Size() - 1].Attach(via.Detach());
  } while (NextVia(parser));
  return true;
}

__attribute__((hot)) int CSipViaList::Encode(char* buffer) {
  korvane::Cursor out(buffer);
  WriteTo(out);
  return out.Finish();
}

bool CSipViaList::RemoveLastVia() {
  if (m_vias.Empty()) {
    K_ASSERT(false);
    return false;
  }
  return m_vias.RemoveAt(0);
}

bool CSipViaList::ScanViaLoop(ISipVia* via) {
  for (uint32_t i = 0; i < m_vias.Size(); ++i) {
    if (m_vias[i]->IsEqual(via)) return true;
  }
  return false;
}

bool CSipViaList::put_Via(ISipVia* via) {
  if (!via) return false;
  return m_vias.PushBack(VRefPtr<ISipVia>(via));
}

bool CSipViaList::put_LastVia(ISipVia* via) {
  if (!via) return false;
  return m_vias.PushFront(VRefPtr<ISipVia>(via));
}

bool CSipViaList::get_LastVia(ISipVia** via) { return get_ViaAt(0, via); }

bool CSipViaList::get_ViaAt(unsigned int index, ISipVia** via) {
  if (!EnsureOutArgValid(via)) return false;
  if (index >= m_vias.Size()) return false;
  *via = m_vias[index].Get();
  (*via)->AddRef();
  return true;
}

unsigned int CSipViaList::GetSize() { return m_vias.Size(); }
