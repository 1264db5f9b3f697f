// The presence engine: start and stop of the presence core, the checks of its callers'
// arguments, and forwarding to the publisher and the list subscriber.
#ifndef PSENGINEMVOIP_PSENGINEMVOIP_H
#define PSENGINEMVOIP_PSENGINEMVOIP_H

#include "PsEnginemVoIP/TsPsEngineApi.h"

class PsEnginemVoIP : public TsPsEngineApi {
 public:
  PsEnginemVoIP() = default;
  int Start(TsPsEngineListener* listener) override;
  int Stop() override;
  int Publish(Buddy status, int userData) override;
  int StopPublish(int userData) override;
  int Subscribe(Vector<VString> uris, int userData) override;
  int Unsubscribe(const char* uri, int userData) override;
  bool IsEngineStarted() const { return _started; }

 private:
  bool _started = false;
};

#endif
