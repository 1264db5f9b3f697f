// What the operator presence engine reports to the service manager. Plain interface, held as
// a pointer by whoever it is given to; IMS pumping thread.
#ifndef PSENGINEMVOIP_TSPSENGINELISTENER_H
#define PSENGINEMVOIP_TSPSENGINELISTENER_H

#include "BaseApi/Vector.h"
#include "PsEnginemVoIP/Buddy.h"

class TsPsEngineListener {
 public:
  virtual void OnNotify(Vector<Buddy> buddies, int a, int b, int c, int d) = 0;
  virtual void OnSubscribeEvent(int event, const char* a, const char* b, int c) = 0;
  virtual void OnPublished(int code, int userData) = 0;

 protected:
  ~TsPsEngineListener() = default;
};

#endif
