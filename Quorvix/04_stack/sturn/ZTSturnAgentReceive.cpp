// The agent's receive path: incoming requests authenticated and answered, responses matched
// to their transactions and checked, time-outs reported, raw data handed on, the port scan.
#include <string.h>

#include <initializer_list>

#include "ZTCheck.h"
#include "ZTEventDriver.h"
#include "ZTStunPortScanSelector.h"
#include "ZTSturnAgent.h"
#include "ZTSturnUtil.h"

namespace {

// 438 answers with a fresh nonce re-sent for one request, beyond its first challenge.
constexpr zt_u32 kMaxStaleNonceRetries = 2;

// A ChannelData payload that is a STUN message, on its way to the agent's driver.
class RelayedStun : public ZTEventDriverArg {
 public:
  ZTBuffer bytes;
  zt_u32 length = 0;
  zt_s32 family = 0;
  sockaddr_storage from;
  sockaddr_storage peer;
  ZTString peerIp;
  zt_u16 peerPort = 0;
};

zt_u32 ptr32(const void* p) { return static_cast<zt_u32>(reinterpret_cast<uintptr_t>(p)); }

bool errorCodeOf(ZTSturnMessage* m, zt_u16* code, ZTString& reason) {
  ZTSturnAttribute* a = nullptr;
  return m->getAttribute(ZT_STUN_ATTR_ERROR_CODE, &a, 0) && a->getErrorCode(code, reason);
}

bool stringOf(ZTSturnMessage* m, zt_u16 type, ZTString& out) {
  ZTSturnAttribute* a = nullptr;
  return m->getAttribute(type, &a, 0) && a->getString(out);
}

}  // namespace

void ZTSturnAgent::onSendMessage(ZTEventDriver* driver, zt_u32 message, ZTEventDriverArg* arg, void* data) {
  ZT_LOGD("(STURN) onSendMessage(edriver: 0x%x, msg_id: %d, arg: 0x%x, ret: 0x%x)", ptr32(driver),
          static_cast<zt_s32>(message), ptr32(arg), ptr32(data));
}

void ZTSturnAgent::onPostMessage(ZTEventDriver* driver, zt_u32 message, ZTEventDriverArg* arg) {
  ZT_LOGV("(STURN) onPostMessage(edriver: 0x%x, msg_id: %d, arg: 0x%x)", ptr32(driver), static_cast<zt_s32>(message),
          ptr32(arg));
  if (arg && message == ZT_STUN_MSG_RELAYED) {
    if (!m_started) return;
    RelayedStun* r = static_cast<RelayedStun*>(arg);
    processReceiveData(r->bytes.get(), r->length, r->family, reinterpret_cast<sockaddr*>(&r->from),
                       reinterpret_cast<sockaddr*>(&r->peer), r->peerIp, r->peerPort);
    return;
  }
  if (!arg || (message != ZT_STUN_MSG_RECEIVED && message != ZT_STUN_MSG_FROM_TURN_SERVER)) return;
  if (message == ZT_STUN_MSG_FROM_TURN_SERVER && m_implType != ZT_STURN_IMPL_TURN) {
    ZT_LOGW("(STURN) Received Invalid message, Current implementation type is not TURN! %d", m_implType);
    return;
  }
  if (!m_started || !m_transceiver) return;  // not started: no transactions to match
  ZTStunMessageData* data = static_cast<ZTStunMessageData*>(arg);
  ZTString srcIp, localIp;
  zt_u16 srcPort = 0, localPort = 0;
  data->getSourceAddr(srcIp, &srcPort);
  m_transceiver->getLocalAddressInfo(localIp, &localPort);
  if (data->getStunMessage()) {
    FireOnRecvStunMessage(data->getStunMessage(), data->getDecodeError(), srcIp, srcPort, localIp, localPort);
  }
}

