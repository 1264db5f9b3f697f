// The dial-up of an outgoing call, plain or to a conference focus with a recipient list.
#include "BaseApi/IBaseApi.h"
#include "ConferenceInfoApi/IConferenceInfoFactory.h"
#include "ConferenceInfoApi/IResourceLists.h"
#include "VoipEngineLog.h"
#include "VoipEngineProvider.h"
#include "TovraApi/TsImsApiTypes.h"

namespace {

const char kAccept[] = "application/sdp,application/3gpp-ims+xml,application/resource-lists+xml";

// Service identifiers of the feature tags, comma-separated.
VString PreferredService(const Vector<VString>& tags) {
  VString out;
  for (uint32_t i = 0; i < tags.Size(); ++i) {
    const VString& tag = tags[i];
    int open = tag.Find("=\"");
    if (open < 0) continue;
    int close = tag.Find('"', open + 2);
    if (close < 0) continue;
    VString value = tag.Mid(open + 2, close - open - 2);
    if (value.Find("urn:urn-7:") != 0 && value.Find("urn%3Aurn-7%3A") != 0) continue;
    if (!out.IsEmpty()) out += ",";
    out += value;
  }
  return out;
}

}  // namespace

bool VoipEngineProvider::SetVoipParamDialup(IVParam* param, int callType,
                                            const TS_OUTGOING_CALL_INFO* info) {
  param->SetValue("VP_CallType", callType);
  param->SetValue("AudioOfferType", static_cast<int>(info->audioOfferType));
  param->SetValue("VideoOfferType", static_cast<int>(info->videoOfferType));
  param->SetValue("ConferenceAdhoc", info->toUri);
  param->SetValue("VP_NOSDP", static_cast<int>(info->sdpType));
  param->SetValue("Accept", kAccept);
  VString tags = FeatureTagText();
  if (!tags.IsEmpty()) {
    param->SetValue("ContactParam", tags.GetConstData());
    AddProvideAcceptConact(callType, tags);
    param->SetValue("AcceptContact", tags.GetConstData());
  }
  param->SetValue("PPreferredService", PreferredService(m_featureTags).GetConstData());
  if (info->displayName) param->SetValue("DisplayName", info->displayName);
  if (info->subject) param->SetValue("Subject", info->subject);
  if (info->publicUri) param->SetValue("PublicUri", info->publicUri);
  return true;
}

// The recipients as a resource list in the INVITE to the conference focus.
bool VoipEngineProvider::DialUpConference(IVoipSession* call, const TS_OUTGOING_CALL_INFO* info,
                                          IVParam* param) {
  IConferenceInfoFactory* factory = IConferenceInfoFactory::GetConferenceInfoFactory();
  VRefPtr<IResourceLists> list;
  if (factory == nullptr || !factory->CreateResourceLists(&list)) {
    VE_LOG(ERR, "CreateResourceLists fail");
    return false;
  }
  for (int32_t i = 0; i < info->recipientCount && info->recipients != nullptr; ++i) {
    const TS_RECIPIENT_INFO& r = info->recipients[i];
    const char* copyControl = r.kind == 1 ? "cc" : r.kind == 2 ? "bcc" : "to";
    list->Add(r.uri, copyControl, r.flag != 0);
  }
  VString xml;
  if (list->Encode(xml) == 0) return false;
  return call->DialUpConference(info->toUri, param, xml);
}

int VoipEngineProvider::DialUp(int callId, const TS_OUTGOING_CALL_INFO* info) {
  VE_LOG(INFO, "%s, call id: %d outgoingCallInfo:0x%08x", __func__, callId,
         static_cast<unsigned>(reinterpret_cast<uintptr_t>(info)));
  if (info == nullptr) {
    VE_LOG(ERR, "outgoingCallInfo is null");
    return VOIP_ENGINE_NOT_ALLOWED;
  }
  int ready = CheckVoipStarted();
  if (ready != 0) {
    VE_LOG(ERR, "Voip is not ready (not init or already started");
    return ready;
  }
  int index = -1;
  int code = FindSessionIndex(callId, &index);
  if (code != 0) return code;
  if (info->audioOfferType < 0 || info->audioOfferType > 3 || info->videoOfferType < 0 ||
      info->videoOfferType > 3) {
    VE_LOG(ERR, "Offer Type of the type not supported.");
    return VOIP_ENGINE_NOT_SUPPORTED;
  }
  if (info->sdpType != 0 && info->sdpType != 1) {
    VE_LOG(ERR, "SDP Type of the type not supported.");
    return VOIP_ENGINE_NOT_SUPPORTED;
  }
  VoipEngineProviderSession* record = SessionAt(index);
  if (record == nullptr) {
    VE_LOG(ERR, "Invalid index");
    return VOIP_ENGINE_INVALID_CALL;
  }
  if (record->GetSession() != nullptr) {
    VE_LOG(ERR, "VoipSession is not NULL");
    return VOIP_ENGINE_BAD_SESSION;
  }
  VRefPtr<IVParam> param;
  if (!IBaseApi::GetBaseFactory()->CreateParam(&param)) {
    VE_LOG(ERR, "CreateParam fail");
    return VOIP_ENGINE_SEND_FAIL;
  }
  VString ice = record->GetLocalCandidateInfo();
  if (ice.IsEmpty()) {
    // A call without ICE (every IMS call) has none: nothing is wrong.
    V_LOG(DBG, "VoipEngine", 512, 1, "Ice Descriptions must be set!");
  } else {
    param->SetValue("IceLocalCandidateInfo", ice.GetConstData());
  }
  if (info->toUri == nullptr || info->toUri[0] == '\0') {
    VE_LOG(ERR, "toUri is empty");
    return VOIP_ENGINE_NOT_ALLOWED;
  }
  SetVoipParamDialup(param.Get(), record->GetCallType(), info);
  VRefPtr<IVoipSession> call;
  if (!IVoipFactory::GetVoipFactory()->CreateVoipSession(&call)) {
    VE_LOG(ERR, "CreateVoipSession fail");
    return VOIP_ENGINE_SEND_FAIL;
  }
  record->SetSession(call.Get());
  AttachListeners(call.Get(), false);
  if (info->recipientCount > 0) {
    if (!DialUpConference(call.Get(), info, param.Get())) {
      VE_LOG(ERR, "Conference Dialup fail");
      return VOIP_ENGINE_SEND_FAIL;
    }
  } else if (!call->DialUp(info->toUri, param.Get())) {
    VE_LOG(ERR, "DialUp fail");
    return VOIP_ENGINE_SEND_FAIL;
  }
  // The call may have reported already; find the record again.
  record = SessionAt(GetEngineSession(call.Get()));
  if (record == nullptr) return 0;
  record->SetCaller(info->publicUri);
  record->SetCallee(info->toUri);
  record->SetRole(1);
  return 0;
}

