// One buddy list handed out in chunks, one chunk per period from a repeating timer; removes
// itself from the subscriber's running batches after the last chunk.
#ifndef PSENGINEMVOIP_PSNOTIFYPERIOD_H
#define PSENGINEMVOIP_PSNOTIFYPERIOD_H

#include "BaseApi/IVTimer.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/Vector.h"
#include "PsEnginemVoIP/Buddy.h"

class PsNotifyPeriod : public IRef, public IVTimerListener {
 public:
  PsNotifyPeriod() = default;
  int OnTimer(IVTimer* timer) override;

  int _periodTime = 0;
  int _chunkSize = 0;
  int _code = 0;
  int _userData = 0;
  int _delivered = 0;
  int _total = 0;
  int _number = 0;
  Vector<Buddy> _remaining;
  VRefPtr<IVTimer> _timer;
};

#endif
