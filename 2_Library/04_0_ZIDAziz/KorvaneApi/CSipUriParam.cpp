#include "CSipUriParam.h"
#include "KorvaneStage.h"

#include <stdint.h>
#include <string.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVMD5.h"
#include "BaseApi/RefObjImpl.h"
#include "KorvaneApi/CSipParseUtil.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneLog.h"
#include "CSipTransport.h"
#include "KorvanePut.h"
#include "KorvaneText.h"
#include "NameTable.h"
#include "SipChars.h"
#include "UriEscape.h"

namespace {

// Copies len bytes and a NUL to buffer + at when there is a buffer; the bytes counted.
int Put(char* buffer, int at, const char* text, int len) {
  char* w = korvane::Advance(buffer, at);
  if (korvane::Writable(w, static_cast<size_t>(len) + 1)) {
    memcpy(w, text, static_cast<size_t>(len));
    w[len] = '\0';
  }
  return len;
}

int Put(char* buffer, int at, const VString& text) {
  return Put(buffer, at, text.GetConstData(), text.GetLength());
}

// Some byte of the text lies outside plain (the bytes the escape rule keeps): a table look-up
// per byte without a branch, not the rule's call per byte.
bool NeedsEscape(const char* text, int length, const korvane::ByteSet& plain) {
  return length > 0 && !korvane::AllBytesIn(plain.in, text, length);
}

// The value of a ttl (RFC 3261 25.1: 1*3DIGIT, 0 to 255), or -1 when the text is none.
int TtlValue(const char* text) {
  int value = 0;
  int digits = 0;
  for (; text[digits] >= '0' && text[digits] <= '9'; ++digits) {
    if (digits == 3) return -1;
    value = value * 10 + (text[digits] - '0');
  }
  return digits == 0 || text[digits] != '\0' || value > 255 ? -1 : value;
}

// A maddr names a host: letters, digits and ".-:[]" only, so nothing received can carry
// separators or line ends into what we write.
bool IsHostText(const char* text) {
  if (!text || !*text) return false;
  for (const char* p = text; *p; ++p) {
    if (!korvane::IsSipChar(*p, korvane::SC_HOST)) return false;
  }
  return true;
}

// The transport table's lengths (a constant table, ready before any of this runs).
const korvane::NameLengths<CSipTransport::TRANSPORT_SIZE> kTransportLengths(CSipTransport::m_Table);

}  // namespace

namespace {

// The table's names as fixed texts: a parameter named by number shares one (no copy, no
// count), and the table points at the same bytes.
VFixedText<10> g_names[CSipUriParam::PARAM_SIZE] = {
    "comp", "maddr", "method", "transport", "ttl", "user",
};

// The loose-routing flag (RFC 3261 section 19.1.1): outside the table, in nearly every Route
// and Record-Route URI, so it is shared the same way.
VFixedText<3> g_looseRoute("lr");

}  // namespace

const char* const CSipUriParam::m_Table[PARAM_SIZE] = {
    g_names[0].text, g_names[1].text, g_names[2].text, g_names[3].text, g_names[4].text, g_names[5].text,
};

bool CSipUriParam::Search(const char* name, int* number) {
  static const korvane::NameTableIndex<PARAM_SIZE> index(m_Table, true);
  int found = name ? index.FindFolded<korvane::kIgnoreCase>(name, strlen(name)) : -1;
  if (number) *number = found;
  return found >= 0;
}

