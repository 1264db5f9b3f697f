#include "UsageRequest.h"

#include "KorvaneApi/CSipParseUtil.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "KorvaneApi/ISipContent.h"
#include "KorvaneApi/ISipUri.h"
#include "SipCommon/UsageLog.h"
#include "SipDialog.h"
#include "SipUtil.h"

namespace {

template <class Message>
bool PutAnyBody(ISipContents* contents, Message* message) {
  if (!contents || contents->GetContentLength() == 0) return true;
  VRefPtr<ISipContent> content;
  if (!SipUtil::SipToKorvaneContent(contents, &content) || !content) {
    USAGE_LOG(ERR, "KorvaneCreateContent Fail");
    return false;
  }
  message->put_Content(content.Get());
  return true;
}

}  // namespace

namespace UsageRequest {

bool PutBody(ISipContents* contents, IKorvaneRequest* message) {
  return PutAnyBody(contents, message);
}

bool PutBody(ISipContents* contents, IKorvaneResponse* message) {
  return PutAnyBody(contents, message);
}

bool BodyTypeIsSet(ISipContents* contents) {
  if (!contents || contents->GetContentLength() == 0) return true;
  VString type;
  VString subtype;
  contents->GetContentType(type, subtype);
  if (type.IsEmpty() || subtype.IsEmpty()) {
    USAGE_LOG(ERR, "type or subtype is not set");
    return false;
  }
  return true;
}

bool Build(SipDialog* dialog, ISipRequest* source, bool withBody,
           VRefPtr<NonInviteClientTransaction>& nict, VRefPtr<IKorvaneRequest>& request) {
  if (!dialog->CreateTransaction(&nict) || !nict) {
    USAGE_LOG(ERR, "CreateTransaction Fail");
    return false;
  }
  if (!nict->CreateRequest(source->GetMethod(), &request) || !request) {
    USAGE_LOG(ERR, "CreateRequest Fail");
    return false;
  }
  VString uriText = source->GetRequestUri();
  VRefPtr<ISipUri> uri(CSipParseUtil::ParseNotEscapedSipUri(uriText), true);
  if (!uri) {
    USAGE_LOG(ERR, "ISipUri is NULL");
    return false;
  }
  request->put_RequestURI(uri.Get());
  if (!SipUtil::SetHeader(source->GetHeaders(), request.Get())) {
    USAGE_LOG(ERR, "Header setting error");
    return false;
  }
  return !withBody || PutBody(source->GetContents(), request.Get());
}

}  // namespace UsageRequest
