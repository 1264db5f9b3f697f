#include "KorvaneFactory.h"

#include "CAuthenticateChallenge.h"
#include "CContentType.h"
#include "CRouteInfo.h"
#include "CSipAllow.h"
#include "CSipAuthParam.h"
#include "CSipAuthScheme.h"
#include "CSipAuthenticate.h"
#include "CSipAuthorization.h"
#include "CSipCallID.h"
#include "CSipCallInfo.h"
#include "CSipContact.h"
#include "CSipContactList.h"
#include "CSipContent.h"
#include "CSipCredential.h"
#include "CSipCustomHeaderList.h"
#include "CSipDate.h"
#include "CSipEvent.h"
#include "CSipFromTo.h"
#include "CSipID.h"
#include "CSipMaxForwards.h"
#include "CSipMessage.h"
#include "CSipMultipartContent.h"
#include "CSipNameAddress.h"
#include "CSipObjectCache.h"
#include "CSipPacket.h"
#include "CSipPacketList.h"
#include "CSipParam.h"
#include "CSipParamList.h"
#include "CSipParser.h"
#include "CSipProxyRequire.h"
#include "CSipRecordRouteList.h"
#include "CSipReferTo.h"
#include "CSipRequire.h"
#include "CSipRoute.h"
#include "CSipRouteList.h"
#include "CSipStatusCode.h"
#include "CSipSupported.h"
#include "CSipTag.h"
#include "CSipToken.h"
#include "CSipTransport.h"
#include "CSipUnsupported.h"
#include "CSipUri.h"
#include "CSipUriHeader.h"
#include "CSipUriParam.h"
#include "CSipUriParamList.h"
#include "CSipVia.h"
#include "CSipViaList.h"
#include "CSipWarning.h"
#include "CTypedRefList.h"
#include "CUriScheme.h"
#include "KorvaneApi/CSipHeader.h"
#include "KorvaneApi/CSipMethod.h"
#include "KorvaneCreate.h"
#include "KorvaneLog.h"
#include "SipValueText.h"

namespace {

// Made once, on first use; out of line, so the look-up below keeps no registers for it.
__attribute__((noinline)) IKorvaneFactory* MakeFactory() {
  static VRefObject<KorvaneFactory> factory;
  return &factory;
}

}  // namespace

IKorvaneFactory* IKorvaneFactory::GetKorvaneFactory() {
  // Every object the parser makes asks for the factory: after the first call, a test and a load.
  static IKorvaneFactory* const factory = MakeFactory();
  return factory;
}

KorvaneFactory::KorvaneFactory() {
  m_config.viaBranchLength = 8;
  m_config.viaBranchDot = true;
  m_config.localTagLength = 8;
  m_config.multipartBoundary = "++";
}

void KorvaneFactory::SetConfig(VKorvaneConfig* config) {
  if (!config) {
    K_LOG(ERR, "<Bad Param> (%s)", "config");
    return;
  }
  // Zero lengths and an empty boundary keep what is held; the dot flag is always taken.
  if (config->viaBranchLength > korvane::kViaBranchMaxLength) {
    // Refused where it is set, not shortened without a word where a branch is made.
    K_LOG(ERR, "Via Branch Length %d is longer than the longest, %d: %d kept.",
          config->viaBranchLength, korvane::kViaBranchMaxLength, m_config.viaBranchLength);
  } else if (config->viaBranchLength != 0) {
    K_LOG(DBG, "Via Branch Length is %d.", config->viaBranchLength);
    m_config.viaBranchLength = config->viaBranchLength;
  }
  if (config->localTagLength != 0) {
    K_LOG(DBG, "Local Tag Length is %d.", config->localTagLength);
    m_config.localTagLength = config->localTagLength;
  }
  if (config->multipartBoundary.GetLength() > 0) {
    K_LOG(DBG, "Multipart Body Boundary is %s.", config->multipartBoundary.GetConstData());
    m_config.multipartBoundary = config->multipartBoundary;
  }
  m_config.viaBranchDot = config->viaBranchDot;
}

VKorvaneConfig* KorvaneFactory::GetConfig() { return &m_config; }