int CSipUriParam::Encode(char* buffer) {
  const char* text = nullptr;  // the value as held
  int length = 0;
  // The value's bytes written as they stand.
  const korvane::ByteSet* plain = &korvane::kHeldParamPlain;
  bool valuePlain = false;  // known to need no escape
  switch (m_nName) {
    case MADDR: {
      if (!m_pMaddr) return 0;
      VString host = m_pMaddr->GetAddressString();
      // Held hosts are checked when stored; escaping keeps the written text safe regardless.
      if (!CSipParseUtil::Escape(host, escapeUriParam)) return 0;
      // maddr is a host: an IPv6 address goes in brackets (RFC 3261 section 25.1).
      bool ipv6 = m_pMaddr->GetInetVersion() == 6;
      int n = Put(buffer, 0, ";", 1);
      n += Put(buffer, n, m_strName);
      n += Put(buffer, n, ipv6 ? "=[" : "=", ipv6 ? 2 : 1);
      n += Put(buffer, n, host);
      if (ipv6) n += Put(buffer, n, "]", 1);
      return n;
    }
    case TTL: {
      if (m_nTtl < 0) {
        // Not a ttl: written back as the text it was, as another parameter's value.
        text = _value.GetConstData();
        length = _value.GetLength();
        break;
      }
      // Written whatever its value: 1 is multicast's default, not a reason to drop it.
      VString text = VString::Format(";%s=%d", m_strName.GetConstData(), m_nTtl);
      return Put(buffer, 0, text);
    }
    case METHOD:
      if (!m_pMethod) {
        K_LOG(ERR, "m_pMethod is NULL");
        return 0;
      }
      text = m_pMethod->c_str();
      length = text ? static_cast<int>(strlen(text)) : 0;
      plain = &korvane::kHeldTokenPlain;
      break;
    case TRANSPORT:
      if (m_tableTransport >= 0) {
        text = CSipTransport::m_Table[m_tableTransport];
        length = static_cast<int>(kTransportLengths.Of(text, m_tableTransport));
        valuePlain = true;
        plain = &korvane::kHeldTokenPlain;
        break;
      }
      if (!m_pTransport) {
        K_LOG(ERR, "m_pTransport is NULL or transport isn't UDP");
        return 0;
      }
      text = m_pTransport->c_str();
      if (int number = m_pTransport->c_enum(); text && kTransportLengths.Is(text, number)) {
        // The table's own text, letters only.
        length = static_cast<int>(kTransportLengths.Of(text, number));
        valuePlain = true;
      } else {
        length = text ? static_cast<int>(strlen(text)) : 0;
      }
      plain = &korvane::kHeldTokenPlain;
      break;
    case USER:
      if (_value.IsEmpty()) {
        K_LOG(ERR, "_value is NULL");
        return 0;
      }
      text = _value.GetConstData();
      length = _value.GetLength();
      plain = &korvane::kHeldTokenPlain;
      break;
    default:
      text = _value.GetConstData();
      length = _value.GetLength();
      break;
  }
  // Most names and values need no escape: written as they stand, without copies. A name of the
  // table is the table's own text (put_Name), letters only.
  bool tableName = m_nName >= 0 && m_nName < PARAM_SIZE;
  if ((tableName ||
       !NeedsEscape(m_strName.GetConstData(), m_strName.GetLength(), korvane::kHeldParamPlain)) &&
      (valuePlain || !NeedsEscape(text, length, *plain))) {
    korvane::Cursor out(buffer);
    out.Char(';');
    out.Text(m_strName.GetConstData(), static_cast<size_t>(m_strName.GetLength()));
    if (length > 0) {
      out.Char('=');
      out.Text(text, static_cast<size_t>(length));
    }
    return out.Finish();
  }
  // The rest byte by byte into the buffer, each byte outside plain as "%" and two hex digits.
  korvane::Cursor out(buffer);
  out.Char(';');
  korvane::PutEscaped(out, m_strName.GetConstData(), m_strName.GetLength(),
                      korvane::kHeldParamPlain);
  if (length > 0) {
    out.Char('=');
    korvane::PutEscaped(out, text, length, *plain);
  }
  return out.Finish();
}

bool CSipUriParam::IsEqual(ISipUriParam* other) {
  if (!other || other->c_enum() != m_nName) return false;
  if (m_nName != URI_PARAM_UNKNOWN) return true;
  return m_strName == other->GetName();
}

bool CSipUriParam::IsEqual(const char* name) { return m_strName == name; }

int CSipUriParam::c_enum() { return m_nName; }

void CSipUriParam::put_Name(int param) {
  K_ASSERT_EXP(param >= 0 && param < PARAM_SIZE, "nParam >= 0 && nParam < PARAM_SIZE");
  // A number outside the table changes nothing.
  if (param < 0 || param >= PARAM_SIZE) return;
  m_nName = param;
  m_strName = g_names[param];
}

void CSipUriParam::put_Name(const char* name) {
  int number = URI_PARAM_UNKNOWN;
  if (Search(name, &number)) {
    put_Name(number);
    return;
  }
  m_nName = URI_PARAM_UNKNOWN;
  if (name && name[0] == 'l' && name[1] == 'r' && name[2] == '\0') {
    m_strName = g_looseRoute;
  } else if (name) {
    m_strName = name;
  } else {
    m_strName.Clear();
  }
}

