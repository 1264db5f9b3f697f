// Value attribute (classes 1 and 2): raw bytes, and their text in the local character set.
#ifndef STUNAPI_STUNATTRIBUTEVALUE_H
#define STUNAPI_STUNATTRIBUTEVALUE_H

#include "BaseApi/IVStream.h"
#include "BaseApi/VRefPtr.h"
#include "StunAttributeBase.h"

class StunAttributeValue : public StunAttributeBase<IStunAttributeValue> {
 public:
  int Encode(IVStream* out) override;
  int Decode(IVStream* in) override;
  void SetValue(IVStream* bytes) override;
  void SetValue(VString text) override;
  IVStream* GetValue() override { return m_value.Get(); }
  void GetValueAsString(VString& out) override;

 private:
  bool EnsureValue();
  VRefPtr<IVStream> m_value;
  VString m_text;
  // Decoded bytes that are not plain ASCII, converted into m_text when first asked for: a
  // message may carry thousands of text attributes, and few are ever read as text.
  VString m_undecoded;
  bool m_textPending = false;
};

#endif
