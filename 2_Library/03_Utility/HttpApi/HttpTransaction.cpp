#include "HttpTransaction.h"

#include <arpa/inet.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "AuthApi/IAuthFactory.h"
#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "BaseApi/IVListenerMgr.h"
#include "BaseApi/IVLocalAddrManager.h"
#include "BaseApi/IVLogger.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/IVTimerManager.h"
#include "BaseApi/IVURIParser.h"
#include "BaseApi/VNew.h"
#include "HttpApi/IHttpFactory.h"
#include "HttpLog.h"
#include "HttpRequest.h"
#include "HttpResponse.h"
#include "TlsApi/ITlsFactory.h"

namespace {

constexpr int kPending = -2013;
constexpr int kWouldBlock = -2014;
constexpr int kPeerClosed = -2021;
// A response head larger than this is not one a server sends to this client.
constexpr int kMaxHeadLength = 65536;

IBaseApi* Base() { return IBaseApi::GetBaseFactory(); }

HttpTransactionManager* Manager() {
  return static_cast<HttpTransactionManager*>(IHttpFactory::GetHttpFactory()->GetHttpTransactionManager());
}

const void* Self(const void* p) { return p; }

bool ConnectionSaysClose(IHttpResponse* r) {
  IHttpHeader* c = r && r->GetHeaders() ? r->GetHeaders()->Get("Connection") : nullptr;
  return !c || strcasecmp(c->GetValue(), "close") == 0;
}

bool StartsWithNoCase(const char* text, const char* prefix) {
  return text && strncasecmp(text, prefix, strlen(prefix)) == 0;
}

bool IsTokenChar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u > 0x20 && u < 0x7f && strchr("()<>@,;:\\\"/[]?={}", c) == nullptr;
}

// Where each challenge of a WWW-Authenticate or Proxy-Authenticate value begins: a list item
// (RFC 7235 4.1: "1#challenge") that starts with a token not followed by "=" starts a
// challenge; an item "name=value" is a parameter of the challenge before it. Linear in the
// value; quoted strings (and their escapes) are skipped whole.
void ChallengeStarts(const char* value, Vector<int>& starts) {
  const char* p = value;
  for (;;) {
    while (*p == ' ' || *p == '\t' || *p == ',') ++p;
    if (!*p) return;
    const char* token = p;
    while (IsTokenChar(*p)) ++p;
    if (p > token) {
      const char* after = p;
      while (*after == ' ' || *after == '\t') ++after;
      if (*after != '=') starts.PushBack(static_cast<int>(token - value));
    }
    // On to the next list item.
    while (*p && *p != ',') {
      if (*p == '"') {
        ++p;
        while (*p && *p != '"') p += (*p == '\\' && p[1]) ? 2 : 1;
        if (!*p) return;
      }
      ++p;
    }
  }
}

}  // namespace

HttpTransaction::HttpTransaction()
    : VResource("HttpTransaction"), _tlsNegoIndex(IHttpFactory::GetHttpFactory()->GetTlsNegoIndex()) {}

HttpTransaction::~HttpTransaction() {
  HTTP_LOG(VERBOSE, "%p, ~HttpTransaction()", Self(this));
  Close();
}

bool HttpTransaction::PreCreate() {
  _requestTimer.SafeRelease();
  _forceFdWriteTimer.SafeRelease();
  _fdWriteErrorTimer.SafeRelease();
  _authInfo.SafeRelease();
  _headerLength = 0;
  _headerRemain = 0;
  _headerSent = false;
  if (!IAuthFactory::GetAuthFactory()->CreateAuthInfo(&_authInfo) || _authInfo.IsNull()) {
    HTTP_LOG(ERR, "%p, CreateAuthInfo() fail", Self(this));
    return false;
  }
  if (!Base()->CreateTimer(&_requestTimer) || !Base()->CreateTimer(&_fdWriteErrorTimer) ||
      !Base()->CreateTimer(&_forceFdWriteTimer)) {
    HTTP_LOG(ERR, "%p, CreateTimer() fail", Self(this));
    return false;
  }
  if (!Base()->CreateStream(&_sendStream)) {
    HTTP_LOG(ERR, "%p, CreateStream() fail", Self(this));
    return false;
  }
  return true;
}

// ---- settings ----

void HttpTransaction::SetUserName(const char* userName) {
  HTTP_CHECK(userName != nullptr, "userName != NULL", userName);
  _userName = userName;
}

void HttpTransaction::SetPassword(const char* password) {
  HTTP_CHECK(password != nullptr, "pwd != NULL", password);
  _password = password;
}

IHttpRequest* HttpTransaction::GetRequest() const { return _request.Get(); }
IHttpResponse* HttpTransaction::GetResponse() const { return _response.Get(); }

void HttpTransaction::SetRequest(IHttpRequest* request) {
  HTTP_CHECK(request != nullptr, "req != NULL", request);
  _request = request;
}

void HttpTransaction::SetResponse(IHttpResponse* response) {
  HTTP_CHECK(response != nullptr, "res != NULL", response);
  _response = response;
}

HttpRequest* HttpTransaction::Request() const { return static_cast<HttpRequest*>(_request.Get()); }
HttpResponse* HttpTransaction::Response() const {
  return static_cast<HttpResponse*>(_response.Get());
}

IHttpListener* HttpTransaction::GetListener() {
  return dynamic_cast<IHttpListener*>(Base()->GetListenerManager()->Get(_listenerId));
}

void HttpTransaction::SetListener(IHttpListener* listener) {
  _listenerId = listener ? listener->GetID() : 0;
}

