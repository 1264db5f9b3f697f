// The capability discovery engine.
#ifndef CDENGINE_CDENGINE_H
#define CDENGINE_CDENGINE_H

#include <stdint.h>

#include "BaseApi/VRefPtr.h"
#include "CdEngine/TsCdEngineApi.h"
#include "SipApi/ISipRequest.h"
#include "SipApi/ISipUsages.h"

// One query in the queue.
class CdRequest : public IRef {
 public:
  VString targetUri;
  void* userData = nullptr;
  VRefPtr<ISipRequest> request;
};

class CdEngine : public TsCdEngineApi,
                 public IOutDialogResponseListener,
                 public IOutDialogRequestListener {
 public:
  struct MediaFeaturParam {
    VString name;
    VString value;
  };

  bool Start(TsCdListener* listener) override;
  void SetAccept(const char* accept) override;
  void SetAcceptContact(const char* acceptContact) override;
  void SetPPreferredIdentity(const char* pPreferredIdentity) override;
  bool SendCapability(const char* fromUri, const char* displayName, const char* targetUri,
                      void* userData, const char* capabilities) override;
  bool SendCapability(const char* fromUri, const char* displayName, Vector<VString> targets,
                      Vector<VString>& failed, void* userData) override;
  bool AddCapabilities(Vector<VString>& capabilities) override;
  bool RemoveCapabilities(Vector<VString>& capabilities) override;
  bool RemoveAllCapabilities() override;
  VString& GetCapability(VString& capabilities) override;
  void GetCapability(Vector<VString>& capabilities) override;
  int GetCapabilityCount() override;
  bool SendResponse(const char* capabilities, const char* call_ID) override;
  void SetUseEnhancedCall(bool enable) override;
  bool ReStoreCapaGlobalFormat(Vector<VString>& capabilities, VString& out) override;

  void OnReceiveResponse(ISipRequest* request, ISipResponse* response, void* userData) override;
  int OnReceiveRequest(ISipRequest* request, void* userData) override;

  // A peer's Contact value: its address and the feature tags it lists.
  static void CreateVectorFromCapabilities(VString contact, VString& contactAddress,
                                           Vector<VString>& capabilities);
  // The headers of a capability OPTIONS to targetUri, CAPABILITY_DISCOVERY's rows among them.
  bool SetHeaders(ISipRequest* request, const char* fromUri, const char* displayName,
                  const char* targetUri, const char* capabilities);
  uint32_t RequestingCount() const { return _requestingList.Size(); }
  uint32_t PendingCount() const { return _pendingList.Size(); }

 private:
  bool SendRequest(CdRequest* request);
  bool DoesListHaveUri(const char* targetUri);
  bool AddToRequestList(const char* targetUri, ISipRequest* request, void* userData);
  void SendNextPendingRequest(ISipRequest* request);
  void GetCapabilityString(VString& out);
  void GetCapabilityStringWithContactAddress(VString& out, bool unused, const char* capabilities);
  bool ReStoreCapaGlobalFormat(const char* capabilities, VString& out);
  bool AnswerQuery(ISipRequest* request, const VString& capabilityPart);
  void CapabilitiesChanged();
  TsCdListener* Listener();

  Vector<VString> _capabilities;
  VString _capabilityString;
  Vector<VRefPtr<CdRequest> > _pendingList;
  Vector<VRefPtr<CdRequest> > _requestingList;
  Vector<VRefPtr<ISipRequest> > _receivedList;
  uint64_t _listener = 0;
  VString _accept;
  VString _pPreferredIdentity;
  bool _useEnhancedCall = false;
};

#endif