void CSipUriParam::SetOther(const char* name, const char* nameEnd, const char* value,
                            const char* valueEnd) {
  m_nName = URI_PARAM_UNKNOWN;
  if (nameEnd - name == 2 && name[0] == 'l' && name[1] == 'r') {
    m_strName = g_looseRoute;
  } else {
    korvane::SetText(m_strName, name, nameEnd);
  }
  if (valueEnd > value) korvane::SetText(_value, value, valueEnd);
}

void CSipUriParam::put_Value(const char* value) {
  if (!value) value = "";
  switch (m_nName) {
    case MADDR: {
      if (!IsHostText(value)) {
        K_LOG(ERR, "maddr refused, not a host");
        return;
      }
      VString text(value);
      int version = IVSockAddr::CheckInetVersion(text) == 6 ? 6 : 4;
      VRefPtr<IVSockAddr> address;
      if (!IBaseApi::GetBaseFactory()->CreateSockAddr(&address, version)) return;
      if (!address->SetAddress(text)) {
        K_LOG(ERR, "maddr refused, not a host");
        return;
      }
      address->SetPort(5060);
      m_pMaddr = address;
      return;
    }
    case METHOD: {
      VRefPtr<ISipMethod> method;
      if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipMethod(&method)) return;
      method->put_Name(value);
      m_pMethod = method;
      return;
    }
    case TRANSPORT: {
      VRefPtr<ISipTransport> transport;
      if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipTransport(&transport)) return;
      transport->put_Value(value);
      m_pTransport = transport;
      m_tableTransport = -1;
      return;
    }
    case TTL:
      m_nTtl = TtlValue(value);
      if (m_nTtl < 0) {
        _value = value;
      } else {
        _value.Clear();
      }
      return;
    default:
      _value = value;
      return;
  }
}

void CSipUriParam::put_Transport(ISipTransport* transport) {
  put_Name(static_cast<int>(TRANSPORT));
  m_pTransport = transport;
  m_tableTransport = -1;
}

void CSipUriParam::put_Transport(int transport) {
  put_Name(static_cast<int>(TRANSPORT));
  if (!m_pTransport) {
    // A held number changes as the object it stands for would; the object is made now.
    VRefPtr<ISipTransport> made;
    if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipTransport(&made)) return;
    if (m_tableTransport >= 0) made->put_Value(m_tableTransport);
    m_pTransport = made;
    m_tableTransport = -1;
  }
  m_pTransport->put_Value(transport);
}

bool CSipUriParam::get_Maddr(IVSockAddr** address) {
  if (!EnsureOutArgValid(address)) return false;
  if (!m_pMaddr) return false;
  *address = m_pMaddr.Get();
  (*address)->AddRef();
  return true;
}

bool CSipUriParam::get_Ttl(int* ttl) {
  K_ASSERT_EXP(m_nName == TTL, "m_nName == TTL");
  if (ttl) *ttl = m_nTtl;
  return ttl && m_nTtl >= 0;
}

bool CSipUriParam::get_Method(ISipMethod** method) {
  K_ASSERT_EXP(m_nName == METHOD, "m_nName == METHOD");
  if (!EnsureOutArgValid(method)) return false;
  if (!m_pMethod) return false;
  *method = m_pMethod.Get();
  (*method)->AddRef();
  return true;
}

bool CSipUriParam::get_Transport(int* transport) {
  K_ASSERT_EXP(m_nName == TRANSPORT, "m_nName == TRANSPORT");
  if (m_tableTransport >= 0) {
    if (transport) *transport = m_tableTransport;
    return true;
  }
  if (!m_pTransport) return false;
  if (transport) *transport = m_pTransport->c_enum();
  return true;
}

bool CSipUriParam::get_User(const char** user) { return false; }

VString CSipUriParam::GetValue() const { return _value; }

VString CSipUriParam::GetName() const { return m_strName; }

void CSipUriParam::MD5Update(IVMD5* md5) {
  if (!md5) return;
  md5->Update(";");
  md5->Update(m_strName.GetConstData());
  md5->Update("=");
  if (!_value.IsEmpty()) md5->Update(_value.GetConstData());
}
