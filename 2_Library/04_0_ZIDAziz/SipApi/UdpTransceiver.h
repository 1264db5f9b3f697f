// SIP over UDP for one stack: one non-blocking socket on the local address, one datagram per
// read event, repeats filtered against the input and output histories, every new message
// handed to the transceiver manager (ITransceiverListener), sent requests and reliable
// responses kept in its retransmission queue. Also sends raw datagrams (CRLF and STUN
// keep-alives) and hands their short answers to whoever sent them. Made by
// SipFactory::CreateUdpTransceiver, owned by the transceiver manager; stack thread only.
#ifndef SIPAPI_UDPTRANSCEIVER_H
#define SIPAPI_UDPTRANSCEIVER_H

#include <stdint.h>
#include <sys/socket.h>

#include "BaseApi/IRef.h"
#include "BaseApi/IVSocket.h"
#include "BaseApi/IVStream.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VRepeatedLine.h"
#include "BaseApi/VResource.h"
#include "BaseApi/Vector.h"
#include "IRetransmissionListener.h"
#include "KorvaneApi/ISipPacket.h"
#include "KorvaneApi/ISipParser.h"
#include "KorvaneApi/ISipVia.h"

class IKorvaneRequest;
class IKorvaneResponse;
class ICrlfReceiveListener;
class ISipRawPacketListener;
class ITransceiverListener;
class IVSockAddr;
class RetransmissionQueue;
class SipInputHistory;
class SipOutputHistory;

class UdpTransceiver : public IRef, public IRetransmissionListener, public IVSocketListener {
 public:
  // Start codes besides those of the socket.
  enum {
    START_OK = 0,
    START_BAD_ARGUMENT = -1,
    START_CREATE_FAIL = -3,
    START_BIND_FAIL = -12,
    START_ADDRESS_IN_USE = -13,
    START_BIND_NOT_SOCKET = -14,
    START_BIND_NETWORK_DOWN = -16,
    START_SOCKET_FAIL = -17,
    START_SOCKET_NETWORK_DOWN = -19,
  };
  static const int kTransport = 2;
  static const uint32_t kReceiveBufferSize = 65535;
  static const int kDatagramsPerRead = 64;

  struct RawPacketListener {
    VString address;
    int32_t port;
    uint64_t listenerId;
  };

  UdpTransceiver();
  ~UdpTransceiver() override;
  UdpTransceiver(const UdpTransceiver&) = delete;
  UdpTransceiver& operator=(const UdpTransceiver&) = delete;

  // 0, or a negative start code; bindError is set when the bind itself failed.
  int Start(IVSockAddr* local, bool* bindError);
  void Stop();
  void RetransmissionInit();
  void SetTransceiverListener(ITransceiverListener* listener);
  void SetLocalVia(ISipVia* via);
  IVSocket* GetSocket() { return _socket.Get(); }
  bool SendRequest(ISipPacket* packet);
  bool SendResponse(ISipPacket* packet, bool reliable);
  // Written once, kept in no history: a response of no transaction.
  bool SendStateless(ISipPacket* packet);
  // A request answered statelessly is not remembered: its retransmission is answered anew.
  void Forget(ISipID* id);
  bool SendRawPacket(const sockaddr* dest, int destLength, unsigned char* data, int length,
                     ICrlfReceiveListener* listener);
  bool SendRawPacket(unsigned char* bytes, unsigned int length, const sockaddr* dest,
                     int destLength, ISipRawPacketListener* listener);
  void StopRetransmission(ISipID* id, const VString& rack = VString());
  SipOutputHistory* GetSipOutputHistory() { return _outputHistory.Get(); }
  SipInputHistory* GetSipInputHistory() { return _inputHistory.Get(); }
  uint32_t GetPendingCount() const { return _pending.Size(); }

  int OnSocketEvent(IVSocket* socket, int event, int error) override;
  void OnRetransmit(ISipPacket* packet) override;
  void OnTimeout(ISipID* id, ISipMessage* message, bool isRequest) override;
  void OnSendError(ISipID* id, ISipMessage* message, bool isRequest) override;

 private:
  int FailStart(int code);
  void OnRead();
  // Takes one waiting datagram; false when none was there.
  bool ReadOne();
  void OnWrite();
  void OfferRawPacket(unsigned char* bytes, uint32_t length, IVSockAddr* sender);
  void PumpMessage(IVSockAddr* sender, ISipMessage* message);
  void FilterInputRequest(IKorvaneRequest* request);
  void FilterInputResponse(IKorvaneResponse* response);
  // 0 written, 1 kept pending (would block), -1 failed. resent: the packet went before (a
  // retransmission, an answer to a repeated request), and its trace then.
  int Write(ISipPacket* packet, bool resent = false);
  void ProcessSendOk(ISipPacket* packet, bool isRetransmission, bool reliable);
  bool ContainsPending(ISipPacket* packet) const;
  // Written now, or queued behind packets still pending; false when neither is possible.
  bool WriteOrQueue(ISipPacket* packet);
  // Writable readiness is asked for only while packets wait: a datagram socket is nearly
  // always writable, and every walk would wake for it.
  void WatchWrites();
  bool CheckRawDestination(const sockaddr* dest, int destLength) const;
  void WriteLog(bool isError, bool isOutgoing, const unsigned char* data, int length,
                const VString& address, int port, int transmissionCount, bool resent = false);
  ITransceiverListener* Listener();

  VRefPtr<IVSocket> _socket;
  VRefPtr<IVStream> _receiveBuffer;
  Vector<VRefPtr<ISipPacket> > _pending;
  VRefPtr<ISipParser> _parser;
  VRefPtr<RetransmissionQueue> _queue;
  VRefPtr<SipInputHistory> _inputHistory;
  VRefPtr<SipOutputHistory> _outputHistory;
  VRefPtr<ISipVia> _localVia;
  uint64_t _listenerId;
  uint64_t _crlfListenerId;
  VString _crlfAddress;  // where the last CRLF ping went
  int _crlfPort;
  Vector<RawPacketListener> _rawListeners;
  // Complaints about what strangers send: a flood of them leaves a line a while.
  VRepeatedLine _unparsedLine;
  VRepeatedLine _notSipLine;
  VResource _resource;
};

#endif
