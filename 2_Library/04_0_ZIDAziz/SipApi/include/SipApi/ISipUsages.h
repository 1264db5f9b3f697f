// The usages reached through the usage factories and their managers. Each gains its
// operations with the usage itself; until then a factory refuses to make it.
#ifndef SIPAPI_ISIPUSAGES_H
#define SIPAPI_ISIPUSAGES_H

#include "BaseApi/IRef.h"
#include "BaseApi/VListener.h"
#include "BaseApi/VString.h"

class INameAddress;
class ISipContents;
class ISipHeaders;
class ISipRequest;
class ISipResponse;

class IInviteSession;
class IInviteSessionRefresher;
class IInviteSessionManager;
class IInviteSessionRefresherManager;

class ISubscriber;

// What one subscription comes to (RFC 6665). Kept by identifier, so one that is gone is
// skipped.
class ISubscriberListener : public VListener {
 public:
  // A 2xx to the initial or a refreshing SUBSCRIBE.
  virtual void OnSubscribed(ISubscriber* subscriber, unsigned long code, ISipHeaders* headers,
                            ISipContents* contents) = 0;
  // Another final response; 408 after a time-out and 700 when it could not be sent, without
  // headers and body then.
  virtual void OnSubscribeError(ISubscriber* subscriber, unsigned long code,
                                ISipHeaders* headers, ISipContents* contents) = 0;
  virtual void OnSubscribeExpired(ISubscriber* subscriber) = 0;
  // Answer it with SendResponseToNotify.
  virtual void OnNotify(ISubscriber* subscriber, ISipHeaders* headers, ISipContents* contents) = 0;
  // The stack answered a NOTIFY itself: 1 with 400 (body length), 2 with 500 (CSeq too low).
  virtual void OnErrorNotify(ISubscriber* subscriber, int reason) = 0;
};

// One subscription as a subscriber. The status is N*100 + R: R 1 initial, 10/11/12 initial
// SUBSCRIBE sent/failed/accepted, 20/21/22 refresh, 30/31/32 removal; N 1 active, 2 pending,
// 3 terminated (status exactly 300) as the last NOTIFY said.
class ISubscriber : public IRef {
 public:
  virtual void SetRequestUri(const char* uri) = 0;
  virtual VString GetRequestUri() = 0;
  virtual void SetExpires(unsigned long seconds) = 0;
  virtual unsigned long GetExpires() = 0;
  virtual void AddHeader(const char* header, const char* value) = 0;
  virtual void SetHeaders(ISipHeaders* headers) = 0;
  virtual ISipHeaders* GetHeaders() = 0;
  virtual void SetContents(ISipContents* contents) = 0;
  virtual void SetSubscriberListener(ISubscriberListener* listener) = 0;
  virtual bool ExecuteSubscription() = 0;
  // After a 401, 407 or 423 to the initial SUBSCRIBE, with that response's headers.
  virtual bool ReExecuteSubscription(unsigned long code, ISipHeaders* headers) = 0;
  virtual bool RefreshSubscription() = 0;
  virtual bool RemoveSubscription() = 0;
  virtual bool SendResponseToNotify(unsigned long code, const char* header, const char* value,
                                    ISipContents* contents) = 0;
  virtual bool SendResponseToNotify(unsigned long code, ISipHeaders* headers,
                                    ISipContents* contents) = 0;
  virtual int GetSubscriberStatus() = 0;
  // rate: percent of the granted expiry, 1 to 99.
  virtual bool StartAutoRefresh(int rate) = 0;
  virtual int GetRefreshRate() = 0;
  virtual bool StopAutoRefresh() = 0;
  virtual bool PauseAutoRefresh() = 0;
  // Refreshes at once, then every period.
  virtual bool ResumeAutoRefresh() = 0;
};

// Asked by the subscriber refresher each time its period ends.
class ISubscriberRefreshListener : public VListener {
 public:
  virtual void OnRefreshRequired() = 0;
};

