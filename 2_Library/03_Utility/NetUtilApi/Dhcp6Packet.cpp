#include "NetUtilApi/Dhcp6Packet.h"

#include "BaseApi/IVStream.h"
#include "Dhcp6Option.h"
#include "NetUtilCommon.h"
#include "NetUtilFactory.h"

namespace {

const int kReply = 7;

}  // namespace

void Dhcp6Packet::AddOption(IDhcp6Option* option) {
  if (option) options.PushBack(VRefPtr<IDhcp6Option>(option));
}

void Dhcp6Packet::RemoveOption(Dhcp6OptionCode code) {
  for (uint32_t i = 0; i < options.Size(); ++i) {
    if (options[i]->GetCode() == code) {
      options.RemoveAt(i);
      return;
    }
  }
}

int Dhcp6Packet::Encode(IVStream* out) {
  if (!out) {
    NET_LOG(ERR, "<Bad Param> (%s), ret:%d(0x%x)", "output", 12, 12);
    return DHCP6_ERR_PARAM;
  }
  out->Reset();
  out->Write(static_cast<unsigned char>(messageType));
  out->Write(transactionId, 3);
  for (uint32_t i = 0; i < options.Size(); ++i) {
    Dhcp6Option* option = dynamic_cast<Dhcp6Option*>(options[i].Get());
    if (!option) continue;
    int result = option->Encode(out);
    if (result != 0) return result;
  }
  return DHCP6_ERR_NONE;
}

int Dhcp6Packet::Decode(IVStream* in) {
  if (!in) {
    NET_LOG(ERR, "<Bad Param> (%s), ret:%d(0x%x)", "input", 12, 12);
    return DHCP6_ERR_PARAM;
  }
  unsigned char type = 0;
  if (in->Read(&type, 1) != 1) {
    NET_LOG(ERR, "Empty DHCPv6 message");
    return DHCP6_ERR_MALFORMED;
  }
  messageType = type;
  if (messageType != kReply) return DHCP6_ERR_NONE;
  if (in->Read(transactionId, 3) != 3) {
    NET_LOG(ERR, "DHCPv6 message too short");
    return DHCP6_ERR_MALFORMED;
  }
  while (in->GetDataSize() > 0) {
    unsigned char head[4];
    if (in->Read(head, 4) != 4) {
      NET_LOG(ERR, "DHCPv6 option header cut short");
      return DHCP6_ERR_MALFORMED;
    }
    int code = (head[0] << 8) | head[1];
    unsigned int length = static_cast<unsigned int>((head[2] << 8) | head[3]);
    if (length > in->GetDataSize()) {
      NET_LOG(ERR, "DHCPv6 option(%d) value cut short", code);
      return DHCP6_ERR_MALFORMED;
    }
    if (code == DHCP6_CODE_SIP_SERVER_DOMAIN_NAME || code == DHCP6_CODE_SIP_SERVER_ADDRESS ||
        code == DHCP6_CODE_DNS_SERVERS) {
      VRefPtr<IDhcp6Option> option;
      int result = NetUtilFactory::Get()->CreateDhcp6Option(&option, static_cast<Dhcp6OptionCode>(code),
                                                            in->GetBasePtr(), length);
      if (result != 0) return result;
      AddOption(option.Get());
    }
    in->Delete(static_cast<int>(length));
  }
  return DHCP6_ERR_NONE;
}
