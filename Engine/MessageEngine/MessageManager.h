// The one messaging engine (RFC 3428 pager mode): builds each MESSAGE through the
// out-of-dialog manager, answers received ones 200 at once. IMS pumping thread only.
#ifndef MESSAGEENGINE_MESSAGEMANAGER_H
#define MESSAGEENGINE_MESSAGEMANAGER_H

#include <stdint.h>

#include "MessageEngine/TsMessageEngineApi.h"
#include "SipApi/ISipUsages.h"

class MessageManager : public TsMessageEngineApi,
                       public IOutDialogRequestListener,
                       public IOutDialogResponseListener {
 public:
  MessageManager();
  ~MessageManager() override;

  bool Start() override;
  bool Stop() override;
  bool IsStarted() override;
  void SetMessageListener(TsMessageListener* listener) override;
  int SendMessageIce(const char* recipient, const char* text, void* userData) override;

  int OnReceiveRequest(ISipRequest* request, void* userData) override;
  void OnReceiveResponse(ISipRequest* request, ISipResponse* response, void* userData) override;

  int SendMessageRequest(const char* to, const char* text, bool isXml, void* userData,
                         const char* replyTo);
  bool CreateMessageHeader(ISipHeaders* headers, const char* to, const char* replyTo);

 private:
  TsMessageListener* Listener();

  uint64_t _listenerId;
  bool _started;
};

#endif
