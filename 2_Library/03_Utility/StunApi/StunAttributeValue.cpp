#include "StunAttributeValue.h"

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVUtf8.h"
#include "StunLog.h"
#include "StunWire.h"

bool StunAttributeValue::EnsureValue() {
  if (m_value.IsNull()) m_value = stunwire::NewStream();
  return !m_value.IsNull();
}

int StunAttributeValue::Encode(IVStream* out) {
  if (!out) {
    STUN_LOG(ERR, "output stream is NULL!");
    return -1;
  }
  uint32_t length = m_value.IsNull() ? 0 : m_value->GetDataSize();
  if (length > 0xFFFF) {
    STUN_LOG(ERR, "Value of STUN Attribute(0x%04x) is too long (%u bytes)!", m_type,
             static_cast<unsigned>(length));
    return -1;
  }
  stunwire::WriteU16(out, m_type);
  stunwire::WriteU16(out, static_cast<uint16_t>(length));
  if (length > 0) out->Write(m_value->GetBasePtr(), static_cast<int>(length));
  return stunwire::PadAndCheck(out) ? 0 : -1;
}

int StunAttributeValue::Decode(IVStream* in) {
  if (!in) return -1;
  uint16_t type = 0, length = 0;
  if (!stunwire::ReadAttributeHeader(in, &type, &length)) return -1;
  m_type = type;
  m_class = StunClassOf(type);
  if (!EnsureValue()) return -1;
  if (length == 0) return 0;
  VString bytes;
  char* buffer = bytes.GetBufferSetLength(length);
  in->Read(reinterpret_cast<unsigned char*>(buffer), length);
  m_value->Write(reinterpret_cast<unsigned char*>(buffer), length);
  stunwire::SkipPadding(in, length);
  // The text is read up to a NUL, as a C string. Plain ASCII is its own text in the local
  // character sets (no converter opened, nothing logged); other bytes wait to be asked for.
  size_t n = 0;
  bool ascii = true;
  for (; n < length && buffer[n] != '\0'; ++n) {
    if (static_cast<unsigned char>(buffer[n]) >= 0x80) ascii = false;
  }
  if (ascii && n > 0) {
    m_text = n == length ? bytes : VString(buffer, static_cast<int>(n));
    m_textPending = false;
    m_undecoded.Empty();
  } else {
    m_undecoded = bytes;
    m_textPending = true;
  }
  return 0;
}

void StunAttributeValue::GetValueAsString(VString& out) {
  if (m_textPending) {
    m_textPending = false;
    VString text;
    if (IBaseApi::GetBaseFactory()->GetUtf8()->Decode(m_undecoded.GetConstData(), text, nullptr)) {
      m_text = text;
    } else {
      STUN_LOG(WARN, "Fail to decode value to UTF-8 String");
    }
    m_undecoded.Empty();
  }
  out = m_text;
}

void StunAttributeValue::SetValue(IVStream* bytes) {
  if (!bytes || bytes->GetDataSize() == 0) return;
  if (!EnsureValue()) return;
  m_value->Reset();
  m_value->Write(bytes->GetBasePtr(), static_cast<int>(bytes->GetDataSize()));
}

void StunAttributeValue::SetValue(VString text) {
  VString utf8;
  if (IBaseApi::GetBaseFactory()->GetUtf8()->Encode(text.GetConstData(), text.GetLength(), utf8,
                                                     nullptr)) {
    if (EnsureValue()) {
      m_value->Write(reinterpret_cast<const unsigned char*>(utf8.GetConstData()),
                     utf8.GetLength());
    }
  } else {
    STUN_LOG(WARN, "Fail to Encode input string to UTF-8 chars");
  }
  m_text = text;
  m_textPending = false;
  m_undecoded.Empty();
}
