// A SIP message in transit: its bytes, transport, connection, identity and compression flag.
// Made by IKorvaneFactory::CreateSipPacket and filled by the message writer; used on the
// thread that pumps the SIP stack (no lock of its own).
#ifndef KORVANEAPI_CSIPPACKET_H
#define KORVANEAPI_CSIPPACKET_H

#include "BaseApi/IVSimplePacket.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/VRefPtr.h"
#include "KorvaneApi/ISipID.h"
#include "KorvaneApi/ISipMessage.h"
#include "KorvaneApi/ISipPacket.h"

class CSipPacketBytes;

class CSipPacket : public ISipPacket {
 public:
  // A written packet: its bytes (length bytes of text, a zero byte behind) going to address,
  // the packet and the bytes' object made in one heap block (one allocation instead of two,
  // no factory call); each object keeps its own count. Null when no memory is left.
  static CSipPacket* MakeWritten(const char* text, unsigned int length, IVSockAddr* address);
  // The same going to a copy of source with the given port, the copy made in the block too
  // (its own count; the host name a copy of its own, so nothing is shared with the source).
  static CSipPacket* MakeWritten(const char* text, unsigned int length, const IVSockAddr* source,
                                 unsigned short port);

  CSipPacket() = default;
  ~CSipPacket() override = default;

  bool IsIsomorphic(ISipPacket* other) override;
  bool IsIsomorphic(ISipID* id) override;
  bool IsTriggeredBy(ISipID* id) override;
  bool put_Transport(int transport) override;
  bool put_Connection(IVSockAddr* connection) override;
  bool put_SipID(ISipID* id) override;
  bool put_TovraPacket(IVSimplePacket* bytes) override;
  bool put_Compression(bool compressed) override;
  bool put_SipMessage(ISipMessage* message) override;
  bool get_TovraPacket(IVSimplePacket** bytes) override;
  bool get_Connection(IVSockAddr** connection) override;
  void get_Transport(int* transport) override;
  bool get_SipID(ISipID** id) override;
  bool get_Compression(bool* compressed) override;
  bool get_SipMessage(ISipMessage** message) override;

 private:
  static CSipPacket* MakeIn(const char* text, unsigned int length, IVSockAddr* address,
                            const IVSockAddr* source, unsigned short port);

  VRefPtr<IVSockAddr> m_connection;
  VRefPtr<ISipID> m_identity;
  bool m_compression = false;
  int m_transport = -1;
  VRefPtr<IVSimplePacket> m_bytes;
  VRefPtr<ISipMessage> m_message;
};

// The bytes of one written message and their address, the object and the bytes (and the zero
// byte behind them) in one heap block: one allocation per packet instead of two. Later bytes
// that do not fit the block's room go to a simple packet of their own. Same thread rule as the
// packet.
class CSipPacketBytes : public IVSimplePacket {
  friend class CSipPacket;

 public:
  // A copy of length bytes of text with the address; null when no memory is left.
  static IVSimplePacket* Make(const char* text, unsigned int length, IVSockAddr* address);

  ~CSipPacketBytes() override = default;
  CSipPacketBytes(const CSipPacketBytes&) = delete;
  CSipPacketBytes& operator=(const CSipPacketBytes&) = delete;

  unsigned int get_DataLength() const override { return m_length; }
  const unsigned char* get_Data() const override { return m_data; }
  bool put_Data(unsigned char* data, unsigned int length) override;
  IVSockAddr* get_SockAddr() const override { return m_address.Get(); }
  void put_SockAddr(IVSockAddr* address) override { m_address = address; }
  void Dump() const override;

 protected:
  explicit CSipPacketBytes(unsigned int room) : m_room(room) {}

 private:
  unsigned char* Inline();
  void Fill(const char* text, unsigned int length, IVSockAddr* address);

  const unsigned char* m_data = nullptr;  // the inline room, or m_larger's bytes
  unsigned int m_length = 0;
  unsigned int m_room;  // inline bytes, the zero byte not counted
  VRefPtr<IVSimplePacket> m_larger;
  VRefPtr<IVSockAddr> m_address;
};

#endif
