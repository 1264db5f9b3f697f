#include "MessageManager.h"

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "BaseApi/IVListenerMgr.h"
#include "BaseApi/VLog.h"
#include "BaseApi/VRefPtr.h"
#include "SipApi/IInviteSessionFactory.h"
#include "SipApi/IOutDialogFactory.h"
#include "SipApi/ISipFactory.h"
#include "SipApi/ISipStackManager.h"
#include "SipApi/QSipStackConfig.h"

#define MSG_LOG(call, ...) V_LOG(call, "MessageEngine", 1, 0xFFFFFFFFu, __VA_ARGS__)

namespace {

constexpr int kMethodMessage = 6;

IOutDialogManager* OutDialog() {
  return IOutDialogFactory::GetOutDialogFactory()->GetOutDialogManager();
}

bool Empty(const char* s) { return s == nullptr || s[0] == '\0'; }

}  // namespace

TsMessageEngineApi* TsMessageEngineFactory::GetMessageEngineApi() {
  static MessageManager engine;
  return &engine;
}

MessageManager::MessageManager() : _listenerId(0), _started(false) {}

MessageManager::~MessageManager() = default;

bool MessageManager::Start() {
  if (_started) {
    MSG_LOG(INFO, "%p, %s, Message engine already started", this, __func__);
    return true;
  }
  MSG_LOG(INFO, "%p, %s, Message engine start", this, __func__);
  OutDialog()->AddRequestListener(this, nullptr);
  _started = true;
  return true;
}

bool MessageManager::Stop() {
  if (!_started) {
    MSG_LOG(INFO, "%p, %s, Message engine already stoped", this, __func__);
    return true;
  }
  _started = false;
  MSG_LOG(INFO, "%p, %s, Message engine stop", this, __func__);
  OutDialog()->RemoveRequestListener(this);
  return true;
}

bool MessageManager::IsStarted() {
  MSG_LOG(INFO, "%p, %s, Message engine state=%d", this, __func__, _started ? 1 : 0);
  return _started;
}

void MessageManager::SetMessageListener(TsMessageListener* listener) {
  if (listener == nullptr) {
    V_LOG_BAD_PARAM("MessageEngine", 1, 0xFFFFFFFFu, "listener");
    return;
  }
  _listenerId = listener->GetID();
}

TsMessageListener* MessageManager::Listener() {
  if (_listenerId == 0) return nullptr;
  return dynamic_cast<TsMessageListener*>(
      IBaseApi::GetBaseFactory()->GetListenerManager()->Get(_listenerId));
}

int MessageManager::SendMessageIce(const char* recipient, const char* text, void* userData) {
  if (Empty(recipient)) {
    V_LOG_BAD_PARAM_VALUE_RET("MessageEngine", 1, 0xFFFFFFFFu,
                              "receipientList != NULL && receipientList[0] != '\\0'", recipient,
                              -2);
    return -2;
  }
  if (Empty(text)) {
    V_LOG_BAD_PARAM_VALUE_RET("MessageEngine", 1, 0xFFFFFFFFu, "msg != NULL && msg[0] != '\\0'",
                              text, -2);
    return -2;
  }
  return SendMessageRequest(recipient, text, false, userData, nullptr);
}