const char* HttpTransaction::GetStateStr() {
  static const char* const kNames[] = {
      "V_HTTP_SUCCESS",   "V_HTTP_FAIL",     "V_HTTP_CONNECTING", "V_HTTP_CONNECT_FAIL",
      "V_HTTP_CONNECTED", "V_HTTP_UPLOADING", "V_HTTP_UPLOADED",  "V_HTTP_DOWNLOADING",
      "V_HTTP_DOWNLOADED", "V_HTTP_CLOSING",  "V_HTTP_CLOSED",    "V_HTTP_TIMEOUT",
      "V_HTTP_AUTH_FAIL"};
  if (_state < 0 || _state > V_HTTP_AUTH_FAIL) {
    HTTP_LOG(ERR, "%p, unexpected state:%d", Self(this), _state);
    return "UNEXPECTED STATE";
  }
  return kNames[_state];
}

void HttpTransaction::Notify(int state, IHttpRequest* request, IHttpResponse* response) {
  IHttpListener* listener = GetListener();
  if (!listener) {
    HTTP_LOG(WARN, "%p, Listener is NULL : IHttpListener::OnHttpEvent( state = %d )", Self(this),
             state);
    return;
  }
  listener->OnHttpEvent(this, state, request, response);
}

// ---- timers ----

void HttpTransaction::ArmRequestTimer() {
  if (_requestTimer) Base()->GetTimerManager()->SetTimer(_requestTimer.Get(), _timeout, this, false);
}

void HttpTransaction::KillTimers() {
  IVTimerManager* timers = Base()->GetTimerManager();
  if (_requestTimer && _requestTimer->IsSet()) timers->KillTimer(_requestTimer.Get());
  if (_forceFdWriteTimer && _forceFdWriteTimer->IsSet()) timers->KillTimer(_forceFdWriteTimer.Get());
}

void HttpTransaction::SetFdWriteErrorTimer() {
  if (_fdWriteErrorTimer && !_fdWriteErrorTimer->IsSet()) {
    Base()->GetTimerManager()->SetTimer(_fdWriteErrorTimer.Get(), 10000, this, false);
  }
}

int HttpTransaction::OnTimer(IVTimer* timer) {
  VRefPtr<IHttpTransaction> hold(this);
  if (timer == _requestTimer.Get() || timer == _fdWriteErrorTimer.Get()) {
    const char* previous = GetStateStr();
    Manager()->Detach(this);
    _state = V_HTTP_TIMEOUT;
    HTTP_LOG(ERR,
             "listener->OnHttpEvent( this = %p, _state = %s, prevState = %s, _request.Get() = %p, "
             "_response.Get() = %p ), _socket = %d",
             Self(this), GetStateStr(), previous, Self(_request.Get()), Self(_response.Get()),
             _socket ? _socket->GetSocket() : -1);
    Notify(V_HTTP_TIMEOUT, nullptr, nullptr);
  } else if (timer == _forceFdWriteTimer.Get()) {
    OnSend(_socket.Get(), 0);
  }
  return 0;
}

// ---- opening ----

int HttpTransaction::ResolverByName(const char* name, VString& address) {
  IVResolver* resolver = Base()->GetResolver();
  if (!resolver) {
    V_LOG_BAD_PARAM_RET("HttpApi", 1, 8u, "_resolver", -1);
    return -1;
  }
  if (!name || resolver->IsIpForm(name)) return -1;
  Vector<uint32_t> addresses;
  int rc = resolver->GetHostByNameSync(name, addresses);
  if (rc != 0 && rc != kPending) HTTP_LOG(ERR, "Can't find any IP address");
  if (addresses.Size() > 0) {
    in_addr a;
    a.s_addr = addresses[0];
    char text[INET_ADDRSTRLEN];
    if (inet_ntop(AF_INET, &a, text, sizeof text)) address = text;
  }
  return rc;
}