// The one scheduler of every subscriber's automatic refresh.
class ISubscriberRefresher : public IRef {
 public:
  virtual bool StopAllRefresh() = 0;
  virtual bool PauseAllRefresh() = 0;
  // Every subscriber refreshes at once, then every period.
  virtual bool ResumeAllRefresh() = 0;
};

class IPublisher;

// Every response to a PUBLISH of the publisher, with the state it has after handling it
// (0 the automatic refresh could not be sent, 1 idle, 2 sent, 3 published, 4 refresh sent,
// 5 refreshed, 6 removal sent); state 0 also when a refresh could not go out (no request,
// response or user data then).
class IPublisherListener : public VListener {
 public:
  virtual void OnReceiveResponse(IPublisher* publisher, int publishState, ISipRequest* request,
                                 ISipResponse* response, unsigned long responseCode,
                                 void* userData) = 0;
};

// One piece of published event state (RFC 3903): the PUBLISH template, its entity tag, the
// refresh before the publication expires, the removal.
class IPublisher : public IRef {
 public:
  virtual void SetRequestUri(const char* uri) = 0;
  virtual void SetHeaders(ISipHeaders* headers) = 0;
  virtual void SetContents(ISipContents* contents) = 0;
  virtual void SetPublisherListener(IPublisherListener* listener) = 0;
  // rate: percent of the granted expiry after which the refresh goes out.
  virtual bool ExecutePublication(int rate, void* userData) = 0;
  virtual bool RemovePublication(void* userData) = 0;
  virtual bool RefreshPublication(void* userData) = 0;
};

// Offered each request that arrives outside any dialog, in registration order. 0 takes it: the
// listener answers it with IOutDialogManager::SendResponse, now or later, and no further
// listener is asked; any other value leaves it to the next one.
class IOutDialogRequestListener : public VListener {
 public:
  virtual int OnReceiveRequest(ISipRequest* request, void* context) = 0;
};

// Every response to a request sent with this listener, provisional ones included; once a
// made-up one with code 408 (time-out) or 700 (could not be sent), without headers or body.
class IOutDialogResponseListener : public VListener {
 public:
  virtual void OnReceiveResponse(ISipRequest* request, ISipResponse* response, void* context) = 0;
};

// Requests that stand alone (MESSAGE, OPTIONS, REGISTER, PUBLISH ...), each on a dialog and
// transaction of its own. Listener registrations last one started period.
class IOutDialogManager : public IRef {
 public:
  virtual bool Start() = 0;
  virtual void Stop() = 0;
  virtual bool IsStarted() = 0;
  virtual void AddRequestListener(IOutDialogRequestListener* listener, void* context) = 0;
  virtual void RemoveRequestListener(IOutDialogRequestListener* listener) = 0;
  // INVITE and SUBSCRIBE are refused; a missing From is built from the configuration, a
  // missing Request-URI is the outbound proxy, a missing Call-ID is written back.
  virtual bool SendRequest(ISipRequest* request, IOutDialogResponseListener* listener,
                           void* context) = 0;
  // After a 401 or 407: the request again, with the response's Call-ID and From, CSeq + 1.
  virtual bool ReSendRequest(ISipRequest* request, ISipResponse* response,
                             IOutDialogResponseListener* listener, void* context) = 0;
  // request is the very object handed to the request listener; it is answered once.
  virtual bool SendResponse(ISipRequest* request, unsigned long code, const char* headerName,
                            const char* headerValue, ISipContents* contents) = 0;
  virtual bool SendResponse(ISipRequest* request, unsigned long code, ISipHeaders* headers,
                            ISipContents* contents) = 0;
};

// States of a REFER usage: tens for the REFER itself (sent, failed, accepted), hundreds for
// the implicit subscription as the last NOTIFY told it.
enum ReferStatus {
  RS_Initial = 1,
  RS_ReferSent = 10,
  RS_ReferFailed = 11,
  RS_Created = 12,
  RS_Active = 100,
  RS_Pending = 200,
  RS_Terminated = 300,
};