// Kinds whose class is not in this build yet answer with KORVANE_CREATE_MISSING.

bool KorvaneFactory::CreateSipParser(ISipParser** instance) {
  KORVANE_CREATE(CSipParser, instance);
}

bool KorvaneFactory::CreateSipMessage(ISipMessage** instance) {
  KORVANE_CREATE(CSipMessage, instance);
}

bool KorvaneFactory::CreateSipTag(ISipTag** instance) { KORVANE_CREATE(CSipTag, instance); }

bool KorvaneFactory::CreateSipID(ISipID** instance) { KORVANE_CREATE(CSipID, instance); }

bool KorvaneFactory::CreateSipPacket(ISipPacket** instance) { KORVANE_CREATE(CSipPacket, instance); }

bool KorvaneFactory::CreateSipPacketList(ISipPacketList** instance) {
  KORVANE_CREATE(CSipPacketList, instance);
}

bool KorvaneFactory::CreateSipUri(ISipUri** instance) { KORVANE_CREATE(CSipUri, instance); }

bool KorvaneFactory::CreateSipContent(ISipContent** instance) { KORVANE_CREATE(CSipContent, instance); }

bool KorvaneFactory::CreateSipMultipartContent(ISipMultipartContent** instance) {
  KORVANE_CREATE_TWO_STEP(CSipMultipartContent, instance);
}

bool KorvaneFactory::CreateSipFromTo(ISipFromTo** instance) { KORVANE_CREATE(CSipFromTo, instance); }

bool KorvaneFactory::CreateSipParam(ISipParam** instance) { KORVANE_CREATE(CSipParam, instance); }

bool KorvaneFactory::CreateSipAuthParam(ISipAuthParam** instance) {
  KORVANE_CREATE(CSipAuthParam, instance);
}

bool KorvaneFactory::CreateSipStatusCode(ISipStatusCode** instance) {
  KORVANE_CREATE(CSipStatusCode, instance);
}

bool KorvaneFactory::CreateSipDate(ISipDate** instance) { KORVANE_CREATE(CSipDate, instance); }

bool KorvaneFactory::CreateSipUriHeader(ISipUriHeader** instance) {
  KORVANE_CREATE(CSipUriHeader, instance);
}

bool KorvaneFactory::CreateSipUriParam(ISipUriParam** instance) {
  KORVANE_CREATE(CSipUriParam, instance);
}

bool KorvaneFactory::CreateSipUriParamList(ISipUriParamList** instance) {
  KORVANE_CREATE(CSipUriParamList, instance);
}

bool KorvaneFactory::CreateContentType(IContentType** instance) {
  KORVANE_CREATE_TWO_STEP(CContentType, instance);
}

bool KorvaneFactory::CreateSipMethod(ISipMethod** instance) {
  KORVANE_CREATE(CSipMethod, instance);
}

bool KorvaneFactory::CreateSipHeader(ISipHeader** instance) {
  KORVANE_CREATE(CSipHeader, instance);
}

bool KorvaneFactory::CreateSipToken(ISipToken** instance) { KORVANE_CREATE(CSipToken, instance); }

bool KorvaneFactory::CreateUriScheme(IUriScheme** instance) {
  KORVANE_CREATE(CUriScheme, instance);
}

bool KorvaneFactory::CreateSipAuthScheme(ISipAuthScheme** instance) {
  KORVANE_CREATE(CSipAuthScheme, instance);
}

bool KorvaneFactory::CreateSipTransport(ISipTransport** instance) {
  KORVANE_CREATE(CSipTransport, instance);
}

bool KorvaneFactory::CreateContentTypeList(IContentTypeList** instance) {
  KORVANE_CREATE(CContentTypeList, instance);
}

bool KorvaneFactory::CreateSipTokenList(ISipTokenList** instance) {
  KORVANE_CREATE(CSipTokenList, instance);
}

bool KorvaneFactory::CreateSipAuthorization(ISipAuthorization** instance) {
  KORVANE_CREATE(CSipAuthorization, instance);
}

bool KorvaneFactory::CreateSipAuthenticate(ISipAuthenticate** instance) {
  KORVANE_CREATE(CSipAuthenticate, instance);
}

