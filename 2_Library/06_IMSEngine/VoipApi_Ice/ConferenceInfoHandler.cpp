#include "ConferenceInfoHandler.h"

#include "BaseApi/VLog.h"
#include "ConferenceInfoApi/IConferenceInfo.h"
#include "ConferenceInfoApi/IConferenceInfoFactory.h"
#include "ConferenceInfoApi/IParticipantInfo.h"
#include "VoipApi/IVoipFactory.h"
#include "VoipUtil.h"

// The handler's lines carry no module name.
#define CONF_HANDLER_LOG(level, ...) V_LOG(level, "", 512, 1, __VA_ARGS__)

namespace {

IVoipConferenceInfoListener* FindListener(uint64_t id) {
  IVoipConferenceInfoListener* listener = VoipUtil::Resolve<IVoipConferenceInfoListener>(id);
  CONF_HANDLER_LOG(DBG, "IVoipConferenceInfoListener: 0x%x", V_LogNumber(listener));
  return listener;
}

}  // namespace

ConferenceInfoHandler::ConferenceInfoHandler()
    : _call(nullptr), _listenerId(0), _watching(false) {}

ConferenceInfoHandler::~ConferenceInfoHandler() = default;

bool ConferenceInfoHandler::MakeWatcher() {
  if (_watcher) return true;
  IConferenceInfoWatcher* made = nullptr;
  if (!IConferenceInfoFactory::GetConferenceInfoFactory()->CreateConferenceInfoWatcher(&made) ||
      made == nullptr) {
    CONF_HANDLER_LOG(ERR, "CreateConferenceInfoWatcher fail");
    return false;
  }
  _watcher = VRefPtr<IConferenceInfoWatcher>(made, true);
  _watching = false;
  return true;
}

void ConferenceInfoHandler::AddAdditionalHeader(VString name, VString value) {
  if (!MakeWatcher()) return;
  _watcher->AddHeader(name, value);
}

void ConferenceInfoHandler::SetListener(uint64_t id) { _listenerId = id; }

bool ConferenceInfoHandler::StartConfInfoWatcher(IVoipSession* call, VString uri) {
  if (!MakeWatcher()) {
    CONF_HANDLER_LOG(ERR, "Fail to start Conference Info Watcher!!!");
    return false;
  }
  // The watcher keeps the text inside "<" and ">" of a name-address.
  _watcher->SetRequestUri(uri);
  if (!_watcher->Start(this, call)) {
    CONF_HANDLER_LOG(ERR, "Fail to start Conference Info Watcher!!!");
    return false;
  }
  _call = call;
  _watching = true;
  return true;
}

bool ConferenceInfoHandler::StopConfInfoWatcher() {
  if (_watcher) _watcher->Stop();
  _watcher = nullptr;
  _watching = false;
  _call = nullptr;
  _listenerId = 0;
  return true;
}

void ConferenceInfoHandler::OnStarted(IConferenceInfoWatcher*, void*) {
  CONF_HANDLER_LOG(DBG, "OnStarted()");
  IVoipConferenceInfoListener* listener = FindListener(_listenerId);
  if (listener) listener->OnConferenceStarted(_call);
}

void ConferenceInfoHandler::OnRefreshed(IConferenceInfoWatcher*, void*) {
  CONF_HANDLER_LOG(DBG, "OnRefreshed()");
}

void ConferenceInfoHandler::OnStopped(IConferenceInfoWatcher*, void*) {
  CONF_HANDLER_LOG(INFO, "Conference Info Subscription was Stopped. ");
  _watcher = nullptr;
  _watching = false;
}

void ConferenceInfoHandler::OnError(IConferenceInfoWatcher*, int code, void*) {
  CONF_HANDLER_LOG(DBG, "OnError(%d)", code);
  // The listener may release the call from inside its callback.
  VRefPtr<IVoipSession> call(_call);
  IVoipConferenceInfoListener* listener = FindListener(_listenerId);
  if (listener) listener->OnConferenceStartFailed(call.Get(), static_cast<unsigned long>(code));
  _watcher = nullptr;
  _watching = false;
}

void ConferenceInfoHandler::OnReceiveConferenceInfo(IConferenceInfoWatcher*, IConferenceInfo* info,
                                                    VString body, void*) {
  CONF_HANDLER_LOG(DBG, "OnReceiveConferenceInfo()");
  if (info == nullptr) {
    V_LOG_BAD_PARAM("", 512, 1, "info");
    return;
  }
  _VoipConferenceInfo record;
  record.entity = info->GetEntity();
  record.state = info->GetState();
  record.xmlText = body;
  record.version = info->GetVersion();
  int users = info->GetRecvUserSize();
  for (int i = 0; i < users; ++i) {
    _VoipConfParticipantInfo entry;
    IParticipantInfo* user = info->GetRecvUser(i);
    if (user) {
      VString entity, display, endpointEntity, endpointStatus;
      user->Get(entity, display, endpointEntity, endpointStatus);
      entry.display = display;
      entry.entity = entity;
      entry.status = endpointStatus;
    }
    record.participants.PushBack(entry);
  }
  IVoipConferenceInfoListener* listener = FindListener(_listenerId);
  if (listener) listener->OnReceiveConferenceInfo(_call, record);
}