void ZTSturnAgent::onReceiveRawData(ZTStunTransceiver* transceiver, const unsigned char* data, zt_u32 length,
                                    int family, sockaddr* source) {
  if (!m_serverListener) {
    ZT_LOGW("(STURN) ServerListener is NULL!");
    return;
  }
  if (m_implType == ZT_STURN_IMPL_STUN) {
    m_serverListener->onReceiveData(this, data, length, family, source);
    return;
  }
  // ChannelData from the TURN server: number and length, then the data.
  if (length < 4) {
    ZT_LOGW("(STURN) ChannelData of %u bytes is too short", length);
    return;
  }
  const zt_u16 number = static_cast<zt_u16>((data[0] << 8) | data[1]);
  const zt_u32 dataLength = static_cast<zt_u32>((data[2] << 8) | data[3]);
  if (number < 0x4000 || number > 0x7FFF || dataLength > length - 4) {
    ZT_LOGW("(STURN) ChannelData dropped: channel 0x%04x, length %u in %u bytes", number, dataLength, length);
    return;
  }
  ZTString peerIp;
  zt_u16 peerPort = 0;
  sockaddr_storage peer;
  {
    ZTScopedMutex lock(&m_turnLock);
    ZTChannelInfo* channel = nullptr;
    // The server relays on a channel as soon as it has bound it, which can be before its
    // success response is read here: a channel still waiting for that response counts too.
    for (ZTLinkedList* list : {m_channelBindInfos, m_tempChannelbindList}) {
      zt_pos pos = list ? list->getHeadPos() : nullptr;
      while (pos && !channel) {
        ZTChannelInfo* c = static_cast<ZTChannelInfo*>(list->getNext(pos));
        if (c->channelNumber == number) channel = c;
      }
    }
    if (!channel) return;  // no channel of that number
    peerIp = channel->peerIp;
    peerPort = channel->peerPort;
    memset(&peer, 0, sizeof peer);
    memcpy(&peer, channel->peerAddr, channel->ipVersion == 4 ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
  }
  ZTEventDriver* driver = m_transceiver ? m_transceiver->getMessageDriver(this) : nullptr;
  if (driver && ZTSturnUtil::isStunMessage(data + 4, dataLength, m_checkFingerprint)) {
    RelayedStun* relayed = new RelayedStun();
    if (!relayed || !relayed->bytes.alloc(dataLength ? dataLength : 1, false)) {
      ZT_LOGW("(STURN) relayed STUN message dropped: no memory");
      if (relayed) relayed->decrease();
      return;
    }
    memcpy(relayed->bytes.get(), data + 4, dataLength);
    relayed->length = dataLength;
    relayed->family = family;
    memset(&relayed->from, 0, sizeof relayed->from);
    memcpy(&relayed->from, source, family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in));
    relayed->peer = peer;
    relayed->peerIp = peerIp;
    relayed->peerPort = peerPort;
    if (!driver->postMessage(this, ZT_STUN_MSG_RELAYED, relayed)) ZT_LOGW("(STURN) relayed STUN message not posted");
    relayed->decrease();
    return;
  }
  processReceiveData(data + 4, dataLength, family, source, reinterpret_cast<sockaddr*>(&peer), peerIp, peerPort);
}

void ZTSturnAgent::onReceiveDataIndication(ZTStunTransceiver* transceiver, ZTSturnMessage* indication,
                                           ZTString sourceAddress, zt_u16 sourcePort) {
  ZT_LOGV("(STURN) onReceiveDataIndication(transceiver: 0x%x, dataIndication: 0x%x, srcIp: %s, srcPort: %d)",
          ptr32(transceiver), ptr32(indication), sourceAddress.getString(), sourcePort);
  if (!m_serverListener) {
    ZT_LOGW("(STURN) ServerListener is NULL!");
    return;
  }
  if (!indication) {
    ZT_LOGW("(STURN) DataIndication is NULL!");
    return;
  }
  processRequestOrIndication(indication, 0, sourceAddress, sourcePort);
}

void ZTSturnAgent::FireOnRecvStunMessage(ZTSturnMessage* message, zt_s32 decodeResult, const ZTString& srcIp,
                                         zt_u16 srcPort, const ZTString& localIp, zt_u16 localPort) {
  printRxLog(message, localIp, localPort, srcIp, srcPort);
  const zt_u16 c = message->getClass();
  if (c == ZT_STUN_CLASS_REQUEST || c == ZT_STUN_CLASS_INDICATION) {
    ZT_LOGV("(STURN) Process an Request or Indication..");
    processRequestOrIndication(message, static_cast<zt_s16>(decodeResult), srcIp, srcPort);
  } else if (c == ZT_STUN_CLASS_SUCCESS || c == ZT_STUN_CLASS_ERROR) {
    if (decodeResult != 0) {
      ZT_LOGW("(STURN) Error(%d) occurred while decoding response! Ignore it.", decodeResult);
      return;
    }
    ZT_LOGV("(STURN) Process an Response..");
    processResponse(message, srcIp, srcPort);
  } else {
    ZT_LOGW("(STURN) What is this STUN message????");
  }
}

