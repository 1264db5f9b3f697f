#include "InviteSessionManager.h"

#include "InviteSessionRefresher.h"

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVListenerMgr.h"
#include "BaseApi/IVStringToken.h"
#include "BaseApi/IVTimerManager.h"
#include "BaseApi/VRepeatedLine.h"
#include "InviteServerTransaction.h"
#include "InviteSession.h"
#include "InviteSessionRefresher.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/ISipTag.h"
#include "SipApi/IInviteSessionFactory.h"
#include "SipDialog.h"
#include "SipUtil.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "QH_Time.h"
#include "SipApi/ISipFactory.h"
#include "SipApi/ISipTimeoutSetter.h"
#include "SipCommon/UsageLog.h"
#include "SipStackManager.h"

namespace {

const int kSweepMs = 15000;

VListener* Find(uint64_t id) {
  return id == 0 ? nullptr : IBaseApi::GetBaseFactory()->GetListenerManager()->Get(id);
}

}  // namespace

InviteSessionManager::InviteSessionManager()
    : _started(false),
      _forcingCancel(true),
      _closeListener(0),
      _closeUserData(nullptr),
      _requireCheck(false),
      _armed(false) {}

// The singleton goes after the logger at exit: the stop is done without the log line.
InviteSessionManager::~InviteSessionManager() { Shutdown(); }

bool InviteSessionManager::Start(bool checkRequire) {
  if (_started) {
    USAGE_LOG(DBG, "Invite Session Manager is already started");
    return true;
  }
  SipStackManager* stack = SipStackManager::Get();
  if (!stack->IsStarted()) {
    USAGE_LOG(ERR, "SIP Stack Manager is not yet started.");
    return false;
  }
  _timer = nullptr;
  if (!IBaseApi::GetBaseFactory()->CreateTimer(&_timer) || !_timer) {
    _timer = nullptr;
    USAGE_LOG(ERR, "CreateTimer Fail");
    return false;
  }
  stack->AddNewDialogListener(this);
  _started = true;
  _requireCheck = checkRequire;
  if (checkRequire) SetSupportedFeatures("100rel, timer, replaces, precondition");
  return true;
}

void InviteSessionManager::Stop() {
  USAGE_LOG(DBG, "InviteSessionManager Stop() Called");
  Shutdown();
}

void InviteSessionManager::Shutdown() {
  if (!_started) return;
  SipStackManager* stack = SipStackManager::Get();
  if (stack->IsStarted()) stack->RemoveNewDialogListener(this);
  _started = false;
  _closeListener = 0;
  _closeUserData = nullptr;
  if (_timer) IBaseApi::GetBaseFactory()->GetTimerManager()->KillTimer(_timer.Get());
  _timer = nullptr;
  _armed = false;
  _sessionListeners.clear();
  _kept.clear();
}

void InviteSessionManager::AddListener(IInviteSessionListener* listener, void* userData) {
  USAGE_CHECK_VALUE(listener != nullptr, "listener != NULL", listener, );
  if (!_started) return;
  uint64_t id = listener->GetID();
  for (SessionListener& each : _sessionListeners) {
    if (each.id == id) {
      USAGE_LOG(DBG, "Listener already exist");
      each.userData = userData;
      return;
    }
  }
  _sessionListeners.push_back({id, userData});
}

void InviteSessionManager::RemoveListener(IInviteSessionListener* listener) {
  USAGE_CHECK_VALUE(listener != nullptr, "listener != NULL", listener, );
  if (!_started) return;
  uint64_t id = listener->GetID();
  for (size_t i = 0; i < _sessionListeners.size(); ++i) {
    if (_sessionListeners[i].id == id) {
      _sessionListeners.erase(_sessionListeners.begin() + static_cast<long>(i));
      return;
    }
  }
}

void InviteSessionManager::SetDialogCloseListener(IDialogCloseListener* listener,
                                                  void* userData) {
  _closeListener = listener ? listener->GetID() : 0;
  _closeUserData = userData;
}

void InviteSessionManager::SetSupportedFeatures(const char* features) {
  if (!features || !*features) {
    _supported.clear();
    USAGE_LOG(DBG, "Supported features are cleared");
    return;
  }
  VRefPtr<IVStringToken> token;
  if (!IBaseApi::GetBaseFactory()->CreateStringToken(&token) || !token) {
    USAGE_LOG(ERR, "CreateStringToken fail");
    return;
  }
  token->SetDelimiter(",");
  token->SetData(features);
  int count = token->GetCount();
  for (int i = 0; i < count; ++i) {
    VString piece(token->NextToken());
    piece.TrimLeft(" \t");
    piece.TrimRight(" \t");
    if (!piece.IsEmpty()) _supported.push_back(piece);
  }
}

