// One DNS exchange over TCP (RFC 7766, RFC 1035 4.2.2), for a question whose UDP answer came
// truncated: connects to the server that truncated, writes the query with its two-byte length
// and reads one length-prefixed message back. Owned by a DNS client, which it tells of the
// message or of the failure; Stack thread only.
#ifndef NETUTILAPI_DNSSTREAMEXCHANGE_H
#define NETUTILAPI_DNSSTREAMEXCHANGE_H

#include <vector>

#include "BaseApi/IVSockAddr.h"
#include "BaseApi/IVSocket.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "NetUtilApi/DnsPacket.h"

class DnsStreamExchange : public IVSocketListener {
 public:
  class Owner {
   public:
    // data holds one whole message; the owner may stop or restart the exchange from here.
    virtual void OnStreamMessage(const unsigned char* data, int length) = 0;
    // The connection failed or closed before a whole message came.
    virtual void OnStreamFailed() = 0;

   protected:
    ~Owner() = default;
  };

  explicit DnsStreamExchange(Owner* owner) : _owner(owner) {}
  ~DnsStreamExchange() override { Stop(); }
  DnsStreamExchange(const DnsStreamExchange&) = delete;
  DnsStreamExchange& operator=(const DnsStreamExchange&) = delete;

  // Connects from localAddress (the text of the query's local address) to server and sends
  // the query once connected; false when the connection cannot be tried.
  bool Start(const VString& localAddress, IVSockAddr* server, DnsPacket* query);
  // Closes the connection; nothing more is told.
  void Stop();
  bool Running() const { return !_socket.IsNull(); }
  // The server the exchange talks to, or null.
  IVSockAddr* Server() const { return _server.Get(); }

  int OnSocketEvent(IVSocket* socket, int event, int error) override;

 private:
  void Flush();
  void Read();
  void Failed();

  Owner* _owner;
  VRefPtr<IVSocket> _socket;
  VRefPtr<IVSockAddr> _server;
  std::vector<unsigned char> _out;
  std::vector<unsigned char> _in;
};

#endif