// ---- server side

bool ZTSturnAgent::authenticateShortTerm(ZTSturnMessage* message, bool request, const ZTString& srcIp, zt_u16 srcPort,
                                         bool* authenticated) {
  ZT_LOGV("(STURN) Request has to be authenticated using short-term cred.");
  if (!request && (getLocalLongTermCredInfo(srcIp, srcPort) ||
                   (m_implType == ZT_STURN_IMPL_TURN && srcIp == m_serverIp && srcPort == m_serverPort))) {
    ZT_LOGV("(STURN) Received message is an indication from the Long-term credential server. Pass the short-term cred check.");
    return true;
  }
  ZTString username;
  if (!stringOf(message, ZT_STUN_ATTR_USERNAME, username) ||
      message->getAttributeCount(ZT_STUN_ATTR_MESSAGE_INTEGRITY) == 0) {
    ZT_LOGW("(STURN) but it doesn't have USERNAME or MESSAGE-INTEGIRTY");
    if (request) sendErrorResponse(message, 400, "Bad Request", srcIp, srcPort, false, m_transceiver, nullptr);
    return false;
  }
  ZTString password;
  {
    ZTScopedMutex lock(&m_peerShortTermLock);
    ZTStunCredentialInfo* r = findUser(m_peerShortTermTable, username);
    if (r) {
      password = r->password;
    } else {
      ZT_LOGW("(STURN) but No Cred info that is matched to request's username '%s'!", username.getString());
      if (m_entirePeerShortTermPassword.getLength() == 0) {
        if (request) sendErrorResponse(message, 401, "Unauthorized", srcIp, srcPort, false, m_transceiver, nullptr);
        return false;
      }
      ZT_LOGV("(STURN) Entire Short-Term Credential has been set. check with this..");
      password = m_entirePeerShortTermPassword;
      username = "";
    }
  }
  message->setCredInfo(ZT_STUN_CRED_SHORT_TERM, username, password, "", "");
  if (message->checkMessageIntegrity() != 0) {
    ZT_LOGW("(STURN) but MESSAGE-INTEGRITY value is wrong!");
    message->setCredInfo(ZT_STUN_CRED_NONE, "", "", "", "");
    if (request) sendErrorResponse(message, 401, "Unauthorized", srcIp, srcPort, false, m_transceiver, nullptr);
    return false;
  }
  ZT_LOGV("(STURN) authenticated successfully");
  *authenticated = true;
  return true;
}

bool ZTSturnAgent::authenticateLongTerm(ZTSturnMessage* message, const ZTString& srcIp, zt_u16 srcPort,
                                        bool* authenticated) {
  if (message->getClass() != ZT_STUN_CLASS_REQUEST) return true;  // indications cannot be challenged
  // RFC 5389 10.2.2.
  auto challenge = [&](zt_u16 code, const char* reason) {
    ZTRefPtr<ZTSturnMessage> response;
    if (!createStunErrorResponse(message, code, reason, response)) return;
    response->addAttributeString(ZT_STUN_ATTR_REALM, m_peerRealm);
    response->addAttributeString(ZT_STUN_ATTR_NONCE, m_peerNonce);
    response->setCredentialFailed();
    ZTBuffer out;
    zt_u32 len = 0;
    if (response->encode(&out, &len) && m_transceiver) m_transceiver->sendTo(out.get(), len, srcIp, srcPort);
  };
  if (message->getAttributeCount(ZT_STUN_ATTR_MESSAGE_INTEGRITY) == 0) {
    challenge(401, "Unauthorized");
    return false;
  }
  ZTString username, realm, nonce;
  if (!stringOf(message, ZT_STUN_ATTR_USERNAME, username) || !stringOf(message, ZT_STUN_ATTR_REALM, realm) ||
      !stringOf(message, ZT_STUN_ATTR_NONCE, nonce)) {
    sendErrorResponse(message, 400, "Bad Request", srcIp, srcPort, false, m_transceiver, nullptr);
    return false;
  }
  ZTString password;
  {
    ZTScopedMutex lock(&m_peerLongTermLock);
    ZTStunCredentialInfo* r = findUser(m_peerLongTermTable, username);
    if (r) password = r->password;
  }
  if (password.getLength() == 0) {
    challenge(401, "Unauthorized");
    return false;
  }
  if (nonce != m_peerNonce) {
    challenge(438, "Stale Nonce");
    return false;
  }
  message->setCredInfo(ZT_STUN_CRED_LONG_TERM, username, password, realm, nonce);
  if (message->checkMessageIntegrity() != 0) {
    message->setCredInfo(ZT_STUN_CRED_NONE, "", "", "", "");
    challenge(401, "Unauthorized");
    return false;
  }
  *authenticated = true;
  return true;
}

