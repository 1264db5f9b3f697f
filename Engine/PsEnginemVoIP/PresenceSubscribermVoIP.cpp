#include "PresenceSubscribermVoIP.h"

#include <stdint.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "BaseApi/IVMessageChannel.h"
#include "BaseApi/IVTimerManager.h"
#include "BaseApi/VLog.h"
#include "PsEnginemVoIP/PsParser.h"
#include "SipApi/ISipContents.h"
#include "SipApi/ISipFactory.h"
#include "SipApi/ISipHeaders.h"
#include "SipApi/ISipStackManager.h"
#include "SipApi/ISipUsages.h"
#include "SipApi/QSipStackConfig.h"
#include "XmlApi/IXmlDocument.h"
#include "XmlApi/IXmlElement.h"
#include "XmlApi/IXmlFactory.h"

#define PSV_MODULE "PsEngine"
#define PSV_LOG(call, ...) V_LOG(call, PSV_MODULE, 512, 1, __VA_ARGS__)

namespace {

const char* const kPeriodSection = "PS_SUBSCRIBE";
const char* const kPeriodKey = "NotifyCBPeriodInfo";

IVConfig* Config() { return IBaseApi::GetBaseFactory()->GetConfig(); }

VString PublicUri() {
  ISipStackManager* stack = ISipFactory::GetSipFactory()->GetSipStackManager();
  QSipStackConfig* config = stack ? stack->GetConfig() : nullptr;
  return config ? config->publicUri : VString();
}

void* Cookie(int userData) { return reinterpret_cast<void*>(static_cast<intptr_t>(userData)); }

int UserData(IPsSubscriber* subscription) {
  return subscription ? static_cast<int>(reinterpret_cast<intptr_t>(subscription->GetUserData()))
                      : 0;
}

// A list subscription names the resource list service in its To.
bool IsListSubscription(ISipHeaders* requestHeaders) {
  return requestHeaders->GetValue("To", 0).Find("pres-list=rcs") >= 0;
}

const char* TypeText(RESPONSE_TO_NOTIFY_TYPE type) {
  switch (type) {
    case _200_NOTIFY: return "_200_NOTIFY";
    case _200_PROCESS_INDIRECTION: return "_200_PROCESS_INDIRECTION";
    case _400_NOTIFY: return "_400_NOTIFY";
    case _200_NOTICE: return "_200_NOTICE";
  }
  return "";
}

// Period and chunk size of "NotifyCBPeriodInfo"; false without a bar after the first character.
bool PeriodInfo(int& period, int& chunk) {
  VString value;
  if (Config() == nullptr || !Config()->GetValue(kPeriodSection, kPeriodKey, value)) return false;
  int bar = value.Find('|');
  if (bar <= 0) return false;
  period = value.Left(bar).ToInt();
  chunk = value.Mid(bar + 1).ToInt();
  return true;
}

}  // namespace

PresenceSubscribermVoIP* PresenceSubscribermVoIP::GetPresenceSubscribermVoIP() {
  static PresenceSubscribermVoIP subscriber;
  return &subscriber;
}

int PresenceSubscribermVoIP::Subscribe(Vector<VString> uris, int userData) {
  VString publicUri = PublicUri();
  if (publicUri.IsEmpty()) {
    V_LOG_BAD_PARAM_VALUE_RET(PSV_MODULE, 512, 1, "!publicUri.IsEmpty()", 0, -1);
    return -1;
  }
  const char* type;
  VString toUri;
  VString body;
  if (uris.Size() == 1 && uris[0] == publicUri) {
    type = "PS_NOTICE";
    toUri = publicUri;
  } else {
    type = "PS_SUBSCRIBE";
    for (uint32_t i = 0; i < uris.Size(); ++i) {
      body += uris[i];
      body += "\r\n";
    }
    PSV_LOG(INFO, "%s. uri.Size=%d, list=%s", __func__, static_cast<int32_t>(uris.Size()),
            body.GetConstData());
  }
  return IPsFactory::GetPsFactory()->GetPresenceSubscriber()->Subscribe(
      type, publicUri.GetConstData(), toUri.GetConstData(), body.GetConstData(), Cookie(userData),
      "");
}

