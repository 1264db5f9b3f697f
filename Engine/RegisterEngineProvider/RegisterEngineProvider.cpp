#include "RegisterEngineProvider.h"

#include <string.h>

#include "AuthApi/IAuthFactory.h"
#include "AuthApi/IAuthInfo.h"
#include "AuthApi/IAuthManager.h"
#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVBase64.h"
#include "BaseApi/IVConfig.h"
#include "BaseApi/IVListenerMgr.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/IVStream.h"
#include "ImsEngine.h"
#include "ImsEngineLog.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipContact.h"
#include "KorvaneApi/ISipParser.h"
#include "KorvaneApi/ISipUri.h"
#include "KorvaneApi/ISipVia.h"
#include "RegisterApi/IRegisterFactory.h"
#include "SipApi/ICrlfRefresher.h"
#include "SipApi/INameAddress.h"
#include "SipApi/ISipHeaders.h"
#include "SipApi/ISipRequest.h"

namespace {

ImsEngine* Ims() {
  return static_cast<ImsEngine*>(IImsEngineFactory::GetImsEngineFactory()->GetImsEngine());
}

IRegisterManager* Manager() {
  return IRegisterFactory::GetRegisterFactory()->GetRegisterManager();
}

const char* Text(const VString& v) { return static_cast<const char*>(v); }
const char* Safe(const char* s) { return s ? s : "(null)"; }

template <class T>
VRefPtr<T> Adopt(T* p) {
  VRefPtr<T> out;
  out.Attach(p);
  return out;
}

}  // namespace

TsRegisterEngineApi* TsRegisterEngineFactory::GetRegisterEngineApi() {
  static RegisterEngineProvider provider;
  return &provider;
}

RegisterEngineProvider::~RegisterEngineProvider() = default;

void RegisterEngineProvider::ForgetChallenge() {
  _challengeRequest = nullptr;
  _challengeResponse = nullptr;
}

bool RegisterEngineProvider::Started() { return Ims()->IsStarted(); }

void RegisterEngineProvider::OnImsEngineStopped() {
  _state = TS_REG_STATE_UNDEFINED;
  _associated.Clear();
  _auts = "";
  ForgetChallenge();
}

IRegisterEngine* RegisterEngineProvider::TakeEngine() {
  _registerEngine = Ims()->GetRegisterEngine();
  return _registerEngine.Get();
}

bool RegisterEngineProvider::StateTest() {
  TS_REGISTER_STATE state = GetRegisterState(nullptr);
  return state != TS_REG_STATE_UNDEFINED && state != TS_REG_STATE_DEREGISTERED;
}

void RegisterEngineProvider::Init() { TakeEngine(); }

TS_REG_RETURN RegisterEngineProvider::SetAdditionalContactParam(const char* param) {
  IMS_LOG(DBG, "%s, contactParam: %s", __func__, Safe(param));
  if (!param) return TS_REG_FAIL;
  if (!Started()) return TS_REG_NOT_STARTED;
  if (StateTest()) return TS_REG_BAD_STATE;
  Manager()->SetAdditionalContactParam(param);
  return TS_REG_OK;
}

TS_REG_RETURN RegisterEngineProvider::SetRegistrarUri(const char* uri) {
  IMS_LOG(DBG, "%s, registrarUri: %s", __func__, Safe(uri));
  if (!Started()) return TS_REG_NOT_STARTED;
  if (StateTest()) return TS_REG_BAD_STATE;
  if (Ims()->CheckRegistrarUri(uri) == -9) return TS_REG_BAD_REGISTRAR;
  if (_registerEngine.IsNull()) return TS_REG_FAIL;
  _registerEngine->GetRegConfig()->registraUri = uri;
  return TS_REG_OK;
}

TS_REG_RETURN RegisterEngineProvider::SetRegisterRetryTimes(Vector<int> intervals,
                                                            Vector<int> exceptCodes) {
  if (intervals.Size() == 0) return TS_REG_FAIL;
  if (StateTest()) return TS_REG_BAD_STATE;
  Manager()->SetRegisterRetryTimes(intervals, exceptCodes);
  return TS_REG_OK;
}

TS_REG_RETURN RegisterEngineProvider::InitialRegister() {
  IMS_LOG(DBG, "InitialRegister");
  if (!Started()) return TS_REG_NOT_STARTED;
  IRegisterEngine* engine = TakeEngine();
  if (!engine) return TS_REG_FAIL;
  engine->SetRegisterStateListener(this);
  int result = engine->Register(false);
  return result == 0 || result == RE_ERR_REGISTER_BUSY ? TS_REG_OK : TS_REG_FAIL;
}

