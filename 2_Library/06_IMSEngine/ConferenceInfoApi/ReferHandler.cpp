#include "ReferHandler.h"

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVListenerMgr.h"
#include "BaseApi/IVStringToken.h"
#include "BaseApi/IVUtil.h"
#include "ConferenceInfoApi/IConferenceInfoFactory.h"
#include "ConferenceInfoApi/IResourceLists.h"
#include "ConferenceLog.h"
#include "SipApi/IInviteSessionFactory.h"
#include "SipApi/IOutDialogFactory.h"
#include "VoipApi/IVoipFactory.h"

namespace {

constexpr int kMethodRefer = 12;

VString FreshGuid() {
  VString text;
  if (!IBaseApi::GetBaseFactory()->GetUtil()->CreateGuid(text)) text = "";
  return text;
}

}  // namespace

ReferHandler::ReferHandler()
    : _session(nullptr), _listenerId(0), _useReferSub(false), _multiple(false) {}

ReferHandler::~ReferHandler() = default;

bool ReferHandler::Init(bool useReferSub, IReferEventListener* listener, IInviteSession* session) {
  _request = nullptr;
  VRefPtr<ISipRequest> request;
  if (session) {
    IInviteSessionFactory::GetInviteSessionFactory()->CreateInDialogRequest(kMethodRefer, &request);
  } else {
    IOutDialogFactory::GetOutDialogFactory()->CreateRequest(kMethodRefer, &request);
  }
  _request = request;
  _useReferSub = useReferSub;
  _listenerId = listener ? listener->GetID() : 0;
  _session = session;
  return true;
}

void ReferHandler::AddHeader(VString name, VString value) {
  if (_request) _request->AddHeader(name, value);
}

void ReferHandler::SetRequestUri(VString uri) {
  if (_request) _request->SetRequestUri(uri);
}

void ReferHandler::AddContent(ISipContents* body) {
  if (body == nullptr) {
    CONF_LOG(WARN, "content is NULL!");
    return;
  }
  if (!_bodies) {
    VRefPtr<ISipMultipartContents> bodies;
    if (!IInviteSessionFactory::GetInviteSessionFactory()->CreateSipMultiContents(&bodies) ||
        !bodies) {
      CONF_LOG(ERR, "CreateSipMultiContents fail");
      return;
    }
    _bodies = bodies;
  }
  _bodies->Add(body);
}

void ReferHandler::SetParticipant(VString participants) {
  VRefPtr<IVStringToken> token;
  if (!IBaseApi::GetBaseFactory()->CreateStringToken(&token) || !token) {
    CONF_LOG(ERR, "CreateStringToken fail");
    return;
  }
  token->SetData(participants.GetConstData());
  token->SetDelimiter(";");
  if (token->GetCount() < 2) {
    _multiple = false;
    _participants.PushBack(participants);
    return;
  }
  _multiple = true;
  _participants.Clear();
  while (token->HasMoreTokens()) {
    VString piece = token->NextToken();
    if (!piece.IsEmpty()) _participants.PushBack(piece);
  }
}

bool ReferHandler::BuildRecipientList(VString& identifier) {
  IResourceLists* made = nullptr;
  if (!IConferenceInfoFactory::GetConferenceInfoFactory()->CreateResourceLists(&made) || !made) {
    CONF_LOG(ERR, "CreateResourceLists fail");
    return false;
  }
  VRefPtr<IResourceLists> list(made, true);
  for (uint32_t i = 0; i < _participants.Size(); ++i) {
    list->Add(_participants[i].GetConstData(), "", false);
  }
  VString document;
  list->Encode(document);
  VRefPtr<ISipContents> body;
  if (!IInviteSessionFactory::GetInviteSessionFactory()->CreateSipContents(&body) || !body) {
    CONF_LOG(ERR, "CreateSipContents fail");
    return false;
  }
  identifier = FreshGuid();
  body->SetContentType("application", "resource-lists+xml");
  body->SetContentDisposition("recipient-list");
  body->SetContentId(VString("<") + identifier + ">");
  body->SetContent(document);
  AddContent(body.Get());
  return true;
}

bool ReferHandler::Send(void* userData) {
  if (!_request) {
    CONF_LOG(WARN, "Call Init() first.");
    return false;
  }
  VString referSub;
  VString require;
  VString supported;
  if (_useReferSub) {
    CONF_LOG(DBG, "Use Refer-Sub is TRUE");
    referSub = "true";
  } else {
    CONF_LOG(DBG, "Use Refer-Sub is FALSE");
    referSub = "false";
    require = "norefersub";
    supported = "norefersub";
  }
  VString referTo;
  if (_multiple) {
    CONF_LOG(DBG, "Multiple-refer is TRUE");
    require = require.IsEmpty() ? VString("multiple-refer") : require + ", multiple-refer";
    VString identifier;
    if (!BuildRecipientList(identifier)) return false;
    referTo = VString("<cid:") + identifier + ">";
  } else {
    // A REFER needs someone to refer to; refused rather than reading past the list.
    if (_participants.Empty()) {
      CONF_LOG(ERR, "No participant is set.");
      return false;
    }
    referTo = VString("<") + _participants[0] + ";method=INVITE>";
  }
  _request->AddHeader("Refer-Sub", referSub);
  _request->AddHeader("Refer-To", referTo);
  _request->AddHeader("Event", "refer");
  if (!require.IsEmpty()) _request->AddHeader("Require", require);
  if (!supported.IsEmpty()) _request->AddHeader("Supported", supported);
  if (_bodies) {
    if (_bodies->GetContentsCount() == 1) {
      _request->SetContents(_bodies->GetContents(0));
    } else if (_bodies->GetContentsCount() > 1) {
      _bodies->SetContentType("multipart", "mixed");
      _bodies->SetBoundary(FreshGuid());
      _request->SetContents(_bodies.Get());
    }
  }
  if (_session) {
    if (!_session->SendRequest(_request.Get(), this, userData)) {
      CONF_LOG(ERR, "Fail To send InDialog-REFER Request !!!");
      return false;
    }
  } else if (!IOutDialogFactory::GetOutDialogFactory()->GetOutDialogManager()->SendRequest(
                 _request.Get(), this, nullptr)) {
    CONF_LOG(ERR, "Fail To send OutDialog-REFER Request!!!");
    return false;
  }
  return true;
}

void ReferHandler::OnReceiveNotify(ISipRequest* request) {}

void ReferHandler::OnReceiveResponse(IInviteSession* session, ISipRequest* request,
                                     ISipResponse* response, void* userData) {
  Report(request, response, userData);
}

void ReferHandler::OnReceiveResponse(ISipRequest* request, ISipResponse* response,
                                     void* userData) {
  Report(request, response, userData);
}

void ReferHandler::Report(ISipRequest* request, ISipResponse* response, void* userData) {
  if (request == nullptr || response == nullptr || request->GetMethod() != kMethodRefer) {
    CONF_LOG(ERR, "It's not REFER Response!!!");
    return;
  }
  IReferEventListener* listener =
      _listenerId ? dynamic_cast<IReferEventListener*>(
                        IBaseApi::GetBaseFactory()->GetListenerManager()->Get(_listenerId))
                  : nullptr;
  if (listener == nullptr) return;
  uint32_t code = response->GetResponseCode();
  // Provisional responses are no answer yet.
  if (code < 200) return;
  if (code == 200 || code == 202) {
    listener->OnReferSuccess(this, userData);
  } else {
    listener->OnReferFailed(this, code, userData);
  }
}