int HttpTransaction::Open(const char* url, const char* method, const char* host) {
  HTTP_CHECK_RET(url != nullptr, "url != NULL", url, -1);
  HTTP_CHECK_RET(method != nullptr, "method != NULL", method, -1);
  if (_request.IsNull()) {
    HTTP_LOG(ERR, "%p, HttpTransaction::Open() Error : _request is NULL", Self(this));
    return -1;
  }
  KillTimers();
  _state = V_HTTP_CONNECTING;
  _response.SafeRelease();
  _recvStream.SafeRelease();
  _head.Empty();
  _chunks = HttpChunkFilter();
  _bodyMode = kNoBody;
  HttpRequest* request = Request();
  request->SetMethod(method);
  request->SetUploadedLength(0);
  IHttpHeader* cl = request->GetHeaders()->Get("Content-Length");
  if (cl) request->SetContentLength(atoi(cl->GetValue()));

  VRefPtr<IVURL> parsed;
  if (!Base()->CreateURL(&parsed) || parsed.IsNull()) {
    HTTP_LOG(ERR, "%p, HttpTransaction, CreateURL() fail", Self(this));
    return -1;
  }
  parsed->SetURL(url);
  bool https = StartsWithNoCase(parsed->GetProtocol(), "https");

  // Request URI: the path (at least "/", RFC 9112 3.2.1) and the query, percent-encoded.
  VString requestUri;
  const char* path = parsed->GetPath();
  if (path && *path) {
    if (_encodeQueryUrl) {
      VString encoded;
      if (Base()->GetURIParser()->Encode(path, static_cast<int>(strlen(path)), encoded)) {
        requestUri = encoded;
      } else {
        HTTP_LOG(ERR, "%p, HttpTransaction URI encoding fail, path = %s", Self(this), path);
      }
    } else {
      requestUri = path;
    }
  }
  if (requestUri.IsEmpty() || requestUri[0] != '/') requestUri = VString("/") + requestUri;
  const char* query = parsed->GetQuery();
  if (query && *query) {
    if (_encodeQueryUrl) {
      VString encoded;
      if (Base()->GetURIParser()->Encode(query, static_cast<int>(strlen(query)), encoded)) {
        requestUri += "?";
        requestUri += encoded;
      } else {
        HTTP_LOG(ERR, "%p, HttpTransaction URI encoding fail, query = %s", Self(this), query);
      }
    } else {
      requestUri += "?";
      requestUri += query;
    }
  }
  request->SetRequestUri(requestUri);

  // Host: the URL's authority (RFC 9110 7.2), its port written when it is not the default.
  _urlHostName = parsed->GetHost();
  request->RemoveHeader("Host");
  if (host && *host) _hostHeader = host;
  VString hostValue = _hostHeader;
  if (hostValue.IsEmpty()) {
    hostValue = _urlHostName;
    int port = parsed->GetPort();
    if (port > 0 && port != (https ? 443 : 80)) hostValue += VString::Format(":%d", port);
  }
  request->AddHeader("Host", hostValue);
  request->AddHeader("Connection", _keepAlive ? "Keep-Alive" : "close");

  if (_socket) {
    _socket->Close();
    _socket.SafeRelease();
  }
  if (https) {
    // The TLS peer name is the request URL's host as written (before any resolution), so the
    // server's certificate is checked against it and it goes out as SNI.
    if (!ITlsFactory::GetTlsFactory()->CreateTlsSocket(&_socket, _urlHostName.GetConstData()) ||
        _socket.IsNull()) {
      HTTP_LOG(ERR, "%p, HttpTransaction Error : CreateTlsSocket() fail", Self(this));
      return -1;
    }
  } else if (!Base()->CreateSocket(&_socket) || _socket.IsNull()) {
    HTTP_LOG(ERR, "%p, HttpTransaction Error : CreateSocket() fail", Self(this));
    return -1;
  }
  _socket->SetListener(this);

  V_LocalIP* local = Base()->GetLocalAddrManager()->GetMainLocalIP();
  if (!local) {
    HTTP_LOG(ERR, "Local IP is NULL");
    return -1;
  }
  if (local->ipString.IsEmpty()) {
    HTTP_LOG(ERR, "%p, Fail to get Localhost IP.", Self(this));
    return -1;
  }
  int version = IVSockAddr::CheckInetVersion(local->ipString);
  if (version != 4 && version != 6) {
    HTTP_LOG(ERR, "%p, Unknown ip address type. ipaddr=%s.", Self(this),
             local->ipString.GetConstData());
    HTTP_LOG(ERR, "%p, CreateSockAddr fail", Self(this));
    return -1;
  }
  VRefPtr<IVSockAddr> localAddr;
  if (!Base()->CreateSockAddr(&localAddr, version) || localAddr.IsNull()) {
    HTTP_LOG(ERR, "%p, CreateSockAddr fail", Self(this));
    return -1;
  }
  int rc = _socket->Socket(version == 6 ? 10 : 2, 1, 0, 27);
  if (rc != 0) {
    HTTP_LOG(ERR, "%p, Socket fail. ret = %d.", Self(this), rc);
    return -1;
  }
  localAddr->SetAddress(local->ipString);
  localAddr->SetPort(0);
  sockaddr* sa = nullptr;
  int saLength = 0;
  if (!localAddr->GetSockAddr(&sa, &saLength) || !sa) {
    HTTP_LOG(ERR, "%p, GetSockAddr fail", Self(this));
    return -1;
  }
  rc = _socket->Bind(sa, saLength);
  if (rc != 0) {
    HTTP_LOG(ERR, "%p, Bind fail. ret = %d.", Self(this), rc);
    return -1;
  }

  VString numeric;
  rc = ResolverByName(parsed->GetHost(), numeric);
  if (rc == 0 && !numeric.IsEmpty()) {
    parsed->ChangeHost(numeric);
  } else if (rc == kPending && numeric.IsEmpty()) {
    _urlText = url;
    _url = parsed;
    return 0;
  }
  if (version == 6) {
    HTTP_LOG(ERR, "%p, HttpTransaction::Open() Error : IPv6 is not supported", Self(this));
    _state = V_HTTP_CLOSED;
    return -2005;
  }
  _url = parsed;
  rc = ConnectTo();
  if (rc != 0 && rc != kPending && rc != kWouldBlock) {
    _state = V_HTTP_CLOSED;
    HTTP_LOG(ERR, "%p, HttpTransaction::Open() Error : _socket is Closed", Self(this));
    return rc;
  }
  _urlText = url;
  Manager()->Attach(this);
  ArmRequestTimer();
  return rc;
}

int HttpTransaction::ConnectTo() {
  int port = _url->GetPort();
  // The scheme's default port when the URL names none.
  if (port <= 0) port = StartsWithNoCase(_url->GetProtocol(), "https") ? 443 : 80;
  sockaddr_in to;
  memset(&to, 0, sizeof to);
  if (!IVSockAddr::inet_pton(4, _url->GetHost(), static_cast<unsigned short>(port),
                             reinterpret_cast<sockaddr*>(&to))) {
    return -2003;
  }
  return _socket->Connect(reinterpret_cast<sockaddr*>(&to), sizeof to);
}

