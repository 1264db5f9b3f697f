// One URI header ("name=value" after the "?" of a URI), held unescaped and written escaped.
// Made by IKorvaneFactory::CreateSipUriHeader (the URI readers among its callers); used on the
// thread that pumps the SIP stack.
#ifndef KORVANEAPI_CSIPURIHEADER_H
#define KORVANEAPI_CSIPURIHEADER_H

#include "BaseApi/VString.h"
#include "KorvaneApi/ISipUriHeader.h"

class CSipUriHeader : public ISipUriHeader {
 public:
  CSipUriHeader() = default;
  ~CSipUriHeader() override = default;

  int Encode(char* buffer) override;
  void put_Name(const char* name) override;
  void put_Value(const char* value) override;
  VString get_Name() override;
  VString get_Value() override;

 private:
  VString m_strName;
  VString m_strValue;
};

#endif
