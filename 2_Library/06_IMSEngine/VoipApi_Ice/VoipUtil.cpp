#include "VoipUtil.h"

#include <cctype>
#include <cstring>


#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVLocalAddrManager.h"
#include "BaseApi/IVStringToken.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VSdpLogText.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipNameAddress.h"
#include "KorvaneApi/ISipParser.h"
#include "KorvaneApi/ISipUri.h"
#include "SipApi/IInviteSessionFactory.h"
#include "SipApi/ISipFactory.h"
#include "SipApi/ISipStackManager.h"
#include "VoipLog.h"

namespace {

const int kSchemeTel = 6;

// A name-addr or bare URI value read in the given header context; true when it has a URI.
bool ParseAddress(VString text, int context, VRefPtr<ISipNameAddress>& address) {
  if (text.IsEmpty()) return false;
  IKorvaneFactory* factory = IKorvaneFactory::GetKorvaneFactory();
  VRefPtr<ISipParser> parser;
  if (!factory->CreateSipParser(&parser) || !factory->CreateSipNameAddress(&address)) {
    return false;
  }
  parser->put_Buffer(text.GetData(), static_cast<unsigned>(text.GetLength()), false);
  return address->Parse(context, parser.Get()) && address->GetUri() != nullptr;
}

// The identity of one side: asserted (when asked for) unless Privacy names "id", else the
// From/To value; parsed in the given header context.
void ReadIdentity(ISipHeaders* headers, bool useAsserted, const char* header, int context,
                  VString& name, VString& uri) {
  if (headers == nullptr) return;
  VString asserted;
  if (useAsserted) asserted = headers->GetValue("P-Asserted-Identity", 0);
  VString plain = headers->GetValue(header, 0);
  VString privacy = headers->GetValue("Privacy", 0);
  if (!privacy.IsEmpty() && privacy.Find("id") >= 0) asserted.Empty();
  VString text = asserted.IsEmpty() ? plain : asserted;
  VRefPtr<ISipNameAddress> address;
  if (!ParseAddress(text, context, address)) return;
  ISipUri* parsed = address->GetUri();
  VString display = address->GetName();
  if (parsed->get_Scheme() == kSchemeTel) display = parsed->get_Opaque();
  if (display.IsEmpty()) display = parsed->get_User();
  name = display;
  uri = parsed->Encode(0);
}

bool FindMedia(ISdp* sdp, const char* type, ISdpMedia** media) {
  ISdpMediaCollection* all = sdp ? sdp->GetMediaCollection() : nullptr;
  if (all == nullptr || all->GetMediaCount() == 0) {
    VOIP_LOG(DBG, "No Media in the SDP");
    return false;
  }
  for (unsigned i = 0; i < all->GetMediaCount(); ++i) {
    ISdpMedia* each = all->GetMedia(i);
    if (each != nullptr && VString(each->GetMediaType()).Equals(type)) {
      each->AddRef();
      *media = each;
      return true;
    }
  }
  return false;
}

}  // namespace

bool VoipUtil::SameAddress(const VString& a, const VString& b) {
  VRefPtr<ISipNameAddress> first, second;
  if (!ParseAddress(a, ISipUri::URI_FROM, first) || !ParseAddress(b, ISipUri::URI_FROM, second)) {
    return false;
  }
  ISipUri* x = first->GetUri();
  ISipUri* y = second->GetUri();
  if (x->get_Scheme() != y->get_Scheme()) return false;
  // Other schemes than sip and sips keep their text whole.
  VString opaque = x->get_Opaque();
  if (!opaque.IsEmpty() || !y->get_Opaque().IsEmpty()) {
    return opaque.CompareNoCase(y->get_Opaque()) == 0;
  }
  return x->IsEqual(y);
}

