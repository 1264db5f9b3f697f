#include "CdEngine.h"

#include <string.h>

#include <string>
#include <unordered_map>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "BaseApi/IVListenerMgr.h"
#include "BaseApi/VLog.h"
#include "BaseApi/VNew.h"
#include "BaseApi/VTextRoom.h"
#include "SipApi/INameAddress.h"
#include "SipApi/IOutDialogFactory.h"
#include "SipApi/ISipFactory.h"
#include "SipApi/ISipStackManager.h"

#define CD_MODULE "CD_ENGINE"
#define CD_LOG(call, ...) V_LOG(call, CD_MODULE, 512, 0x10u, __VA_ARGS__)

namespace {

const int kMaxRequesting = 10;
const int kMethodOptions = 8;
const char kAllow[] = "INVITE, ACK, CANCEL, BYE, PRACK, UPDATE, REFER, MESSAGE, OPTIONS, INFO, NOTIFY";

const char* Text(const VString& v) { return static_cast<const char*>(v); }

// Pieces between separators; an empty text has none, empty pieces are kept.
void Split(const VString& text, char separator, Vector<VString>& out) {
  const char* s = Text(text);
  if (!*s) return;
  for (;;) {
    const char* end = strchr(s, separator);
    if (!end) {
      out.PushBack(VString(s));
      return;
    }
    out.PushBack(VString(s, end));
    s = end + 1;
  }
}

// The text between `="` and the next `"` at or after start; the index of the closing quote
// through close (-1 when there is none).
VString QuotedValue(const VString& text, int start, int* close) {
  *close = -1;
  int open = text.Find("=\"", start);
  if (open < 0) return VString();
  int end = text.Find("\"", open + 2);
  if (end < 0) return VString();
  *close = end;
  return text.Mid(open + 2, end - open - 2);
}

// The text between the first "<" and the next ">", or the text itself.
VString Bracketed(const VString& text, bool onlyAtStart) {
  int open = text.Find("<");
  if (open < 0 || (onlyAtStart && open != 0)) return text;
  int close = text.Find(">", open + 1);
  if (close < 0) return text.Mid(open + 1);
  return text.Mid(open + 1, close - open - 1);
}

}  // namespace

TsCdEngineApi* TsCdEngineFactory::GetCdEngineApi() {
  static VRefObject<CdEngine> engine;
  return &engine;
}

TsCdListener* CdEngine::Listener() {
  if (_listener == 0) return nullptr;
  return dynamic_cast<TsCdListener*>(IBaseApi::GetBaseFactory()->GetListenerManager()->Get(_listener));
}

bool CdEngine::Start(TsCdListener* listener) {
  V_CHECK_BAD_PARAM_RET(listener != nullptr, CD_MODULE, 512, 0x10u, "listener", 0);
  _listener = listener->GetID();
  _requestingList.Clear();
  _pendingList.Clear();
  _receivedList.Clear();
  _useEnhancedCall = false;
  IOutDialogManager* manager = IOutDialogFactory::GetOutDialogFactory()->GetOutDialogManager();
  if (!manager) return false;
  manager->AddRequestListener(this, nullptr);
  return manager->IsStarted();
}

void CdEngine::SetAccept(const char* accept) { _accept = accept; }

void CdEngine::SetAcceptContact(const char* acceptContact) {
  CD_LOG(DBG, "%s.", acceptContact ? acceptContact : "");
}

void CdEngine::SetPPreferredIdentity(const char* pPreferredIdentity) {
  _pPreferredIdentity = pPreferredIdentity;
  CD_LOG(DBG, "%s. pPreferredIdentity=%s", __func__, pPreferredIdentity ? pPreferredIdentity : "");
}

void CdEngine::SetUseEnhancedCall(bool enable) {
  _useEnhancedCall = enable;
  CD_LOG(DBG, "Set Use Enhanced Call : %d", enable ? 1 : 0);
}

