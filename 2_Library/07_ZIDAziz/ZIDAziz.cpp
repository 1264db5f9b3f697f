#include "ZIDAziz/ZIDAziz.h"

#include "AuthApi/IAuthFactory.h"
#include "BaseApi/IBaseApi.h"
#include "CdEngine/TsCdEngineApi.h"
#include "BaseApi/VNew.h"
#include "ConferenceInfoApi/IConferenceInfoFactory.h"
#include "HttpApi/IHttpFactory.h"
#include "HttpExtApi/IHttpExtFactory.h"
#include "NetUtilApi/INetUtilFactory.h"
#include "RegisterApi/IRegisterFactory.h"
#include "SdpApi/ISdp.h"
#include "SipApi/ICrlfRefresher.h"
#include "SipApi/IGruu.h"
#include "SipApi/IInviteSessionFactory.h"
#include "SipApi/IOutDialogFactory.h"
#include "SipApi/IPublisherFactory.h"
#include "SipApi/IRefererFactory.h"
#include "SipApi/ISipFactory.h"
#include "SipApi/ISubscriberFactory.h"
#include "TlsApi/ITlsFactory.h"
#include "XmlApi/IXmlFactory.h"

// Entries of components not built yet stay null; each fills its own when it lands.
QX_EXTERN_C QX_API const ZIDAzizTable g_zidAziz = {
    &IBaseApi::GetBaseFactory,      // 0 base
    &IAuthFactory::GetAuthFactory,  // 1 authentication
    &IHttpFactory::GetHttpFactory,  // 2 HTTP
    &IHttpExtFactory::GetHttpExtFactory,  // 3 HTTP extension
    &IXmlFactory::GetXmlFactory,    // 4 XML
    &ISdpFactory::GetSdpFactory,    // 5 SDP
    &ISipFactory::GetSipFactory,    // 6 SIP stack
    &IInviteSessionFactory::GetInviteSessionFactory,  // 7 INVITE session
    &IOutDialogFactory::GetOutDialogFactory,  // 8 out-of-dialog
    &ISubscriberFactory::GetSubscriberFactory,  // 9 subscriber
    &IPublisherFactory::GetPublisherFactory,  // 10 publisher
    &IRegisterFactory::GetRegisterFactory,  // 11 register
    &IVMemAlloc_Get,                // 12 memory allocator
    &IGruuFactory::GetGruuFactory,  // 13 GRUU
    &ITlsFactory::GetTlsFactory,    // 14 TLS
    &IConferenceInfoFactory::GetConferenceInfoFactory,  // 15 conference information
    &TsCdEngineFactory::GetCdEngineApi,  // 16 capability discovery engine
    &IRefererFactory::GetRefererFactory,  // 17 referer
    &INetUtilFactory::GetNetUtilFactory,  // 18 network utilities
    &ICrlfRefresherFactory::GetCrlfRefresherFactory,  // 19 CRLF refresher
};
