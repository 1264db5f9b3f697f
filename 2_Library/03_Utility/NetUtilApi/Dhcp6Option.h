// DHCPv6 options: code, length and value on the wire, and the typed SIP and DNS server options
// that turn their value into name or address texts. Made by NetUtilFactory::CreateDhcp6Option.
#ifndef NETUTILAPI_DHCP6OPTION_H
#define NETUTILAPI_DHCP6OPTION_H

#include "BaseApi/IVStream.h"
#include "BaseApi/VRefPtr.h"
#include "NetUtilApi/IDhcp6Option.h"

class Dhcp6Option : public virtual IDhcp6Option {
 public:
  Dhcp6Option();
  ~Dhcp6Option() override = default;

  Dhcp6OptionCode GetCode() override { return _code; }
  IVStream* GetValue() override { return _value.Get(); }

  void SetCode(Dhcp6OptionCode code) { _code = code; }
  // Appends the bytes to the value.
  void SetValue(unsigned char* data, unsigned int length);
  // Appends code, length and value; 0, or 12 for a null stream.
  int Encode(IVStream* out);
  // Reading happens in the message: 0, or 12 for a null stream.
  int Decode(IVStream* in);

 protected:
  unsigned int ValueSize() { return _value.IsNull() ? 0 : _value->GetDataSize(); }
  unsigned char* ValueBytes() { return _value.IsNull() ? nullptr : _value->GetBasePtr(); }
  // Every 16-byte block as IPv6 text into list; 9 when the value is no such blocks.
  int DecodeAddresses(Vector<VString>& list, const char* lengthError);

  Dhcp6OptionCode _code = static_cast<Dhcp6OptionCode>(0);
  VRefPtr<IVStream> _value;
};

class Dhcp6OptionDns : public IDhcp6OptionDns, public Dhcp6Option {
 public:
  void GetDnsServerList(Vector<VString>& out) override { out = _servers; }
  // Option 23: 0, 9 or 12.
  int DecodeServerList();

 private:
  Vector<VString> _servers;
};

class Dhcp6OptionSip : public IDhcp6OptionSip, public Dhcp6Option {
 public:
  void GetSipServerList(Vector<VString>& out) override { out = _servers; }
  // Options 21 and 22: 0, 9, 11 or 12.
  int DecodeServerList();

 private:
  Vector<VString> _servers;
};

#endif