void InviteSessionManager::RegisterSession(IInviteSession* session) {
  USAGE_CHECK_VALUE(session != nullptr, "session != NULL", session, );
  if (!_started) return;
  int status = session->GetSessionStatus();
  if (status != ISS_Initial && status != ISS_Canceling && status != ISS_Closing) {
    USAGE_LOG(ERR, "Only initial or canceling or closing session can be registered");
    return;
  }
  for (const SessionTTL& each : _kept) {
    if (each.session == session) return;
  }
  uint64_t now = static_cast<uint64_t>(QH_TmGetMilisec());
  ISipTimeoutSetter* timers = ISipFactory::GetSipFactory()->GetSipTimeoutSetter();
  uint64_t timerF = timers->GetTime(ISipTimeoutSetter::TIMER_F);
  _kept.push_back({VRefPtr<IInviteSession>(session), now + timerF});
  // Set once and left running: set again at every call, a steady stream of calls would hold
  // the sweep off for good.
  if (!_armed) Arm();
}

void InviteSessionManager::DeregisterSession(IInviteSession* session) {
  USAGE_CHECK_VALUE(session != nullptr, "session != NULL", session, );
  if (!_started || _kept.empty()) return;
  for (size_t i = 0; i < _kept.size(); ++i) {
    if (_kept[i].session == session) {
      _kept.erase(_kept.begin() + static_cast<long>(i));
      break;
    }
  }
  if (_kept.empty()) {
    IBaseApi::GetBaseFactory()->GetTimerManager()->KillTimer(_timer.Get());
    _armed = false;
    FireDialogClosed();
  }
}

void InviteSessionManager::Arm() {
  _armed = IBaseApi::GetBaseFactory()->GetTimerManager()->SetTimer(_timer.Get(), kSweepMs, this,
                                                                   false);
  if (!_armed) {
    USAGE_LOG(ERR, "SetDelayedTimer Fail");
    SipStackManager::Get()->FireStackError(4);
  }
}