TS_REG_RETURN RegisterEngineProvider::InitialEmergencyRegister() {
  IMS_LOG(DBG, "InitialEmergencyRegister");
  return TS_REG_FAIL;
}

TS_REG_RETURN RegisterEngineProvider::Deregister(const char* identity) {
  IMS_LOG(DBG, "Deregister");
  if (!Started()) return TS_REG_NOT_STARTED;
  IRegisterEngine* engine = TakeEngine();
  if (!engine) return TS_REG_FAIL;
  return engine->Unregister(identity) == 0 ? TS_REG_OK : TS_REG_FAIL;
}

TS_REG_RETURN RegisterEngineProvider::Refresh(const char* identity) {
  if (!Started()) return TS_REG_NOT_STARTED;
  IMS_LOG(DBG, "Refresh");
  IRegisterEngine* engine = TakeEngine();
  if (!engine) return TS_REG_FAIL;
  return engine->Refresh(identity) ? TS_REG_OK : TS_REG_FAIL;
}

TS_REG_RETURN RegisterEngineProvider::AddRegister(const char* identity) {
  IMS_LOG(DBG, "AddRegister");
  if (!Started()) return TS_REG_NOT_STARTED;
  IRegisterEngine* engine = TakeEngine();
  if (!engine) return TS_REG_FAIL;
  return engine->AddRegister(identity) == 0 ? TS_REG_OK : TS_REG_FAIL;
}

int RegisterEngineProvider::GetAssociatedUriSize() {
  if (!Started()) return -1;
  return static_cast<int>(_associated.Size());
}

const char* RegisterEngineProvider::GetAssociatedUri(unsigned int index) {
  IMS_LOG(DBG, "%s(index: %d)", __func__, static_cast<int>(index));
  if (!Started()) return nullptr;
  if (index < _associated.Size()) return Text(_associated[index].uri);
  IMS_LOG(ERR, "index is out of scope!");
  return nullptr;
}

TS_REGISTER_STATE RegisterEngineProvider::GetRegisterState(const char* identity) {
  if (!Started()) return TS_REG_STATE_UNDEFINED;
  IMS_LOG(DBG, "%s, Current register state for %s is %d", __func__, Safe(identity),
          static_cast<int>(_state));
  return _state;
}

int RegisterEngineProvider::GetDeregisteredReason(const char* identity) {
  if (!Started() || _registerEngine.IsNull()) return 0;
  int reason = ConvertError(_registerEngine->GetRegisterError(identity));
  IMS_LOG(DBG, "%s, Deregistered Reason is %d for %s", __func__, reason, Safe(identity));
  return reason;
}

int RegisterEngineProvider::GetNextRefreshInterval(const char* identity) {
  if (!Started()) return TS_REG_NOT_STARTED;
  if (_registerEngine.IsNull()) return 0;
  return _registerEngine->GetNextRefreshInterval(identity);
}

int RegisterEngineProvider::AddRegisterEngineListener(TsRegisterEngineListener* listener) {
  IMS_LOG(DBG, "AddRegisterEngineListener");
  V_CHECK_BAD_PARAM_RET(listener != nullptr, IMS_MODULE, 512, 4u, "listener", -1);
  unsigned long long id = listener->GetID();
  if (_listeners.Have(id)) return 0;
  return _listeners.PushBack(id) ? 0 : -1;
}

int RegisterEngineProvider::RemoveRegisterEngineListener(TsRegisterEngineListener* listener) {
  IMS_LOG(DBG, "RemoveRegisterEngineListener");
  V_CHECK_BAD_PARAM_RET(listener != nullptr, IMS_MODULE, 512, 4u, "listener", -1);
  _listeners.Remove(listener->GetID());
  return 0;
}

int RegisterEngineProvider::RegisterUsingAkaRes(const char* res, int length) {
  // The response is a credential: only its length is logged.
  IMS_LOG(DBG, "%s(length: %d)", __func__, length);
  if (Manager()->RegisterUsingAkaRes(res, length, _challengeRequest.Get(),
                                     _challengeResponse.Get())) {
    ForgetChallenge();
    return 1;
  }
  IMS_LOG(ERR, "Register() fail");
  return 0;
}

