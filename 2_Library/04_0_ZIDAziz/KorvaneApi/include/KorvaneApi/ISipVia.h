// One Via value: sent protocol, transport, sent-by, parameters, received, maddr, branch, and
// the address a response goes to. Made by IKorvaneFactory::CreateSipVia (the transports build
// their own and stamp received ones); used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_ISIPVIA_H
#define KORVANEAPI_ISIPVIA_H

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"

class IVMD5;
class IVSockAddr;
class ISipParser;
class ISipToken;
class ISipTransport;
class ISipParamList;

class ISipVia : public IRef {
 public:
  virtual bool Parse(ISipParser* parser) = 0;
  // One value, no header name or line end; the characters written.
  virtual int Encode(char* buffer) = 0;
  // Same transport and sent-by (port included).
  virtual bool IsEqual(ISipVia* other) = 0;
  virtual bool CreateCopy(ISipVia** copy) = 0;
  virtual bool get_SentTransport(int* transport) = 0;
  virtual bool get_ReturnAddress(IVSockAddr** address) = 0;
  virtual bool get_ReceivedAddress(IVSockAddr** address) = 0;
  virtual bool get_ReceivedConnection(IVSockAddr** address) = 0;
  // Without ";branch="; empty when there is none.
  virtual VString get_Branch() = 0;
  virtual void put_SentProtocol(ISipToken* name, ISipToken* version) = 0;
  virtual void put_SentTransport(ISipTransport* transport) = 0;
  virtual void put_SentTransport(int transport) = 0;
  virtual void put_SentBy(IVSockAddr* address) = 0;
  virtual bool get_SendBy(IVSockAddr** address) = 0;
  // Stamps the source address of a received request where the rules ask for it.
  virtual bool put_Received(IVSockAddr* source) = 0;
  // The branch digits come from the digest at each encoding.
  virtual void put_Branch(IVMD5* digest) = 0;
  virtual void put_Branch(VString branch) = 0;
  virtual void put_ParamList(ISipParamList* list) = 0;
  virtual bool get_ParamList(ISipParamList** list) = 0;
  virtual void SetRport(bool rport) = 0;
  virtual bool IsRport() = 0;
};

#endif
