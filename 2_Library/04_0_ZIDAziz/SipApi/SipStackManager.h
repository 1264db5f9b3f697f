// The one ISipStackManager: keeps the configuration in use (the defaults while stopped) for
// every component of the stack. Made on first use through the SIP factory. Stack thread.
#ifndef SIPAPI_SIPSTACKMANAGER_H
#define SIPAPI_SIPSTACKMANAGER_H

#include <stdint.h>

#include "BaseApi/VRefPtr.h"
#include "BaseApi/Vector.h"
#include "BaseApi/VResource.h"
#include "SipApi/ISipStackManager.h"
#include "SipApi/QSipStackConfig.h"
#include "KorvaneApi/ISipContactList.h"
#include "KorvaneApi/ISipRouteList.h"
#include "SipApi/ISipTcpListeners.h"
#include "SipStack.h"
#include "SipStackEventDispatcher.h"

class ISipTransceiverManager;
class IVSocket;
class TransceiverManager;

class SipStackManager : public ISipStackManager {
 public:
  SipStackManager();
  ~SipStackManager() override;
  SipStackManager(const SipStackManager&) = delete;
  SipStackManager& operator=(const SipStackManager&) = delete;

  static SipStackManager* Get();

  int Start(QSipStackConfig config, ISipStackStateListener* listener) override;
  QSipStackConfig* GetConfig() override { return &_config; }
  void Stop() override;
  bool IsStarted() override { return _started; }
  bool GetLocalAddress(VString& address, unsigned int& port) override;
  bool SetOutboundProxy(VString uri) override;
  int GetLastError() override { return _lastError; }

  // The running stack; null while stopped.
  SipStack* GetSipStack() { return _sipStack.Get(); }
  void SetSipStack(SipStack* stack);

  // Forwards to the running stack's transport ("SipStack is NULL" while stopped).
  void SetAutoSendTrying(bool on) override;
  bool GetAutoSendTrying() const { return _autoSendTrying; }
  void SetUseViaKeepParameter(bool on) override;
  void RetransmissionInit() override;
  int SetSockOpt(int socketType, int option, const void* value, int length, int level) override;
  void SetTcpConnectListener(ISipTcpConnectListener* listener) override;
  void SetTcpCloseListener(ISipTcpCloseListener* listener) override;
  void SetTcpChannelReusingType(int type) override;
  void AddTcpConnectListener(ISipTcpConnectListener* listener) override;
  void RemoveTcpConnectListener(ISipTcpConnectListener* listener) override;
  void AddTcpCloseListener(ISipTcpCloseListener* listener) override;
  void RemoveTcpCloseListener(ISipTcpCloseListener* listener) override;
  // Type 2: the UDP transceiver's socket; any other type null.
  IVSocket* GetSocket(int socketType, IVSockAddr* peer) override;
  ISipTransceiverManager* GetTransceiverManager() override;
  bool ChangeViaSentByToPublicAddr(VString address, unsigned int port) override;
  void EnableTls() override;
  uint32_t GetPendingRequestCount(int method) override;

  // The running stack's common headers and sending listener ("SipStack is NULL" while
  // stopped).
  void AddCommonRequestHeader(const char* name, const char* value) override;
  void AddCommonRequestHeaders(ISipHeaders* headers) override;
  void AddCommonResponseHeader(const char* name, const char* value) override;
  void AddCommonResponseHeaders(ISipHeaders* headers) override;
  void RemoveCommonRequestHeader(const char* name) override;
  void RemoveCommonRespnoseHeader(const char* name) override;
  void SetSipMessageSendingListener(ISipMessageSendingListener* listener) override;
  ISipRequest* GetLastReceivedRequest(const char* method) override;
  ISipResponse* GetLastReceivedResponse(const char* method) override;
  VString GetLastReceivedAlternativeServiceDoc() override;

  // The common Contact: kept with or without a running stack, dropped by Stop. address, when
  // given, becomes the host and port of every contact's URI.
  bool SetContactAddr(const char* contact, IVSockAddr* address);
  ISipContactList* GetContactAddr() { return _contactList.Get(); }
  bool SetContact(const char* contact) override { return SetContactAddr(contact, nullptr); }
  bool GetContact(VString& contact, VString& params) override;

  // The service route set the usages put into their requests.
  void SetServiceRoute(VString serviceRoute) override;
  void SetServiceRouteList(ISipRouteList* list);
  ISipRouteList* GetServiceRouteList() { return _serviceRouteList.Get(); }

  SipStackEventDispatcher* GetDispatcher() { return _dispatcher.Get(); }
  void AddNewDialogListener(ISipStackListener* listener);
  void RemoveNewDialogListener(ISipStackListener* listener);
  void AddSipStackListener(SipDialog* dialog, ISipStackListener* listener);
  void RemoveSipStackListener(SipDialog* dialog, ISipStackListener* listener);
  void ReleaseSipDialog(SipDialog* dialog);

  // Whether a NAT keep-alive runs.
  void SetNatRefreshActivated(bool on) override { _natRefreshActivated = on; }
  bool GetNatRefreshActivated() override { return _natRefreshActivated; }
  // The running stack's outbound proxy address and port; false without one.
  bool GetOutboundProxyAddress(VString& host, unsigned& port) override;
  // The user's own network, each by address and port: the outbound proxy's destination and
  // the flow the last registration answer came over (TCP or TLS).
  struct OwnAddress {
    VString address;
    unsigned port;
  };
  Vector<OwnAddress> OwnNetwork();
  bool IsOwnNetwork(const VString& address, unsigned int port) override;
  static bool Among(const Vector<OwnAddress>& own, const VString& address, unsigned port);
  void SetRegistrationFlow(const VString& address, unsigned port);

  // Reports code to the stack state listener, when there is one.
  void FireStackError(int code);

 private:
  // The running stack's transport; null (logged) while stopped.
  TransceiverManager* Transport(const char* why);
  // The running stack; null, logged "SipStack is NULL", while stopped.
  SipStack* Stack();
  int StackStarter(VString outboundProxy, VString localIp, unsigned short port);
  VRefPtr<SipStack> _sipStack;
  VRefPtr<SipStackEventDispatcher> _dispatcher;
  VRefPtr<ISipContactList> _contactList;
  VRefPtr<ISipRouteList> _serviceRouteList;
  bool _autoSendTrying = false;
  VString _flowAddress;
  unsigned _flowPort = 0;
  uint64_t _stateListenerId;
  bool _natRefreshActivated;
  bool _started;
  int _lastError;
  QSipStackConfig _config;
  VResource _resource;
};

#endif
