#include "Dhcp6Option.h"

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVSockAddr.h"
#include "NetUtilCommon.h"

namespace {

const unsigned int kAddressSize = 16;

}  // namespace

Dhcp6Option::Dhcp6Option() { IBaseApi::GetBaseFactory()->CreateStream(&_value); }

void Dhcp6Option::SetValue(unsigned char* data, unsigned int length) {
  if (_value.IsNull() || !data || length == 0) return;
  _value->Write(data, static_cast<int>(length));
}

int Dhcp6Option::Encode(IVStream* out) {
  if (!out) {
    NET_LOG(ERR, "<Bad Param> (%s), ret:%d(0x%x)", "output", 12, 12);
    return DHCP6_ERR_PARAM;
  }
  unsigned int size = ValueSize();
  // The length field cannot say more.
  if (size > 0xFFFF) size = 0xFFFF;
  unsigned char head[4] = {static_cast<unsigned char>(_code >> 8), static_cast<unsigned char>(_code),
                           static_cast<unsigned char>(size >> 8), static_cast<unsigned char>(size)};
  out->Write(head, 4);
  if (size) out->Write(ValueBytes(), static_cast<int>(size));
  return DHCP6_ERR_NONE;
}

int Dhcp6Option::Decode(IVStream* in) {
  if (!in) {
    NET_LOG(ERR, "<Bad Param> (%s), ret:%d(0x%x)", "input", 12, 12);
    return DHCP6_ERR_PARAM;
  }
  return DHCP6_ERR_NONE;
}

int Dhcp6Option::DecodeAddresses(Vector<VString>& list, const char* lengthError) {
  unsigned int size = ValueSize();
  if (size < 1 || size % kAddressSize != 0) {
    NET_LOG(ERR, "%s", lengthError);
    return DHCP6_ERR_MALFORMED;
  }
  list.Clear();
  unsigned char* b = ValueBytes();
  for (unsigned int i = 0; i < size; i += kAddressSize) {
    VString text;
    if (IVSockAddr::inet_ntop(6, b + i, text) && !text.IsEmpty()) list.PushBack(text);
  }
  return DHCP6_ERR_NONE;
}

int Dhcp6OptionDns::DecodeServerList() {
  if (_code != DHCP6_CODE_DNS_SERVERS) {
    NET_LOG(ERR, "invalid option code");
    return DHCP6_ERR_PARAM;
  }
  return DecodeAddresses(_servers, "invalid data length");
}

int Dhcp6OptionSip::DecodeServerList() {
  if (_code != DHCP6_CODE_SIP_SERVER_DOMAIN_NAME && _code != DHCP6_CODE_SIP_SERVER_ADDRESS) {
    NET_LOG(ERR, "invalid option code");
    return DHCP6_ERR_PARAM;
  }
  unsigned int size = ValueSize();
  if (size == 0) {
    NET_LOG(ERR, "data length is 0");
    return DHCP6_ERR_MALFORMED;
  }
  _servers.Clear();
  if (_code == DHCP6_CODE_SIP_SERVER_ADDRESS) return DecodeAddresses(_servers, "invalid data length");
  // The names are read from a copy, so the option's own value stays as received.
  VRefPtr<IVStream> copy;
  if (!IBaseApi::GetBaseFactory()->CreateStream(&copy) || copy.IsNull() || !_value->Copy(copy.Get())) {
    NET_LOG(ERR, "CreateStream fail");
    return DHCP6_ERR_MEMORY;
  }
  const unsigned char* b = copy->GetBasePtr();
  size = copy->GetDataSize();
  unsigned int i = 0;
  while (i < size) {
    VString name;
    // Labels up to the zero byte that ends the name (RFC 1035 3.1, no compression: RFC 8415 10).
    while (true) {
      if (i >= size) {
        NET_LOG(ERR, "invalid data length");
        return DHCP6_ERR_MALFORMED;
      }
      unsigned int n = b[i];
      if (n == 0) {
        ++i;
        break;
      }
      if (n > size - i - 1) {
        NET_LOG(ERR, "invalid data length");
        return DHCP6_ERR_MALFORMED;
      }
      if (!name.IsEmpty()) name += ".";
      name += VString(reinterpret_cast<const char*>(b + i + 1), static_cast<int>(n));
      i += 1 + n;
    }
    _servers.PushBack(name);
  }
  return DHCP6_ERR_NONE;
}
