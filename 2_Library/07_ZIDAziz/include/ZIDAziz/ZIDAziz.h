// The exported table of the factory getters of the IMS side, in a fixed order of 20 entries:
// each entry returns its component's process-wide factory (no reference added). Built into
// the SDK library above every component it names; an entry is null until its component
// exists. Any thread may read it; the getters make their singletons safely on first use.
#ifndef ZIDAZIZ_ZIDAZIZ_H
#define ZIDAZIZ_ZIDAZIZ_H

#include "QxExport.h"

class IBaseApi;
class IAuthFactory;
class IHttpFactory;
class IHttpExtFactory;
class IXmlFactory;
class ISdpFactory;
class ISipFactory;
class IInviteSessionFactory;
class IOutDialogFactory;
class ISubscriberFactory;
class IPublisherFactory;
class IRegisterFactory;
struct IVMemAlloc;
class IGruuFactory;
class ITlsFactory;
class IConferenceInfoFactory;
class TsCdEngineApi;
class IRefererFactory;
class INetUtilFactory;
class ICrlfRefresherFactory;

// One typed getter per entry, in table order (entry 0 first).
struct ZIDAzizTable {
  IBaseApi* (*getBaseFactory)();                          // 0
  IAuthFactory* (*getAuthFactory)();                      // 1
  IHttpFactory* (*getHttpFactory)();                      // 2
  IHttpExtFactory* (*getHttpExtFactory)();                // 3
  IXmlFactory* (*getXmlFactory)();                        // 4
  ISdpFactory* (*getSdpFactory)();                        // 5
  ISipFactory* (*getSipFactory)();                        // 6
  IInviteSessionFactory* (*getInviteSessionFactory)();    // 7
  IOutDialogFactory* (*getOutDialogFactory)();            // 8
  ISubscriberFactory* (*getSubscriberFactory)();          // 9
  IPublisherFactory* (*getPublisherFactory)();            // 10
  IRegisterFactory* (*getRegisterFactory)();              // 11
  IVMemAlloc* (*getMemAlloc)();                           // 12: the debug heap's table
  IGruuFactory* (*getGruuFactory)();                      // 13
  ITlsFactory* (*getTlsFactory)();                        // 14
  IConferenceInfoFactory* (*getConferenceInfoFactory)();  // 15
  TsCdEngineApi* (*getCdEngineApi)();                     // 16
  IRefererFactory* (*getRefererFactory)();                // 17
  INetUtilFactory* (*getNetUtilFactory)();                // 18
  ICrlfRefresherFactory* (*getCrlfRefresherFactory)();    // 19
};

constexpr int kZIDAzizEntries = 20;
static_assert(sizeof(ZIDAzizTable) == kZIDAzizEntries * sizeof(IBaseApi * (*)()),
              "g_zidAziz holds 20 getters and nothing else");

// Constant data: fixed when the library is built, never written.
QX_EXTERN_C QX_API const ZIDAzizTable g_zidAziz;

#endif
