// One URI parameter and the URI parameter table ("comp" .. "user", ignoring case); maddr,
// method, transport and ttl hold typed values. Made by IKorvaneFactory::CreateSipUriParam (the
// URI readers among its callers); used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_CSIPURIPARAM_H
#define KORVANEAPI_CSIPURIPARAM_H

#include "BaseApi/IVSockAddr.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "KorvaneApi/ISipMethod.h"
#include "KorvaneApi/ISipTransport.h"
#include "KorvaneApi/ISipUriParam.h"

class IVMD5;
namespace korvane {
class Cursor;
}

class CSipUriParam : public ISipUriParam {
 public:
  static constexpr int PARAM_SIZE = 6;
  // Parameter names by number, in the order of a binary search.
  static const char* const m_Table[PARAM_SIZE];

  // True when name is a parameter of the table (ignoring case); number receives it or -1.
  static bool Search(const char* name, int* number);

  CSipUriParam() = default;
  ~CSipUriParam() override = default;

  // With a null buffer nothing is written and the length is returned.
  int Encode(char* buffer) override;
  // The same at a cursor: a transport of the table inline, the rest through Encode. Inline, in
  // SipValueText.h.
  void WriteTo(korvane::Cursor& out);
  bool IsEqual(ISipUriParam* other) override;
  bool IsEqual(const char* name) override;
  int c_enum() override;
  void put_Name(int param) override;
  void put_Name(const char* name) override;
  // A maddr value is kept only when it holds nothing but host characters.
  void put_Value(const char* value) override;
  void put_Transport(ISipTransport* transport) override;
  void put_Transport(int transport) override;
  bool get_Maddr(IVSockAddr** address) override;
  bool get_Ttl(int* ttl) override;
  bool get_Method(ISipMethod** method) override;
  bool get_Transport(int* transport) override;
  bool get_User(const char** user) override;
  VString GetValue() const override;
  VString GetName() const override;

  // ";", the name, "=" and the value when there is one.
  void MD5Update(IVMD5* md5);
  // What put_Transport(int) does on a new parameter for a transport of the table (number
  // 0 .. TRANSPORT_SIZE - 1), as the URI reader names a parsed one: held as its number, no
  // object made (none is handed out; every answer and the written text come from it).
  void SetTableTransport(int number) {
    put_Name(static_cast<int>(TRANSPORT));
    m_pTransport = nullptr;
    m_tableTransport = number;
  }
  // What put_Name and put_Value set on a new parameter for a name already known to be outside
  // the table ([name, nameEnd), not empty) and its value (none when empty), without looking
  // the name up again or measuring either text.
  void SetOther(const char* name, const char* nameEnd, const char* value, const char* valueEnd);
  // What IsEqual(&other) answers, read in place (no virtual call, no copy of the name).
  bool SameName(const CSipUriParam& other) const {
    return m_nName == other.m_nName && (m_nName != URI_PARAM_UNKNOWN || m_strName == other.m_strName);
  }

 private:
  int m_nName = URI_PARAM_UNKNOWN;
  VString m_strName;
  // The value of comp, user and other names, and of a ttl that is no number of 0..255; empty
  // for the typed ones.
  VString _value;
  // Port 5060.
  VRefPtr<IVSockAddr> m_pMaddr;
  VRefPtr<ISipMethod> m_pMethod;
  VRefPtr<ISipTransport> m_pTransport;
  // With m_pTransport null: the transport of the table set by SetTableTransport, else -1.
  int m_tableTransport = -1;
  int m_nTtl = 1;  // -1: not a ttl, the text in _value
};

#endif