int RegisterEngineProvider::SendAuts(unsigned char* auts, int length) {
  VString encoded;
  if (auts && length > 0) IBaseApi::GetBaseFactory()->GetBase64()->Encode(auts, length, encoded);
  _auts = encoded;
  IMS_LOG(DBG, "_auts = %s", Text(_auts));
  if (_registerEngine.IsNull()) {
    IMS_LOG(ERR, "SendAuts() fail");
    return 0;
  }
  VRegConfig* config = _registerEngine->GetRegConfig();
  config->password = "";
  _registerEngine->SetRegConfig(config);
  if (Manager()->SendAuts(config, _challengeRequest.Get(), _challengeResponse.Get())) {
    ForgetChallenge();
    return 1;
  }
  IMS_LOG(ERR, "SendAuts() fail");
  return 0;
}

// --- the register engine's events ---

TS_REGISTER_STATE RegisterEngineProvider::ConvertState(RegisterEngineState state) {
  switch (state) {
    case RES_NOT_REGISTERED: return TS_REG_STATE_DEREGISTERED;
    case RES_REGISTER_SENT: return TS_REG_STATE_REGISTER_SENT;
    case RES_REGISTERING: return TS_REG_STATE_REGISTERING;
    case RES_ADDING: return TS_REG_STATE_ADDING;
    case RES_ADD_SENT: return TS_REG_STATE_ADD_SENT;
    case RES_REFRESH_SENT: return TS_REG_STATE_REFRESH_SENT;
    case RES_REFRESHING: return TS_REG_STATE_REFRESHING;
    case RES_UNREGISTER_SENT: return TS_REG_STATE_DEREGISTER_SENT;
    case RES_UNREGISTERING: return TS_REG_STATE_DEREGISTERING;
    default:
      IMS_LOG(WARN, "Check here");
      return TS_REG_STATE_UNDEFINED;
  }
}

int RegisterEngineProvider::ConvertError(RegError error) {
  switch (static_cast<int>(error)) {
    case 0: return 0;
    case 1: return 1;
    case 2: case 8: case 9: return 2;
    case 3: case 4: return 4;
    case 5: return 6;
    case 6: return 3;
    case 7: return 5;
    case 10: return 7;
    case 11: return 8;
    case 12: return 9;
    default: return 0;
  }
}

void RegisterEngineProvider::OnRegisterStateChanged(const char* identity, RegRequestEvent,
                                                    RegisterEngineState oldState,
                                                    RegisterEngineState newState,
                                                    const Vector<VString>&, ISipHeaders*,
                                                    int statusCode, RegError) {
  if (newState == RES_REGISTERED) {
    _associated.Clear();
    Vector<VRefPtr<INameAddress> > uris;
    if (!_registerEngine.IsNull() && _registerEngine->GetAssociatedUris(identity, uris)) {
      for (uint32_t i = 0; i < uris.Size(); ++i) {
        if (uris[i].IsNull()) continue;
        AssociatedAddress a;
        a.displayName = uris[i]->GetDisplayName();
        uris[i]->EncodeSipUri(a.uri);
        _associated.PushBack(a);
      }
    }
    if (oldState == RES_NOT_REGISTERED) {
      _state = TS_REG_STATE_REGISTERED;
    } else if (oldState == RES_ADDING) {
      _state = TS_REG_STATE_ADD_REGISTERED;
    } else if (oldState == RES_REFRESHING) {
      _state = TS_REG_STATE_REFRESHED;
    }
  } else {
    if (newState == RES_NOT_REGISTERED) StopCrlfPing();
    _associated.Clear();
    _state = ConvertState(newState);
  }
  FireOnRegisterEvent(identity, _state, statusCode);
}

void RegisterEngineProvider::FireOnRegisterEvent(const char* identity, TS_REGISTER_STATE state,
                                                 int responseCode) {
  Vector<unsigned long long> ids = _listeners;
  IMS_LOG(DBG, "%s. registerState: %d, responseCode: %d, listener count: %d", __func__,
          static_cast<int>(state), responseCode, static_cast<int>(ids.Size()));
  IVListenerMgr* manager = IBaseApi::GetBaseFactory()->GetListenerManager();
  for (uint32_t i = 0; i < ids.Size(); ++i) {
    if (ids[i] == 0) continue;
    TsRegisterEngineListener* l = dynamic_cast<TsRegisterEngineListener*>(manager->Get(ids[i]));
    if (l) l->OnRegisterEvent(identity, state, responseCode);
  }
}

