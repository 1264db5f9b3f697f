// One request (or indication) record with its response, peer and credential key.
#ifndef STUNAPI_STUNTRANSACTION_H
#define STUNAPI_STUNTRANSACTION_H

#include "BaseApi/VRefPtr.h"
#include "StunApi/IStunSession.h"

class StunTransaction : public IStunTransaction {
 public:
  StunTransaction();
  IStunMessage* GetRequest() override { return m_request.Get(); }
  IStunMessage* GetResponse() override { return m_response.Get(); }
  int SetRequest(IStunMessage* request) override;
  int SetResponse(IStunMessage* response) override;
  void SetPeerInfo(int channel, const char* ip, unsigned short port) override;
  void SetPeerInfo(StunPeerInfo* peer) override;
  StunPeerInfo* GetPeerInfo() override { return &m_peer; }
  void SetCredentialKey(unsigned long long key) override { m_key = key; }
  unsigned long long GetCredentialKey() override { return m_key; }
  StunTransactionID* GetTransactionID() override;
  bool IsEqualTranID(StunTransactionID* id) override;
  // The request was sent again after a 401 or 438; its own challenge is not answered again.
  void SetChallengeRetry(bool retry) { m_challengeRetry = retry; }
  bool IsChallengeRetry() const { return m_challengeRetry; }
  // A challenge to this request was answered by sending it again: a repeat of that challenge
  // (the answer to a retransmission) is dropped, not answered with a third request.
  void SetChallengeAnswered() { m_challengeAnswered = true; }
  bool IsChallengeAnswered() const { return m_challengeAnswered; }
  // How many 438 answers with a fresh nonce the request's chain has been sent again for.
  void SetStaleRetries(int n) { m_staleRetries = n; }
  int StaleRetries() const { return m_staleRetries; }

 private:
  VRefPtr<IStunMessage> m_request;
  VRefPtr<IStunMessage> m_response;
  StunPeerInfo m_peer;
  unsigned long long m_key = 0;
  bool m_challengeRetry = false;
  bool m_challengeAnswered = false;
  int m_staleRetries = 0;
};

#endif
