// Publishes presence state (RFC 3903) through one PUBLISH usage per publish type, built from
// the section of that type; retries time-outs, 412 and unsendable requests a few times and
// reports every other result to one listener. Singleton of PsFactory.
#ifndef PSENGINE_PUBLISHMANAGER_H
#define PSENGINE_PUBLISHMANAGER_H

#include <stdint.h>

#include "BaseApi/VRefPtr.h"
#include "BaseApi/VStrToPtrMap.h"
#include "PsEngine/IPsFactory.h"
#include "SipApi/ISipUsages.h"

class PublishManager : public IPublishManager, public IPublisherListener {
 public:
  static PublishManager* Get();

  PublishManager();
  ~PublishManager() override;

  int Publish(const char* publishType, const char* contents, int userData) override;
  int StopPublish(const char* publishType, int userData) override;

  void OnReceiveResponse(IPublisher* publisher, int state, ISipRequest* request,
                         ISipResponse* response, unsigned long code, void* userData) override;

  void Init(IPublishManagerListener* listener);
  void Uninit();

  // Consecutive 408, 412 and 700 results of any publication.
  static int32_t s_failureCount;

 private:
  bool SetHeaders(const char* type, IPublisher* publisher);
  bool SetContents(const char* type, const char* text, IPublisher* publisher);
  void Report(const VString& type, int state, ISipRequest* request, ISipResponse* response,
              unsigned long code, void* userData);

  uint64_t _listenerId;
  VStrToPtrMap<VRefPtr<IPublisher> > _publishers;
};

#endif
