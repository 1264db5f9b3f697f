// Follows a conference through its event package (RFC 4575): subscribes to the focus, answers
// every NOTIFY, decodes the bodies into one conference-information object and reports to a
// listener held as a plain pointer (its owner keeps it alive). Made by IConferenceInfoFactory;
// IMS pumping thread.
#ifndef CONFERENCEINFOAPI_ICONFERENCEINFOWATCHER_H
#define CONFERENCEINFOAPI_ICONFERENCEINFOWATCHER_H

#include "BaseApi/IRef.h"
#include "BaseApi/VListener.h"
#include "BaseApi/VString.h"

class IConferenceInfo;
class IConferenceInfoWatcher;

class IConferenceInfoListener : public VListener {
 public:
  virtual void OnStarted(IConferenceInfoWatcher* watcher, void* userData) = 0;
  virtual void OnRefreshed(IConferenceInfoWatcher* watcher, void* userData) = 0;
  virtual void OnStopped(IConferenceInfoWatcher* watcher, void* userData) = 0;
  virtual void OnError(IConferenceInfoWatcher* watcher, int code, void* userData) = 0;
  virtual void OnReceiveConferenceInfo(IConferenceInfoWatcher* watcher, IConferenceInfo* info,
                                       VString body, void* userData) = 0;
};

class IConferenceInfoWatcher : public IRef {
 public:
  // True when the SUBSCRIBE went out.
  virtual bool Start(IConferenceInfoListener* listener, void* userData) = 0;
  // True when the watcher was started; the watcher cannot be started again.
  virtual bool Stop() = 0;
  // A name-address is stored as the bare URI.
  virtual void SetRequestUri(VString uri) = 0;
  virtual bool AddHeader(VString name, VString value) = 0;
  virtual void SetExpireTime(unsigned int seconds) = 0;
  // Null until a NOTIFY was decoded.
  virtual IConferenceInfo* GetConferenceInfo() = 0;
};

#endif