class IReferer;

// What a REFER that this side sent comes to (RFC 3515). Implemented above the stack; kept by
// identifier, so one that is gone is skipped.
class IRefererEventListener : public VListener {
 public:
  // A 2xx to the REFER.
  virtual void OnReferAccepted(IReferer* referer, unsigned long code, ISipHeaders* headers,
                               ISipContents* contents) = 0;
  // A final failure; code 0 after a time-out, 700 when it could not be sent (no headers, no
  // body then).
  virtual void OnReferError(IReferer* referer, unsigned long code, ISipHeaders* headers,
                            ISipContents* contents) = 0;
  // A NOTIFY of the subscription; answer it with SendResponseToNotify.
  virtual void OnNotify(IReferer* referer, ISipHeaders* headers, ISipContents* contents) = 0;
  // A malformed NOTIFY the dialog layer already answered; reason as the dialog layer's.
  virtual void OnErrorNotify(IReferer* referer, int reason) = 0;
  // A response to a NOTIFY this usage sent, or its time-out (code 0).
  virtual void OnReceiveNotifyResponse(IReferer* referer, unsigned long code,
                                       ISipHeaders* headers, ISipContents* contents) = 0;
};

// One REFER, sent or received, with its implicit subscription. Made by IRefererFactory.
class IReferer : public IRef {
 public:
  virtual void AddHeader(char const* header, char const* value) = 0;
  // The request then uses that very list.
  virtual void SetHeaders(ISipHeaders* headers) = 0;
  virtual void SetContents(ISipContents* contents) = 0;
  // referTo is a URI as typed (escaped here); a non-empty method goes into it as its
  // "method" parameter. useReferSub false sends "Refer-Sub: false" with "norefersub".
  virtual bool SendRefer(VString requestUri, VString referTo, VString method,
                         INameAddress* referredBy, bool useReferSub,
                         IRefererEventListener* listener) = 0;
  // After a 401 or 407: the same REFER with credentials, in the same dialog.
  virtual bool ResendRefer(unsigned long code, ISipHeaders* headers) = 0;
  // A NOTIFY of the "refer" event: state RS_Active, RS_Pending or RS_Terminated, the status
  // line of the sipfrag body (reason empty: the standard phrase), expiry (negative: none).
  virtual bool SendNotify(int state, unsigned long sipFragCode, VString reason, int expires) = 0;
  virtual bool SendResponseToRefer(unsigned long code, char const* header, char const* value,
                                   ISipContents* contents) = 0;
  virtual bool SendResponseToRefer(unsigned long code, ISipHeaders* headers,
                                   ISipContents* contents) = 0;
  virtual bool SendResponseToNotify(unsigned long code, char const* header, char const* value,
                                    ISipContents* contents) = 0;
  virtual bool SendResponseToNotify(unsigned long code, ISipHeaders* headers,
                                    ISipContents* contents) = 0;
  // A ReferStatus.
  virtual int GetRefererStatus() = 0;
  // Of a received REFER; borrowed.
  virtual INameAddress* GetReferToUri() = 0;
  virtual VString GetReferMethod() = 0;
  // Null when the REFER had none (or it did not parse).
  virtual INameAddress* GetReferredBy() = 0;
};

// Offered every REFER that starts a dialog. True takes it: the listener then holds its own
// reference and answers with SendResponseToRefer.
class IRefererListener : public VListener {
 public:
  virtual bool OnReceiveRefer(IReferer* referer, ISipHeaders* headers, ISipContents* contents) = 0;
};

// Takes the REFERs that arrive outside any dialog and offers them to its listeners.
class IRefererManager : public IRef {
 public:
  virtual bool Start() = 0;
  virtual void Stop() = 0;
  virtual bool IsStarted() = 0;
  virtual void AddRefererListener(IRefererListener* listener) = 0;
  virtual void RemoveRefererListener(IRefererListener* listener) = 0;
};

#endif