VString VoipUtil::GetUserPart(const char* uri) {
  VString text(uri);
  int sip = text.Find("sip:");
  if (sip >= 0) {
    int at = text.Find("@", sip + 4);
    if (at < 0) return VString();
    return text.Mid(sip + 4, at - sip - 4);
  }
  if (text.Find("tel:") >= 0) {
    VString number = text.Mid(4);
    int semi = number.Find(";");
    return semi >= 0 ? number.Left(semi) : number;
  }
  return text;
}

VString VoipUtil::GetSIPPart(const char* text) {
  VString all(text);
  if (all.Find("sip:") < 0 && all.Find("tel:") < 0 && all.Find("sips:") < 0) return VString();
  int open = all.Find("<");
  if (open < 0) return all;
  int close = all.Find(">", open + 1);
  if (close < 0) return VString();
  return all.Mid(open + 1, close - open - 1);
}

void VoipUtil::GetCallerInfo(ISipHeaders* headers, bool isRequest, VString& name, VString& uri) {
  ReadIdentity(headers, isRequest, "From", 2, name, uri);
}

void VoipUtil::GetCalleeInfo(ISipHeaders* headers, bool isRequest, VString& name, VString& uri) {
  ReadIdentity(headers, !isRequest, "To", 1, name, uri);
}

bool VoipUtil::FindAudioMedia(ISdp* sdp, ISdpMedia** media) {
  return FindMedia(sdp, "audio", media);
}

bool VoipUtil::FindVideoMedia(ISdp* sdp, ISdpMedia** media) {
  return FindMedia(sdp, "video", media);
}

bool VoipUtil::CreateVoipSockAddr(IVSockAddr** address) {
  IBaseApi* base = IBaseApi::GetBaseFactory();
  V_LocalIP* main = base->GetLocalAddrManager()->GetMainLocalIP();
  if (main == nullptr) {
    VOIP_LOG(ERR, "GetMainLocalIP Fail");
    return false;
  }
  VRefPtr<IVSockAddr> made;
  int version = IVSockAddr::CheckInetVersion(main->ipString);
  if (!base->CreateSockAddr(&made, version)) {
    VOIP_LOG(ERR, "CreateSockAddr Fail");
    return false;
  }
  made->SetAddress(main->ipString);
  *address = made.Detach();
  return true;
}

bool VoipUtil::CreateContent(ISipContents** body) {
  if (!IInviteSessionFactory::GetInviteSessionFactory()->CreateSipContents(body)) {
    VOIP_LOG(ERR, "CreateSipContents Fail");
    return false;
  }
  return true;
}

bool VoipUtil::CreateSDP(ISdp** sdp) {
  VRefPtr<IVSockAddr> address;
  if (!CreateVoipSockAddr(&address)) return false;
  if (!ISdpFactory::GetSdpFactory()->CreateSdp(address.Get(), sdp)) {
    VOIP_LOG(ERR, "CreateSdp Fail");
    return false;
  }
  return true;
}

VString VoipUtil::GetContent(ISipContents* body, VString contentType) {
  if (body == nullptr) {
    VOIP_LOG(ERR, "content is Null");
    return VString();
  }
  if (body->GetContentLength() == 0) {
    VOIP_LOG(ERR, "content is emtpy");
    return VString();
  }
  VString type, subtype;
  body->GetContentType(type, subtype);
  VString full = type + "/" + subtype;
  if (full.CompareNoCase("multipart/mixed") == 0) {
    VOIP_LOG(DBG, "Contents Type is multipart/mixed");
    VRefPtr<ISipMultipartContents> multi;
    if (!IInviteSessionFactory::GetInviteSessionFactory()->CreateSipMultiContents(&multi)) {
      return VString();
    }
    if (!multi->ConvertSipContents(body)) {
      VOIP_LOG(ERR, "Error of Conversion from content to Multipart content");
    }
    VString taken;
    bool found = false;
    for (int i = 0; i < multi->GetContentsCount(); ++i) {
      ISipContents* part = multi->GetContents(static_cast<unsigned>(i));
      if (part == nullptr) continue;
      VString t, s;
      part->GetContentType(t, s);
      VString partType = t + "/" + s;
      VOIP_LOG(DBG, "ContentType: %s", partType.GetConstData());
      if (partType.CompareNoCase(contentType) == 0) {
        taken = part->GetContent();
        found = true;
        VOIP_LOG(DBG, "Content Body: %s", WithoutSdpSecrets(taken).GetConstData());
      }
    }
    if (!found) VOIP_LOG(DBG, "Multi Content doesn't have %s!!!", contentType.GetConstData());
    return taken;
  }
  if (full.CompareNoCase(contentType) == 0) return body->GetContent();
  VOIP_LOG(DBG, "Single Content is not %s. received content type is %s",
           contentType.GetConstData(), full.GetConstData());
  return VString();
}