void HttpTransaction::OnHostByName(Vector<uint32_t> addresses) {
  VRefPtr<IHttpTransaction> hold(this);
  if (addresses.Size() == 0 || _url.IsNull()) {
    Close();
    Notify(V_HTTP_FAIL, nullptr, nullptr);
    return;
  }
  in_addr a;
  a.s_addr = addresses[0];
  char text[INET_ADDRSTRLEN];
  if (inet_ntop(AF_INET, &a, text, sizeof text)) _url->ChangeHost(text);
  int rc = ConnectTo();
  if (rc != 0 && rc != kPending && rc != kWouldBlock) {
    _state = V_HTTP_CLOSED;
    HTTP_LOG(ERR, "%p, HttpTransaction::Open() Error : _socket is Closed", Self(this));
    Notify(V_HTTP_FAIL, nullptr, nullptr);
    return;
  }
  Manager()->Attach(this);
  ArmRequestTimer();
}

// ---- socket events ----

bool HttpTransaction::CheckSocket(IVSocket* socket) {
  HTTP_CHECK_RET(socket != nullptr, "pSocket != NULL", socket, false);
  HTTP_CHECK_RET(_socket.Get() == socket, "_socket.Get() == pSocket", socket, false);
  return true;
}

int HttpTransaction::OnSocketEvent(IVSocket* socket, int event, int error) {
  if (!CheckSocket(socket)) return 0;
  VRefPtr<IHttpTransaction> hold(this);
  switch (event) {
    case V_SOCKET_EVENT_WRITE:
      OnSend(socket, error);
      break;
    case V_SOCKET_EVENT_CONNECT:
      OnConnect(socket, error);
      break;
    case V_SOCKET_EVENT_READ:
      OnReceive(socket, error);
      break;
    case V_SOCKET_EVENT_CLOSE:
    case V_SOCKET_EVENT_ERROR:
      // A failed handshake or a dead connection ends the exchange now, not at the time-out.
      HTTP_LOG(ERR, "%p, socket event %d (error %d), _state = %s", Self(this), event, error,
               GetStateStr());
      OnConnectionEnd(false);
      break;
    default:
      HTTP_LOG(ERR, "Unknown socket event %d", event);
      break;
  }
  return 0;
}

void HttpTransaction::OnAccept(IVSocket* socket, int) {
  HTTP_CHECK(socket != nullptr, "pSocket != NULL", socket);
}

