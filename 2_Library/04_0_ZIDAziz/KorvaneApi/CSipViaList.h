// The Via values of a message, index 0 the topmost. Made by IKorvaneFactory::
// CreateSipViaList; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_CSIPVIALIST_H
#define KORVANEAPI_CSIPVIALIST_H

#include "BaseApi/VRefPtr.h"
#include "BaseApi/Vector.h"
#include "KorvaneApi/ISipVia.h"
#include "KorvaneApi/ISipViaList.h"

namespace korvane {
class Cursor;
}

class CSipViaList : public ISipViaList {
 public:
  // Not defaulted: VRefObject's T() would first zero the whole object; the member has its
  // own initialiser.
  CSipViaList() {}
  ~CSipViaList() override { Clear(); }

  bool CreateCopy(ISipViaList** copy) override;
  bool Parse(ISipParser* parser) override;
  // An empty list writes nothing at all.
  int Encode(char* buffer) override;
  // The same at a cursor. Inline, in SipValueText.h.
  void WriteTo(korvane::Cursor& out);
  bool RemoveLastVia() override;
  bool ScanViaLoop(ISipVia* via) override;
  bool put_Via(ISipVia* via) override;
  bool put_LastVia(ISipVia* via) override;
  bool get_LastVia(ISipVia** via) override;
  bool get_ViaAt(unsigned int index, ISipVia** via) override;
  unsigned int GetSize() override;

  bool IsEmpty() const { return m_vias.Empty(); }
  // The top Via, borrowed (no reference added); null when there is none.
  ISipVia* TopVia() const { return m_vias.Empty() ? nullptr : m_vias[0].Get(); }
  void Clear() { m_vias.Clear(); }

 private:
  RoomVector<VRefPtr<ISipVia>, 4> m_vias;  // a request seldom passes more proxies
};

#endif