bool ZTSturnAgent::processRequestOrIndication(ZTSturnMessage* message, zt_s16 decodeResult, const ZTString& srcIp,
                                              zt_u16 srcPort) {
  const bool request = message->getClass() == ZT_STUN_CLASS_REQUEST;
  bool authenticated = false;
  if (m_peerCredMode == 0) {
    ZT_LOGV("(STURN) Request(or Indication) doesn't have to be authorized.");
  } else if (m_peerCredMode == 2) {
    if (!authenticateShortTerm(message, request, srcIp, srcPort, &authenticated)) return false;
  } else if (!authenticateLongTerm(message, srcIp, srcPort, &authenticated)) {
    return false;
  }
  if (decodeResult == 400) {
    ZT_LOGW("(STURN) This Message have gotten error(400) while decoding.");
    if (request) sendErrorResponse(message, 400, "Bad Request", srcIp, srcPort, authenticated, m_transceiver, nullptr);
    return false;
  }
  if (decodeResult == 420) {
    ZT_LOGW("(STURN) This Message have gotten error(420) while decoding.");
    if (request) {
      zt_u16 types[16];
      zt_u32 n = message->getUnknownTypeCount();
      for (zt_u32 i = 0; i < n; ++i) types[i] = message->getUnknownType(i);
      ZTSturnAttribute extra(ZT_STUN_ATTR_UNKNOWN_ATTRIBUTES);
      if (n) extra.setUnknownAttr(types, n);
      sendErrorResponse(message, 420, "Unknown Attribute", srcIp, srcPort, authenticated, m_transceiver,
                        n ? &extra : nullptr);
    }
    return false;
  }
  if (decodeResult < 0) {
    ZT_LOGW("(STURN) Fail to Decode the received request or indication! ignore it..");
    return false;
  }
  if (request) {
    if (!m_transactionManager) return false;
    if (m_transactionManager->findTransaction(message->getTransactionId(), false)) {
      ZT_LOGD("(STURN) This request had been received before, but not be responded yet.");
    } else {
      if (!m_transactionManager->addTransaction(message, false, srcIp, srcPort, nullptr)) return false;
      message->setTransactionManager(m_transactionManager);
    }
    ZTRefPtr<ZTSturnAgent> keep(this);
    if (m_serverListener) m_serverListener->onReceiveRequest(this, message, srcIp, srcPort);
    endPortScan(nullptr);
    return true;
  }
  return readDataIndication(message, srcIp, srcPort);
}

void ZTSturnAgent::sendErrorResponse(ZTSturnMessage* request, zt_u16 code, const ZTString& reason,
                                     const ZTString& dstIp, zt_u16 dstPort, bool sign, ZTStunTransceiver* transceiver,
                                     ZTSturnAttribute* extra) {
  ZT_LOGD("(STURN) Send Error Response(%d %s) to %s:%d", code, reason.getString(), dstIp.getString(), dstPort);
  if (!transceiver) {
    ZT_LOGW("(STURN) Transceive is NULL! can't send error response!");
    return;
  }
  ZTRefPtr<ZTSturnMessage> response;
  if (!createStunErrorResponse(request, code, reason, response)) {
    ZT_LOGE("(STURN) Fail to Create Error Response instance!");
    return;
  }
  if (sign) {
    zt_u32 kind = 0;
    ZTString u, p, r, n;
    request->getCredInfo(&kind, u, p, r, n);
    response->setCredInfo(kind, u, p, r, n);
  } else {
    response->setCredentialFailed();
  }
  if (extra) response->addAttribute(extra, true);
  ZTBuffer out;
  zt_u32 len = 0;
  if (!response->encode(&out, &len)) {
    ZT_LOGE("(STURN) Fail to Encoding the Error Response!");
    return;
  }
  if (!transceiver->sendTo(out.get(), len, dstIp, dstPort)) {
    ZT_LOGW("(STURN) Fail to send error response!");
    return;
  }
  ZTString localIp;
  zt_u16 localPort = 0;
  transceiver->getLocalAddressInfo(localIp, &localPort);
  printTxLog(response.get(), localIp, localPort, dstIp, dstPort);
}

