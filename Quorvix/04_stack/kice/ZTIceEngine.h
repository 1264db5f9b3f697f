// The process-wide registry and front door of the ICE connections: the client engine gives it
// the servers, starts it with a table size, a local address and its own event driver, creates a
// connection per call and drives each by its id from its threads; the connections' reports
// become the application's callbacks on the engine's driver, and a released connection is
// destroyed there 1000 ms later, so a call already running on it ends on a live object.
#ifndef ZT_ICE_ENGINE_H
#define ZT_ICE_ENGINE_H

#include "ZTArray.h"
#include "ZTEventDriverMsgListener.h"
#include "ZTIceConnection.h"
#include "ZTMutex.h"
#include "ZTRefObj.h"
#include "ZTRefObjList.h"
#include "ZTSingletonFinalizer.h"
#include "ZTString.h"
#include "ZTTimerListener.h"

class ZTEventDriver;
class ZTTimer;

class ZTIceEngine : public ZTSingletonFinalizer, public ZTEventDriverMsgListener, public ZTTimerListener {
 public:
  static const zt_u32 kDestroyDelayMs = 1000;

  // A released connection waiting for its destruction.
  class _DestroyedConnection : public ZTRefObj {
   public:
    _DestroyedConnection(ZTTimer* timer, ZTIceConnection* connection) : m_timer(timer), m_connection(connection) {}
    ZTTimer* m_timer;
    ZTIceConnection* m_connection;

   protected:
    ~_DestroyedConnection() override;
  };

  static ZTIceEngine& getSingleton();

  bool setEngineConfig(zt_engine_config_key key, zt_s32 value);
  bool setStunServer(const char* address, zt_u32 port, const char* user, const char* password);
  bool setTurnServer(const char* address, zt_u32 port, const char* user, const char* password);
  bool startEngine(zt_u32 maximum, const char* localAddress, ZTEventDriver* driver);
  void stopEngine();
  zt_connection_id createConnection(zt_connection_role role, ZT_CONNECTIONSTATECB callback, void* context);
  bool destroyConnection(zt_connection_id id);
  bool setConnectionConfig(zt_connection_id id, zt_connection_config_key key, zt_s32 value);
  bool getConnectionConfig(zt_connection_id id, zt_connection_config_key key, zt_s32* value);
  bool setGatherStateCallback(zt_connection_id id, ZT_GATHERSTATECB callback, void* context);
  bool setNeedPortCallback(zt_connection_id id, ZT_NEEDSRCPORTCB source, void* sourceContext,
                           ZT_NEEDSINKPORTCB sink, void* sinkContext);
  zt_u16 getLoopbackSocketPort(zt_connection_id id);
  bool addChannel(zt_connection_id id, zt_channel_id channel, const char* description);
  ZTChannel* getChannelInfo(zt_connection_id id, bool local, zt_u32* count);
  bool getLocalDescription(zt_connection_id id, char* buffer, zt_u32* size);
  bool setRemoteDescription(zt_connection_id id, const char* text, zt_u32 length);
  bool setconnectionRole(zt_connection_id id, zt_connection_role role);
  bool gatherCandidates(zt_connection_id id);
  bool checkConnectivity(zt_connection_id id);
  zt_connection_path getConnectionPath(zt_connection_id id);
  bool setDataCallback(zt_connection_id id, ZT_DATACB callback, void* context);
  void putData(zt_connection_id id, zt_channel_id channel, const void* data, zt_u32 length);

  void onSendMessage(ZTEventDriver*, zt_u32, ZTEventDriverArg*, void*) override {}
  void onPostMessage(ZTEventDriver* driver, zt_u32 message, ZTEventDriverArg* arg) override;
  void onTimer(ZTTimer* timer) override;

  // Read-only views for tests.
  bool isStarted() const { return m_lock != nullptr; }
  ZTString getLocalAddress() const { return m_local_address; }
  ZTString getTurnUser() const { return m_turn_user; }
  ZTString getTurnPassword() const { return m_turn_password; }
  zt_u32 getDestroyedCount();

 private:
  ZTIceEngine();
  ~ZTIceEngine() override;
  ZTIceEngine(const ZTIceEngine&) = delete;
  ZTIceEngine& operator=(const ZTIceEngine&) = delete;

  // The connection of a slot, or null (logged unless quiet).
  ZTIceConnection* find(zt_connection_id id, const char* what, bool quiet = false);
  bool isConnection(ZTIceConnection* slot) const;
  enum SlotRead { SLOT_READ, SLOT_STOPPED, SLOT_OUTSIDE };
  SlotRead readSlot(zt_connection_id id, ZTIceConnection** out);
  void setSlot(zt_u32 index, ZTIceConnection* connection);
  bool setServer(bool turn, const char* address, zt_u32 port, const char* user, const char* password);
  void clearDestroyed();

  ZTRefObjList<_DestroyedConnection> m_destroyed;
  ZTMutex m_destroyed_lock;
  ZTMutex m_slots_lock;
  ZTArray<ZTIceConnection*> m_connections;
  ZTMutex* m_lock;
  ZTEventDriver* m_driver;
  bool m_external_driver;
  zt_ip_version m_ip_version;
  ZTString m_local_address;
  ZTString m_stun_address;
  zt_u16 m_stun_port;
  ZTString m_stun_user, m_stun_password;
  ZTString m_turn_address;
  zt_u16 m_turn_port;
  ZTString m_turn_user, m_turn_password;
  bool m_no_turn_credential;
};

#endif
