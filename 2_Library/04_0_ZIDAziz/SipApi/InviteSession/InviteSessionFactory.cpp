#include "InviteSessionFactory.h"

#include "InviteSession.h"
#include "InviteSessionManager.h"
#include "InviteSessionRefresher.h"

#include "BaseApi/VRefPtr.h"
#include "SipCommon/SipCommonFactory.h"
#include "SipCommon/UsageLog.h"

namespace {
const int kInvite = 5;
}

IInviteSessionFactory* IInviteSessionFactory::GetInviteSessionFactory() {
  static VRefObject<InviteSessionFactory> factory;
  return &factory;
}

IInviteSessionManager* InviteSessionFactory::GetInviteSessionManager() {
  static VRefObject<InviteSessionManager> manager;
  return &manager;
}

IInviteSessionRefresherManager* InviteSessionFactory::GetInviteSessionRefresherManager() {
  static VRefObject<InviteSessionRefresherManager> manager;
  return &manager;
}

bool InviteSessionFactory::CreateInviteSession(IInviteSession** session) {
  USAGE_CHECK_VALUE_RET(session != nullptr, "session != NULL", session, false);
  *session = nullptr;
  VRefPtr<InviteSession> made(V_NEW(VRefObject<InviteSession>), true);
  if (!made->PreCreate()) {
    USAGE_LOG(ERR, "PreCreate Fail");
    return false;
  }
  *session = made.Detach();
  return true;
}

bool InviteSessionFactory::CreateInviteSessionRefresher(IInviteSessionRefresher** refresher) {
  USAGE_CHECK_VALUE_RET(refresher != nullptr, "refresher != NULL", refresher, false);
  *refresher = nullptr;
  VRefPtr<InviteSessionRefresher> made(V_NEW(VRefObject<InviteSessionRefresher>), true);
  if (!made->PreCreate()) {
    USAGE_LOG(ERR, "PreCreate Fail");
    return false;
  }
  *refresher = made.Detach();
  return true;
}

bool InviteSessionFactory::CreateInDialogRequest(ISipRequest** request) {
  return SipCommonFactory::GetSipCommonFactory()->CreateSipRequest(request);
}

bool InviteSessionFactory::CreateInDialogRequest(int method, ISipRequest** request) {
  if (method == kInvite) {
    USAGE_LOG(ERR, "INVITE must be sent using Invite()");
    return false;
  }
  if (!SipCommonFactory::GetSipCommonFactory()->CreateSipRequest(request)) return false;
  (*request)->SetMethod(method);
  return true;
}

bool InviteSessionFactory::CreateInDialogRequest(ISipRequest* source, ISipRequest** request) {
  USAGE_CHECK_VALUE_RET(source != nullptr, "source != NULL", source, false);
  if (source->GetMethod() == kInvite) {
    USAGE_LOG(ERR, "INVITE must be sent using Invite()");
    return false;
  }
  return SipCommonFactory::GetSipCommonFactory()->CopySipRequest(source, request);
}

bool InviteSessionFactory::CreateSipHeaders(ISipHeaders** headers) {
  return SipCommonFactory::GetSipCommonFactory()->CreateSipHeaders(headers);
}

bool InviteSessionFactory::CreateSipContents(ISipContents** contents) {
  return SipCommonFactory::GetSipCommonFactory()->CreateSipContents(contents);
}

bool InviteSessionFactory::CreateSipMultiContents(ISipMultipartContents** multiContents) {
  return SipCommonFactory::GetSipCommonFactory()->CreateSipMultiContents(multiContents);
}