void HttpTransaction::LogRequest(const VString& text, int headLength) {
  // The head as sent, with the credentials of an authorization header masked.
  VString head(text.GetConstData(), headLength);
  for (const char* name : {"\r\nAuthorization:", "\r\nProxy-Authorization:"}) {
    int at = head.Find(name);
    if (at < 0) continue;
    int from = at + static_cast<int>(strlen(name));
    int end = head.Find("\r\n", from);
    if (end < 0) end = head.GetLength();
    head = head.Left(from) + " ***" + head.Mid(end);
  }
  sockaddr_storage peer;
  int peerLength = sizeof peer;
  VString address;
  unsigned short port = 0;
  if (_socket && _socket->GetPeerName(reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0) {
    IVSockAddr::inet_ntop(4, reinterpret_cast<sockaddr*>(&peer), address, port);
  }
  VString title = VString::Format("@OUT(%s) HTTP Length:%d To:%s:%d",
                                  _socket && _socket->IsSecure() ? "TLS" : "TCP",
                                  text.GetLength(), address.GetConstData(), port);
  IVLogger* logger = ::V_ProcessLogger();
  logger->SetDbgInfo("HttpApi", __func__, __FILE__, __LINE__);
  logger->RAW(1, 8u, title.GetConstData(), head.GetConstData(), head.GetLength(), 0, 0, 0);
}

void HttpTransaction::OnConnect(IVSocket* socket, int error) {
  if (!CheckSocket(socket)) return;
  VRefPtr<IHttpTransaction> hold(this);
  _response.SafeRelease();
  KillTimers();
  if (_sendStream) _sendStream->Reset();
  if (error != 0) {
    _state = V_HTTP_CONNECT_FAIL;
    Notify(V_HTTP_CONNECT_FAIL, nullptr, nullptr);
    Close();
    return;
  }
  if (_socket.IsNull() || _request.IsNull()) {
    HTTP_LOG(ERR, _socket.IsNull() ? "%p, _socket is NULL" : "%p, _request is NULL", Self(this));
    _state = V_HTTP_CONNECT_FAIL;
    Notify(V_HTTP_CONNECT_FAIL, nullptr, nullptr);
    return;
  }
  _state = V_HTTP_CONNECTED;
  Notify(V_HTTP_CONNECTED, _request.Get(), nullptr);
  if (_socket.Get() != socket || _state != V_HTTP_CONNECTED || _request.IsNull()) return;

  HttpRequest* request = Request();
  VString text;
  int headLength = 0;
  if (!request->Encode(text, &headLength)) return;
  int bodyQueued = text.GetLength() - headLength;
  IVStream* content = request->GetContent();
  // The whole body stays in the content stream for a digest retry; a slice of a longer body
  // leaves it now, as it is in the send queue.
  _bodyWhollyQueued = bodyQueued >= request->GetContentLength();
  if (!_bodyWhollyQueued && content && bodyQueued > 0) content->Delete(bodyQueued);
  _sendStream->Reset();
  _sendStream->Write(reinterpret_cast<const unsigned char*>(text.GetConstData()), text.GetLength());
  _headerLength = headLength;
  _headerRemain = headLength;
  _headerSent = false;
  LogRequest(text, headLength);
  int rc = FlushSendQueue();
  if (rc != 0 && rc != kWouldBlock) {
    // A hard send error ends the exchange; waiting would only end in the time-out.
    HTTP_LOG(WARN, "%p, first send failed (ret = %d)", Self(this), rc);
    OnConnectionEnd(false);
    return;
  }
  _state = V_HTTP_UPLOADING;
  Notify(V_HTTP_UPLOADING, _request.Get(), nullptr);
}

int HttpTransaction::FlushSendQueue() {
  int last = 0;
  while (_sendStream && _sendStream->GetDataSize() > 0 && _socket) {
    int sent = 0;
    last = _socket->Send(_sendStream->GetBasePtr(), static_cast<int>(_sendStream->GetDataSize()),
                         &sent);
    if (last != 0 || sent <= 0) break;
    _sendStream->Delete(sent);
    int headBytes = sent < _headerRemain ? sent : (_headerRemain > 0 ? _headerRemain : 0);
    _headerRemain -= headBytes;
    if (_headerRemain <= 0) _headerSent = true;
    int bodyBytes = sent - headBytes;
    HttpRequest* request = Request();
    if (request) {
      request->SetPumpedLength(sent);
      if (bodyBytes > 0) request->SetUploadedLength(request->GetUploadedLength() + bodyBytes);
    }
    if (_forceFdWriteTimerInterval > 0 && _forceFdWriteTimer) {
      Base()->GetTimerManager()->SetTimer(_forceFdWriteTimer.Get(), _forceFdWriteTimerInterval,
                                          this, false);
    }
  }
  return last;
}

void HttpTransaction::ChangeToUploaded(IVSocket*) {
  if (_state > V_HTTP_UPLOADED) return;
  if (_state == V_HTTP_UPLOADED) {
    HTTP_LOG(VERBOSE, "already V_HTTP_UPLOADED state, so ignored");
    return;
  }
  _state = V_HTTP_UPLOADED;
  IHttpListener* listener = GetListener();
  if (!listener) {
    HTTP_LOG(WARN, "%p, Listener is NULL : IHttpListener::OnHttpEvent( V_HTTP_UPLOADED )",
             Self(this));
    return;
  }
  listener->OnHttpEvent(this, V_HTTP_UPLOADED, _request.Get(), nullptr);
  if (_state != V_HTTP_UPLOADED) return;
  KillTimers();
  ArmRequestTimer();
}

void HttpTransaction::OnSend(IVSocket* socket, int) {
  if (!CheckSocket(socket)) return;
  if (_state != V_HTTP_CONNECTED && _state != V_HTTP_UPLOADING) return;
  VRefPtr<IHttpTransaction> hold(this);
  HttpRequest* request = Request();
  if (!request) {
    ChangeToUploaded(socket);
    return;
  }
  int rc = FlushSendQueue();
  if (rc != 0 && rc != kWouldBlock) {
    HTTP_LOG(WARN, "%p _socket->Send( sentByte = %d ), _socket =%d, ret = %d", Self(this),
             static_cast<int>(_sendStream->GetDataSize()), _socket->GetSocket(), rc);
    OnConnectionEnd(false);
    return;
  }
  if (_sendStream->GetDataSize() > 0) return;  // the rest goes at the next write event
  if (_state == V_HTTP_CONNECTED) _state = V_HTTP_UPLOADING;
  if (request->GetUploadedLength() >= request->GetContentLength()) {
    ChangeToUploaded(socket);
    return;
  }
  _state = V_HTTP_UPLOADING;
  KillTimers();
  IHttpListener* listener = GetListener();
  if (!listener) {
    HTTP_LOG(WARN, "%p, Listener is NULL : IHttpListener::OnHttpEvent( V_HTTP_UPLOADING )",
             Self(this));
  } else {
    listener->OnHttpEvent(this, V_HTTP_UPLOADING, _request.Get(), nullptr);
    if (_socket.Get() != socket || _state != V_HTTP_UPLOADING) return;
    ArmRequestTimer();
  }
  IVStream* content = request->GetContent();
  if (content && content->GetDataSize() > 0 && !_bodyWhollyQueued) {
    int n = static_cast<int>(content->GetDataSize());
    int room = request->GetContentLength() - request->GetUploadedLength();
    if (n > room) n = room;  // never more than the declared length
    _sendStream->Write(content->GetBasePtr(), n);
    content->Delete(n);
    rc = FlushSendQueue();
    if (rc != 0 && rc != kWouldBlock) {
      HTTP_LOG(WARN, "%p socket Send( sentByte = %d, sentbufferLen = %d ), _socket = %d, ret = %d",
               Self(this), request->GetPumpedLength(), n, _socket->GetSocket(), rc);
      OnConnectionEnd(false);
      return;
    }
  }
  if (_sendStream->GetDataSize() == 0 &&
      request->GetUploadedLength() >= request->GetContentLength() && _state <= V_HTTP_UPLOADING) {
    ChangeToUploaded(socket);
  }
}

// ---- receiving ----

void HttpTransaction::OnReceive(IVSocket* socket, int) {
  if (!CheckSocket(socket)) return;
  VRefPtr<IHttpTransaction> hold(this);
  if (!_recvBuffer || _recvBufferSize < _recvStreamLength) {
    if (_recvBuffer) V_Free(_recvBuffer);
    _recvBuffer = static_cast<unsigned char*>(V_AllocDbg(static_cast<uint32_t>(_recvStreamLength),
                                                         __FILE__, __LINE__));
    _recvBufferSize = _recvBuffer ? _recvStreamLength : 0;
    if (!_recvBuffer) {
      HTTP_LOG(ERR, "%p, Alloc fail!!!, _socket = %p, _recvStreamLength = %d", Self(this),
               Self(_socket.Get()), _recvStreamLength);
      return;
    }
  }
  if (_recvStream.IsNull() && (!Base()->CreateStream(&_recvStream) || _recvStream.IsNull())) {
    HTTP_LOG(ERR, "%p, CrateStream fail", Self(this));
    return;
  }
  int received = 0;
  int rc = _socket->Receive(_recvBuffer, _recvBufferSize, &received);
  if (rc == kWouldBlock) return;
  if (rc != 0 || received <= 0) {
    HTTP_LOG(VERBOSE, "%p, Receive() ret = %d, received = %d", Self(this), rc, received);
    OnConnectionEnd(rc == kPeerClosed);
    return;
  }
  if (received == _recvBufferSize && _recvStreamLength < _recvStreamMaxLength) {
    _recvStreamLength = _recvStreamLength * 2 > _recvStreamMaxLength ? _recvStreamMaxLength
                                                                     : _recvStreamLength * 2;
  }
  KillTimers();
  // A request sent whole is reported uploaded before its answer, whichever event came first.
  HttpRequest* request = Request();
  if ((_state == V_HTTP_CONNECTED || _state == V_HTTP_UPLOADING) && request && _headerSent &&
      _sendStream->GetDataSize() == 0 && request->GetUploadedLength() >= request->GetContentLength()) {
    ChangeToUploaded(socket);
    if (_socket.Get() != socket || _state != V_HTTP_UPLOADED) return;
    KillTimers();
  }
  TakeSlice(_recvBuffer, static_cast<uint32_t>(received));
}

void HttpTransaction::TakeSlice(const unsigned char* data, uint32_t length) {
  _recvStream->Reset();
  if (_response.IsNull() || !_head.IsEmpty()) {
    // The head may come in several reads: collect until the empty line.
    _head.Append(reinterpret_cast<const char*>(data), length);
    if (_head.End() < 0 && _head.GetLength() > kMaxHeadLength) {
      HTTP_LOG(ERR, "%p, response head longer than %d bytes", Self(this), kMaxHeadLength);
      _head.Empty();
      _state = V_HTTP_FAIL;
      Notify(V_HTTP_FAIL, _request.Get(), nullptr);
      if (_state == V_HTTP_FAIL) Close();
      return;
    }
    if (!TakeHead()) {
      if (_socket && _state != V_HTTP_CLOSED) ArmRequestTimer();  // the rest of the head
      return;
    }
    FinishSlice();
    return;
  }
  TakeBody(data, length);
  FinishSlice();
}

// True when a final response head was decoded (its body bytes are taken too).
bool HttpTransaction::TakeHead() {
  for (;;) {
    int end = _head.End();
    if (end < 0) return false;
    if (_response.IsNull() && !IHttpFactory::GetHttpFactory()->CreateResponse(&_response)) {
      HTTP_LOG(ERR, "%p, HttpTransaction(), CreateResponse() fail", Self(this));
      return false;
    }
    HttpResponse* response = Response();
    unsigned int at = 0;
    VString head(_head.GetConstData(), end + 4);
    if (!response->Decode(head, &at)) {
      // A head that does not read is not taken as an answer.
      HTTP_LOG(ERR, "%p, response head does not decode", Self(this));
      _head.Empty();
      _state = V_HTTP_FAIL;
      Notify(V_HTTP_FAIL, _request.Get(), _response.Get());
      Close();
      return false;
    }
    VString rest = _head.Mid(end + 4);
    _head.Empty();
    // Interim answers (100, 102, 103, ...) come before the final one (RFC 9110 15.2); 101
    // switches protocols and is final for this client.
    const unsigned short interim = response->GetStatusCode();
    if (interim >= 100 && interim < 200 && interim != 101) {
      HTTP_LOG(DBG, "%p, interim response %d skipped", Self(this), interim);
      _response.SafeRelease();
      _head.Assign(rest);
      if (_head.IsEmpty()) return false;
      continue;
    }
    response->SetContent(_recvStream.Get());
    response->SetDownloadedLength(0);
    unsigned short status = response->GetStatusCode();
    bool head_request = strcasecmp(_request ? _request->GetMethod() : "", "HEAD") == 0;
    if (head_request || status == 204 || status == 304 || (status >= 100 && status < 200)) {
      _bodyMode = kNoBody;
    } else if (response->IsChunked()) {
      _bodyMode = kChunked;
      _chunks = HttpChunkFilter();
    } else if (response->GetHeaders()->Get("Content-Length")) {
      _bodyMode = response->GetContentLength() > 0 ? kLength : kNoBody;
    } else {
      _bodyMode = kUntilClose;
    }
    TakeBody(reinterpret_cast<const unsigned char*>(rest.GetConstData()),
             static_cast<uint32_t>(rest.GetLength()));
    return true;
  }
}

void HttpTransaction::TakeBody(const unsigned char* data, uint32_t length) {
  HttpResponse* response = Response();
  if (!response || length == 0) return;
  switch (_bodyMode) {
    case kNoBody:
      break;
    case kLength: {
      int left = response->GetContentLength() - response->GetDownloadedLength();
      uint32_t take = static_cast<int>(length) > left ? static_cast<uint32_t>(left) : length;
      _recvStream->Write(data, static_cast<int>(take));
      response->SetDownloadedLength(response->GetDownloadedLength() + static_cast<int>(take));
      break;
    }
    case kChunked: {
      uint32_t before = _recvStream->GetDataSize();
      if (_chunks.Filter(data, length, _recvStream.Get()) != 0) return;
      response->SetDownloadedLength(response->GetDownloadedLength() +
                                    static_cast<int>(_recvStream->GetDataSize() - before));
      break;
    }
    case kUntilClose:
      _recvStream->Write(data, static_cast<int>(length));
      response->SetDownloadedLength(response->GetDownloadedLength() + static_cast<int>(length));
      break;
  }
}

void HttpTransaction::FinishSlice() {
  HttpResponse* response = Response();
  if (!response) return;
  bool retried = _authRetried;
  unsigned short status = response->GetStatusCode();
  if (status == 401 || status == 407) {
    if (retried) {
      HTTP_LOG(DBG, "%p, _state = V_HTTP_AUTH_FAIL", Self(this));
      _state = V_HTTP_AUTH_FAIL;
    } else if (Process401Response(response)) {
      VString host = _hostHeader;
      VString url = _urlText;
      VString method = _request->GetMethod();
      VRefPtr<IHttpResponse> challenge(_response);
      Close();
      int rc = Open(url, method, host.IsEmpty() ? nullptr : host.GetConstData());
      if (rc == 0 || rc == kPending || rc == kWouldBlock) {
        _authRetried = true;
        return;
      }
      HTTP_LOG(ERR, "%p, Open(), _state = V_HTTP_AUTH_FAIL, url = %s, ret = %d", Self(this),
               url.GetConstData(), rc);
      _state = V_HTTP_AUTH_FAIL;
      _authRetried = false;
      Notify(_state, _request.Get(), nullptr);
      return;
    } else {
      _state = V_HTTP_FAIL;
    }
  } else if (_bodyMode == kChunked && _chunks.HasFailed()) {
    _state = V_HTTP_FAIL;
  } else {
    bool complete = false;
    switch (_bodyMode) {
      case kNoBody:
        complete = true;
        break;
      case kLength:
        complete = response->GetDownloadedLength() >= response->GetContentLength();
        break;
      case kChunked:
        complete = _chunks.IsDone();
        break;
      case kUntilClose:
        complete = false;
        break;
    }
    _state = complete ? V_HTTP_DOWNLOADED : V_HTTP_DOWNLOADING;
    if (!complete) ArmRequestTimer();
  }
  _authRetried = false;
  int state = _state;
  Notify(state, _request.Get(), _response.Get());
  if (state == V_HTTP_FAIL || state == V_HTTP_AUTH_FAIL) {
    if (_state == state) Close();
    return;
  }
  if (_state != V_HTTP_DOWNLOADING) CloseAfterResponse();
}

void HttpTransaction::CloseAfterResponse() {
  if (_response && ConnectionSaysClose(_response.Get())) {
    HTTP_LOG(VERBOSE, "%p, Call HttpTransaction::Close()", Self(this));
    Close();
  }
}

void HttpTransaction::OnConnectionEnd(bool clean) {
  VRefPtr<IHttpTransaction> hold(this);
  KillTimers();
  if (_state == V_HTTP_CONNECTING) {
    _state = V_HTTP_CONNECT_FAIL;
    Notify(V_HTTP_CONNECT_FAIL, nullptr, nullptr);
    Close();
    return;
  }
  if (_state == V_HTTP_DOWNLOADED || _state == V_HTTP_CLOSED || _state == V_HTTP_TIMEOUT ||
      _state >= V_HTTP_CLOSING || _state == V_HTTP_FAIL || _state == V_HTTP_CONNECT_FAIL) {
    // Nothing is running: a kept-alive connection the server let go.
    if (_socket && _state == V_HTTP_DOWNLOADED) Close();
    return;
  }
  if (_response && _head.IsEmpty() && _bodyMode == kUntilClose && clean) {
    // The body ended with the connection, as the server closed it in order.
    if (_recvStream) _recvStream->Reset();
    _state = V_HTTP_DOWNLOADED;
    Notify(V_HTTP_DOWNLOADED, _request.Get(), _response.Get());
    if (_state == V_HTTP_DOWNLOADED) Close();
    return;
  }
  HTTP_LOG(ERR, "%p, connection ended %s in %s: the response is incomplete", Self(this),
           clean ? "by the server" : "with an error", GetStateStr());
  if (_recvStream) _recvStream->Reset();
  _state = V_HTTP_FAIL;
  Notify(V_HTTP_FAIL, _request.Get(), _response.Get());
  if (_state == V_HTTP_FAIL) Close();
}

void HttpTransaction::OnClose(IVSocket* socket, int) {
  HTTP_CHECK(socket != nullptr, "pSocket != NULL", socket);
  if (socket != _socket.Get()) {
    HTTP_LOG(ERR, "%p, HttpTransaction::OnClose( pSocket = %p ), _socket.Get() = %p", Self(this),
             Self(socket), Self(_socket.Get()));
    return;
  }
  OnConnectionEnd(true);
}

bool HttpTransaction::Process401Response(IHttpResponse* response) {
  HTTP_CHECK_RET(response != nullptr, "res != NULL", response, false);
  _authInfo->Clear();
  // A proxy's challenge (407) is answered the same way, in Proxy-Authorization.
  const char* challengeName =
      response->GetStatusCode() == 407 ? "Proxy-Authenticate" : "WWW-Authenticate";
  // Every challenge of every such header, in order: the first Digest one this client can
  // answer is answered (RFC 7235 4.1, RFC 7616 3.7), others are passed over.
  IHttpHeaders* headers = response->GetHeaders();
  bool found = false;
  for (unsigned int i = 0; i < headers->GetHeaderCount(); ++i) {
    IHttpHeader* header = headers->Get(i);
    if (!header || strcasecmp(header->GetName(), challengeName) != 0) continue;
    found = true;
    const char* value = header->GetValue();
    Vector<int> starts;
    ChallengeStarts(value, starts);
    for (unsigned int k = 0; k < starts.Size(); ++k) {
      const char* challenge = value + starts[k];
      if (!StartsWithNoCase(challenge, "Digest") || IsTokenChar(challenge[6])) {
        HTTP_LOG(DBG, "%p, challenge \"%.16s\" passed over", Self(this), challenge);
        continue;
      }
      // This challenge alone: up to the next one, without the list's separator.
      const char* end = k + 1 < starts.Size() ? value + starts[k + 1] : challenge + strlen(challenge);
      while (end > challenge && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == ',')) --end;
      if (AnswerChallenge(header->GetName(), VString(challenge, end).GetConstData())) return true;
    }
  }
  if (!found) {
    HTTP_LOG(ERR, "can't find %s header", challengeName);
  } else {
    HTTP_LOG(ERR, "%p, no %s challenge this client can answer", Self(this), challengeName);
  }
  return false;
}

