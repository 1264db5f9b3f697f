// Plain objects the IMS engine hands to the service layer: a generic subscription of any event
// package (numbered, owned by the engine's list) and flat copies of a received request or
// response. IMS thread.
#ifndef REGISTERENGINEPROVIDER_ISUBSCRIBEROBJ_H
#define REGISTERENGINEPROVIDER_ISUBSCRIBEROBJ_H

class ISubscriberObj;

class ISubscriberEventListener {
 public:
  virtual void OnStarted(ISubscriberObj* subscriber) = 0;
  virtual void OnStartFailed(ISubscriberObj* subscriber, int code) = 0;
  virtual void OnStopped(ISubscriberObj* subscriber) = 0;
  virtual void OnReceiveNotify(ISubscriberObj* subscriber, const char* subscriptionState,
                               const char* content) = 0;
  virtual ~ISubscriberEventListener() = default;
};

class ISubscriberObj {
 public:
  virtual int GetSubscriptionID() = 0;
  virtual void SetListener(ISubscriberEventListener* listener) = 0;
  virtual void AddSubscribeHeader(const char* name, const char* value) = 0;
  // 0 sent, -1 not.
  virtual int Start() = 0;
  // Ends the subscription and destroys the object.
  virtual int Stop() = 0;
  virtual ~ISubscriberObj() = default;
};

// Texts stay valid until the object is refilled.
class ISipRequestObj {
 public:
  virtual const char* GetMethod() = 0;
  virtual int GetHeaderCount(const char* name) = 0;
  virtual const char* GetHeaderValue(const char* name, unsigned int index) = 0;
  virtual const char* GetContentType() = 0;
  virtual const char* GetContentDisposition() = 0;
  virtual const char* GetContent() = 0;
  virtual ~ISipRequestObj() = default;
};

class ISipResponseObj {
 public:
  virtual const char* GetMethod() = 0;
  virtual int GetResponseCode() = 0;
  virtual int GetHeaderCount(const char* name) = 0;
  virtual const char* GetHeaderValue(const char* name, unsigned int index) = 0;
  virtual const char* GetContentType() = 0;
  virtual const char* GetContentDisposition() = 0;
  virtual const char* GetContent() = 0;
  virtual const char* GetReasonText() = 0;
  virtual ~ISipResponseObj() = default;
};

#endif