bool ZTSturnAgent::sendResponse(ZTSturnMessage* response, bool useFingerPrint) {
  if (ZT_IS_BAD_PTR(response)) return false;
  if (response->getClass() != ZT_STUN_CLASS_SUCCESS && response->getClass() != ZT_STUN_CLASS_ERROR) {
    ZT_LOGW("(STURN) STUN Message is not Response!");
    return false;
  }
  if (!response->getTransactionId()) {
    ZT_LOGW("(STURN) Transaction ID is not set!");
    return false;
  }
  ZTString id;
  id.byte2hex(response->getTransactionId(), kStunTransactionIdSize, false);
  ZT_LOGV("(STURN) Transaction ID : %s", id.getString());
  ZTSturnTransaction* t =
      m_transactionManager ? m_transactionManager->findTransaction(response->getTransactionId(), false) : nullptr;
  if (!t) {
    ZT_LOGW("(STURN) There's no matched server transaction!");
    return false;
  }
  ZTSturnMessage* request = t->getRequest();
  if (!request) {
    ZT_LOGW("(STURN) Transaction doesn't have request!");
    return false;
  }
  ZTString peerIp;
  zt_u16 peerPort = 0;
  t->getPeerAddress(peerIp, &peerPort);
  if (response->getMethod() == ZT_STUN_METHOD_BINDING && response->getClass() == ZT_STUN_CLASS_SUCCESS &&
      response->getAttributeCount(ZT_STUN_ATTR_XOR_MAPPED_ADDRESS) == 0) {
    response->addAttributeAddr(ZT_STUN_ATTR_XOR_MAPPED_ADDRESS, peerIp, peerPort, true);
  }
  zt_u32 kind = 0;
  ZTString u, p, r, n;
  request->getCredInfo(&kind, u, p, r, n);
  response->setCredInfo(kind, u, p, r, n);
  response->setUseFingerPrint(useFingerPrint);
  ZTBuffer out;
  zt_u32 len = 0;
  ZT_LOGV("(STURN) Start Encoding Response..");
  if (!response->encode(&out, &len)) {
    ZT_LOGE("(STURN) Fail to encode Response!");
    return false;
  }
  ZTString localIp;
  zt_u16 localPort = 0;
  if (m_transceiver) m_transceiver->getLocalAddressInfo(localIp, &localPort);
  ZT_LOGV("(STURN) Encoding success! encoded length: %d", static_cast<zt_s32>(len));
  ZT_LOGD("(STURN) Send encoded response [%s:%d => %s:%d]", localIp.getString(), localPort, peerIp.getString(),
          peerPort);
  bool sent = false;
  if (m_implType == ZT_STURN_IMPL_TURN && response->getMethod() == ZT_STUN_METHOD_BINDING) {
    ZT_LOGD("(STURN) send Binding response under the TURN implementation type.");
    const zt_sturn_agent_return rc = sendData(out.get(), len, peerIp, peerPort);
    if (rc != ZT_STURN_OK) ZT_LOGW("(STURN) Fail to sendData() result: %d", rc);
    sent = rc == ZT_STURN_OK;
  } else {
    sent = m_transceiver && m_transceiver->sendTo(out.get(), len, peerIp, peerPort);
  }
  if (!sent) {
    ZT_LOGE("(STRUN) Fail to send Packet!");
    return false;
  }
  printTxLog(response, localIp, localPort, peerIp, peerPort);
  ZT_LOGD("(STURN) Send success!");
  m_transactionManager->removeTransaction(t, false);
  return true;
}

// ---- client side