bool CdEngine::ReStoreCapaGlobalFormat(Vector<VString>& capabilities, VString& out) {
  Vector<MediaFeaturParam> params;
  // The first parameter of each name, found by name: a peer's thousands of tags merge in one
  // pass.
  std::unordered_map<std::string, uint32_t> first;
  for (uint32_t i = 0; i < capabilities.Size(); ++i) {
    CD_LOG(DBG, "replace capa foramt.index : %d , capaTmp.Size() : %d", static_cast<int>(i),
           static_cast<int>(capabilities.Size()));
    const VString& entry = capabilities[i];
    int quote = entry.Find("=\"");
    if (quote < 0) {
      MediaFeaturParam bare;
      bare.name = entry;
      first.emplace(std::string(Text(entry)), params.Size());
      params.PushBack(bare);
      continue;
    }
    VString name = entry.Mid(0, entry.Find("="));
    int close = entry.Find("\"", quote + 2);
    VString value = close < 0 ? VString() : entry.Mid(quote + 2, close - quote - 2);
    if (name == "+g.3gpp.icsi-ref" || name == "+g.3gpp.iari-ref") value.Replace(":", "%3A");
    auto found = first.find(std::string(Text(name)));
    if (found != first.end()) {
      VString& joined = params[found->second].value;
      if (!value.IsEmpty()) {
        if (!joined.IsEmpty()) VAppendText(joined, ",");
        VAppendText(joined, value);
      }
      continue;
    }
    MediaFeaturParam param;
    param.name = name;
    param.value = value;
    first.emplace(std::string(Text(name)), params.Size());
    params.PushBack(param);
  }
  for (uint32_t j = 0; j < params.Size(); ++j) {
    if (j > 0) VAppendText(out, ";");
    VAppendText(out, params[j].name);
    if (!params[j].value.IsEmpty()) {
      VAppendText(out, "=\"");
      VAppendText(out, params[j].value);
      VAppendText(out, "\"");
    }
  }
  return true;
}

bool CdEngine::ReStoreCapaGlobalFormat(const char* capabilities, VString& out) {
  V_CHECK_BAD_PARAM_RET(capabilities != nullptr, CD_MODULE, 512, 0x10u, "capabilities", 0);
  CD_LOG(DBG, "In CdEngine::ReStoreCapaGlobalFormat, capabilities : %s", capabilities);
  out = "";
  if (!strchr(capabilities, ';')) {
    if (*capabilities) out = capabilities;
    return true;
  }
  Vector<VString> pieces;
  Split(VString(capabilities), ';', pieces);
  Vector<VString> list;
  for (uint32_t i = 0; i < pieces.Size(); ++i) {
    CD_LOG(VERBOSE, "Find. nextToken");
    if (pieces[i] == "*") continue;
    list.PushBack(pieces[i]);
  }
  _capabilities = list;
  TsCdEngineApi* self = this;
  return self->ReStoreCapaGlobalFormat(_capabilities, out);
}

void CdEngine::GetCapabilityString(VString& out) { out = _capabilityString; }

void CdEngine::GetCapabilityStringWithContactAddress(VString& out, bool,
                                                     const char* capabilities) {
  VString part = capabilities ? VString(capabilities) : _capabilityString;
  ISipStackManager* stack = ISipFactory::GetSipFactory()->GetSipStackManager();
  VString contact;
  VString params;
  if (stack) stack->GetContact(contact, params);
  if (contact.IsEmpty() && stack) {
    VString address;
    unsigned int port = 0;
    stack->GetLocalAddress(address, port);
    contact = VString::Format("<sip:%s:%d>", Text(address), static_cast<int>(port));
  }
  if (!part.IsEmpty()) out = VString::Format("%s;%s", Text(contact), Text(part));
}

