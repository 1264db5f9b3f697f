// One DHCPv6 client/server message (RFC 8415 8): type, transaction id and options. Writes the
// client's Information-request, reads a server's Reply keeping its options 21, 22 and 23.
// Made by NetUtilFactory::CreateDhcp6Packet.
#ifndef NETUTILAPI_DHCP6PACKET_H
#define NETUTILAPI_DHCP6PACKET_H

#include "BaseApi/IRef.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/Vector.h"
#include "NetUtilApi/IDhcp6Option.h"

class IVStream;

class Dhcp6Packet : public IRef {
 public:
  Dhcp6Packet() = default;
  ~Dhcp6Packet() override = default;

  // Replaces out with the message; 0 or 12.
  int Encode(IVStream* out);
  // Reads the datagram in holds from the front; 0, 9, 11 or 12. Only a Reply (7) is read past
  // its type.
  int Decode(IVStream* in);
  void AddOption(IDhcp6Option* option);
  // Drops the first option of that code.
  void RemoveOption(Dhcp6OptionCode code);

  int messageType = 0;
  unsigned char transactionId[3] = {0, 0, 0};
  Vector<VRefPtr<IDhcp6Option> > options;
};

#endif