void RegisterEngineProvider::OnFetchBindings(const Vector<VString>&) {
  IMS_LOG(DBG, "OnFetchBindings");
}

void RegisterEngineProvider::OnFetchBindingsError(int) { IMS_LOG(DBG, "OnFetchBindingsError"); }

bool RegisterEngineProvider::OnSendRegInfoSubscribe(ISubscriber*) { return true; }

bool RegisterEngineProvider::OnSendRequest(const char*, RegType type, ISipRequest* request,
                                           ISipResponse*) {
  if (!request) return false;
  IVConfig* config = IBaseApi::GetBaseFactory()->GetConfig();
  VString acceptContact;
  if (config && config->GetValue("REGISTER", "Accept-Contact", acceptContact) &&
      !acceptContact.IsEmpty()) {
    request->AddHeader("Accept-Contact", acceptContact);
  }
  if ((type == RT_REGISTER || type == RT_REFRESH) && !_auts.IsEmpty()) {
    IMS_LOG(DBG, "_auts is not empty");
    const char* name = "Authorization";
    VString value = request->GetValue(name);
    if (value.IsEmpty()) {
      name = "WWW-Authenticate";
      value = request->GetValue(name);
    }
    ISipHeaders* headers = request->GetHeaders();
    if (value.IsEmpty() || !headers) {
      IMS_LOG(ERR, "Can't get Authorization header");
      return false;
    }
    VString param = VString(",auts=\"") + _auts + "\"";
    IMS_LOG(DBG, "autsParam = %s", Text(param));
    value += param;
    IMS_LOG(DBG, "Autorization Header = %s", Text(value));
    headers->RemoveHeader(name);
    headers->AddHeader(name, value);
    _auts = "";
  }
  return true;
}

bool RegisterEngineProvider::OnReceiveResponse(RegType type, ISipRequest* request,
                                               ISipResponse* response) {
  if (!response) return true;
  uint32_t status = response->GetResponseCode();
  if (status == 305) {
    OnReceive305(type, request, response);
    return false;
  }
  IVConfig* config = IBaseApi::GetBaseFactory()->GetConfig();
  if (!config || !config->IsProvider("OPERATOR_A")) return true;
  if (!_externalAka || status != 401) return true;
  _challengeRequest = request;
  _challengeResponse = response;
  VString challenge = response->GetValue("WWW-Authenticate");
  if (challenge.IsEmpty()) challenge = response->GetValue("Authorization");
  if (challenge.IsEmpty()) {
    IMS_LOG(ERR, "Can't get Authorization header");
    return true;
  }
  VString nonce = challenge.FindPattern("nonce=\"", "\"", 0, nullptr);
  if (nonce.IsEmpty()) {
    IMS_LOG(ERR, "Can't get nonce value from Authorization header");
    return true;
  }
  IVStream* made = nullptr;
  if (!IBaseApi::GetBaseFactory()->CreateStream(&made) || !made) return true;
  VRefPtr<IVStream> stream = Adopt(made);
  if (!IBaseApi::GetBaseFactory()->GetBase64()->Decode(Text(nonce), stream.Get())) return true;
  Vector<unsigned long long> ids = _listeners;
  IVListenerMgr* manager = IBaseApi::GetBaseFactory()->GetListenerManager();
  for (uint32_t i = 0; i < ids.Size(); ++i) {
    if (ids[i] == 0) continue;
    TsRegisterEngineListener* l = dynamic_cast<TsRegisterEngineListener*>(manager->Get(ids[i]));
    if (l) l->OnReceive401(stream->GetBasePtr(), static_cast<int>(stream->GetDataSize()));
  }
  IAuthInfo* auth = IAuthFactory::GetAuthFactory()->GetAuthManager()->GetDefaultAuthInfo();
  if (auth) auth->Clear();
  return false;
}