bool CdEngine::SetHeaders(ISipRequest* request, const char* fromUri, const char* displayName,
                          const char* targetUri, const char* capabilities) {
  ISipHeaders* made = nullptr;
  if (!IOutDialogFactory::GetOutDialogFactory()->CreateSipHeaders(&made) || !made) {
    CD_LOG(ERR, "CreateSipHeaders Failed");
    return false;
  }
  VRefPtr<ISipHeaders> headers;
  headers.Attach(made);
  VString part;
  if (capabilities) {
    if (!ReStoreCapaGlobalFormat(capabilities, part)) return false;
  } else {
    part = _capabilityString;
  }
  if (fromUri && *fromUri) {
    INameAddress* parsed = nullptr;
    if (!ISipFactory::GetSipFactory()->CreateNameAddress(&parsed) || !parsed) return false;
    VRefPtr<INameAddress> name;
    name.Attach(parsed);
    if (!name->Parse(2, fromUri)) return false;
    VString from;
    if (displayName && *displayName) {
      from = VString::Format("\"%s\" <%s>", displayName, fromUri);
    } else {
      from = VString::Format("<%s>", fromUri);
    }
    headers->AddHeader("From", from);
    headers->AddHeader("P-Preferred-Identity", from);
  }
  if (targetUri && *targetUri) headers->AddHeader("To", targetUri);
  IVConfig* config = IBaseApi::GetBaseFactory()->GetConfig();
  VString accept = _accept;
  if (accept.IsEmpty() && config) config->GetValue("CAPABILITY_DISCOVERY", "Accept", accept);
  if (accept.IsEmpty()) {
    CD_LOG(DBG, "%s. accept value is empty", __func__);
  } else {
    headers->AddHeader("Accept", accept);
  }
  VString contact;
  GetCapabilityStringWithContactAddress(contact, false, Text(part));
  if (!contact.IsEmpty()) headers->AddHeader("Contact", contact);
  if (!part.IsEmpty()) {
    VString acceptContact = part;
    if (part.Find("*") != 0) acceptContact = VString("*;") + part;
    headers->AddHeader("Accept-Contact", acceptContact);
  }
  VString value;
  if (config && config->GetValue("CAPABILITY_DISCOVERY", "P-Access-Network-Info", value) &&
      !value.IsEmpty()) {
    headers->AddHeader("P-Access-Network-Info", value);
  }
  if (_pPreferredIdentity.IsEmpty() && config) {
    config->GetReplaceValue("CAPABILITY_DISCOVERY", "P-Preferred-Identity", _pPreferredIdentity);
  }
  if (!_pPreferredIdentity.IsEmpty()) headers->AddHeader("P-Preferred-Identity", _pPreferredIdentity);
  value = "";
  if (config && config->GetValue("CAPABILITY_DISCOVERY", "User-Agent", value) && !value.IsEmpty()) {
    headers->AddHeader("User-Agent", value);
  }
  headers->AddHeader("Allow", kAllow);
  request->SetHeaders(headers.Get());
  request->SetRequestUri(targetUri ? targetUri : "");
  return true;
}

bool CdEngine::SendCapability(const char* fromUri, const char* displayName, const char* targetUri,
                              void* userData, const char* capabilities) {
  CD_LOG(INFO, "%s, targetUri: %s, userData: %p", __func__, targetUri ? targetUri : "", userData);
  V_CHECK_BAD_PARAM_RET(targetUri != nullptr && *targetUri, CD_MODULE, 512, 0x10u, "targetUri", 0);
  if (DoesListHaveUri(targetUri)) {
    CD_LOG(DBG, "%s, targetUri: %s, already queued", __func__, targetUri);
    return true;
  }
  IOutDialogManager* manager = IOutDialogFactory::GetOutDialogFactory()->GetOutDialogManager();
  V_CHECK_BAD_PARAM_RET(manager != nullptr, CD_MODULE, 512, 0x10u, "manager", 0);
  if (!manager->IsStarted() && !manager->Start()) {
    CD_LOG(ERR, "OutDialogManager Start Failed");
    return false;
  }
  ISipRequest* made = nullptr;
  if (!IOutDialogFactory::GetOutDialogFactory()->CreateRequest(&made) || !made) {
    CD_LOG(ERR, "Create Out Dialog Request fail");
    return false;
  }
  VRefPtr<ISipRequest> request;
  request.Attach(made);
  request->SetMethod(kMethodOptions);
  if (!SetHeaders(request.Get(), fromUri, displayName, targetUri, capabilities)) return false;
  return AddToRequestList(targetUri, request.Get(), userData);
}