int PresenceSubscribermVoIP::Unsubscribe(const char* uri, int userData) {
  VString publicUri = PublicUri();
  if (publicUri.IsEmpty()) {
    V_LOG_BAD_PARAM_VALUE_RET(PSV_MODULE, 512, 1, "!publicUri.IsEmpty()", 0, -1);
    return -1;
  }
  const char* type = publicUri == (uri ? uri : "") ? "PS_NOTICE" : "PS_SUBSCRIBE";
  return IPsFactory::GetPsFactory()->GetPresenceSubscriber()->Unsubscribe(
             type, publicUri.GetConstData(), Cookie(userData))
             ? 1
             : 0;
}

void PresenceSubscribermVoIP::OnSubscribed(IPsSubscriber* subscription, int result,
                                           unsigned long code) {
  if (_listener == nullptr) {
    V_LOG_BAD_PARAM(PSV_MODULE, 512, 1, "_listener");
    return;
  }
  if (result == 2) {
    Vector<Buddy> none;
    FireOnNotify(none, 408, UserData(subscription));
    return;
  }
  int status = static_cast<int>(code);
  if (subscription == nullptr) {
    _listener->OnSubscribeEvent(status, "UNKNOWN_SUB_TYPE", "", 0);
    return;
  }
  ISipHeaders* requestHeaders = subscription->GetRequestHeaders();
  if (requestHeaders == nullptr) {
    V_LOG_BAD_PARAM(PSV_MODULE, 512, 1, "reqHeaders");
    return;
  }
  if (IsListSubscription(requestHeaders)) {
    _listener->OnSubscribeEvent(status, "PS_RLS_LIST_SUBSCRIBE", "", UserData(subscription));
  } else {
    VString requestUri = subscription->GetRequestUri();
    _listener->OnSubscribeEvent(status, "PS_SINGLE_SUBSCRIBE", requestUri.GetConstData(),
                                UserData(subscription));
  }
  ISipContents* contents = subscription->GetResContents();
  if (contents == nullptr) return;
  VString type;
  VString subtype;
  contents->GetContentType(type, subtype);
  VString text = contents->GetContent();
  if (type == "application" && subtype == "3gpp-ims+xml" && !text.IsEmpty() &&
      IsInitialRegisterBodyContents(text)) {
    IBaseApi::GetBaseFactory()->GetMessageChannel()->SendMessage("ForceRegisterEngineCmd", 1);
  }
}

bool PresenceSubscribermVoIP::IsInitialRegisterBodyContents(VString body) {
  VRefPtr<IXmlDocument> document;
  if (!IXmlFactory::GetXmlFactory()->CreateDocument(&document) || !document) return false;
  document->PreCreate();
  document->Decode(body);
  IXmlElement* root = document->GetRootElement();
  if (root == nullptr) {
    V_LOG_BAD_PARAM_RET(PSV_MODULE, 512, 1, "root", false);
    return false;
  }
  IXmlElement* service = root->GetElement("alternative-service", 0);
  if (service == nullptr) {
    V_LOG_BAD_PARAM_RET(PSV_MODULE, 512, 1, "service", false);
    return false;
  }
  IXmlElement* reason = service->GetElement("reason", 0);
  IXmlElement* action = service->GetElement("action", 0);
  if (reason == nullptr || action == nullptr) return false;
  return VString(reason->GetValue()) == "Register Request" &&
         VString(action->GetValue()) == "initial-registration";
}