void ZTSturnAgent::processResponse(ZTSturnMessage* response, const ZTString& srcIp, zt_u16 srcPort) {
  if (!m_transactionManager) return;
  ZTSturnTransaction* t = m_transactionManager->findTransaction(response->getTransactionId(), true);
  if (!t) {
    ZT_LOGD("(STURN) There is not matched client transaction! (Maybe retransmitted response) Ignore it.");
    return;
  }
  t->preventDestroy();
  ZTSturnMessage* request = t->getRequest();
  const bool success = response->getClass() == ZT_STUN_CLASS_SUCCESS;
  if (success && response->getMethod() == ZT_STUN_METHOD_BINDING &&
      response->getAttributeCount(ZT_STUN_ATTR_MAPPED_ADDRESS) == 0 &&
      response->getAttributeCount(ZT_STUN_ATTR_XOR_MAPPED_ADDRESS) == 0) {
    ZT_LOGW("(STURN) It's a Binding Response but doesn't have (XOR-)MAPPED-ADDRESS! Ignore it.");
    t->permitDestroy();
    return;
  }
  zt_u32 kind = 0;
  ZTString user, password, realm, nonce;
  if (request) request->getCredInfo(&kind, user, password, realm, nonce);
  // Only a signed request expects a signed answer (a first long-term request goes out unsigned).
  bool check = kind != ZT_STUN_CRED_NONE && request && request->getMessageIntegrityOffset() != 0;
  zt_u16 code = 0;
  ZTString reason;
  if (kind == ZT_STUN_CRED_LONG_TERM) {
    ZT_LOGV("(STURN) Received Response May be authenticated with Long-Term Cred.");
    if (!success) {
      if (!errorCodeOf(response, &code, reason)) {
        ZT_LOGW("(STURN) This is an error response but doesn't have ERROR-CODE attribute!");
        t->permitDestroy();
        return;
      }
      ZT_LOGD("(STURN) This is an error response(%d %s)", code, reason.getString());
      const bool signedRequest = request && request->getMessageIntegrityOffset() != 0;
      if (code == 400 && signedRequest) {
        ZT_LOGV("(STURN) This 400 error response doesn't have to be authenticated");
        check = false;
      } else if (code == 400 && !signedRequest) {
        check = false;
      } else if (code == 401 || code == 438) {
        ZTString rRealm, rNonce;
        if (!stringOf(response, ZT_STUN_ATTR_REALM, rRealm)) {
          ZT_LOGW("(STURN) This %d error response doesn't have REALM atttribute!", code);
          t->permitDestroy();
          return;
        }
        if (!stringOf(response, ZT_STUN_ATTR_NONCE, rNonce)) {
          ZT_LOGW("(STURN) This %d error response doesn't have NONCE atttribute!", code);
          t->permitDestroy();
          return;
        }
        ZTStunCredentialInfo* record = getLocalLongTermCredInfo(user);
        if (!record) record = addLocalLongTermCredInfo(user, password);
        const bool twice = record && record->realm.getLength() && code == 401 && rRealm == record->realm;
        // A 438 to the signed retry brings the nonce the server now holds: the request goes again
        // with it (a server can hand a second nonce to one client). A nonce already tried, or
        // too many in a row, ends it.
        const bool staleAgain = code == 438 && record && t->isAuthRetried() &&
                                t->getStaleRetries() < kMaxStaleNonceRetries && rNonce != record->nonce;
        if (!staleAgain && (twice || t->isAuthRetried() || !record)) {
          // Challenged again after our signed retry: the credentials are wrong; no loop of requests.
          ZT_LOGW("(STURN) Received %d error twice!", code);
          removeLocalLongTermCredInfo(record);
          check = false;
        } else {
          ZT_LOGD("(STURN) Update Local Long-term cred info. ");
          ZT_LOGD("(STURN) - Realm : %s", rRealm.getString());
          ZT_LOGD("(STURN) - Nonce : %s", rNonce.getString());
          record->realm = rRealm;
          record->nonce = rNonce;
          record->serverIp = srcIp;
          record->serverPort = srcPort;
          t->stopRetransmission();
          ZTString peerIp;
          zt_u16 peerPort = 0;
          t->getPeerAddress(peerIp, &peerPort);
          ZTRefPtr<ZTSturnMessage> again(request);
          const bool fp = request->getUseFingerPrint();
          const zt_u32 rto = t->getRto() ? t->getRto() : 500, rc = t->getLimit(), rm = t->getFactor();
          const bool fixed = t->isFixedInterval();
          const zt_u32 staleRetries = t->getStaleRetries() + (staleAgain ? 1 : 0);
          ZTSturnStunClientListener* listener = t->getListener();
          t->permitDestroy();
          m_transactionManager->removeTransaction(t, true);
          if (!sendRequest(again.get(), peerIp, peerPort, user, password, ZT_STUN_CRED_LONG_TERM, fp, rto, rc, rm,
                           fixed, listener)) {
            ZT_LOGW("(STURN) Fail to Re-send the authenticated request!");
            return;
          }
          ZTSturnTransaction* next = m_transactionManager->findTransaction(again->getTransactionId(), true);
          if (next) {
            next->setAuthRetried();
            next->setStaleRetries(staleRetries);
          }
          return;
        }
      }
    }
  } else if (kind == ZT_STUN_CRED_SHORT_TERM) {
    ZT_LOGV("(STURN) Received Response May be authenticated with Short-Term Cred.");
    if (!success) {
      if (!errorCodeOf(response, &code, reason)) {
        ZT_LOGW("(STURN) This error response doesn't have ERROR-CODE attribute!");
        t->permitDestroy();
        return;
      }
      if (code == 400 || code == 401) {
        ZT_LOGV("(STURN) this error response(%d %s) does not have to be authorized", code, reason.getString());
        check = false;
      }
    }
  }
  if (kind != ZT_STUN_CRED_NONE) response->setCredInfo(kind, user, password, realm, nonce);
  // A response without MESSAGE-INTEGRITY to a signed request fails this check too.
  if (check && response->checkMessageIntegrity() != 0) {
    ZT_LOGW("(STURN) Response's MESSAGE-INTEGIRTY value is wrong!");
    t->permitDestroy();
    return;
  }
  t->stopRetransmission();
  ZTRefPtr<ZTSturnMessage> keepRequest(request);
  ZTRefPtr<ZTSturnAgent> keep(this);
  FireOnRecvResponse(response, request, t->getListener(), srcIp, srcPort);
  endPortScan(t);
  t->permitDestroy();
  if (m_transactionManager) m_transactionManager->removeTransaction(t, true);
}