bool VoipUtil::CheckAcceptContactFilter(VString value, VString filter) {
  int start = 0;
  int length = filter.GetLength();
  while (start <= length) {
    int bar = filter.Find("|", start);
    int end = bar < 0 ? length : bar;
    VString alternative = filter.Mid(start, end - start);
    if (!alternative.IsEmpty()) {
      int at = value.Find(alternative.GetConstData());
      if (at >= 0) {
        VOIP_LOG(DBG, "Accept Contact %s is matched with %s %d", value.GetConstData(),
                 alternative.GetConstData(), at);
        return true;
      }
      VOIP_LOG(DBG, "Accept Contact %s is not matched with %s ", value.GetConstData(),
               alternative.GetConstData());
    }
    if (bar < 0) break;
    start = bar + 1;
  }
  return false;
}

bool VoipUtil::HasFocusParameter(const VString& contact) {
  static const char kName[] = "isfocus";
  const size_t nameLength = sizeof(kName) - 1;
  const char* text = contact.GetConstData();
  size_t length = static_cast<size_t>(contact.GetLength());
  for (size_t semi = 0; semi < length; ++semi) {
    if (text[semi] != ';') continue;
    size_t at = semi + 1;
    while (at < length && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' ||
                           text[at] == '\n')) {
      ++at;
    }
    if (length - at < nameLength) return false;
    size_t i = 0;
    while (i < nameLength && std::tolower(static_cast<unsigned char>(text[at + i])) == kName[i]) {
      ++i;
    }
    if (i < nameLength) continue;
    // The whole parameter name, not the start of a longer one.
    char next = at + nameLength < length ? text[at + nameLength] : '\0';
    if (next == '\0' || std::strchr(";=,> \t\r\n", next) != nullptr) return true;
  }
  return false;
}

VString VoipUtil::StackContact() {
  ISipStackManager* stack = ISipFactory::GetSipFactory()->GetSipStackManager();
  VString contact, second;
  stack->GetContact(contact, second);
  if (!contact.IsEmpty()) return contact;
  VString address;
  unsigned int port = 0;
  stack->GetLocalAddress(address, port);
  if (IVSockAddr::CheckInetVersion(address) == 6) {
    return VString::Format("<sip:[%s]:%d>", address.GetConstData(), static_cast<int>(port));
  }
  return VString::Format("<sip:%s:%d>", address.GetConstData(), static_cast<int>(port));
}

bool VoipUtil::DecodeSdp(const VString& text, VRefPtr<ISdp>& sdp, const char* createFail,
                         const char* decodeFail, bool decodeAtDebug) {
  sdp = nullptr;
  if (!ISdpFactory::GetSdpFactory()->CreateSdp(&sdp)) {
    VOIP_LOG(ERR, "%s", createFail);
    return false;
  }
  if (!sdp->Decode(text)) {
    if (decodeAtDebug) {
      VOIP_LOG(DBG, "%s", decodeFail);
    } else {
      VOIP_LOG(ERR, "%s", decodeFail);
    }
    return false;
  }
  return true;
}