bool CdEngine::SendCapability(const char* fromUri, const char* displayName,
                              Vector<VString> targets, Vector<VString>& failed, void* userData) {
  TsCdEngineApi* self = this;
  for (uint32_t i = 0; i < targets.Size(); ++i) {
    if (!self->SendCapability(fromUri, displayName, Text(targets[i]), userData, nullptr)) {
      failed.PushBack(targets[i]);
    }
  }
  return failed.Size() == 0;
}

bool CdEngine::DoesListHaveUri(const char* targetUri) {
  for (uint32_t i = 0; i < _requestingList.Size(); ++i) {
    if (_requestingList[i]->targetUri == targetUri) return true;
  }
  for (uint32_t i = 0; i < _pendingList.Size(); ++i) {
    if (_pendingList[i]->targetUri == targetUri) return true;
  }
  return false;
}

bool CdEngine::AddToRequestList(const char* targetUri, ISipRequest* request, void* userData) {
  VRefObject<CdRequest>* made = V_NEW(VRefObject<CdRequest>);
  if (!made) {
    CD_LOG(ERR, "Alloc Fail");
    return false;
  }
  VRefPtr<CdRequest> query;
  query.Attach(made);
  query->targetUri = targetUri;
  query->userData = userData;
  query->request = request;
  if (static_cast<int>(_requestingList.Size()) >= kMaxRequesting || !SendRequest(query.Get())) {
    _pendingList.PushBack(query);
  }
  return true;
}

bool CdEngine::SendRequest(CdRequest* query) {
  CD_LOG(DBG, "%s. cdRequest=%p, request=%p", __func__, static_cast<void*>(query),
         static_cast<void*>(query->request.Get()));
  IOutDialogManager* manager = IOutDialogFactory::GetOutDialogFactory()->GetOutDialogManager();
  if (!manager || !manager->SendRequest(query->request.Get(), this, query->userData)) {
    CD_LOG(ERR, "SendRequest Failed");
    return false;
  }
  _requestingList.PushBack(VRefPtr<CdRequest>(query));
  return true;
}

void CdEngine::SendNextPendingRequest(ISipRequest* request) {
  CD_LOG(DBG, "%s. _requestingList size=%d, _pendingList count=%d", __func__,
         static_cast<int>(_requestingList.Size()), static_cast<int>(_pendingList.Size()));
  bool removed = false;
  for (uint32_t i = 0; i < _requestingList.Size(); ++i) {
    if (_requestingList[i]->request.Get() == request) {
      CD_LOG(DBG, "%s. request %p (uri=%s) removed from requestingList", __func__,
             static_cast<void*>(request), Text(_requestingList[i]->targetUri));
      _requestingList.RemoveAt(i);
      removed = true;
      break;
    }
  }
  if (!removed) CD_LOG(ERR, "%s. request %p is not in requestingList", __func__, static_cast<void*>(request));
  if (_pendingList.Size() == 0) return;
  if (static_cast<int>(_requestingList.Size()) >= kMaxRequesting) {
    CD_LOG(ERR, "%s. requestingList is full, request %p", __func__, static_cast<void*>(request));
    return;
  }
  VRefPtr<CdRequest> next = _pendingList[0];
  CD_LOG(DBG, "%s. Next request is cdRequest=%p, request=%p, uri=%s", __func__,
         static_cast<void*>(next.Get()), static_cast<void*>(next->request.Get()),
         Text(next->targetUri));
  if (SendRequest(next.Get())) _pendingList.RemoveAt(0);
}