void ZTSturnAgent::FireOnRecvResponse(ZTSturnMessage* response, ZTSturnMessage* request,
                                      ZTSturnStunClientListener* listener, const ZTString& srcIp, zt_u16 srcPort) {
  if (m_implType == ZT_STURN_IMPL_TURN && m_turnClientListener && !turnResponse(response, request)) return;
  if (!listener) {
    ZT_LOGW("(STURN) Response Listener has been removed");
    return;
  }
  if (response->getClass() == ZT_STUN_CLASS_SUCCESS) {
    ZT_LOGV("(STURN) Before call listener(0x%x)->onReceiveSuccessResponse()", ptr32(listener));
    listener->onReceiveSuccessResponse(this, response, request, srcIp, srcPort);
    ZT_LOGV("(STURN) After call listener(0x%x)->onReceiveSuccessResponse()", ptr32(listener));
    return;
  }
  zt_u16 code = 0;
  ZTString reason;
  if (!errorCodeOf(response, &code, reason)) {
    ZT_LOGW("(STURN) Error Response doesn't have ERROR-CODE attribute!");
    return;
  }
  ZT_LOGV("(STURN) Before call listener(0x%x)->onReceiveErrorResponse()", ptr32(listener));
  listener->onReceiveErrorResponse(this, code, reason, response, request, srcIp, srcPort);
  ZT_LOGV("(STURN) After call listener(0x%x)->onReceiveErrorResponse()", ptr32(listener));
}

void ZTSturnAgent::FireOnTimeoutRequest(ZTSturnMessage* request, ZTSturnStunClientListener* listener,
                                        const ZTString& dstIp, zt_u16 dstPort) {
  if (!listener) {
    ZT_LOGW("(STURN) STUN Response Listener has been removed");
    return;
  }
  ZT_LOGV("(STURN) Before call listener(0x%x)->onTimeoutRequest()", ptr32(listener));
  if (request && request->getMethod() == ZT_STUN_METHOD_BINDING) {
    listener->onTimeoutRequest(this, request, dstIp, dstPort);
  } else if (!m_turnClientListener) {
    ZT_LOGW("(STURN) TURN Response Listener has been removed");
  } else {
    turnTimeout(request);
  }
  ZT_LOGV("(STURN) After call listener(0x%x)->onTimeoutRequest()", ptr32(listener));
}

// ---- port scan

