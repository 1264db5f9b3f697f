// A Call-ID: a local part and an optional global part after "@". Made by
// IKorvaneFactory::CreateSipCallID; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_CSIPCALLID_H
#define KORVANEAPI_CSIPCALLID_H

#include "BaseApi/VString.h"
#include "KorvaneApi/ISipCallID.h"
#include "KorvaneHostport.h"

namespace korvane {
class Cursor;
}

class CSipCallID : public ISipCallID {
 public:
  // Written out, not defaulted: every member initialises itself, and a made object is then
  // not zero-filled first (VRefObject value-initialises its class).
  CSipCallID() {}
  ~CSipCallID() override = default;

  bool Parse(ISipParser* parser) override;
  int Encode(char* buffer) override;
  // What Encode writes at a buffer, at a cursor that has one. Inline, in SipValueText.h.
  void WriteTo(korvane::Cursor& out);
  bool IsEqual(ISipCallID* other) override;
  void MD5Update(IVMD5* md5) override;
  void SetLocal(VString local) override;
  VString GetLocal() const override;
  void SetGlobal(VString global) override;
  VString GetGlobal() const override;

 private:
  // Parsed parts are kept in the object's room when they fit, made into strings only when
  // asked for (GetLocal, GetGlobal): most messages are only read, matched and written.
  korvane::ShortText<48> m_local;
  // Empty: no global part on the wire.
  korvane::ShortText<48> m_global;
};

#endif