bool PresenceSubscribermVoIP::OnNotify(IPsSubscriber* subscription, ISipHeaders* notifyHeaders,
                                       ISipContents* body) {
  if (subscription == nullptr) {
    V_LOG_BAD_PARAM_RET(PSV_MODULE, 512, 1, "psSubscriber", false);
    return false;
  }
  if (subscription->GetSubscriber() == nullptr) {
    V_LOG_BAD_PARAM_RET(PSV_MODULE, 512, 1, "subscriber", false);
    return false;
  }
  if (body == nullptr) {
    return SendResponseToNotifyIntegration(_200_NOTICE, subscription, notifyHeaders, nullptr);
  }
  VString type;
  VString subtype;
  body->GetContentType(type, subtype);
  PSV_LOG(INFO, "ContentType : %s, SubContentType %s", type.GetConstData(),
          subtype.GetConstData());
  Vector<Buddy> buddies;
  if (type.IsEmpty() || subtype.IsEmpty()) {
    return SendResponseToNotifyIntegration(_200_NOTIFY, subscription, notifyHeaders, &buddies);
  }
  if (type == "application" && subtype == "xpidf+xml") {
    if (PsParser::GetPsParser()->ParseXpidf(body->GetContent(), buddies)) {
      return SendResponseToNotifyIntegration(_200_NOTIFY, subscription, notifyHeaders, &buddies);
    }
    PSV_LOG(ERR, "ContentType / application, ContentSubType / xpidf+xml , Parse is ParseXpidf");
    return SendResponseToNotifyIntegration(_400_NOTIFY, subscription, notifyHeaders, nullptr);
  }
  if (type == "text" && subtype == "plain") {
    return SendResponseToNotifyIntegration(_200_NOTICE, subscription, notifyHeaders, body);
  }
  if (type == "message" && subtype == "external-body") {
    return SendResponseToNotifyIntegration(_200_PROCESS_INDIRECTION, subscription, notifyHeaders,
                                           body);
  }
  PSV_LOG(ERR, "Received unsupported contents type");
  return SendResponseToNotifyIntegration(_400_NOTIFY, subscription, notifyHeaders, nullptr);
}

bool PresenceSubscribermVoIP::SendResponseToNotifyIntegration(RESPONSE_TO_NOTIFY_TYPE type,
                                                              IPsSubscriber* subscription,
                                                              ISipHeaders* notifyHeaders,
                                                              void* payload) {
  V_CHECK_BAD_PARAM_RET(subscription != nullptr, PSV_MODULE, 512, 1, "psSubscriber", false);
  V_CHECK_BAD_PARAM_RET(notifyHeaders != nullptr, PSV_MODULE, 512, 1, "headers", false);
  ISubscriber* subscriber = subscription->GetSubscriber();
  V_CHECK_BAD_PARAM_RET(subscriber != nullptr, PSV_MODULE, 512, 1, "subscriber", false);
  ISipHeaders* requestHeaders = subscription->GetRequestHeaders();
  V_CHECK_BAD_PARAM_RET(requestHeaders != nullptr, PSV_MODULE, 512, 1, "reqHeaders", false);
  bool single = !IsListSubscription(requestHeaders);
  bool noResource =
      single && notifyHeaders->GetValue("Subscription-State", 0).Find("noresource") >= 0;
  VString project;
  IVConfig* config = Config();
  if (config) config->GetValue("SERVICE", "PROJECT", project);
  bool operatorB =
      config && config->IsProvider("OPERATOR_B") && !(project == "OPERATOR_B_PROJ1");
  if (operatorB && noResource) {
    PSV_LOG(INFO,
            "Operator-B mVoIP, SingleSubscribe-Type that Subscription-State has included "
            "'reason=noresource' is noresource at operator-B mVoIP!");
  }
  int userData = UserData(subscription);
  PSV_LOG(INFO, "%s", TypeText(type));
  switch (type) {
    case _200_NOTIFY:
      subscriber->SendResponseToNotify(200, nullptr, nullptr, nullptr);
      FireOnNotify(*static_cast<Vector<Buddy>*>(payload), 200, userData);
      return true;
    case _200_PROCESS_INDIRECTION:
      subscriber->SendResponseToNotify(200, nullptr, nullptr, nullptr);
      return true;
    case _400_NOTIFY: {
      subscriber->SendResponseToNotify(400, nullptr, nullptr, nullptr);
      Vector<Buddy> buddies;
      if (operatorB && single) buddies.PushBack(Buddy());
      FireOnNotify(buddies, 400, userData);
      return false;
    }
    case _200_NOTICE: {
      subscriber->SendResponseToNotify(200, nullptr, nullptr, nullptr);
      VString text;
      if (payload == nullptr) {
        PSV_LOG(INFO, "_200_NOTICE content = NULL");
      } else {
        text = static_cast<ISipContents*>(payload)->GetContent();
      }
      FireOnNotice(text, 200, userData);
      return true;
    }
  }
  return false;
}

