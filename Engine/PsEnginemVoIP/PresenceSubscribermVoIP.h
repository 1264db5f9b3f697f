// The subscription side of the presence engine: builds the buddy list (or own notice)
// subscription, reports subscription results, answers each NOTIFY and hands the buddies read
// from it to the engine's listener, at once or in timed batches ("NotifyCBPeriodInfo").
// Process-wide singleton; IMS pumping thread.
#ifndef PSENGINEMVOIP_PRESENCESUBSCRIBERMVOIP_H
#define PSENGINEMVOIP_PRESENCESUBSCRIBERMVOIP_H

#include "BaseApi/VRefPtr.h"
#include "BaseApi/Vector.h"
#include "PsEngine/IPsFactory.h"
#include "PsEnginemVoIP/Buddy.h"
#include "PsEnginemVoIP/TsPsEngineListener.h"
#include "PsNotifyPeriod.h"

enum RESPONSE_TO_NOTIFY_TYPE {
  _200_NOTIFY = 0,
  _200_PROCESS_INDIRECTION = 1,
  _400_NOTIFY = 2,
  _200_NOTICE = 3,
};

class PresenceSubscribermVoIP : public IPresenceSubscriberListener {
 public:
  static PresenceSubscribermVoIP* GetPresenceSubscribermVoIP();

  PresenceSubscribermVoIP() = default;
  void SetListener(TsPsEngineListener* listener) { _listener = listener; }
  TsPsEngineListener* GetListener() { return _listener; }

  int Subscribe(Vector<VString> uris, int userData);
  int Unsubscribe(const char* uri, int userData);

  void OnSubscribed(IPsSubscriber* subscription, int result, unsigned long code) override;
  bool OnNotify(IPsSubscriber* subscription, ISipHeaders* notifyHeaders,
                ISipContents* body) override;

  bool SendResponseToNotifyIntegration(RESPONSE_TO_NOTIFY_TYPE type, IPsSubscriber* subscription,
                                       ISipHeaders* notifyHeaders, void* payload);
  void FireOnNotify(Vector<Buddy>& buddies, int code, int userData);
  void FireOnNotice(VString text, int code, int userData);
  bool CreatePsNotifyPeriod(Vector<Buddy>& buddies, int code, int userData);
  int RemovePsNotifyPeriod(int number);
  bool IsInitialRegisterBodyContents(VString body);

  uint32_t GetPsNotifyPeriodCount() const { return _periods.Size(); }

 private:
  TsPsEngineListener* _listener = nullptr;
  Vector<VRefPtr<PsNotifyPeriod> > _periods;
};

#endif
