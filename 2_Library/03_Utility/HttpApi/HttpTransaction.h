// One HTTP/1.1 exchange over a non-blocking TCP or TLS socket, driven by the walk; and the
// manager that keeps running exchanges alive.
#ifndef HTTPAPI_HTTPTRANSACTION_H
#define HTTPAPI_HTTPTRANSACTION_H

#include "AuthApi/IAuthInfo.h"
#include "BaseApi/IVLocker.h"
#include "BaseApi/IVResolver.h"
#include "BaseApi/IVSocket.h"
#include "BaseApi/IVStream.h"
#include "BaseApi/IVTimer.h"
#include "BaseApi/IVURL.h"
#include "BaseApi/VResource.h"
#include "HttpApi/HttpParser.h"
#include "HttpApi/IHttpTransaction.h"

class HttpRequest;
class HttpResponse;

class HttpTransaction : public IHttpTransaction,
                        public IVSocketListener,
                        public IVTimerListener,
                        public VResource,
                        public IVResolverListener {
 public:
  HttpTransaction();
  ~HttpTransaction() override;

  int GetState() const override { return _state; }
  void SetState(int state) override { _state = state; }
  IVSocket* GetSocket() const override { return _socket.Get(); }
  void SetUserName(const char* userName) override;
  void SetPassword(const char* password) override;
  void SetAlgorithm(int algorithm) override { _algorithm = algorithm; }
  IRef* GetUserData() const override { return _userData.Get(); }
  void SetUserData(IRef* data) override { _userData = data; }
  int GetTimeout() const override { return _timeout; }
  void SetTimeout(int milliseconds) override { _timeout = milliseconds; }
  void SetForceFdWriteTimerInterval(int ms) override { _forceFdWriteTimerInterval = ms; }
  bool IsKeepAlive() const override { return _keepAlive; }
  void SetKeepAlive(bool keepAlive) override { _keepAlive = keepAlive; }
  int GetTlsNegoIndex() override { return _tlsNegoIndex; }
  void SetTlsNegoIndex(int index) override { _tlsNegoIndex = index; }
  IHttpRequest* GetRequest() const override;
  void SetRequest(IHttpRequest* request) override;
  IHttpResponse* GetResponse() const override;
  void SetResponse(IHttpResponse* response) override;
  IHttpListener* GetListener() override;
  void SetListener(IHttpListener* listener) override;
  void SetEncodingQueryURL(bool encode) override { _encodeQueryUrl = encode; }
  int Open(const char* url, const char* method, const char* host) override;
  int Close() override;

  virtual bool PreCreate();
  virtual void OnReceive(IVSocket* socket, int error);
  virtual void OnSend(IVSocket* socket, int error);
  virtual void OnAccept(IVSocket* socket, int error);
  virtual void OnConnect(IVSocket* socket, int error);
  virtual void OnClose(IVSocket* socket, int error);
  int OnSocketEvent(IVSocket* socket, int event, int error) override;
  int OnTimer(IVTimer* timer) override;
  void OnHostByName(Vector<uint32_t> addresses) override;

  int ResolverByName(const char* name, VString& address);
  void KillTimers();
  void SetFdWriteErrorTimer();
  void ChangeToUploaded(IVSocket* socket);
  const char* GetStateStr();
  bool Process401Response(IHttpResponse* response);
  // Reads one Digest challenge and puts its answer into the request.
  bool AnswerChallenge(const char* headerName, const char* challenge);
  void PumpingSendSizeCalc(int sendSize, int sentSize);
  int PumpingRecvSizeCalc(int readSize, int receivedSize);
  int GetPumpingSendSize() { return _sendStreamLength; }
  void SetPumpingSendSize(int size) { _sendStreamLength = size; }
  int GetPumpingRecvSize() { return _recvStreamLength; }
  void SetPumpingRecvSize(int size) { _recvStreamLength = size; }

 private:
  // How the end of the response body is known.
  enum BodyMode { kNoBody, kLength, kChunked, kUntilClose };

  HttpRequest* Request() const;
  HttpResponse* Response() const;
  void Notify(int state, IHttpRequest* request, IHttpResponse* response);
  void ArmRequestTimer();
  bool CheckSocket(IVSocket* socket);
  int ConnectTo();
  // Offers the send queue to the socket; head bytes first, the rest counts as body.
  int FlushSendQueue();
  // Bytes of a received slice: head first (kept across reads until it is whole), then body.
  void TakeSlice(const unsigned char* data, uint32_t length);
  bool TakeHead();
  void TakeBody(const unsigned char* data, uint32_t length);
  void FinishSlice();
  // The peer closed (clean) or the connection failed: completes a body that ends at close,
  // otherwise reports the failure.
  void OnConnectionEnd(bool clean);
  void CloseAfterResponse();
  void LogRequest(const VString& text, int headLength);

  int _state = V_HTTP_CLOSED;
  int _timeout = 20000;
  bool _keepAlive = false;
  int _tlsNegoIndex = 0;
  VString _urlText;
  VRefPtr<IVURL> _url;
  VString _urlHostName;  // the request URL's host as written (TLS peer name)
  VString _userName;
  VString _password;
  int _algorithm = 0;
  VRefPtr<IVSocket> _socket;
  VRefPtr<IVStream> _recvStream;
  uint64_t _listenerId = 0;
  VRefPtr<IRef> _userData;
  VRefPtr<IHttpRequest> _request;
  VRefPtr<IHttpResponse> _response;
  VRefPtr<IVTimer> _requestTimer;
  VRefPtr<IVTimer> _forceFdWriteTimer;
  VRefPtr<IVTimer> _fdWriteErrorTimer;
  int _forceFdWriteTimerInterval = 0;
  VRefPtr<IAuthInfo> _authInfo;
  bool _authRetried = false;
  VString _hostHeader;
  bool _encodeQueryUrl = true;
  VRefPtr<IVStream> _sendStream;
  int _recvStreamLength = 8192;
  int _recvStreamMaxLength = 1048576;
  int _sendStreamLength = 8192;
  int _sendStreamMaxLength = 1048576;
  unsigned char* _recvBuffer = nullptr;
  int _recvBufferSize = 0;
  int _headerLength = 0;
  int _headerRemain = 0;
  bool _headerSent = false;
  bool _bodyWhollyQueued = false;  // the send queue holds the whole body (content kept)
  HttpHeadBuffer _head;            // response head bytes received so far
  BodyMode _bodyMode = kNoBody;
  HttpChunkFilter _chunks;
};

class HttpTransactionManager : public IHttpTransactionManager {
 public:
  HttpTransactionManager();
  ~HttpTransactionManager() override;
  IVLocker* GetLocker() override { return _locker.Get(); }
  void GetHttpTransactions(Vector<VRefPtr<IHttpTransaction> >& out) override;
  void Close() override;
  void Attach(IHttpTransaction* transaction);
  void Detach(IHttpTransaction* transaction);

 private:
  VRefPtr<IVLocker> _locker;
  Vector<VRefPtr<IHttpTransaction> > _transactions;
  bool _closing = false;
};

#endif
