// Entry point of the TLS component: makes the TLS sockets (an IVSocket running TLS over a
// base socket) for SIP over TLS and HTTPS, and reaches the store of TLS settings records.
// One process-wide object, never released by its users; used on the thread that pumps the
// IMS side (or the HTTP client's thread).
#ifndef TLSAPI_ITLSFACTORY_H
#define TLSAPI_ITLSFACTORY_H

class ITlsNegoManager;
class IVSocket;

// TLS versions for SetMinTlsVersion (the protocol's own numbers).
enum : int {
  TLS_API_VERSION_1_2 = 0x0303,
  TLS_API_VERSION_1_3 = 0x0304,
};

class ITlsFactory {
 public:
  static ITlsFactory* GetTlsFactory();
  static ITlsNegoManager* GetTlsNegoManager();

  // A new TLS socket (count 1, owned by the caller) with no certificate, key or trust files
  // of its own and cipher type -1. As a client it checks the server's certificate against
  // the address it connected to; prefer the form with the peer's name.
  virtual bool CreateTlsSocket(IVSocket** newSocket) = 0;
  virtual ~ITlsFactory() = default;

  // The same for a client that expects peerName (a host name, or an IP address text): a
  // host name goes out as SNI, and the server's certificate must be issued for that name.
  virtual bool CreateTlsSocket(IVSocket** newSocket, const char* peerName) = 0;
  // Lowest TLS version that sockets made from now on negotiate: TLS_API_VERSION_1_2 (the
  // default) or TLS_API_VERSION_1_3; false, and no change, for any other value.
  virtual bool SetMinTlsVersion(int version) = 0;
  virtual int GetMinTlsVersion() const = 0;
};

#endif
