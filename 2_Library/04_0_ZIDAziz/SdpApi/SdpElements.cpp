// Origin, connection and attribute objects with their lines.
#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVLocalAddrManager.h"
#include "SdpLog.h"
#include "SdpObjects.h"

VRefPtr<IVSockAddr> SdpNewAddress(int version) {
  IVSockAddr* address = nullptr;
  if (!IBaseApi::GetBaseFactory()->CreateSockAddr(&address, version)) return VRefPtr<IVSockAddr>();
  return VRefPtr<IVSockAddr>(address, true);
}

namespace {

const char* NetAndAddrType(IVSockAddr* address) {
  return address->GetInetVersion() == 6 ? "IN IP6 " : "IN IP4 ";
}

// "IP4" or "IP6" and a new address object of that version; 0 when neither is there.
int ParseAddrType(VString& text, unsigned int* index) {
  if (SdpParser::Expect(text, index, "IP4")) return 4;
  if (SdpParser::Expect(text, index, "IP6")) return 6;
  return 0;
}

}  // namespace

// ---- origin

void SdpOrigin::SetUserName(const char* userName) {
  SDP_CHECK(userName != nullptr, "userName != NULL", userName);
  _userName = userName;
}

void SdpOrigin::SetAddress(IVSockAddr* address) {
  SDP_CHECK(address != nullptr, "address != NULL", address);
  _address = address;
}

bool SdpOrigin::Copy(ISdpOrigin* origin) {
  SDP_CHECK_RET(origin != nullptr, "origin != NULL", origin, false);
  if (_address.IsNull()) {
    SDP_LOG(ERR, "Sdp Origin Error : _address is NULL");
    return false;
  }
  origin->SetUserName(_userName);
  origin->SetSessionId(_sessionId);
  origin->SetVersion(_version);
  VRefPtr<IVSockAddr> address = SdpNewAddress(_address->GetInetVersion());
  if (address.IsNull() || !_address->Copy(address.Get())) {
    SDP_LOG(ERR, "Sdp Origin Error : Copy");
    return false;
  }
  origin->SetAddress(address.Get());
  return true;
}

bool SdpOrigin::Encode(VString& text) {
  if (_address.IsNull()) {
    SDP_LOG(ERR, "Sdp Origin Error : _address is NULL");
    return false;
  }
  // The session id and version are unsigned decimal on the wire (RFC 8866 sess-id).
  text = VString::Format("o=%s %u %u %s%s\r\n", _userName.IsEmpty() ? "-" : _userName.GetConstData(),
              _sessionId, _version, NetAndAddrType(_address.Get()),
              _address->GetAddressString().GetConstData());
  return true;
}

bool SdpOrigin::Decode(VString& text, unsigned int* index) {
  SDP_CHECK_RET(index != nullptr, "index != NULL", index, false);
  unsigned int start = *index;
  unsigned long number = 0;
  const char* error = nullptr;
  VString userName;
  VRefPtr<IVSockAddr> address;
  SdpParser::SkipSPHT(text, index);
  if (!SdpParser::ParseRun(text, index, SdpParser::IsTokenChar, SdpParser::IsTokenChar,
                           userName)) {
    error = "Sdp Origin Parse Error : user name";
  }
  if (!error) {
    SdpParser::SkipSPHT(text, index);
    if (!SdpParser::ParseNumber(text, index, &number)) error = "Sdp Origin Parse Error : session ID";
  }
  uint32_t sessionId = static_cast<uint32_t>(number);
  if (!error) {
    SdpParser::SkipSPHT(text, index);
    if (!SdpParser::ParseNumber(text, index, &number)) error = "Sdp Origin Parse Error : version ID";
  }
  if (!error) {
    SdpParser::SkipSPHT(text, index);
    if (!SdpParser::Expect(text, index, "IN")) error = "Sdp Origin Parse Error : IN";
  }
  if (!error) {
    SdpParser::SkipSPHT(text, index);
    int version = ParseAddrType(text, index);
    if (version == 0) {
      error = "Sdp Origin Parse Error : IP4 or IP6";
    } else {
      SdpParser::SkipSPHT(text, index);
      address = SdpNewAddress(version);
      if (address.IsNull() || !SdpParser::ParseAddress(text, index, address.Get())) {
        error = "Sdp Origin Parse Error : Address";
      }
    }
  }
  if (!error) {
    SdpParser::SkipSPHT(text, index);
    if (!SdpParser::ParseLineEnd(text, index)) error = "Sdp Origin Parse Error : missing EOF";
  }
  if (error) {
    SDP_LOG(DBG, "%s", error);  // the peer's text: whoever decodes it reports the refusal
    *index = start;
    return false;
  }
  _userName = userName;
  _sessionId = sessionId;
  _version = static_cast<uint32_t>(number);
  _address = address.Get();
  return true;
}

// ---- connection

bool SdpConnection::CreateHold(ISdpConnection** hold) {
  SDP_CHECK_RET(hold != nullptr, "hold != NULL", hold, false);
  if (!ISdpFactory::GetSdpFactory()->CreateSdpConnection(hold)) return false;
  IVLocalAddrManager* addresses = IBaseApi::GetBaseFactory()->GetLocalAddrManager();
  V_LocalIP* main = addresses != nullptr ? addresses->GetMainLocalIP() : nullptr;
  int version = main != nullptr && main->version == 6 ? 6 : 4;
  VRefPtr<IVSockAddr> address = SdpNewAddress(version);
  if (address.IsNull()) {
    (*hold)->Release();
    *hold = nullptr;
    return false;
  }
  address->SetAddress(version == 4 ? "0.0.0.0" : "::");
  (*hold)->SetAddress(address.Get());
  return true;
}

