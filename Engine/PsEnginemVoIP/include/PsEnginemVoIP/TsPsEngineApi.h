// The presence engine as the service manager drives it: publication of the user's own
// status, the buddy list (or own notice) subscription, and their ends. Results: 0 success,
// -5 not started, -2 a refused URI list, -1 no public URI; Unsubscribe answers 1 found, 0 not.
// One engine per process from TsPsEngineFactory; IMS pumping thread.
#ifndef PSENGINEMVOIP_TSPSENGINEAPI_H
#define PSENGINEMVOIP_TSPSENGINEAPI_H

#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"
#include "PsEnginemVoIP/Buddy.h"
#include "PsEnginemVoIP/TsPsEngineListener.h"

class TsPsEngineApi {
 public:
  virtual int Start(TsPsEngineListener* listener) = 0;
  virtual int Stop() = 0;
  virtual int Publish(Buddy status, int userData) = 0;
  virtual int StopPublish(int userData) = 0;
  virtual int Subscribe(Vector<VString> uris, int userData) = 0;
  virtual int Unsubscribe(const char* uri, int userData) = 0;
  virtual ~TsPsEngineApi() = default;
};

class TsPsEngineFactory {
 public:
  static TsPsEngineApi* GetPsEngineApi();
};

#endif