void CdEngine::OnReceiveResponse(ISipRequest* request, ISipResponse* response, void* userData) {
  CD_LOG(INFO, "%s, request=%p, response=%p, userData=%p", __func__, static_cast<void*>(request),
         static_cast<void*>(response), userData);
  // The listener may start the engine again from its event: the request stays alive meanwhile.
  VRefPtr<ISipRequest> keep(request);
  SendNextPendingRequest(request);
  TsCdListener* listener = Listener();
  if (!listener) {
    CD_LOG(ERR, "<Bad Param> (%s)", "listener");
    return;
  }
  if (!request || !response) return;
  VString to = Bracketed(request->GetValue("To"), true);
  VString from = Bracketed(request->GetValue("From"), true);
  VString contactAddress;
  Vector<VString> capabilities;
  VString contact = response->GetValue("Contact");
  if (!contact.IsEmpty()) CreateVectorFromCapabilities(contact, contactAddress, capabilities);
  listener->OnSendCapability(Text(from), Text(to), Text(contactAddress), capabilities,
                             static_cast<int>(response->GetResponseCode()), userData);
}

void CdEngine::CreateVectorFromCapabilities(VString contact, VString& contactAddress,
                                            Vector<VString>& capabilities) {
  VString rest = contact;
  int open = contact.Find("<");
  if (open >= 0) {
    int close = contact.Find(">", open + 1);
    if (close < 0) {
      contactAddress = contact.Mid(open + 1);
      rest = VString();
    } else {
      contactAddress = contact.Mid(open + 1, close - open - 1);
      rest = close + 2 < static_cast<int>(contact.GetLength()) ? contact.Mid(close + 2) : VString();
    }
  }
  rest.Replace(',', ';');
  // Commas inside quoted values are list separators of that value, not of the parameters: they
  // are turned back inside each value, where it stands (the same text outside any quotes stays
  // as it is, and an empty value does not end the scan).
  for (int start = 0;;) {
    int open = rest.Find("=\"", start);
    if (open < 0) break;
    int close = rest.Find('"', open + 2);
    if (close < 0) break;
    for (int i = open + 2; i < close; ++i) {
      if (rest[i] == ';') rest.SetAt(i, ',');
    }
    start = close + 1;
  }
  if (rest.IsEmpty()) return;
  Vector<VString> tokens;
  Split(rest, ';', tokens);
  for (uint32_t i = 0; i < tokens.Size(); ++i) {
    const VString& token = tokens[i];
    if (token == "*") continue;
    int close = -1;
    VString value = QuotedValue(token, 0, &close);
    if (close < 0) {
      capabilities.PushBack(token);
      continue;
    }
    VString name = token.Mid(0, token.Find("="));
    Vector<VString> pieces;
    Split(value, ',', pieces);
    if (pieces.Size() == 0) pieces.PushBack(VString());
    for (uint32_t j = 0; j < pieces.Size(); ++j) {
      if (pieces[j].IsEmpty() && j + 1 < pieces.Size()) continue;
      VString entry;
      entry = VString::Format("%s=\"%s\"", Text(name), Text(pieces[j]));
      capabilities.PushBack(entry);
    }
  }
}

bool CdEngine::AnswerQuery(ISipRequest* request, const VString& capabilityPart) {
  ISipHeaders* made = nullptr;
  if (!IOutDialogFactory::GetOutDialogFactory()->CreateSipHeaders(&made) || !made) return false;
  VRefPtr<ISipHeaders> headers;
  headers.Attach(made);
  VString contact;
  GetCapabilityStringWithContactAddress(contact, false, Text(capabilityPart));
  if (!contact.IsEmpty()) headers->AddHeader("Contact", contact);
  headers->AddHeader("Allow", kAllow);
  IOutDialogManager* manager = IOutDialogFactory::GetOutDialogFactory()->GetOutDialogManager();
  if (!manager || !manager->SendResponse(request, 200, headers.Get(), nullptr)) {
    CD_LOG(WARN, "%s. SendResponse(%d) fail", __func__, 200);
  }
  return true;
}