void PresenceSubscribermVoIP::FireOnNotice(VString text, int, int userData) {
  if (_listener == nullptr) {
    V_LOG_BAD_PARAM(PSV_MODULE, 512, 1, "_listener");
    return;
  }
  PSV_LOG(INFO, "OnNotice notice=%s, userData=%d", text.GetConstData(), userData);
}

void PresenceSubscribermVoIP::FireOnNotify(Vector<Buddy>& buddies, int code, int userData) {
  if (_listener == nullptr) {
    V_LOG_BAD_PARAM(PSV_MODULE, 512, 1, "_listener");
    return;
  }
  PSV_LOG(INFO, "OnNotify buddyUris count=%d, userData=%d", static_cast<int32_t>(buddies.Size()),
          userData);
  int period = 0;
  int chunk = 0;
  if (PeriodInfo(period, chunk) && static_cast<int64_t>(buddies.Size()) > chunk) {
    if (!CreatePsNotifyPeriod(buddies, code, userData)) {
      PSV_LOG(ERR, "%s, CreatePsNotifyPeriod() func call is fail!", __func__);
    }
    return;
  }
  _listener->OnNotify(buddies, 1, 1, code, userData);
}

bool PresenceSubscribermVoIP::CreatePsNotifyPeriod(Vector<Buddy>& buddies, int code,
                                                   int userData) {
  PSV_LOG(INFO, "%s, PsEngine, CreatePsNotifyPeriod Called.", __func__);
  VRefPtr<PsNotifyPeriod> batch(V_NEW(VRefObject<PsNotifyPeriod>), true);
  if (!batch) return false;
  int period = 0;
  int chunk = 0;
  if (!PeriodInfo(period, chunk)) {
    PSV_LOG(ERR, "%s, ConfigValue that is tovra.ini has not find [key : %s, value : %s]",
            __func__, kPeriodSection, kPeriodKey);
    return false;
  }
  if (period < 1 || chunk < 1) {
    PSV_LOG(ERR,
            "%s,Period info value is error, due to value [periodTime : %d, periodDataUpToSize : "
            "%d]",
            __func__, period, chunk);
    return false;
  }
  PSV_LOG(INFO,
          "%s, ConfigValue that is tovra.ini had find success! [periodTime : %d, "
          "periodDataUpToSize : %d]",
          __func__, period, chunk);
  batch->_remaining = buddies;
  batch->_code = code;
  batch->_userData = userData;
  batch->_periodTime = period;
  batch->_chunkSize = chunk;
  batch->_total = static_cast<int>((static_cast<int64_t>(buddies.Size()) + chunk - 1) / chunk);
  _periods.PushBack(batch);
  VRefPtr<IVTimer> timer;
  if (!IBaseApi::GetBaseFactory()->CreateTimer(&timer) || !timer) {
    PSV_LOG(ERR, "%s, CreateTimer Fail", __func__);
    return false;
  }
  batch->_timer = timer;
  PSV_LOG(INFO, "%s, NotifyPeriodCallbackTimeoutTimer is setted. TimeoutMiliSec = %d ", __func__,
          period);
  IBaseApi::GetBaseFactory()->GetTimerManager()->SetTimer(timer.Get(), period, batch.Get(), true);
  return true;
}

int PresenceSubscribermVoIP::RemovePsNotifyPeriod(int number) {
  for (uint32_t i = 0; i < _periods.Size(); ++i) {
    if (_periods[i]->_number == number) {
      _periods.RemoveAt(i);
      return 1;
    }
  }
  return 0;
}
