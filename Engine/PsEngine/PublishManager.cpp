#include "PublishManager.h"

#include <stdint.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "BaseApi/IVListenerMgr.h"
#include "PsLog.h"
#include "SipApi/IPublisherFactory.h"
#include "SipApi/ISipRequest.h"
#include "XmlApi/IXmlDocument.h"
#include "XmlApi/IXmlFactory.h"

namespace {

IVConfig* Config() { return IBaseApi::GetBaseFactory()->GetConfig(); }

constexpr int kRetries = 3;

void* Cookie(int userData) { return reinterpret_cast<void*>(static_cast<intptr_t>(userData)); }

// The body as a document; null without a body text. A document that did not decode is still
// handed on.
VRefPtr<IXmlDocument> Document(ISipContents* body) {
  VRefPtr<IXmlDocument> document;
  if (body == nullptr || body->GetContent().IsEmpty()) return document;
  if (!IXmlFactory::GetXmlFactory()->CreateDocument(&document) || !document) {
    PS_LOG(ERR, "Create xml document failure");
    return VRefPtr<IXmlDocument>();
  }
  if (!document->Decode(body->GetContent())) PS_LOG(ERR, "XML Decoding failed");
  return document;
}

}  // namespace

int32_t PublishManager::s_failureCount = 0;

PublishManager* PublishManager::Get() {
  static VRefObject<PublishManager> manager;
  return &manager;
}

PublishManager::PublishManager() : _listenerId(0), _publishers(8) {}

PublishManager::~PublishManager() = default;

void PublishManager::Init(IPublishManagerListener* listener) {
  if (listener == nullptr) {
    V_LOG_BAD_PARAM(PS_MODULE, 512, 1, "listener");
    return;
  }
  Uninit();
  _listenerId = listener->GetID();
}

void PublishManager::Uninit() {
  _listenerId = 0;
  _publishers.Clear();
}

int PublishManager::Publish(const char* publishType, const char* contents, int userData) {
  V_CHECK_BAD_PARAM_RET(publishType != nullptr, PS_MODULE, 512, 1, "publishType", -1);
  VRefPtr<IPublisher> publisher;
  if (!_publishers.Get(publishType, publisher) || !publisher) {
    if (!IPublisherFactory::GetPublisherFactory()->CreatePublisher(&publisher) || !publisher) {
      V_LOG_BAD_PARAM_RET(PS_MODULE, 512, 1, "publisher.Get()", -3);
      return -3;
    }
    _publishers.Set(publishType, publisher);
  }
  if (!SetHeaders(publishType, publisher.Get())) return -1;
  if (contents != nullptr && contents[0] != '\0' &&
      !SetContents(publishType, contents, publisher.Get())) {
    return -1;
  }
  publisher->SetPublisherListener(this);
  int rate = 0;
  Config()->GetValue(publishType, "Refresh-rate", rate);
  for (int i = 0; i < kRetries; ++i) {
    if (publisher->ExecutePublication(rate, Cookie(userData))) return 0;
  }
  return -1;
}

bool PublishManager::SetHeaders(const char* type, IPublisher* publisher) {
  VRefPtr<ISipHeaders> headers;
  if (!IPublisherFactory::GetPublisherFactory()->CreateSipHeaders(&headers) || !headers) {
    PS_LOG(ERR, "CreateSipHeaders Failed");
    return false;
  }
  struct Key {
    const char* name;
    bool replaced;
  } const keys[] = {{"Event", false},        {"Accept", false},
                    {"P-Asserted-Identity", true}, {"P-Preferred-Identity", true},
                    {"User-Agent", false},   {"Require", false},
                    {"Accept-Contact", false}};
  for (const Key& k : keys) {
    VString value;
    if (k.replaced) {
      Config()->GetReplaceValue(type, k.name, value);
    } else {
      Config()->GetValue(type, k.name, value);
    }
    if (!value.IsEmpty()) headers->AddHeader(k.name, value);
  }
  VString expires;
  Config()->GetValue(type, "Expires", expires);
  headers->AddHeader("Expires", expires);
  VString to;
  Config()->GetReplaceValue(type, "To-Header", to);
  headers->AddHeader("To", to);
  VString requestUri;
  Config()->GetReplaceValue(type, "Request-Uri", requestUri);
  publisher->SetHeaders(headers.Get());
  publisher->SetRequestUri(requestUri.GetConstData());
  return true;
}