int InviteSessionManager::OnTimer(IVTimer* timer) {
  if (!_started || timer != _timer.Get()) return 0;
  _armed = false;
  uint64_t now = static_cast<uint64_t>(QH_TmGetMilisec());
  for (size_t i = 0; i < _kept.size();) {
    int status = _kept[i].session->GetSessionStatus();
    if ((status == ISS_Closing || status == ISS_Canceling) && now >= _kept[i].expiry) {
      USAGE_LOG(DBG, "Invite Session Removed by Session Manager");
      _kept.erase(_kept.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
  if (!_kept.empty()) {
    Arm();
  } else {
    FireDialogClosed();
  }
  return 0;
}

void InviteSessionManager::FireDialogClosed() {
  if (!_kept.empty() || _closeListener == 0) return;
  IDialogCloseListener* listener = dynamic_cast<IDialogCloseListener*>(Find(_closeListener));
  if (!listener) {
    USAGE_LOG(WARN, "IDialogCloseListener is NULL");
    return;
  }
  listener->OnDialogClosed(_closeUserData);
}

void InviteSessionManager::ErrorResponse(SipDialog* dialog, InviteServerTransaction* ist,
                                         int code, ISipHeaders* headers) {
  VRefPtr<IKorvaneResponse> response;
  if (ist->CreateResponse(code, &response) && response) {
    for (int i = 0; headers && i < headers->GetHeaderCount(); ++i) {
      unsigned int at = static_cast<unsigned int>(i);
      response->put_Header(headers->GetHeader(at), headers->GetValue(at));
    }
    if (!ist->SendResponse()) USAGE_LOG(ERR, "SendResponse fail");
  } else {
    USAGE_LOG(ERR, "SendResponse fail");
  }
  SipStackManager::Get()->ReleaseSipDialog(dialog);
}

bool InviteSessionManager::TakesNewCalls() {
  if (!_started) return false;
  for (const SessionListener& each : _sessionListeners) {
    IInviteSessionListener* listener = dynamic_cast<IInviteSessionListener*>(Find(each.id));
    if (listener && listener->TakesNewSessions()) return true;
  }
  return false;
}

bool InviteSessionManager::OnReceiveInvite(SipDialog* dialog, InviteServerTransaction* ist) {
  if (!dialog || !ist) return false;
  VRefPtr<SipDialog> heldDialog(dialog);
  VRefPtr<InviteServerTransaction> heldIst(ist);
  VRefPtr<IKorvaneRequest> invite;
  if (!ist->GetInvite(&invite) || !invite) {
    USAGE_LOG(ERR, "GetInvite Fail");
    ErrorResponse(dialog, ist, 480, nullptr);
    return true;
  }
  VRefPtr<ISipTag> toTag;
  if (invite->get_ServerTag(&toTag) && toTag && !toTag->GetTag().IsEmpty()) {
    // RFC 3261 12.2.2: a request inside a dialog that does not exist is answered 481.
    USAGE_LOG(DBG, "This session is already closed.");
    VRefPtr<IKorvaneResponse> response;
    if (ist->CreateResponse(481, &response) && response) ist->SendResponse();
    SipStackManager::Get()->ReleaseSipDialog(dialog);
    return true;
  }
  VRefPtr<ISipRequest> request;
  if (!SipUtil::ToISipRequest(invite.Get(), &request) || !request) {
    USAGE_LOG(ERR, "ToISipRequest Fail");
    ErrorResponse(dialog, ist, 480, nullptr);
    return true;
  }
  VRefPtr<InviteSession> session;
  if (!CreateByIncoming(dialog, ist, request.Get(), session)) {
    USAGE_LOG(ERR, "CreateByIncoming Fail");
    return true;
  }
  SipStackManager* stack = SipStackManager::Get();
  stack->AddSipStackListener(dialog, session.Get());
  if (stack->GetAutoSendTrying()) session->SetSessionStatus(ISS_Proceeding);
  if (_sessionListeners.empty()) {
    // Nobody takes calls yet (not registered): anyone's INVITE gets 480, and a stranger's
    // stream of them costs one information line a while, not an error each.
    static VRepeatedLine* const unheard = new VRepeatedLine(
        "INVITEs answered 480 with no session listener", USAGE_MODULE, 1, USAGE_SUBMASK);
    VString unsaid;
    if (unheard->Take(&unsaid)) {
      USAGE_LOG(INFO, "Session listener is not registered.%s", unsaid.GetConstData());
    }
    stack->RemoveSipStackListener(dialog, session.Get());
    ErrorResponse(dialog, ist, 480, nullptr);
    return true;
  }
  USAGE_LOG(DBG, "_sessionListeners: %d", static_cast<int>(_sessionListeners.size()));
  bool taken = false;
  for (size_t i = 0; i < _sessionListeners.size() && !taken;) {
    IInviteSessionListener* listener =
        dynamic_cast<IInviteSessionListener*>(Find(_sessionListeners[i].id));
    if (!listener) {
      USAGE_LOG(WARN, "IInviteSessionListener is removed");
      _sessionListeners.erase(_sessionListeners.begin() + static_cast<long>(i));
      continue;
    }
    taken = listener->OnSessionIncoming(session.Get(), request.Get(),
                                        _sessionListeners[i].userData) == 0;
    ++i;
  }
  if (!taken) {
    USAGE_LOG(ERR, "Fail to process incoming invite.");
    stack->RemoveSipStackListener(dialog, session.Get());
    ErrorResponse(dialog, ist, 480, nullptr);
  }
  return true;
}

bool InviteSessionManager::CreateByIncoming(SipDialog* dialog, InviteServerTransaction* ist,
                                            ISipRequest* request,
                                            VRefPtr<InviteSession>& session) {
  VString require = request->GetValue("Require");
  if (_requireCheck && !require.IsEmpty()) {
    VRefPtr<IVStringToken> token;
    if (!IBaseApi::GetBaseFactory()->CreateStringToken(&token) || !token) {
      USAGE_LOG(ERR, "CreateStringToken fail");
    } else {
      token->SetDelimiter(",");
      token->SetData(require);
      VString unsupported;
      int count = token->GetCount();
      for (int i = 0; i < count; ++i) {
        VString piece(token->NextToken());
        piece.TrimLeft(" \t");
        piece.TrimRight(" \t");
        if (piece.IsEmpty()) continue;
        bool known = false;
        for (const VString& tag : _supported) known = known || piece == tag;
        if (known) continue;
        USAGE_LOG(DBG, "Require feature unsupported (%s)", piece.GetConstData());
        if (!unsupported.IsEmpty()) unsupported += ",";
        unsupported += piece;
      }
      if (!unsupported.IsEmpty()) {
        VRefPtr<ISipHeaders> headers;
        if (!IInviteSessionFactory::GetInviteSessionFactory()->CreateSipHeaders(&headers) ||
            !headers) {
          USAGE_LOG(ERR, "CreateSipHeaders fail");
        } else {
          // RFC 3261 8.2.2.3: 420 lists what is not supported.
          headers->AddHeader("Unsupported", unsupported);
          ErrorResponse(dialog, ist, 420, headers.Get());
          return false;
        }
      }
    }
  }
  VRefPtr<ISipHeaders> refusal;
  if (InviteSessionRefresher::BriefInterval(request->GetHeaders(), refusal)) {
    ErrorResponse(dialog, ist, 422, refusal.Get());
    return false;
  }
  VRefPtr<IInviteSession> made;
  if (!IInviteSessionFactory::GetInviteSessionFactory()->CreateInviteSession(&made) || !made) {
    USAGE_LOG(ERR, "CreateInviteSession Fail");
    return false;
  }
  session = static_cast<InviteSession*>(made.Get());
  session->SetSessionStatus(ISS_Initial);
  session->SetSessionRole(2);
  session->SetDialog(dialog);
  session->SetIST(ist);
  session->ProcessInvite(request);
  return true;
}
