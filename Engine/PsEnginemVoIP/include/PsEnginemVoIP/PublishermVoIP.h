// Publishes the user's own status as the operator's status record under publish type
// "PS_PUBLISH" and passes the results on to the presence engine's listener. Singleton;
// IMS pumping thread.
#ifndef PSENGINEMVOIP_PUBLISHERMVOIP_H
#define PSENGINEMVOIP_PUBLISHERMVOIP_H

#include "PsEngine/IPsFactory.h"
#include "PsEnginemVoIP/Buddy.h"
#include "PsEnginemVoIP/TsPsEngineListener.h"

class PublishermVoIP : public IPublishManagerListener {
 public:
  static PublishermVoIP* GetPublishermVoIP();

  PublishermVoIP();
  void SetListener(TsPsEngineListener* listener);
  // 0, the publication's result, or -10002 without a public URI.
  int Publish(Buddy status, int userData);
  int StopPublish(int userData);
  int CreateContents(Buddy status, VString& text);

  void OnPublished(const char* publishType, int state, IXmlDocument* requestDocument,
                   IXmlDocument* responseDocument, int code, ISipHeaders* responseHeaders,
                   void* userData) override;

 private:
  TsPsEngineListener* _listener;
};

#endif
