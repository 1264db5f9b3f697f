#include "PsEnginemVoIP.h"

#include "BaseApi/VLog.h"
#include "PresenceSubscribermVoIP.h"
#include "PsEngine/IPsFactory.h"
#include "PsEnginemVoIP/PublishermVoIP.h"

#define PSV_LOG(call, ...) V_LOG(call, "PsEngine", 512, 1, __VA_ARGS__)

namespace {

constexpr int kNotStarted = -5;
constexpr int kBadList = -2;

}  // namespace

TsPsEngineApi* TsPsEngineFactory::GetPsEngineApi() {
  static PsEnginemVoIP engine;
  return &engine;
}

int PsEnginemVoIP::Start(TsPsEngineListener* listener) {
  if (_started) {
    PSV_LOG(INFO, "%s, Because Already has Started PSEngine!, return value is true", __func__);
    return 0;
  }
  PublishermVoIP* publisher = PublishermVoIP::GetPublishermVoIP();
  PresenceSubscribermVoIP* subscriber = PresenceSubscribermVoIP::GetPresenceSubscribermVoIP();
  publisher->SetListener(listener);
  subscriber->SetListener(listener);
  int result = IPsFactory::GetPsFactory()->Start(publisher, subscriber);
  if (result == 0) _started = true;
  return result;
}

int PsEnginemVoIP::Stop() {
  if (!_started) {
    PSV_LOG(ERR, "%s, PsEngine is not started", __func__);
    return kNotStarted;
  }
  int result = IPsFactory::GetPsFactory()->Stop();
  if (result == 0) _started = false;
  return result;
}

int PsEnginemVoIP::Publish(Buddy status, int userData) {
  PSV_LOG(INFO, "%s, userData: %d", __func__, userData);
  if (!_started) {
    PSV_LOG(ERR, "%s, PsEngine is not started", __func__);
    return kNotStarted;
  }
  return PublishermVoIP::GetPublishermVoIP()->Publish(status, userData);
}

int PsEnginemVoIP::StopPublish(int userData) {
  PSV_LOG(INFO, "%s, userData: %d", __func__, userData);
  if (!_started) {
    PSV_LOG(ERR, "%s, PsEngine is not started", __func__);
    return kNotStarted;
  }
  return PublishermVoIP::GetPublishermVoIP()->StopPublish(userData);
}

int PsEnginemVoIP::Subscribe(Vector<VString> uris, int userData) {
  PSV_LOG(INFO, "%s, uri.Size= %d, userData: %d", __func__, static_cast<int32_t>(uris.Size()),
          userData);
  if (uris.Size() == 0) {
    PSV_LOG(ERR, "%s uri size is 0", __func__);
    return kBadList;
  }
  // Only neighbours: the caller hands a sorted list.
  for (uint32_t i = 0; i + 1 < uris.Size(); ++i) {
    if (uris[i] == uris[i + 1]) {
      PSV_LOG(ERR, "%s, duplicated uri found", __func__);
      return kBadList;
    }
  }
  if (!_started) {
    PSV_LOG(ERR, "%s, PsEngine is not started", __func__);
    return kNotStarted;
  }
  return PresenceSubscribermVoIP::GetPresenceSubscribermVoIP()->Subscribe(uris, userData);
}

int PsEnginemVoIP::Unsubscribe(const char* uri, int userData) {
  if (!_started) {
    PSV_LOG(ERR, "%s, PsEngine is not started", __func__);
    return kNotStarted;
  }
  return PresenceSubscribermVoIP::GetPresenceSubscribermVoIP()->Unsubscribe(uri, userData);
}
