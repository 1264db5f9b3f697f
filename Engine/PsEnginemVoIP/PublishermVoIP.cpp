#include "PsEnginemVoIP/PublishermVoIP.h"

#include <stdint.h>

#include "BaseApi/VLog.h"
#include "PsEnginemVoIP/PsParser.h"
#include "SipApi/ISipFactory.h"
#include "SipApi/ISipStackManager.h"
#include "SipApi/QSipStackConfig.h"

#define PSV_LOG(call, ...) V_LOG(call, "PsEngine", 512, 1, __VA_ARGS__)

namespace {

constexpr int kNoPublicUri = -10002;

}  // namespace

PublishermVoIP* PublishermVoIP::GetPublishermVoIP() {
  static PublishermVoIP publisher;
  return &publisher;
}

PublishermVoIP::PublishermVoIP() : _listener(nullptr) {}

void PublishermVoIP::SetListener(TsPsEngineListener* listener) { _listener = listener; }

int PublishermVoIP::Publish(Buddy status, int userData) {
  VString text;
  if (CreateContents(status, text) == kNoPublicUri) return kNoPublicUri;
  return IPsFactory::GetPsFactory()->GetPublishManager()->Publish("PS_PUBLISH",
                                                                  text.GetConstData(), userData);
}

int PublishermVoIP::StopPublish(int userData) {
  return IPsFactory::GetPsFactory()->GetPublishManager()->StopPublish("PS_PUBLISH", userData);
}

int PublishermVoIP::CreateContents(Buddy status, VString& text) {
  ISipStackManager* stack = ISipFactory::GetSipFactory()->GetSipStackManager();
  QSipStackConfig* config = stack ? stack->GetConfig() : nullptr;
  VString publicUri = config ? config->publicUri : VString();
  if (publicUri.IsEmpty()) {
    V_LOG_BAD_PARAM_VALUE_RET("PsEngine", 512, 1, "!publicUri.IsEmpty()", 0, kNoPublicUri);
    return kNoPublicUri;
  }
  VString contact;
  VString parameters;
  stack->GetContact(contact, parameters);
  contact.Remove('<');
  contact.Remove('>');
  int semicolon = contact.Find(';');
  if (semicolon >= 0) contact = contact.Left(semicolon);
  text = PsParser::MakeStatusRecord(publicUri, contact, status.status);
  return 0;
}

void PublishermVoIP::OnPublished(const char* publishType, int state, IXmlDocument*,
                                 IXmlDocument*, int code, ISipHeaders*, void* userData) {
  if (state == 5) return;
  int cookie = static_cast<int>(reinterpret_cast<intptr_t>(userData));
  PSV_LOG(INFO, "Before call OnPublish. responseCode=%d, userData=%d", code, cookie);
  if (_listener) _listener->OnPublished(code, cookie);
}
