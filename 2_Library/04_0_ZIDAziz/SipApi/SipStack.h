// The running SIP stack of the stack manager: its local address and transport (the
// transceiver manager it starts and listens to), the outbound proxy, the public URI and
// Call-ID making. Made by SipFactory::CreateSipStack when the stack manager starts; stack
// thread only.
#ifndef SIPAPI_SIPSTACK_H
#define SIPAPI_SIPSTACK_H

#include <stdint.h>

#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "BaseApi/IRef.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VResource.h"
#include "BaseApi/Vector.h"
#include "SipApi/ISipMessageSendingListener.h"
#include "SipApi/ISipRequest.h"
#include "ITransceiverManagerListener.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "KorvaneApi/ISipCallID.h"
#include "KorvaneApi/ISipUri.h"

class SipDialog;
class ISipRouteList;
class ISipStackListener;
class ISipTag;
class InviteClientTransaction;
class InviteServerTransaction;
class NonInviteClientTransaction;
class NonInviteServerTransaction;
class TransceiverManager;

// The dialog table's Call-IDs, spread over shards of their own: growing one shard rebuilds
// only its share of the table (the whole table of a few ten thousand Call-IDs took tens of
// milliseconds, long enough under load for the socket's queue to overflow).
class SipDialogShards {
 public:
  using Chain = std::vector<VRefPtr<SipDialog> >;
  // The Call-ID's chain; null when it has none.
  Chain* Find(const std::string& key) {
    Shard& shard = ShardOf(key);
    auto it = shard.find(key);
    return it == shard.end() ? nullptr : &it->second;
  }
  // The Call-ID's chain, made empty when it had none. Other chains' addresses may change.
  Chain& At(const std::string& key);
  void Erase(const std::string& key);
  // Every chain until visit returns true; true when it did.
  template <class Visit>
  bool Any(Visit visit) {
    for (Shard& shard : _shards) {
      for (auto& entry : shard) {
        if (visit(entry.second)) return true;
      }
    }
    return false;
  }
  void Clear();

 private:
  using Shard = std::unordered_map<std::string, Chain>;
  static constexpr size_t kShards = 64;
  Shard& ShardOf(const std::string& key) {
    return _shards[(std::hash<std::string>()(key) >> 24) % kShards];
  }
  Shard _shards[kShards];
};

class SipStack : public IRef, public ITransceiverManagerListener {
 public:
  SipStack();
  ~SipStack() override;
  SipStack(const SipStack&) = delete;
  SipStack& operator=(const SipStack&) = delete;

  // Binds the transport on the local IP (index -1: the main one) and the port; the port bound
  // is written back. 0, -1 no port pointer, -24 no local IP, -3 internal, or the transport's.
  int Start(unsigned short* localPort, int localIpIndex, bool autoRebind, unsigned rebindLimit);
  void Stop();
  IVSockAddr* GetLocalAddress() { return _localAddr.Get(); }
  int GetStartError() const { return _startError; }

  // From the configured proxy text and its address part (host, or host:port).
  bool SetOutboundProxy(VString uri, VString address);
  void SetOutboundProxy(ISipUri* proxy) { _outboundProxy = proxy; }
  // A new copy of the outbound proxy URI; false without one or when the copy fails.
  bool CopyOutboundProxy(ISipUri** copy);
  bool SetMyPublicUri(VString uri);
  const VString& GetMyPublicUri() const { return _myPublicUri; }
  // A new Call-ID: a local part of the configured length from the secure random source,
  // "@" and the local address.
  bool CreateCallID(ISipCallID** callId);

  // A new dialog in the table (with the smallest free number); with an outbound proxy its
  // initial route set is routeList, or a route to the proxy when routeList is null.
  bool CreateSipDialog(SipDialog** dialog, ISipRouteList* routeList);
  // Re-files a dialog of the table whose Call-ID changed (called by the dialog).
  void OnDialogCallIDChanged(SipDialog* dialog, ISipCallID* old);
  bool GetSipDialog(int id, SipDialog** out);
  // The first dialog of the table with this Call-ID that the tags match (RFC 3261 12.2.2).
  bool GetSipDialog(ISipCallID* callId, ISipTag* localTag, ISipTag* remoteTag, SipDialog** out);
  // A dialog of the table with these tags is confirmed: a call the user is in.
  bool HasConfirmedDialog(ISipCallID* callId, ISipTag* localTag, ISipTag* remoteTag);
  void ReleaseSipDialog(SipDialog* dialog);
  // The dialog of a request this side sent (its From tag ours, its To tag the peer's); a
  // CANCEL finds the trying, early or confirmed dialog of its From tag.
  bool GetLocalSipDialog(IKorvaneRequest* request, SipDialog** out);
  uint32_t GetDialogCount() const { return static_cast<uint32_t>(_dialogCount); }
  // Over every dialog of the table: SipDialog::GetPendingRequestCount.
  uint32_t GetPendingRequestCount(int method);
  void ReceiveRequest(IKorvaneRequest* request);
  void ReceiveResponse(IKorvaneResponse* response);
  // The transport's reports about messages the stack sent, to their dialog.
  void TimeoutResponse(IKorvaneRequest* request);
  void TimeoutAck(IKorvaneResponse* response);
  void SendErrRequest(IKorvaneRequest* request);
  void SendErrReliableResponse(IKorvaneResponse* response);