void ZTSturnAgent::endPortScan(ZTSturnTransaction* answered) {
  if (!m_portScanRunning) return;
  m_portScanRunning = false;
  if (m_transactionManager) {
    ZTSturnTransaction* scan = m_transactionManager->findTransaction(m_portScanId, true);
    if (scan && scan != answered) m_transactionManager->removeTransaction(scan, true);
  }
  delete m_portScanSelector;
  m_portScanSelector = nullptr;
}

zt_sturn_agent_return ZTSturnAgent::sendPortScanRequests(ZTRefPtr<ZTSturnMessage>& request, ZTString dstIp,
                                                         zt_u16 dstPort, zt_u16 portRange, ZTString username,
                                                         ZTString password, zt_u32 timeout, zt_u32 rto) {
  ZT_LOGD("(STURN) sendPortScanRequests(%s:%d, range %d, user %s)", dstIp.getString(), dstPort, portRange,
          username.getString());
  if (m_implType == ZT_STURN_IMPL_TURN) {
    ZT_LOGW("(STURN) Only uses STUN type!");
    return ZT_STURN_WRONG_TYPE;
  }
  if (!createRequest(ZT_STUN_METHOD_BINDING, request)) {
    ZT_LOGW("(STURN) Fail to createRequest");
    return ZT_STURN_NOT_SENT;
  }
  const unsigned char zero[4] = {0, 0, 0, 0};
  if (!request->addAttributeValue(ZT_STUN_ATTR_PRIORITY, zero, 4)) {
    ZT_LOGW("(ICE) fail to addAttributeValue()");
    return ZT_STURN_NOT_SENT;
  }
  zt_u32 rc = 0, rm = 0, rest = 0;
  if (!ZTSturnUtil::calcStunRetransmitFactors(timeout, &rc, &rm, &rest, rto, false)) {
    ZT_LOGW("(STURN) Fail to calculate STUN retransmit factors");
    return ZT_STURN_NOT_SENT;
  }
  if (!checkTransport("m_transceiver")) return ZT_STURN_NOT_SENT;
  if (!checkDestination(dstIp, dstPort)) return ZT_STURN_INVALID_ARG;
  if (portRange == 0) {
    ZT_LOGW("(STURN) Port range must be at least 1");
    return ZT_STURN_INVALID_ARG;
  }
  if (!m_transceiver->isAvailable()) {
    ZT_LOGW("(STURN) Transceiver is NOT available!");
    return ZT_STURN_NOT_SENT;
  }
  if (!m_transactionManager) return ZT_STURN_NOT_SENT;
  ZTBuffer buffer;
  zt_u32 length = 0;
  if (!encodeRequest(request.get(), username, password, ZT_STUN_CRED_SHORT_TERM, true, &buffer, &length)) {
    ZT_LOGE("(STURN) Fail to Encode the Request to send!");
    return ZT_STURN_NOT_SENT;
  }
  if (!m_transactionManager->addTransaction(request.get(), true, dstIp, dstPort, m_stunClientListener)) {
    ZT_LOGE("(STURN) Fail to add a Client Transaction!");
    return ZT_STURN_NOT_SENT;
  }
  ZTString localIp;
  zt_u16 localPort = 0;
  m_transceiver->getLocalAddressInfo(localIp, &localPort);
  ZT_LOGD("(STURN) Send encoded request [%s:%d => %s:%d]", localIp.getString(), localPort, dstIp.getString(), dstPort);
  printTxLog(request.get(), localIp, localPort, dstIp, dstPort);
  request->setTransactionManager(m_transactionManager);
  endPortScan(nullptr);
  ZTStunPortScanSelector* selector = new ZTStunPortScanSelector();
  if (!selector || !selector->setPortScanRequestInfo(dstIp, dstPort, portRange, buffer.get(), length, m_transceiver)) {
    ZT_LOGW("(STURN) Fail to set the port scan request info!");
    delete selector;
    return ZT_STURN_NOT_SENT;
  }
  memcpy(m_portScanId, request->getTransactionId(), kStunTransactionIdSize);
  m_portScanSelector = selector;
  m_portScanRunning = true;
  if (!selector->start()) {
    ZT_LOGW("(STURN) Fail to start ZTSturnPortScanSelector");
    return ZT_STURN_NOT_SENT;
  }
  return ZT_STURN_OK;
}
