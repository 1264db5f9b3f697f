// One established TCP or TLS connection of the SIP transport: received bytes framed into SIP
// messages for its ITcpChannelListener (the TCP transceiver), ordered writes through a write
// buffer and an unsent list, close listeners told once, the count of dialogs and transactions
// holding it, and a short history of the requests received on it. Made by
// SipFactory::CreateTcpChannel and owned by its socket set; stack thread only.
#ifndef SIPAPI_TCPCHANNEL_H
#define SIPAPI_TCPCHANNEL_H

#include <stdint.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "BaseApi/IRef.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/IVSocket.h"
#include "BaseApi/IVTimer.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VResource.h"
#include "BaseApi/Vector.h"
#include "KorvaneApi/ISipCallID.h"
#include "KorvaneApi/ISipPacket.h"
#include "KorvaneApi/ISipPacketList.h"
#include "KorvaneApi/ISipTag.h"
#include "TcpStreamFramer.h"

class ICrlfReceiveListener;
class IKorvaneResponse;
class ITcpChannelCloseListener;

class TcpChannel : public IRef, public IVSocketListener, public IVTimerListener {
 public:
  static const uint32_t kWriteBufferSize = 0xffff;
  static const uint32_t kHistoryPurgeMs = 10000;
  // Write results.
  enum { WRITE_OK = 0, WRITE_NO_ROOM = -30, WRITE_TOO_BIG = -40, WRITE_BAD = -1 };
  // SocketSend results.
  enum { SEND_DONE = 0, SEND_WAIT = -10, SEND_FAILED = -1 };

  struct TcpTransactionHistoryInfo {
    VString key;
    uint64_t expiry;
  };

  TcpChannel();
  ~TcpChannel() override;
  TcpChannel(const TcpChannel&) = delete;
  TcpChannel& operator=(const TcpChannel&) = delete;

  bool PreCreate();
  // peer: the far end as accept() gave it; without it the socket is asked. A peer that resets
  // at once can no longer be asked, and the address never changes for a connection.
  void SetSocket(IVSocket* socket, IVSockAddr* peer = nullptr);
  void SetTcpChannelListener(uint64_t listenerId) { _channelListenerId = listenerId; }
  void AddTcpChannelCloseListener(ITcpChannelCloseListener* listener);
  void RemoveTcpChannelCloseListener(ITcpChannelCloseListener* listener);
  IVSocket* GetSocket() { return _socket.Get(); }
  bool GetPeerSockAddr(IVSockAddr** out);
  // The peer as it was when the socket was set: still known once the socket has closed.
  IVSockAddr* GetPeerAtSet() { return _peerAtSet.Get(); }
  ISipPacket* GetLastSentPacket() { return _lastSent.Get(); }
  ISipPacketList* GetUnSentPacketList() { return _unsent.Get(); }
  bool Send(ISipPacket* packet);
  bool Send(ISipPacketList* packets);
  bool SendRawPacket(unsigned char* data, int length, ICrlfReceiveListener* listener);
  void AddHistory(VString callIdLocal, VString callIdGlobal, VString branch);
  bool HasHistory(VString callIdLocal, VString callIdGlobal, VString branch);
  void IncreaseOccupiedUnitCount() { ++_occupiedUnits; }
  void DecreaseOccupiedUnitCount();
  int GetOccupiedUnitCount() const { return _occupiedUnits; }
  bool IsClosed() const { return _closed; }
  // An accepted connection must bring a complete SIP message within ms of its accept, or it is
  // closed: a peer that connects and stays silent must not hold one of the few slots.
  void ExpectMessageWithin(uint32_t ms);
  bool IsAccepted() const { return _accepted; }
  bool HasReceivedMessage() const { return _receivedMessage; }
  // A request of ours went here: a peer we chose, not only one an answer went back to (a
  // connection opened for a response, RFC 3261 18.2.2, goes wherever its Via says).
  bool HasSentRequest() const { return _sentRequest; }
  // When the last complete message came, or the channel was made if none has (platform clock).
  uint64_t GetLastMessageTime() const { return _lastMessageAt; }
  uint32_t GetPendingWriteBytes() const { return _writeLength; }
  // A request received here is still being answered: answered provisionally and not finally
  // (a server transaction under way, an early dialog), or an INVITE accepted whose ACK may
  // still come. Such a connection is in use.
  bool HasAnswerUnderWay();
  // A call connected by a 2xx sent here whose dialog is still the stack's: the peer's BYE may
  // only come this way (a NAT before it). noted orders the 2xx sent on any connection, so that
  // of two carrying one dialog the later counts. The ended are forgotten here.
  struct CarriedDialog {
    std::string key;
    uint64_t noted;
  };
  std::vector<CarriedDialog> LiveDialogs();

  int OnSocketEvent(IVSocket* socket, int event, int error) override;
  int OnTimer(IVTimer* timer) override;

  // Closes once everything handed to the channel has gone to the socket (an ACK that ends the
  // connection must still leave).
  void CloseWhenFlushed();
  // Closes the socket and tells the close listeners, once.
  void SocketClosed(int reason);

 private:
  void OnRead();
  void OnWrite();
  int Write(ISipPacket* packet);
  int SocketSend();
  void SetTcpChannelMaintenance(ISipPacket* packet);
  // A complete message came: the first one ends the wait of ExpectMessageWithin.
  void NoteMessage();
  void FireOnMessage(VString header, VString body, IVSockAddr* source);
  void HistoryDelTimerSetter();
  void HistoryDeleter();
  // Follows the answers sent here for HasAnswerUnderWay.
  void NoteResponseSent(ISipPacket* packet);
  void NoteDialog(IKorvaneResponse* response, ISipCallID* callId);

  VRefPtr<IVSocket> _socket;
  VRefPtr<IVSockAddr> _peerAtSet;
  TcpStreamFramer _framer;
  char* _writeBuffer;
  uint32_t _writeLength;
  VRefPtr<ISipPacketList> _unsent;
  VRefPtr<ISipPacket> _lastSent;
  uint64_t _channelListenerId;
  uint64_t _crlfListenerId;
  Vector<uint64_t> _closeListeners;
  Vector<TcpTransactionHistoryInfo> _history;
  // How many entries of the history carry each key: a look-up per response must not walk
  // every request of the last Timer B.
  std::unordered_map<std::string, uint32_t> _historyKeys;
  // The requests being answered, by history key, each until when it may hold the connection.
  std::unordered_map<std::string, uint64_t> _answering;
  struct DialogNote {
    CarriedDialog carried;
    VRefPtr<ISipCallID> callId;
    VRefPtr<ISipTag> local;
    VRefPtr<ISipTag> remote;
  };
  std::vector<DialogNote> _dialogs;
  VRefPtr<IVTimer> _historyTimer;
  VRefPtr<IVTimer> _firstMessageTimer;
  uint32_t _firstMessageMs;
  uint64_t _lastMessageAt;
  bool _accepted;
  bool _receivedMessage;
  int _occupiedUnits;
  bool _writeReady;
  bool _closed;
  bool _closeWhenFlushed;
  bool _sentRequest = false;
  VResource _resource;
};

#endif