  // Dialog events to the stack listener (the event dispatcher).
  void FireReceiveResponse(SipDialog* dialog, InviteClientTransaction* transaction);
  void FireTimeoutResponse(SipDialog* dialog, InviteClientTransaction* transaction);
  void FireReceiveResponse(SipDialog* dialog, NonInviteClientTransaction* transaction);
  void FireTimeoutResponse(SipDialog* dialog, NonInviteClientTransaction* transaction);
  void FireReceiveInvite(SipDialog* dialog, InviteServerTransaction* transaction);
  void FireTimeoutAck(SipDialog* dialog, InviteServerTransaction* transaction);
  void FireErrorResponseAcked(SipDialog* dialog, InviteServerTransaction* transaction);
  void FireReceiveRequest(SipDialog* dialog, NonInviteServerTransaction* transaction);
  void FireReceiveErrRequest(SipDialog* dialog, int method, int reason);
  void FireSendErrRequest(SipDialog* dialog, InviteClientTransaction* transaction);
  void FireSendErrRequest(SipDialog* dialog, NonInviteClientTransaction* transaction);
  void FireSendErrReliableResponse(SipDialog* dialog, InviteServerTransaction* transaction);

  // Sending for the dialogs: SIP identity, common headers, User-Agent, transport.
  bool SendRequest(IKorvaneRequest* request);
  bool SendResponse(IKorvaneResponse* response);
  // Whether value is a User-Agent value (RFC 3261 20.41).
  bool CheckUserAgentABNF(VString value);
  void SetViaRport(bool on) { _viaRport = on; }

  // Headers put into every request (response) the stack sends, in the order added; an
  // identical name and value is kept once.
  struct CommonHeader {
    VString name;
    VString value;
  };
  void AddCommonRequestHeaders(VString name, VString value);
  void AddCommonResponseHeaders(VString name, VString value);
  // Removes the first entry of that name.
  void RemoveCommonRequestHeader(VString name);
  void RemoveCommonResponseHeader(VString name);
  const Vector<CommonHeader>& GetCommonRequestHeaders() const { return _commonRequestHeaders; }
  const Vector<CommonHeader>& GetCommonResponseHeaders() const { return _commonResponseHeaders; }
  void SetSipMessageSendingListener(ISipMessageSendingListener* listener) {
    _sendingListenerId = listener ? listener->GetID() : 0;
  }
  uint64_t GetSipMessageSendingListenerId() const { return _sendingListenerId; }

  // The last received request (response: by CSeq method) of that method name, or the most
  // recent one of any method for null; borrowed, null when none.
  virtual ISipRequest* GetLastReceivedRequest(const char* method);
  virtual ISipResponse* GetLastReceivedResponse(const char* method);
  // The body of the last received alternative-service (or PIDF) document.
  virtual VString GetLastReceivedAlternativeServiceDoc() { return _alternativeServiceDoc; }
  // The last message received of a method. Its copy for the stack's users is made when first
  // asked for: most messages are never asked about, and copying each cost every message.
  template <class Received, class Copy>
  struct LastReceived {
    int method;
    VRefPtr<Received> received;  // not copied yet; null once it is
    VRefPtr<Copy> copy;          // the copy made last
  };
  void SetLastReceivedRequest(IKorvaneRequest* request);
  void SetLastReceivedResponse(IKorvaneResponse* response);

  // The one listener of the stack's dialog events (the event dispatcher), by identifier.
  void SetSipStackListener(VListener* listener) { _stackListenerId = listener ? listener->GetID() : 0; }
  uint64_t GetSipStackListenerId() const { return _stackListenerId; }

  void SetTransceiverManager(TransceiverManager* manager);
  TransceiverManager* GetTransceiverManager() { return _transceiverManager.Get(); }

  void OnInputRequest(IKorvaneRequest* request) override;
  bool HasDialogOf(IKorvaneRequest* request) override;
  void OnTimeoutRequest(IKorvaneRequest* request) override;
  void OnTimeoutReliableResponse(IKorvaneResponse* response) override;
  void OnInputResponse(IKorvaneResponse* response) override;
  void OnSendErrRequest(IKorvaneRequest* request) override;
  void OnSendErrReliableResponse(IKorvaneResponse* response) override;

 private:
  void ClearDialogs();
  // Logs and says so when the stack is stopped (no local address, no outbound proxy).
  bool IsStopped();
  template <class M>
  bool SentMessageDialog(M* message, bool byTags, SipDialog** dialog);
  ISipStackListener* StackListener(const char* warning);
  // A 2xx of a fork other than the one kept's dialog: acknowledged and ended by BYE on a
  // dialog of its own, the kept one unchanged.
  void EndOtherFork(SipDialog* kept, IKorvaneResponse* response);
  static void AddCommonHeader(Vector<CommonHeader>& headers, const VString& name,
                              const VString& value);
  static void RemoveCommonHeader(Vector<CommonHeader>& headers, const VString& name);
  template <class M>
  void AskSendingListener(M* message, int code, int method);

  VRefPtr<IVSockAddr> _localAddr;
  VRefPtr<ISipUri> _outboundProxy;
  VString _myPublicUri;
  VRefPtr<TransceiverManager> _transceiverManager;
  int _startError;
  uint64_t _stackListenerId = 0;
  uint64_t _sendingListenerId = 0;
  // Nothing sets it yet; requests go without rport unless asked.
  bool _viaRport = false;
  Vector<CommonHeader> _commonRequestHeaders;
  Vector<CommonHeader> _commonResponseHeaders;
  // At most one entry per method number, the most recent last.
  Vector<LastReceived<IKorvaneRequest, ISipRequest> > _lastReceivedRequests;
  Vector<LastReceived<IKorvaneResponse, ISipResponse> > _lastReceivedResponses;
  VString _alternativeServiceDoc;
  // The table: per Call-ID, the dialogs in the order they entered.
  SipDialogShards _dialogs;
  size_t _dialogCount = 0;
  int _nextDialogId = 0;
  std::set<int> _freeDialogIds;
  VResource _resource;
};

#endif
