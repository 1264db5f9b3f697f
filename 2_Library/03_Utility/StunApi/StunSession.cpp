#include "StunSession.h"

#include <string.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVListenerMgr.h"
#include "BaseApi/IVStream.h"
#include "BaseApi/IVUtil.h"
#include "QH_SecureRandom.h"
#include "StunApi/IStunFactory.h"
#include "StunLog.h"
#include "StunTransaction.h"
#include "StunWire.h"

namespace {

// 438 answers with a fresh nonce sent again for one request, beyond its first challenge.
constexpr int kMaxStaleNonceRetries = 2;

IStunFactory* Factory() { return IStunFactory::GetStunFactory(); }

void RemoveAll(IStunMessage* m, unsigned short type) {
  while (m->GetAttribute(type)) m->RemoveAttribute(type);
}

// The request's type and attributes, less those its last encoding added: the credential ones
// are added afresh with the new nonce, and a fingerprint goes last again.
void CopyForRetry(IStunMessage* request, IStunMessage* again) {
  again->SetType(request->GetType());
  request->CopyAttributes(again);
  for (unsigned short type : {STUN_ATTR_USERNAME, STUN_ATTR_REALM, STUN_ATTR_NONCE, STUN_ATTR_MESSAGE_INTEGRITY}) {
    RemoveAll(again, type);
  }
  if (again->GetAttribute(STUN_ATTR_FINGERPRINT)) {
    RemoveAll(again, STUN_ATTR_FINGERPRINT);
    again->SetUseFingerPrint(true);
  }
}

int32_t Low32(unsigned long long key) { return static_cast<int32_t>(key & 0xFFFFFFFFu); }

// Position of the first record whose request carries id, or -1 (also for a null id).
int FindRecord(Vector<VRefPtr<IStunTransaction> >& list, StunTransactionID* id) {
  for (uint32_t i = 0; id && i < list.Size(); ++i) {
    if (list[i].Get() && list[i]->IsEqualTranID(id)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

// ---- settings and credentials ----

void StunSession::SetListener(IStunSessionListener* listener) {
  if (listener) m_listener = listener->GetID();
}

void StunSession::SetTranceiver(IStunTransceiver* transceiver) {
  m_transceiver = transceiver;
  if (transceiver) transceiver->SetListener(this);
}

int StunSession::Init(int maxChannel, int rto, int rc, int rm) {
  STUN_LOG(DBG, "Init(maxChannel=%d, rto=%d, rc=%d, rm=%d)", maxChannel, rto, rc, rm);
  STUN_CHECK_RET(m_transceiver != nullptr, "m_transceiver", -1);
  STUN_CHECK_VALUE_RET(m_listener != 0, "m_listener != VINVALID_GUID", m_listener, -1);
  m_MaxChannel = maxChannel;
  m_rto = rto;
  m_rc = rc;
  m_rm = rm;
  return 0;
}

int StunSession::UpdateTime(int rto, int rc, int rm) {
  STUN_LOG(DBG, "UpdateTime(rto=%d, rc=%d, rm=%d)", rto, rc, rm);
  m_rto = rto;
  m_rc = rc;
  m_rm = rm;
  return 0;
}

unsigned long long StunSession::AddCredential(StunCredentialInfo* info) {
  STUN_CHECK_RET(info != nullptr, "info", 0ULL);
  uint64_t key = 0;
  if (!IBaseApi::GetBaseFactory()->GetUtil()->CreateGuid(key) || key == 0) {
    STUN_LOG(ERR, "Failed CreateGuid");
    return 0;
  }
  STUN_LOG(DBG, "AddCredential Info");
  STUN_LOG(DBG, "type=%d, local username=%s", info->type, info->localUsername.GetConstData());
  STUN_LOG(DBG, "remote username=%s", info->remoteUsername.GetConstData());
  STUN_LOG(DBG, "realm=%s, nonce=%s", info->realm.GetConstData(), info->nonce.GetConstData());
  CredentialKeyInfo entry;
  entry.key = key;
  entry.info = *info;
  if (!m_CredentialList.PushBack(entry)) {
    STUN_LOG(ERR, "m_CredentialList pushback error!!! ");
    return 0;
  }
  STUN_LOG(DBG, "Create key=0x%x", static_cast<unsigned>(key & 0xFFFFFFFFu));
  return key;
}

StunCredentialInfo* StunSession::GetCredential(unsigned long long key) {
  STUN_CHECK_RET(key != 0, "key != 0", static_cast<StunCredentialInfo*>(nullptr));
  for (uint32_t i = 0; i < m_CredentialList.Size(); ++i) {
    if (m_CredentialList[i].key == key) return &m_CredentialList[i].info;
  }
  return nullptr;
}

int StunSession::RemoveCredential(unsigned long long key) {
  for (uint32_t i = 0; i < m_CredentialList.Size(); ++i) {
    if (m_CredentialList[i].key == key) {
      m_CredentialList.RemoveAt(i);
      return 1;
    }
  }
  return 0;
}

StunCredentialInfo* StunSession::GetCredential(int index) {
  if (static_cast<uint32_t>(index) < m_CredentialList.Size()) {
    return &m_CredentialList[static_cast<uint32_t>(index)].info;
  }
  V_LOG_BAD_PARAM_VALUE_RET("StunApi", 1, 2, "index < m_CredentialList.Size()", index, 0);
  return nullptr;
}

unsigned long long StunSession::FindCredential(const char* name, bool local) {
  if (!name) return 0;
  for (uint32_t i = 0; i < m_CredentialList.Size(); ++i) {
    const StunCredentialInfo& c = m_CredentialList[i].info;
    if ((local ? c.localUsername : c.remoteUsername).Compare(name) == 0) {
      return m_CredentialList[i].key;
    }
  }
  return 0;
}

IStunSessionListener* StunSession::GetListener() {
  if (m_listener == 0) return nullptr;
  VListener* l = IBaseApi::GetBaseFactory()->GetListenerManager()->Get(m_listener);
  return dynamic_cast<IStunSessionListener*>(l);
}

// ---- lists ----

IStunTransaction* StunSession::GetTransaction(StunTransactionID* id) {
  STUN_CHECK_RET(id != nullptr, "id", static_cast<IStunTransaction*>(nullptr));
  int at = FindRecord(m_transactions, id);
  return at < 0 ? nullptr : m_transactions[static_cast<uint32_t>(at)].Get();
}

int StunSession::RemoveTransaction(StunTransactionID* id) {
  int at = FindRecord(m_transactions, id);
  if (at < 0) return 0;
  m_transactions.RemoveAt(static_cast<uint32_t>(at));
  return 1;
}

int StunSession::AddNonTransaction(IStunTransaction* record) {
  if (m_nonTransactions.Size() >= 4) m_nonTransactions.RemoveAt(0);
  m_nonTransactions.PushBack(VRefPtr<IStunTransaction>(record));
  return 1;
}

IStunTransaction* StunSession::GetNonTransaction(StunTransactionID* id) {
  int at = FindRecord(m_nonTransactions, id);
  return at < 0 ? nullptr : m_nonTransactions[static_cast<uint32_t>(at)].Get();
}

int StunSession::RemoveNonTransaction(StunTransactionID* id) {
  int at = FindRecord(m_nonTransactions, id);
  if (at < 0) return 0;
  m_nonTransactions.RemoveAt(static_cast<uint32_t>(at));
  return 1;
}

// ---- sending ----

bool StunSession::CreateStunMessage(IStunMessage* outMsg, unsigned short type,
                                    Vector<StunAttrExtra>& extras, IStunMessage* request) {
  STUN_CHECK_RET(outMsg != nullptr, "outMsg", false);
  if (request && request->GetTransactionId()) outMsg->SetTransactionId(request->GetTransactionId());
  outMsg->SetType(type);
  for (uint32_t i = 0; i < extras.Size(); ++i) {
    VRefPtr<IStunAttributeValue> attr;
    if (!Factory()->CreateStunAttributeValue(&attr)) return false;
    attr->SetType(extras[i].type);
    attr->SetValue(extras[i].value.Get());
    if (!outMsg->AddAttribute(attr.Get())) return false;
  }
  return true;
}

bool StunSession::EnsureTransactionId(IStunMessage* message) {
  if (message->GetTransactionId()) return true;
  unsigned char id[12];
  if (QH_SecureRandom(id, sizeof id) != 0) {
    STUN_LOG(ERR, "No secure random bytes for a transaction ID");
    return false;
  }
  message->SetTransactionId(id);
  return message->GetTransactionId() != nullptr;
}

int StunSession::EncodeAndSend(IStunMessage* message, StunPeerInfo* peer,
                               unsigned long long key) {
  StunCredentialInfo* credential = key != 0 ? GetCredential(key) : nullptr;
  VRefPtr<IVStream> out = stunwire::NewStream();
  if (out.IsNull() || message->Encode(out.Get(), credential) != 0) return -1;
  if (!m_transceiver ||
      !m_transceiver->SendData(peer, message->GetTransactionId(), out->GetBasePtr(),
                               out->GetDataSize(), m_rto, m_rc, m_rm)) {
    STUN_LOG(ERR, "Failed SendData in Tranceiver!!!");
    return -1;
  }
  return 0;
}

int StunSession::SendRequest(IStunMessage* request, StunPeerInfo* peer, unsigned long long key) {
  STUN_CHECK_RET(request != nullptr, "request", -1);
  STUN_CHECK_RET(peer != nullptr, "peerInfo", -1);
  STUN_CHECK_VALUE_RET(peer->channel < m_MaxChannel, "peerInfo->channel < m_MaxChannel",
                       peer->channel, -1);
  STUN_LOG(DBG, "SendRequest(ch=%d, ip=%s, port=%d, key=%d", peer->channel,
           peer->ip.GetConstData(), peer->port, Low32(key));
  if (!EnsureTransactionId(request)) return -1;
  VRefPtr<IStunTransaction> record;
  if (!Factory()->CreateTransaction(&record)) return -1;
  record->SetRequest(request);
  if (key != 0) record->SetCredentialKey(key);
  StunCredentialInfo* credential = key != 0 ? GetCredential(key) : nullptr;
  VRefPtr<IVStream> out = stunwire::NewStream();
  if (out.IsNull() || request->Encode(out.Get(), credential) != 0) return -1;
  m_transactions.PushBack(record);
  if (!m_transceiver ||
      !m_transceiver->SendData(peer, request->GetTransactionId(), out->GetBasePtr(),
                               out->GetDataSize(), m_rto, m_rc, m_rm)) {
    STUN_LOG(ERR, "Failed SendData in Tranceiver!!!");
    return -1;
  }
  return 0;
}

int StunSession::SendIndication(IStunMessage* indication, StunPeerInfo* peer,
                                unsigned long long key) {
  STUN_CHECK_RET(indication != nullptr, "request", -1);
  STUN_CHECK_RET(peer != nullptr, "peerInfo", -1);
  STUN_CHECK_RET(key != 0, "key != 0", -1);
  STUN_CHECK_VALUE_RET(peer->channel < m_MaxChannel, "peerInfo->channel < m_MaxChannel",
                       peer->channel, -1);
  STUN_LOG(DBG, "SendIndication(ch=%d, ip=%s, port=%d, key=%d", peer->channel,
           peer->ip.GetConstData(), peer->port, Low32(key));
  if (!EnsureTransactionId(indication)) return -1;
  VRefPtr<IStunTransaction> record;
  if (!Factory()->CreateTransaction(&record)) return -1;
  record->SetRequest(indication);
  AddNonTransaction(record.Get());
  return EncodeAndSend(indication, peer, key);
}

int StunSession::SendResponse(StunTransactionID* id, IStunMessage* response, StunPeerInfo* peer,
                              unsigned long long key) {
  STUN_CHECK_RET(id != nullptr, "id", -1);
  STUN_CHECK_RET(response != nullptr, "response", -1);
  STUN_CHECK_RET(peer != nullptr, "peerInfo", -1);
  STUN_CHECK_VALUE_RET(peer->channel < m_MaxChannel, "peerInfo->channel < m_MaxChannel",
                       peer->channel, -1);
  STUN_LOG(DBG, "SendResponse(ch=%d, ip=%s, port=%d, key=%d", peer->channel,
           peer->ip.GetConstData(), peer->port, Low32(key));
  StunTransactionID wanted = *id;  // id may point into the record that goes below
  VRefPtr<IStunTransaction> record(GetTransaction(&wanted));
  if (record.IsNull() || !record->GetRequest()) {
    STUN_LOG(ERR, "Failed match-transaction-ID");
    return -1;
  }
  if (key != 0) record->SetCredentialKey(key);
  IStunMessage* request = record->GetRequest();
  unsigned short cls = response->GetAttribute(STUN_ATTR_ERROR_CODE) ? STUN_ERROR_RESPONSE_CLASS
                                                                     : STUN_SUCCESS_RESPONSE_CLASS;
  response->SetType(static_cast<unsigned short>(request->GetType() | cls));
  response->SetTransactionId(request->GetTransactionId());
  record->SetResponse(response);
  if (EncodeAndSend(response, peer, key) != 0) return -1;
  RemoveTransaction(&wanted);
  return 0;
}

int StunSession::SendErrorResponse(StunTransactionID* id, IStunMessage*, StunPeerInfo* peer,
                                   unsigned short code, const char* reason) {
  VRefPtr<IStunMessage> error;
  if (!Factory()->CreateStunMessage(&error)) return -1;
  error->AddAttributeErrorCode(STUN_ATTR_ERROR_CODE, code, reason);
  return SendResponse(id, error.Get(), peer, 0);
}

// ---- receiving ----

VRefPtr<IStunTransaction> StunSession::NewRecord(IStunMessage* message, StunPeerInfo* peer) {
  VRefPtr<IStunTransaction> record;
  if (!Factory()->CreateTransaction(&record)) return record;
  record->SetRequest(message);
  record->SetPeerInfo(peer);
  return record;
}

int StunSession::ReportRequest(IStunTransaction* record, StunPeerInfo* peer) {
  IStunSessionListener* listener = GetListener();
  if (!listener) {
    STUN_LOG(ERR, "Listener is null");
    return -1;
  }
  listener->OnReceiveRequest(this, record->GetTransactionID(), peer);
  return 0;
}

int StunSession::OnReceiveData(StunPeerInfo* peer, void* data, unsigned int length) {
  STUN_CHECK_RET(peer != nullptr, "peerInfo", -1);
  STUN_CHECK_RET(data != nullptr, "data", -1);
  STUN_CHECK_RET(length != 0, "length != 0", -1);
  STUN_LOG(DBG, "OnReceiveData(ch:%d, ip:%s, port:%d, data:0x%x, length:%d", peer->channel,
           peer->ip.GetConstData(), peer->port, V_LogNumber(data), static_cast<int>(length));
  VRefPtr<IVStream> in = stunwire::NewStream();
  if (in.IsNull() || in->Write(static_cast<unsigned char*>(data), static_cast<int>(length)) !=
                         static_cast<int>(length)) {
    STUN_LOG(ERR, "Read Failed");
    return -1;
  }
  VRefPtr<IStunMessage> message;
  if (!Factory()->CreateStunMessage(&message)) return -1;
  if (message->Decode(in.Get()) == -1) {
    STUN_LOG(ERR, "Message decode is FAILED!!!");
    return -1;
  }
  IStunAttribute* fp = message->GetAttribute(STUN_ATTR_FINGERPRINT);
  if (fp && fp->GetAttributeClass() == FINGERPRINT &&
      !static_cast<IStunAttributeFingerprint*>(fp)->IsCorrect()) {
    return -1;
  }
  switch (message->GetType() & STUN_CLASS_MASK) {
    case STUN_REQUEST_CLASS:
      return ProcessReceivedRequest(message.Get(), peer);
    case STUN_INDICATION_CLASS:
      return ProcessReceivedIndication(message.Get(), peer);
    default:
      return ProcessReceivedResponse(message.Get(), peer);
  }
}

int StunSession::CheckMsgIntegrity(IStunMessage* message, unsigned long long& key) {
  key = 0;
  unsigned short cls = static_cast<unsigned short>(message->GetType() & STUN_CLASS_MASK);
  IStunAttribute* mi = message->GetAttribute(STUN_ATTR_MESSAGE_INTEGRITY);
  if (mi && mi->GetAttributeClass() != MESSAGE_INTEGRITY) mi = nullptr;
  if (cls == STUN_REQUEST_CLASS || cls == STUN_INDICATION_CLASS) {
    bool shortTerm = false;
    for (uint32_t i = 0; i < m_CredentialList.Size(); ++i) {
      if (m_CredentialList[i].info.type == 1) shortTerm = true;
    }
    if (!shortTerm) return 0;
    IStunAttribute* user = message->GetAttribute(STUN_ATTR_USERNAME);
    if (!user || !mi) return 400;
    VString name;
    if (user->GetAttributeClass() == BYTE_VALUE || user->GetAttributeClass() == STRING) {
      static_cast<IStunAttributeValue*>(user)->GetValueAsString(name);
    }
    key = FindCredential(name.GetConstData(), false);
    if (key == 0) return 401;
    auto* integrity = static_cast<IStunAttributeMsgIntegrity*>(mi);
    integrity->SetCredential(GetCredential(key));
    return integrity->IsCorrect() ? 0 : 401;
  }
  StunTransactionID* id = reinterpret_cast<StunTransactionID*>(message->GetTransactionId());
  IStunTransaction* record = GetTransaction(id);
  if (!record) return -1;
  key = record->GetCredentialKey();
  if (!mi) {
    // An answer to an authenticated request must be authenticated too, but for the challenges
    // that carry no integrity by nature.
    IStunMessage* request = record->GetRequest();
    if (request && request->GetAttribute(STUN_ATTR_MESSAGE_INTEGRITY)) {
      IStunAttribute* ec = message->GetAttribute(STUN_ATTR_ERROR_CODE);
      unsigned int code = (ec && ec->GetAttributeClass() == ERROR_CODE)
                              ? static_cast<IStunAttributeErrorCode*>(ec)->GetError()
                              : 0;
      if (code != 401 && code != 438) {
        STUN_LOG(ERR, "Response without MESSAGE-INTEGRITY to an authenticated request!");
        return -1;
      }
    }
    return 0;
  }
  if (key == 0) return 0;
  StunCredentialInfo* credential = GetCredential(key);
  if (!credential) {
    STUN_LOG(ERR, "Can't Find StunCredentialInfo for this Transaction!");
    return -1;
  }
  auto* integrity = static_cast<IStunAttributeMsgIntegrity*>(mi);
  integrity->SetCredential(credential);
  return integrity->IsCorrect() ? 0 : -1;
}

int StunSession::ProcessReceivedRequest(IStunMessage* message, StunPeerInfo* peer) {
  StunTransactionID* id = reinterpret_cast<StunTransactionID*>(message->GetTransactionId());
  if (GetTransaction(id)) STUN_LOG(ERR, "Warring!!! Exist transaction (STUN_REQUEST_CLASS)");
  VRefPtr<IStunTransaction> record = NewRecord(message, peer);
  if (record.IsNull()) return -1;
  m_transactions.PushBack(record);
  unsigned long long key = 0;
  int code = CheckMsgIntegrity(message, key);
  if (code == 400 || code == 401) {
    SendErrorResponse(id, message, peer, static_cast<unsigned short>(code),
                      code == 400 ? "Bad Request" : "Unauthorized");
    return 0;
  }
  if (code != 0) return -1;
  Vector<unsigned short> unknown;
  message->GetReceivedUnknownAttributeList(unknown);
  if (!unknown.Empty()) {
    VRefPtr<IStunTransaction> second = NewRecord(message, peer);
    if (!second.IsNull()) m_transactions.PushBack(second);
    VRefPtr<IStunMessage> error;
    if (Factory()->CreateStunMessage(&error)) {
      error->AddAttributeErrorCode(STUN_ATTR_ERROR_CODE, 420, "Unknown Attribute");
      error->AddAttributeUnknown(STUN_ATTR_UNKNOWN_ATTRIBUTES, unknown.Begin(), unknown.Size());
      SendResponse(id, error.Get(), peer, key);
    }
  }
  return ReportRequest(record.Get(), peer);
}

int StunSession::ProcessReceivedIndication(IStunMessage* message, StunPeerInfo* peer) {
  StunTransactionID* id = reinterpret_cast<StunTransactionID*>(message->GetTransactionId());
  if (GetTransaction(id)) {
    STUN_LOG(ERR, "Warring!!! Exist transaction (STUN_INDICATION_CLASS)");
    return -1;
  }
  unsigned long long key = 0;
  if (CheckMsgIntegrity(message, key) != 0) return -1;
  VRefPtr<IStunTransaction> record = NewRecord(message, peer);
  if (record.IsNull()) return -1;
  AddNonTransaction(record.Get());
  return ReportRequest(record.Get(), peer);
}

int StunSession::ProcessReceivedResponse(IStunMessage* message, StunPeerInfo* peer) {
  StunTransactionID* id = reinterpret_cast<StunTransactionID*>(message->GetTransactionId());
  VRefPtr<IStunTransaction> record(GetTransaction(id));
  if (record.IsNull()) {
    STUN_LOG(ERR, "Warring!!! Can't find transaction (STUN_REQUEST_CLASS)");
    return -1;
  }
  if (static_cast<StunTransaction*>(record.Get())->IsChallengeAnswered()) {
    STUN_LOG(DBG, "Response to a request already sent again after its challenge: dropped");
    return -1;
  }
  record->SetResponse(message);
  record->SetPeerInfo(peer);
  unsigned long long key = 0;
  if (CheckMsgIntegrity(message, key) != 0) return -1;
  IStunAttribute* ec = message->GetAttribute(STUN_ATTR_ERROR_CODE);
  unsigned int code = (ec && ec->GetAttributeClass() == ERROR_CODE)
                          ? static_cast<IStunAttributeErrorCode*>(ec)->GetError()
                          : 0;
  // A challenge is answered once: the answer to a repeated request goes to the listener. A 438
  // to the repeated request brings the nonce the server now holds (a server can hand a second
  // one to a client); it is answered while its nonce is new, a few times at most.
  auto* self = static_cast<StunTransaction*>(record.Get());
  const bool retried = self->IsChallengeRetry();
  const bool mayBeStale = code == 438 && retried && self->StaleRetries() < kMaxStaleNonceRetries;
  if ((code == 401 || code == 438) && (!retried || mayBeStale)) {
    IStunAttribute* realm = message->GetAttribute(STUN_ATTR_REALM);
    IStunAttribute* nonce = message->GetAttribute(STUN_ATTR_NONCE);
    StunCredentialInfo* credential = key != 0 ? GetCredential(key) : nullptr;
    if (!realm) {
      STUN_LOG(ERR,
               "Received 401 Response doesn't include REALM Attribute. Is Short-term credential "
               "used?");
    } else if (!nonce) {
      STUN_LOG(ERR,
               "Received 401 Response doesn't include NONCE Attribute. Is Short-term credential "
               "used?");
    } else if (credential && realm->GetAttributeClass() != 0 &&
               (realm->GetAttributeClass() <= STRING) && nonce->GetAttributeClass() != 0 &&
               nonce->GetAttributeClass() <= STRING) {
      VString realmText, nonceText;
      static_cast<IStunAttributeValue*>(realm)->GetValueAsString(realmText);
      static_cast<IStunAttributeValue*>(nonce)->GetValueAsString(nonceText);
      // A stale answer naming the nonce just used would only be refused again.
      if (!retried || nonceText != credential->nonce) {
        credential->realm = realmText;
        credential->nonce = nonceText;
        VRefPtr<IStunMessage> again;
        if (!Factory()->CreateStunMessage(&again)) return -1;
        CopyForRetry(record->GetRequest(), again.Get());
        int rc = SendRequest(again.Get(), peer, key);
        if (rc == 0) self->SetChallengeAnswered();
        IStunTransaction* next =
            GetTransaction(reinterpret_cast<StunTransactionID*>(again->GetTransactionId()));
        if (next) {
          static_cast<StunTransaction*>(next)->SetChallengeRetry(true);
          static_cast<StunTransaction*>(next)->SetStaleRetries(self->StaleRetries() + (retried ? 1 : 0));
        }
        return rc;
      }
    }
  }
  IStunSessionListener* listener = GetListener();
  if (!listener) {
    STUN_LOG(ERR, "Listener is null");
    return -1;
  }
  listener->OnReceiveResponse(this, record->GetTransactionID(), peer);
  return 0;
}

int StunSession::OnError(StunTransactionID* id, StunPeerInfo* peer, int reason) {
  STUN_LOG(DBG, "OnError(ch:%d, ip:%s, port:%d, tranactionID:0x%x, reason:%d",
           peer ? peer->channel : 0, peer ? peer->ip.GetConstData() : "", peer ? peer->port : 0,
           V_LogNumber(id), reason);
  IStunSessionListener* listener = GetListener();
  if (!listener) {
    STUN_LOG(ERR, "pListener is NULL");
    return -1;
  }
  VRefPtr<IStunTransaction> record(id ? GetTransaction(id) : nullptr);
  if (!record.IsNull()) {
    listener->OnTimeoutRequest(this, id, peer);
    return 0;
  }
  VRefPtr<IStunTransaction> indication(GetNonTransaction(id));
  if (!indication.IsNull()) {
    listener->OnErrorIndication(this, indication->GetRequest(), reason);
    return 0;
  }
  STUN_LOG(ERR, "Error, I don't found transaction-node");
  return -1;
}
