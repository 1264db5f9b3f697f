// The DNS client (one query at a time, Stack thread only), and the name conversions between
// dotted text and DNS labels (RFC 1035 3.1, 4.1.4) that the message reader uses.
#ifndef NETUTILAPI_DNSCLIENT_H
#define NETUTILAPI_DNSCLIENT_H

#include <stdint.h>

#include "BaseApi/IVSockAddr.h"
#include "BaseApi/IVSocket.h"
#include "BaseApi/IVTimer.h"
#include "BaseApi/VRefPtr.h"
#include "DnsCache.h"
#include "DnsStreamExchange.h"
#include "NetUtilApi/DnsPacket.h"
#include "NetUtilApi/IDnsClient.h"

class DnsClient : public IDnsClient,
                  public IVTimerListener,
                  public IVSocketListener,
                  private DnsStreamExchange::Owner {
 public:
  DnsClient() = default;
  virtual ~DnsClient();
  DnsClient(const DnsClient&) = delete;
  DnsClient& operator=(const DnsClient&) = delete;

  void AddDnsServer(VString address, unsigned short port) override;
  void RemoveDnsServer(VString address, unsigned short port) override;
  void RemoveDnsServers() override;
  void RemoveDnsCaches() override;
  int Resolve(VString name, DnsType type, IDnsEventListener* listener, int localIpIndex,
              int timeout, int interval) override;
  void Uninit() override;

  int CreateDnsRequest(DnsPacket** out, VString name, DnsType type);
  int SendDnsRequest(DnsPacket* query);
  int FindDnsServer(VString address, unsigned short port);
  void OnReceive(IVSocket* socket, int error);
  int OnTimer(IVTimer* timer) override;
  int OnSocketEvent(IVSocket* socket, int event, int error) override;

  // Size of the buffers decoded names are built in: at most 255 characters and the NUL.
  static const unsigned int kNameBufferSize = 256;

  // Writes the length characters of dotted as labels and a final zero into out, which holds
  // length + 2 bytes. One length byte per dot-separated piece; nothing is checked.
  static void ChagneToDnsNameFormat(unsigned char* out, unsigned char* dotted, unsigned int length);

  // Reads the (possibly compressed) name at position of the message of length bytes into name
  // (kNameBufferSize bytes, dotted, NUL-terminated); count receives the bytes the name takes at
  // position. False, with an empty name, when the name runs outside the message, a pointer does
  // not point back before the label it stands for (so no loop), or the text would not fit.
  static bool ReadName(unsigned char* position, unsigned char* message, unsigned int length,
                       int* count, unsigned char* name);

  // The labels (at most length bytes, ended by a zero) as dotted text, NUL-terminated, into out
  // (which may be labels itself). False when the labels do not end within length.
  static bool ChangeToDottedNameFormat(unsigned char* out, unsigned char* labels,
                                       unsigned int length);

 private:
  void OnStreamMessage(const unsigned char* data, int length) override;
  void OnStreamFailed() override;
  // The index of sender among the servers the running query went to, or -1.
  int QueryServerOf(const sockaddr_storage& sender);
  // Ends the query with the answer of the server at index (over UDP), or of the TCP exchange
  // (index -1).
  void TakeAnswer(DnsPacket* response, int decoded, int index);
  // The current server failed the query: the next one is asked, or the query fails with error.
  void NextServer(IDnsEventListener* listener, int error);
  bool ArmTimer(int ms);
  IDnsEventListener* Listener();
  // Ends the query and tells the listener, when there is one, of error.
  void Fail(IDnsEventListener* listener, int error);

  Vector<VRefPtr<IVSockAddr> > _servers;
  DnsCache _cache;
  uint16_t _requestId = 0;
  VRefPtr<DnsPacket> _request;
  VRefPtr<IVTimer> _timer;
  uint64_t _listenerId = 0;
  unsigned long long _deadline = 0;
  int _timeout = 0;
  int _interval = 0;
  VRefPtr<IVSocket> _socket;
  int _serverIndex = 0;
  VString _localText;  // the local address of the running query
  DnsStreamExchange _stream{this};
};

#endif
