// Stateless helpers the call manager and the calls share: identities from SIP headers, media
// lines of an SDP, empty bodies and local SDP, a body of one content type, Accept-Contact
// filters. IMS thread.
#ifndef VOIPAPI_VOIPUTIL_H
#define VOIPAPI_VOIPUTIL_H

#include <stdint.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVListenerMgr.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "SdpApi/ISdp.h"
#include "SipApi/ISipContents.h"
#include "SipApi/ISipHeaders.h"

class VoipUtil {
 public:
  static VString GetUserPart(const char* uri);
  static VString GetSIPPart(const char* text);
  // Written only when an identity could be read.
  static void GetCallerInfo(ISipHeaders* headers, bool isRequest, VString& name, VString& uri);
  static void GetCalleeInfo(ISipHeaders* headers, bool isRequest, VString& name, VString& uri);
  // Two name-addr or bare URI values name the same address (RFC 3261 19.1.4 for sip and sips:
  // scheme, user, host and port; the rest of other schemes without case); false when either
  // cannot be read.
  static bool SameAddress(const VString& a, const VString& b);
  // On true *media carries a reference for the caller.
  static bool FindAudioMedia(ISdp* sdp, ISdpMedia** media);
  static bool FindVideoMedia(ISdp* sdp, ISdpMedia** media);
  static bool CreateVoipSockAddr(IVSockAddr** address);
  static bool CreateContent(ISipContents** body);
  static bool CreateSDP(ISdp** sdp);
  static VString GetContent(ISipContents* body, VString contentType);
  // A new SDP object read from text; createFail or decodeFail (at ERROR, or DEBUG when
  // decodeAtDebug) is logged on failure.
  static bool DecodeSdp(const VString& text, VRefPtr<ISdp>& sdp, const char* createFail,
                        const char* decodeFail, bool decodeAtDebug = false);
  static bool CheckAcceptContactFilter(VString value, VString filter);
  // A Contact value that carries the isfocus parameter (RFC 4579 3): any case, white space
  // allowed after the ";" (RFC 3261 25.1).
  static bool HasFocusParameter(const VString& contact);
  // The stack's Contact address, else "<sip:address:port>" ("[address]" for IPv6) of its
  // local address.
  static VString StackContact();
  // The live listener of that identifier, null for 0 or one that is gone.
  template <class Listener>
  static Listener* Resolve(uint64_t id) {
    if (id == 0) return nullptr;
    return dynamic_cast<Listener*>(IBaseApi::GetBaseFactory()->GetListenerManager()->Get(id));
  }
};

#endif