bool HttpTransaction::AnswerChallenge(const char* headerName, const char* challenge) {
  _authInfo->Clear();
  if (!_authInfo->DecodeAuthentication(headerName, challenge)) {
    HTTP_LOG(ERR, "%p, DecodeAuthentication() Fail", Self(this));
    return false;
  }
  if (_algorithm != 0) _authInfo->SetAlgorithm(static_cast<AlgorithmType>(_algorithm));
  VString body;
  bool authInt = false;
  V_Authenticate* parsed = _authInfo->GetAuthentication();
  if (parsed && strcasecmp(parsed->qop.GetConstData(), "auth-int") == 0) {
    authInt = _request->GetContent(body);
  }
  if (!_authInfo->MakeAuthorization(
          _request->GetRequestUri(), _request->GetMethod(), _userName.GetConstData(),
          _password.GetConstData(), _password.GetLength(), nullptr,
          authInt ? reinterpret_cast<unsigned char*>(body.GetData()) : nullptr,
          authInt ? static_cast<unsigned int>(body.GetLength()) : 0, false)) {
    HTTP_LOG(ERR, "%p, MakeAuthorization() Fail", Self(this));
    return false;
  }
  VString name, value;
  if (!_authInfo->EncodeAuthorization(name, value)) {
    HTTP_LOG(ERR, "%p, EncodeAuthorization() Fail", Self(this));
    return false;
  }
  VRefPtr<IHttpHeader> header;
  if (!IHttpFactory::GetHttpFactory()->CreateHeader(name, value, &header) || header.IsNull()) {
    HTTP_LOG(ERR, "%p, CreateHeader() Fail", Self(this));
    return false;
  }
  _request->GetHeaders()->Remove(name.GetConstData());
  _request->GetHeaders()->AddHeader(header.Get());
  return true;
}

