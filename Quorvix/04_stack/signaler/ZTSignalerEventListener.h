// Events of the signalling service, delivered on the listener's event driver.
#ifndef ZT_SIGNALER_EVENT_LISTENER_H
#define ZT_SIGNALER_EVENT_LISTENER_H

#include "ZTSignalerTypes.h"
#include "ZTString.h"
#include "ZTStringList.h"

class ZTSignaler;
class ZTSignalerConnection;

class ZTSignalerEventListener {
 public:
  virtual ~ZTSignalerEventListener();

  virtual void onStarted(ZTSignaler* signaler) = 0;
  virtual void onStartFailed(ZTSignaler* signaler) = 0;
  virtual void onAccountCreated(ZTString id, ZTString password) = 0;
  virtual void onAccountCreationFailed(ZTString id, int code) = 0;
  virtual void onAccountDeleted(ZTString id) = 0;
  virtual void onAccountDeletionFailed(ZTString id, int code) = 0;
  virtual void onLoggedIn(ZTSignaler* signaler) = 0;
  virtual void onLoggedOut(ZTSignaler* signaler, zt_signaler_logout_reason reason) = 0;
  virtual void onGetBuddyList(ZTSignaler* signaler, ZTStringList& ids, ZTStringList& names) = 0;
  virtual void onGetBuddyListFailed(ZTSignaler* signaler) = 0;
  virtual void onAddBuddyResult(ZTSignaler* signaler, ZTString id, bool ok) = 0;
  virtual void onModifyBuddyResult(ZTSignaler* signaler, ZTString id, bool ok) = 0;
  virtual void onRemoveBuddyResult(ZTSignaler* signaler, ZTString id, bool ok) = 0;
  virtual void onPresence(ZTSignaler* signaler, ZTString id, bool present) = 0;
  virtual void onSubscriptionFailed(ZTSignaler* signaler, ZTString id) = 0;
  virtual void onConnectionState(ZTSignaler* signaler, ZTSignalerConnection* connection,
                                 zt_signaler_connection_state state, zt_signaler_connection_error error) = 0;
  virtual void onSendMessageSucceeded(ZTSignaler* signaler, ZTString id, ZTString text) = 0;
  virtual void onSendMessageFailed(ZTSignaler* signaler, ZTString id, ZTString text, int code) = 0;
  virtual void onRecvMessage(ZTSignaler* signaler, ZTString from, ZTString text) = 0;
};

#endif
