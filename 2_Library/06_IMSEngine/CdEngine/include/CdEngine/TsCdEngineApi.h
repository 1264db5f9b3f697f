// Capability discovery with SIP OPTIONS (RFC 3840 feature tags in Contact, RFC 3841
// Accept-Contact): the client's own capability list, queries to peers (at most 10 in flight)
// and answers to peers' queries. One engine per process (TsCdEngineFactory::GetCdEngineApi,
// g_zidAziz entry 16); its events go to one TsCdListener. IMS thread.
#ifndef CDENGINE_TSCDENGINEAPI_H
#define CDENGINE_TSCDENGINEAPI_H

#include "BaseApi/IRef.h"
#include "BaseApi/VListener.h"
#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"

class TsCdListener : public VListener {
 public:
  // Every response to a query, provisional ones and a time-out (408) included.
  virtual void OnSendCapability(const char* from, const char* to, const char* contactAddress,
                                Vector<VString> capabilities, int statusCode, void* userData) = 0;
  virtual void OnPreRequestCapability(const char*, const char*) {}
  // Enhanced-call mode: answer later with TsCdEngineApi::SendResponse(..., call_ID).
  virtual void OnRequestCapabilityAsynch(const char*, const char*, const char*, Vector<VString>,
                                         VString) {}
  virtual void OnRequestCapability(const char* from, const char* to, const char* contactAddress,
                                   Vector<VString> capabilities) = 0;
  virtual void OnCapabilityChanged() = 0;
};

class TsCdEngineApi : public IRef {
 public:
  virtual bool Start(TsCdListener* listener) = 0;
  virtual void SetAccept(const char* accept) = 0;
  virtual void SetAcceptContact(const char* acceptContact) = 0;
  virtual void SetPPreferredIdentity(const char* pPreferredIdentity) = 0;
  // capabilities null: the capability string is announced.
  virtual bool SendCapability(const char* fromUri, const char* displayName, const char* targetUri,
                              void* userData, const char* capabilities) = 0;
  // Targets that could not be queued are appended to failed.
  virtual bool SendCapability(const char* fromUri, const char* displayName,
                              Vector<VString> targets, Vector<VString>& failed,
                              void* userData) = 0;
  virtual bool AddCapabilities(Vector<VString>& capabilities) = 0;
  virtual bool RemoveCapabilities(Vector<VString>& capabilities) = 0;
  virtual bool RemoveAllCapabilities() = 0;
  virtual VString& GetCapability(VString& capabilities) = 0;
  virtual void GetCapability(Vector<VString>& capabilities) = 0;
  virtual int GetCapabilityCount() = 0;
  virtual bool SendResponse(const char* capabilities, const char* call_ID) = 0;
  virtual void SetUseEnhancedCall(bool enable) = 0;
  // Formats feature tags as Contact feature parameters.
  virtual bool ReStoreCapaGlobalFormat(Vector<VString>& capabilities, VString& out) = 0;
};

class TsCdEngineFactory : public IRef {
 public:
  static TsCdEngineApi* GetCdEngineApi();
};

#endif