bool KorvaneFactory::CreateSipAuthenticateList(ISipAuthenticateList** instance) {
  KORVANE_CREATE(CSipAuthenticateList, instance);
}

bool KorvaneFactory::CreateAuthenticateChallenge(IAuthenticateChallenge** instance) {
  KORVANE_CREATE(CAuthenticateChallenge, instance);
}

bool KorvaneFactory::CreateSipEvent(ISipEvent** instance) { KORVANE_CREATE(CSipEvent, instance); }

bool KorvaneFactory::CreateSipCredential(ISipCredential** instance) {
  KORVANE_CREATE(CSipCredential, instance);
}

bool KorvaneFactory::CreateSipParamList(ISipParamList** instance) {
  KORVANE_CREATE(CSipParamList, instance);
}

bool KorvaneFactory::CreateSipContactList(ISipContactList** instance) {
  KORVANE_CREATE(CSipContactList, instance);
}

bool KorvaneFactory::CreateSipObjectCache(ISipObjectCache** instance) {
  KORVANE_CREATE(CSipObjectCache, instance);
}

bool KorvaneFactory::CreateSipCallInfo(ISipCallInfo** instance) {
  KORVANE_CREATE(CSipCallInfo, instance);
}

bool KorvaneFactory::CreateSipRouteList(ISipRouteList** instance) {
  KORVANE_CREATE(CSipRouteList, instance);
}

bool KorvaneFactory::CreateSipRecordRouteList(ISipRecordRouteList** instance) {
  KORVANE_CREATE(CSipRecordRouteList, instance);
}

bool KorvaneFactory::CreateRouteInfo(IRouteInfo** instance) {
  KORVANE_CREATE(CRouteInfo, instance);
}

bool KorvaneFactory::CreateSipViaList(ISipViaList** instance) {
  KORVANE_CREATE(CSipViaList, instance);
}

bool KorvaneFactory::CreateSipCustomHeaderList(ISipCustomHeaderList** instance) {
  KORVANE_CREATE(CSipCustomHeaderList, instance);
}

bool KorvaneFactory::CreateSipVia(ISipVia** instance) { KORVANE_CREATE(CSipVia, instance); }

bool KorvaneFactory::CreateSipCallID(ISipCallID** instance) { KORVANE_CREATE(CSipCallID, instance); }

bool KorvaneFactory::CreateSipContact(ISipContact** instance) {
  KORVANE_CREATE(CSipContact, instance);
}

bool KorvaneFactory::CreateSipSupported(ISipSupported** instance) {
  KORVANE_CREATE(CSipSupported, instance);
}

bool KorvaneFactory::CreateSipUnsupported(ISipUnsupported** instance) {
  KORVANE_CREATE(CSipUnsupported, instance);
}

bool KorvaneFactory::CreateSipWarning(ISipWarning** instance) { KORVANE_CREATE(CSipWarning, instance); }

bool KorvaneFactory::CreateSipWarningList(ISipWarningList** instance) {
  KORVANE_CREATE(CSipWarningList, instance);
}

bool KorvaneFactory::CreateSipAllow(ISipAllow** instance) { KORVANE_CREATE(CSipAllow, instance); }

bool KorvaneFactory::CreateSipRequire(ISipRequire** instance) { KORVANE_CREATE(CSipRequire, instance); }

bool KorvaneFactory::CreateSipProxyRequire(ISipProxyRequire** instance) {
  KORVANE_CREATE(CSipProxyRequire, instance);
}

bool KorvaneFactory::CreateSipRoute(ISipRoute** instance) { KORVANE_CREATE(CSipRoute, instance); }

bool KorvaneFactory::CreateSipReferTo(ISipReferTo** instance) {
  KORVANE_CREATE(CSipReferTo, instance);
}

bool KorvaneFactory::CreateSipMaxForwards(ISipMaxForwards** instance) {
  KORVANE_CREATE(CSipMaxForwards, instance);
}

bool KorvaneFactory::CreateSipNameAddress(ISipNameAddress** instance) {
  KORVANE_CREATE(CSipNameAddress, instance);
}