int CdEngine::OnReceiveRequest(ISipRequest* request, void* userData) {
  TsCdListener* listener = Listener();
  if (!listener) {
    CD_LOG(ERR, "<Bad Param> (%s), ret:%d(0x%x)", "listener", 1, 1);
    return 1;
  }
  if (!request) return 1;
  VString contactValue = request->GetValue("Contact");
  if (contactValue.Find("g.3gpp") < 0) {
    CD_LOG(DBG, "%s, Not a capabliity discovery message. ignored", __func__);
    return 1;
  }
  CD_LOG(INFO, "%s, request=%p, userData=%p", __func__, static_cast<void*>(request), userData);
  if (request->GetMethod() != kMethodOptions) return 1;
  VString from = request->GetValue("P-Asserted-Identity");
  if (from.IsEmpty()) from = request->GetValue("From");
  from = Bracketed(from, false);
  VString to = Bracketed(request->GetValue("To"), false);
  VString contactAddress;
  Vector<VString> capabilities;
  CreateVectorFromCapabilities(contactValue, contactAddress, capabilities);
  VString callId = request->GetValue("Call-ID");
  if (_useEnhancedCall && !callId.IsEmpty()) {
    CD_LOG(DBG, "%s, Pre CallBack OnRequestCapabilityAsynch", __func__);
    _receivedList.PushBack(VRefPtr<ISipRequest>(request));
    listener->OnRequestCapabilityAsynch(Text(from), Text(to), Text(contactAddress), capabilities,
                                        callId);
    return 0;
  }
  listener->OnPreRequestCapability(Text(from), Text(contactAddress));
  AnswerQuery(request, _capabilityString);
  listener = Listener();
  if (listener) listener->OnRequestCapability(Text(from), Text(to), Text(contactAddress), capabilities);
  return 0;
}

bool CdEngine::SendResponse(const char* capabilities, const char* call_ID) {
  V_CHECK_BAD_PARAM_RET(capabilities != nullptr, CD_MODULE, 512, 0x10u, "capabilities", 0);
  V_CHECK_BAD_PARAM_RET(call_ID != nullptr, CD_MODULE, 512, 0x10u, "call_ID", 0);
  VRefPtr<ISipRequest> request;
  for (uint32_t i = 0; i < _receivedList.Size(); ++i) {
    if (_receivedList[i]->GetValue("Call-ID") == call_ID) {
      request = _receivedList[i];
      _receivedList.RemoveAt(i);
      break;
    }
  }
  V_CHECK_BAD_PARAM_RET(!request.IsNull(), CD_MODULE, 512, 0x10u, "request", 0);
  VString part;
  ReStoreCapaGlobalFormat(capabilities, part);
  return AnswerQuery(request.Get(), part);
}

bool CdEngine::AddCapabilities(Vector<VString>& capabilities) {
  uint32_t before = _capabilities.Size();
  for (uint32_t i = 0; i < capabilities.Size(); ++i) {
    if (_capabilities.Have(capabilities[i])) {
      CD_LOG(DBG, "%s is alread added.", Text(capabilities[i]));
      continue;
    }
    if (!_capabilities.PushBack(capabilities[i])) {
      CD_LOG(ERR, "Fail to add to Vector!!");
      return false;
    }
  }
  if (_capabilities.Size() != before) CapabilitiesChanged();
  return true;
}

bool CdEngine::RemoveCapabilities(Vector<VString>& capabilities) {
  uint32_t before = _capabilities.Size();
  for (uint32_t i = 0; i < capabilities.Size(); ++i) _capabilities.Remove(capabilities[i]);
  if (_capabilities.Size() != before) CapabilitiesChanged();
  return true;
}

void CdEngine::CapabilitiesChanged() {
  VString fresh;
  TsCdEngineApi* self = this;
  self->ReStoreCapaGlobalFormat(_capabilities, fresh);
  _capabilityString = fresh;
  TsCdListener* listener = Listener();
  if (listener) listener->OnCapabilityChanged();
}

bool CdEngine::RemoveAllCapabilities() {
  _capabilities.Clear();
  return true;
}

VString& CdEngine::GetCapability(VString& capabilities) {
  capabilities = _capabilityString;
  return capabilities;
}

void CdEngine::GetCapability(Vector<VString>& capabilities) { capabilities = _capabilities; }

int CdEngine::GetCapabilityCount() { return static_cast<int>(_capabilities.Size()); }