bool RegisterEngineProvider::ParseContactHeader(VString& text, VRefPtr<ISipContactList>& list) {
  IKorvaneFactory* factory = IKorvaneFactory::GetKorvaneFactory();
  ISipParser* parserMade = nullptr;
  if (!factory->CreateSipParser(&parserMade) || !parserMade) {
    IMS_LOG(ERR, "IKorvaneFactory::CreateSipParser() fail");
    return false;
  }
  VRefPtr<ISipParser> parser = Adopt(parserMade);
  ISipContactList* listMade = nullptr;
  if (!factory->CreateSipContactList(&listMade) || !listMade) {
    IMS_LOG(ERR, "IKorvaneFactory::CreateSipContactList() fail");
    return false;
  }
  list = Adopt(listMade);
  // The parser reads the text in place: it gets a copy of its own, exactly the value's length.
  VString copy = text;
  parser->put_Buffer(const_cast<char*>(Text(copy)), copy.GetLength(), false);
  if (!list->Parse(parser.Get())) {
    IMS_LOG(ERR, "ISipContactList::Parse() fail");
    IMS_LOG(ERR, "buffer(%d):%s", static_cast<int>(text.GetLength()), Text(text));
    return false;
  }
  return true;
}

void RegisterEngineProvider::OnReceive305(RegType, ISipRequest*, ISipResponse* response) {
  VString contact = response->GetValue("Contact");
  IMS_LOG(DBG, "305 Contact:%s", Text(contact));
  VRefPtr<ISipContactList> list;
  if (!ParseContactHeader(contact, list)) {
    IMS_LOG(ERR, "ParseContactHeader() fail");
    return;
  }
  ISipContact* first = nullptr;
  ISipUri* uri = nullptr;
  IVSockAddr* destination = nullptr;
  bool ok = list->get_ContactAt(0, &first) && first && first->get_Uri(&uri) && uri &&
            uri->get_Destination(&destination) && destination;
  VRefPtr<ISipContact> keepContact = Adopt(first);
  VRefPtr<ISipUri> keepUri = Adopt(uri);
  VRefPtr<IVSockAddr> keepAddress = Adopt(destination);
  if (!ok) {
    IMS_LOG(ERR, "get_Destination() fail");
    return;
  }
  if (_registerEngine.IsNull()) return;
  VRegConfig* config = _registerEngine->GetRegConfig();
  if (config->routeHeader.IsEmpty()) {
    config->routeHeader = VString::Format("<sip:%s:%d;lr>", Text(destination->GetAddressString()),
                                          static_cast<int>(destination->GetPort()));
  }
  _registerEngine->RegisterForce();
}

void RegisterEngineProvider::StopCrlfPing() {
  IMS_LOG(DBG, "StopCrlfPing");
  ICrlfRefresherFactory::GetCrlfRefresherFactory()->GetCrlfRefresher()->StopCrlfRefresh();
}

void RegisterEngineProvider::StartCrlfPing(VString via) {
  IMS_LOG(DBG, "Via: %s(length= %d)", Text(via), static_cast<int>(via.GetLength()));
  IKorvaneFactory* factory = IKorvaneFactory::GetKorvaneFactory();
  ISipParser* parserMade = nullptr;
  if (!factory->CreateSipParser(&parserMade) || !parserMade) {
    IMS_LOG(ERR, "IKorvaneFactory::CreateSipParser() fail");
    return;
  }
  VRefPtr<ISipParser> parser = Adopt(parserMade);
  VString copy = via;
  parser->put_Buffer(const_cast<char*>(Text(copy)), copy.GetLength(), false);
  ISipVia* viaMade = nullptr;
  if (!factory->CreateSipVia(&viaMade) || !viaMade) return;
  VRefPtr<ISipVia> value = Adopt(viaMade);
  if (!value->Parse(parser.Get())) return;
  IVSockAddr* back = nullptr;
  IVSockAddr* sent = nullptr;
  bool ok = value->get_ReturnAddress(&back) && back && value->get_SendBy(&sent) && sent;
  VRefPtr<IVSockAddr> keepBack = Adopt(back);
  VRefPtr<IVSockAddr> keepSent = Adopt(sent);
  if (!ok) return;
  IMS_LOG(DBG, "get_ReturnAddress :%s:%d", Text(back->GetAddressString()), static_cast<int>(back->GetPort()));
  IMS_LOG(DBG, "get_SendBy :%s:%d", Text(sent->GetAddressString()), static_cast<int>(sent->GetPort()));
  if (!(back->GetAddressString() == Text(sent->GetAddressString())) ||
      back->GetPort() != sent->GetPort()) {
    if (!ICrlfRefresherFactory::GetCrlfRefresherFactory()->GetCrlfRefresher()->StartCrlfRefresh(45)) {
      IMS_LOG(ERR, "StartCrlfRefresh() is failed");
    }
  }
}
