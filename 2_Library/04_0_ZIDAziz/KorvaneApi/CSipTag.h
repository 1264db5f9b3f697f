// The tag value of From and To. Made by IKorvaneFactory::CreateSipTag; used on the thread
// that pumps the SIP stack.
#ifndef KORVANEAPI_CSIPTAG_H
#define KORVANEAPI_CSIPTAG_H

#include "BaseApi/VString.h"
#include "KorvaneApi/ISipTag.h"

namespace korvane {
class Cursor;
}

class CSipTag : public ISipTag {
 public:
  CSipTag() = default;
  ~CSipTag() override = default;

  int Encode(char* buffer) override;
  // The same at a cursor. Inline, in SipValueText.h.
  void WriteTo(korvane::Cursor& out) const;
  bool IsEqual(ISipTag* other) override;
  bool IsEmpty() override;
  void MD5Update(IVMD5* md5) override;
  void put_Tag(VString tag) override;
  VString GetTag() const override;

 private:
  VString _tag;
};

#endif