// ---- closing ----

int HttpTransaction::Close() {
  HTTP_LOG(VERBOSE, "%p, Close(), _socket = %d", Self(this), _socket ? _socket->GetSocket() : -1);
  KillTimers();
  _state = V_HTTP_CLOSING;
  _response.SafeRelease();
  _recvStream.SafeRelease();
  _authRetried = false;
  _head.Empty();
  if (_socket) {
    _socket->Close();
    _socket.SafeRelease();
  }
  _state = V_HTTP_CLOSED;
  _hostHeader = "";
  Manager()->Detach(this);
  if (_recvBuffer) {
    V_Free(_recvBuffer);
    _recvBuffer = nullptr;
    _recvBufferSize = 0;
  }
  return 0;
}

// ---- pumping sizes ----

void HttpTransaction::PumpingSendSizeCalc(int sendSize, int sentSize) {
  if (sentSize < 8192) {
    _sendStreamLength = 8192;
  } else if (_sendStreamLength <= sentSize && sendSize == sentSize) {
    _sendStreamLength *= 2;
  } else if (_sendStreamLength > sentSize) {
    _sendStreamLength = sentSize;
  }
  if (_sendStreamLength > _sendStreamMaxLength) _sendStreamLength = _sendStreamMaxLength;
}

int HttpTransaction::PumpingRecvSizeCalc(int readSize, int receivedSize) {
  if (receivedSize < 8192) return 8192;
  if (readSize < _recvStreamMaxLength && readSize == receivedSize) {
    return 2 * receivedSize > _recvStreamMaxLength ? _recvStreamMaxLength : _recvStreamLength * 2;
  }
  return receivedSize;
}

