// One conference subscription (Event "conference") over the SUBSCRIBE usage, kept until Stop.
#ifndef CONFERENCEINFOAPI_CONFERENCEINFOWATCHER_H
#define CONFERENCEINFOAPI_CONFERENCEINFOWATCHER_H

#include "BaseApi/VRefPtr.h"
#include "ConferenceInfoApi/IConferenceInfo.h"
#include "ConferenceInfoApi/IConferenceInfoWatcher.h"
#include "SipApi/ISipUsages.h"

class ConferenceInfoWatcher : public IConferenceInfoWatcher, public ISubscriberListener {
 public:
  ConferenceInfoWatcher();
  ~ConferenceInfoWatcher() override;

  bool Start(IConferenceInfoListener* listener, void* userData) override;
  bool Stop() override;
  void SetRequestUri(VString uri) override;
  bool AddHeader(VString name, VString value) override;
  void SetExpireTime(unsigned int seconds) override;
  IConferenceInfo* GetConferenceInfo() override { return _info.Get(); }

  void OnSubscribed(ISubscriber* subscriber, unsigned long code, ISipHeaders* headers,
                    ISipContents* contents) override;
  void OnSubscribeError(ISubscriber* subscriber, unsigned long code, ISipHeaders* headers,
                        ISipContents* contents) override;
  void OnSubscribeExpired(ISubscriber* subscriber) override;
  void OnNotify(ISubscriber* subscriber, ISipHeaders* headers, ISipContents* contents) override;
  void OnErrorNotify(ISubscriber* subscriber, int reason) override;

  bool IsStarted() const { return _started; }

 private:
  VRefPtr<ISubscriber> _subscriber;
  VString _requestUri;
  IConferenceInfoListener* _listener;
  VRefPtr<IConferenceInfo> _info;
  bool _started;
  unsigned int _expires;
  void* _userData;
};

#endif