bool SdpConnection::Copy(ISdpConnection* pConnection) {
  SDP_CHECK_RET(pConnection != nullptr, "pConnection != NULL", pConnection, false);
  if (_address.IsNull()) {
    SDP_LOG(ERR, "_address is NULL");
    return false;
  }
  VRefPtr<IVSockAddr> address = SdpNewAddress(_address->GetInetVersion());
  if (address.IsNull() || !_address->Copy(address.Get())) {
    SDP_LOG(ERR, "pAddr is NULL");
    return false;
  }
  pConnection->SetAddress(address.Get());
  pConnection->SetTtl(_ttl);
  pConnection->SetNumberOfAddresses(_numberOfAddresses);
  return true;
}

bool SdpConnection::Encode(VString& text) {
  if (_address.IsNull()) {
    SDP_LOG(ERR, "_address Member is NULL");
    return false;
  }
  VString line("c=");
  line += NetAndAddrType(_address.Get());
  line += _address->GetAddressString();
  if (_ttl != 0) {
    line += VString(_ttl, "/%d");
    if (_numberOfAddresses > 1) line += VString(static_cast<int>(_numberOfAddresses), "/%d");
  }
  line += "\r\n";
  text = line;
  return true;
}

bool SdpConnection::Decode(VString& text, unsigned int* index) {
  SDP_CHECK_RET(index != nullptr, "index != NULL", index, false);
  unsigned int start = *index;
  const char* error = nullptr;
  VRefPtr<IVSockAddr> address;
  unsigned long ttl = 0;
  unsigned long count = 1;
  SdpParser::SkipSPHT(text, index);
  if (!SdpParser::Expect(text, index, "IN")) error = "SdpConnection Decode Error : IN";
  if (!error) {
    SdpParser::SkipSPHT(text, index);
    int version = ParseAddrType(text, index);
    if (version == 0) {
      error = "SdpConnection Decode Error : IP4 or IP6";
    } else {
      SdpParser::SkipSPHT(text, index);
      address = SdpNewAddress(version);
      if (address.IsNull() || !SdpParser::ParseAddress(text, index, address.Get())) {
        error = "SdpConnection Decode Error : Address";
      }
    }
  }
  if (!error && SdpParser::Expect(text, index, "/")) {
    if (!SdpParser::ParseNumber(text, index, &ttl)) {
      error = "SdpConnection Decode Error : TTL";
    } else if (ttl > 255) {
      error = "SdpConnection Decode Error : TTL Limit";
    } else if (SdpParser::Expect(text, index, "/") &&
               !SdpParser::ParseNumber(text, index, &count)) {
      error = "SdpConnection Decode Error : Number Of Addresses";
    }
  }
  if (!error) {
    SdpParser::SkipSPHT(text, index);
    if (!SdpParser::ParseLineEnd(text, index)) error = "SdpConnection Decode Error : Missing EOF";
  }
  if (error) {
    SDP_LOG(DBG, "%s", error);  // the peer's text: whoever decodes it reports the refusal
    *index = start;
    return false;
  }
  _address = address.Get();
  _ttl = static_cast<uint8_t>(ttl);
  _numberOfAddresses = static_cast<uint32_t>(count);
  return true;
}

// ---- attribute

void SdpAttribute::SetName(const char* name) {
  SDP_CHECK(name != nullptr, "name != NULL", name);
  _name = name;
}

void SdpAttribute::SetValue(const char* value) {
  SDP_CHECK(value != nullptr, "value != NULL", value);
  _value = value;
}

bool SdpAttribute::Copy(ISdpAttribute* attribute) {
  SDP_CHECK_RET(attribute != nullptr, "attribute != NULL", attribute, false);
  attribute->SetName(_name);
  attribute->SetValue(_value);
  return true;
}

bool SdpAttribute::Encode(VString& text) {
  if (_name.IsEmpty()) return false;
  VString line("a=");
  line += _name;
  if (!_value.IsEmpty()) {
    line += ":";
    line += _value;
  }
  line += "\r\n";
  text = line;
  return true;
}

bool SdpAttribute::Decode(VString& text, unsigned int* index) {
  SDP_CHECK_RET(index != nullptr, "index != NULL", index, false);
  unsigned int start = *index;
  VString name;
  if (!SdpParser::ParseRun(text, index, SdpParser::IsAttrNameChar, SdpParser::IsAttrNameChar,
                           name)) {
    SDP_LOG(DBG, "SdpAttribute Error : Attr Field");
    return false;
  }
  VString value;
  if (SdpParser::Expect(text, index, ":")) SdpParser::ParseByteString(text, index, value);
  SdpParser::SkipSPHT(text, index);
  if (!SdpParser::ParseLineEnd(text, index)) {
    SDP_LOG(DBG, "SdpAttribute Error : Missing EOF");
    *index = start;
    return false;
  }
  _name = name;
  _value = value;
  return true;
}