// ---- manager ----

HttpTransactionManager::HttpTransactionManager() { Base()->CreateLocker(&_locker); }

HttpTransactionManager::~HttpTransactionManager() { _closing = true; }

void HttpTransactionManager::Attach(IHttpTransaction* transaction) {
  if (_closing || !transaction) return;
  if (_locker) _locker->Lock();
  bool listed = false;
  for (uint32_t i = 0; i < _transactions.Size(); ++i) {
    if (_transactions[i].Get() == transaction) listed = true;
  }
  if (!listed) _transactions.PushBack(VRefPtr<IHttpTransaction>(transaction));
  if (_locker) _locker->Unlock();
}

void HttpTransactionManager::Detach(IHttpTransaction* transaction) {
  if (_closing || !transaction) return;
  VRefPtr<IHttpTransaction> released;  // dropped after the lock
  if (_locker) _locker->Lock();
  for (uint32_t i = 0; i < _transactions.Size(); ++i) {
    if (_transactions[i].Get() == transaction) {
      released = _transactions[i];
      _transactions.RemoveAt(i);
      break;
    }
  }
  if (_locker) _locker->Unlock();
}

void HttpTransactionManager::GetHttpTransactions(Vector<VRefPtr<IHttpTransaction> >& out) {
  if (_locker) _locker->Lock();
  out = _transactions;
  if (_locker) _locker->Unlock();
}

void HttpTransactionManager::Close() {
  Vector<VRefPtr<IHttpTransaction> > running;
  GetHttpTransactions(running);
  for (uint32_t i = 0; i < running.Size(); ++i) {
    IHttpListener* listener = running[i]->GetListener();
    if (listener) listener->OnHttpEvent(running[i].Get(), V_HTTP_CLOSED, nullptr, nullptr);
    running[i]->Close();
  }
}