bool PublishManager::SetContents(const char* type, const char* text, IPublisher* publisher) {
  VRefPtr<ISipContents> body;
  if (!IPublisherFactory::GetPublisherFactory()->CreateSipContents(&body) || !body) {
    PS_LOG(ERR, "CreateSipContents() Failed");
    return false;
  }
  body->SetContent(text);
  VString contentType;
  Config()->GetValue(type, "Content-Type", contentType);
  if (contentType.IsEmpty()) {
    V_LOG_BAD_PARAM_VALUE_RET(PS_MODULE, 512, 1, "!contentType.IsEmpty()", 0, -1);
    return false;
  }
  int slash = contentType.Find('/');
  VString major = slash < 0 ? VString() : contentType.Left(slash);
  VString minor = slash < 0 ? contentType : contentType.Mid(slash + 1);
  body->SetContentType(major, minor);
  publisher->SetContents(body.Get());
  return true;
}

int PublishManager::StopPublish(const char* publishType, int userData) {
  VRefPtr<IPublisher> publisher;
  if (publishType == nullptr || !_publishers.Get(publishType, publisher) || !publisher) {
    PS_LOG(ERR, "publisher is NOT exist. publishType=%s", publishType ? publishType : "");
    return -1;
  }
  if (!publisher->RemovePublication(Cookie(userData))) {
    PS_LOG(ERR, "publisher->RemovePublication() failed");
    return -1;
  }
  return 0;
}

void PublishManager::OnReceiveResponse(IPublisher* publisher, int state, ISipRequest* request,
                                       ISipResponse* response, unsigned long code,
                                       void* userData) {
  VString type;
  bool found = false;
  Vector<VString>& keys = _publishers.Keys();
  for (uint32_t i = 0; i < keys.Size() && !found; ++i) {
    VRefPtr<IPublisher> p;
    if (_publishers.Get(keys[i].GetConstData(), p) && p.Get() == publisher) {
      type = keys[i];
      found = true;
    }
  }
  if (!found) PS_LOG(ERR, "CANNOT find publish type");
  if (code == 408 || code == 412 || code == 700) {
    ++s_failureCount;
    if (s_failureCount <= kRetries && publisher != nullptr) {
      int rate = 0;
      Config()->GetValue(type.GetConstData(), "Refresh-rate", rate);
      publisher->ExecutePublication(rate, userData);
      return;
    }
    s_failureCount = 0;
  } else if (code == 200 || code == 202) {
    s_failureCount = 0;
  }
  PS_LOG(INFO, "Response Code is %d", static_cast<int32_t>(code));
  Report(type, state, request, response, code, userData);
}

void PublishManager::Report(const VString& type, int state, ISipRequest* request,
                            ISipResponse* response, unsigned long code, void* userData) {
  IPublishManagerListener* listener =
      _listenerId ? dynamic_cast<IPublishManagerListener*>(
                        IBaseApi::GetBaseFactory()->GetListenerManager()->Get(_listenerId))
                  : nullptr;
  if (listener == nullptr) {
    V_LOG_BAD_PARAM(PS_MODULE, 512, 1, "listener");
    return;
  }
  PS_LOG(INFO,
         "Before call OnPublished. publishType = %s, isSuccess=%d, request=%X, response=%X, "
         "responseCode=%d, userData=%d",
         type.GetConstData(), state, V_LogNumber(request), V_LogNumber(response),
         static_cast<int32_t>(code), static_cast<int32_t>(V_LogNumber(userData)));
  VRefPtr<IXmlDocument> requestDocument = Document(request ? request->GetContents() : nullptr);
  VRefPtr<IXmlDocument> responseDocument = Document(response ? response->GetContents() : nullptr);
  listener->OnPublished(type.GetConstData(), state, requestDocument.Get(), responseDocument.Get(),
                        static_cast<int>(code), response ? response->GetHeaders() : nullptr,
                        userData);
}