int MessageManager::SendMessageRequest(const char* to, const char* text, bool isXml,
                                       void* userData, const char* replyTo) {
  IInviteSessionFactory* factory = IInviteSessionFactory::GetInviteSessionFactory();
  VRefPtr<ISipHeaders> headers;
  if (!factory->CreateSipHeaders(&headers) || !headers) {
    MSG_LOG(ERR, "%p, Creating sip header is fail", this);
    return -1;
  }
  if (!CreateMessageHeader(headers.Get(), to, replyTo)) {
    MSG_LOG(ERR, "%p, %s, CreateMessageHeader is Failed", this, __func__);
    return -1;
  }
  VRefPtr<ISipContents> body;
  if (!factory->CreateSipContents(&body) || !body) {
    MSG_LOG(ERR, "%p, %s, Creating sip content is fail", this, __func__);
    return -1;
  }
  body->SetContent(text ? text : "");
  body->SetContentType("text", isXml ? "xml" : "plain");
  VRefPtr<ISipRequest> request;
  if (!IOutDialogFactory::GetOutDialogFactory()->CreateRequest(&request) || !request) {
    MSG_LOG(ERR, "%p, %s, Fail to create a out-dialog request", this, __func__);
    return -1;
  }
  if (!Empty(to)) request->SetRequestUri(to);
  request->SetMethod(kMethodMessage);
  request->SetHeaders(headers.Get());
  request->SetContents(body.Get());
  if (!OutDialog()->SendRequest(request.Get(), this, userData)) {
    MSG_LOG(ERR, "%p, %s, Fail to send request", this, __func__);
    return -1;
  }
  return 0;
}

bool MessageManager::CreateMessageHeader(ISipHeaders* headers, const char* to,
                                         const char* replyTo) {
  headers->AddHeader("To", to ? to : "");
  if (!Empty(replyTo)) headers->AddHeader("Reply-To", replyTo);
  VString identity;
  IBaseApi::GetBaseFactory()->GetConfig()->GetValue("IM", "P_Preferred_Identity", identity);
  ISipStackManager* stack = ISipFactory::GetSipFactory()->GetSipStackManager();
  QSipStackConfig* config = stack ? stack->GetConfig() : nullptr;
  if (identity.IsEmpty()) {
    if (config == nullptr || config->publicUri.IsEmpty()) {
      MSG_LOG(ERR, "%p, Public uri is not found.", this);
      return false;
    }
    identity = VString("<") + config->publicUri + ">";
  }
  headers->AddHeader("P-Preferred-Identity", identity);
  if (config != nullptr && !config->userAgent.IsEmpty()) {
    headers->AddHeader("User-Agent", config->userAgent);
  }
  VString address;
  VString parameters;
  if (stack) stack->GetContact(address, parameters);
  if (!parameters.IsEmpty()) {
    if (parameters.GetConstData()[0] != ';') address += ";";
    address += parameters;
  }
  headers->AddHeader("Contact", address);
  return true;
}

int MessageManager::OnReceiveRequest(ISipRequest* request, void* userData) {
  if (request == nullptr || request->GetMethod() != kMethodMessage) {
    MSG_LOG(DBG, "%p, The request is not mine", this);
    return 1;
  }
  OutDialog()->SendResponse(request, 200, nullptr, nullptr, nullptr);
  ISipContents* body = request->GetContents();
  VString sender = request->GetValue("From");
  VString replyTo = request->GetValue("Reply-To");
  if (!replyTo.IsEmpty()) sender = replyTo;
  VString text = body ? body->GetContent() : VString();
  int open = sender.Find('<');
  if (open >= 0) {
    int close = sender.Find('>', open + 1);
    if (close > open) sender = sender.Mid(open + 1, close - open - 1);
  }
  TsMessageListener* listener = Listener();
  if (listener == nullptr) {
    MSG_LOG(ERR, "%p, TsMessageListener is NULL", this);
  } else {
    listener->OnReceiveMessage(sender.GetConstData(), text.GetConstData());
  }
  return 0;
}

void MessageManager::OnReceiveResponse(ISipRequest* request, ISipResponse* response,
                                       void* userData) {
  V_CHECK_BAD_PARAM(request != nullptr, "MessageEngine", 1, 0xFFFFFFFFu, "request", );
  V_CHECK_BAD_PARAM(response != nullptr, "MessageEngine", 1, 0xFFFFFFFFu, "response", );
  if (request->GetMethod() != kMethodMessage) {
    MSG_LOG(ERR, "%p, The method of request is NOT message", this);
    return;
  }
  int code = static_cast<int>(response->GetResponseCode());
  TsMessageListener* listener = Listener();
  if (listener == nullptr) {
    MSG_LOG(ERR, "%p, TsMessageListener is NULL", this);
    return;
  }
  listener->OnSendMessage(code, userData);
}
