// One ICE connection between this device and one peer: its local credentials, one entry per
// local address with a P2P and a relay port, the checker, the multiplexer and the description
// writer and reader, on an event-driver thread of its own. The ICE engine creates it, forwards
// the application's calls (caller's threads) and receives its reports on the engine's driver;
// gathering, checks, the ports' reports and the timers run on the connection's own driver, and
// received data on the ports' receiving threads.
#ifndef ZT_ICE_CONNECTION_H
#define ZT_ICE_CONNECTION_H

#include <sys/socket.h>

#include <atomic>

#include "ZTCandidate.h"
#include "ZTEventDriverMsgListener.h"
#include "ZTIceEngineTypes.h"
#include "ZTLinkedList.h"
#include "ZTMultiplexer.h"
#include "ZTObject.h"
#include "ZTString.h"
#include "ZTTimerListener.h"

class ZTEventDriver;
class ZTIceChecker;
class ZTIceP2pPort;
class ZTIcePort;
class ZTIceRelayPort;
class ZTKiceDescFormatter;
class ZTKiceDescParser;
class ZTMutex;
class ZTTimer;

// One local address in use.
class NicItem : public ZTObject {
 public:
  ZTString m_address;
  zt_u32 m_family = 0;
  zt_u32 m_index = 0;
  zt_s32 m_requested = 0;
  zt_s32 m_pending = 0;
  zt_s32 m_succeeded = 0;
  zt_s32 m_failed = 0;
  ZTIceP2pPort* m_p2p_port = nullptr;
  ZTIceRelayPort* m_relay_port = nullptr;
};

class ZTIceConnection : public ZTObject, public ZTEventDriverMsgListener, public ZTTimerListener {
 public:
  static const zt_u32 kUfragLength = 16;
  static const zt_u32 kPasswordLength = 22;
  static const zt_u32 kReleasePortMs = 3000;
  static const zt_u32 kLoopbackBufferSize = 524288;

  ZTIceConnection();
  ~ZTIceConnection() override;
  ZTIceConnection(const ZTIceConnection&) = delete;
  ZTIceConnection& operator=(const ZTIceConnection&) = delete;

  void onSendMessage(ZTEventDriver* driver, zt_u32 message, ZTEventDriverArg* arg, void* data) override;
  void onPostMessage(ZTEventDriver* driver, zt_u32 message, ZTEventDriverArg* arg) override;
  void onTimer(ZTTimer* timer) override;

  // Set-up, settings and gathering.
  bool create(zt_connection_id id, ZTEventDriver* reportDriver, zt_connection_role role, zt_ip_version version,
              ZTString localAddress, ZTString stunAddress, zt_u16 stunPort, ZTString stunUser, ZTString stunPassword,
              ZTString turnAddress, zt_u16 turnPort, ZTString turnUser, ZTString turnPassword, bool noTurnCredential,
              zt_transport_type transport, ZT_CONNECTIONSTATECB stateCallback, void* stateContext);
  void parking();
  void destroy();
  bool setConfig(zt_connection_config_key key, zt_s32 value);
  bool getConfig(zt_connection_config_key key, zt_s32* value);
  bool setGatherStateCallback(ZT_GATHERSTATECB callback, void* context);
  bool addChannel(zt_channel_id id, ZTString description);
  ZTChannel* getChannelInfo(bool local, zt_u32* count);
  bool gatherCandidates();
  bool getLocalDesc(char* buffer, zt_u32* size);
  bool updataLocalCandidate(zt_candidate_type type, ZTString localAddress, ZTString candidateAddress, zt_u16 port);
  static ZTString createRandomIceString(zt_u32 length);

  // Checks, selected pair and data.
  bool setRemoteDesc(const char* text, zt_u32 length);
  bool setConnectionRole(zt_connection_role role);
  bool startCheck();
  zt_connection_path getPath();
  bool setDataCallback(ZT_DATACB callback, void* context);
  bool setNeedPortCallback(ZT_NEEDSRCPORTCB source, void* sourceContext, ZT_NEEDSINKPORTCB sink, void* sinkContext);
  zt_u16 getLoopbackSocketPort();
  void putData(zt_channel_id channel, const void* data, zt_u32 length);
  static void fireMuxData(const unsigned char* datagram, zt_u32 length, void* connection);
  static void fireDemuxData(zt_channel_id channel, ZTString description, const unsigned char* data, zt_u32 length,
                            void* connection);
  bool releasePort();

  // What the ports and the checker report (virtual so that a port or a checker can be tested
  // against a recording connection).
  virtual void handleGatherState(ZTIcePort* port, zt_candidate_type type, ZTString localAddress,
                                 ZTString candidateAddress, zt_u16 candidatePort, zt_gather_state state,
                                 zt_gather_code code);
  virtual void fireReceiveData(const unsigned char* data, zt_u32 length, zt_s32 family, sockaddr* source);
  virtual void handleKeepaliveError(zt_connection_error error);
  virtual void handleConnectionError(zt_connection_error error);
  virtual void handleCreatePermissionFail();
  virtual void handleAllocationRefreshFail();
  virtual void handlePermissionRefreshFail();
  virtual bool setConnectedPair(ZTCandidatePair* pair);
  virtual void handleConnectionEstablished();
  virtual void handleConnectionFailed();

  // Who hears the reports posted to the report driver: the engine, set before create.
  void setReportListener(ZTEventDriverMsgListener* listener) { m_report_listener = listener; }

  // Read-only views for the engine and tests.
  zt_connection_id getId() const { return m_id; }
  bool isCreated() const { return m_ed_function != nullptr; }
  ZT_CONNECTIONSTATECB getStateCallback() const { return m_state_cb; }
  void* getStateContext() const { return m_state_context; }
  ZT_GATHERSTATECB getGatherCallback() const { return m_gather_cb; }
  void* getGatherContext() const { return m_gather_context; }
  ZTString getLocalUfrag() const { return m_local_ufrag; }
  ZTString getLocalPassword() const { return m_local_password; }
  ZTLinkedList* getNicItems() const { return m_kice_list; }
  ZTCandidatePair* getConnectedPair() const { return m_connected_pair.load(); }
  ZTIceChecker* getChecker() const { return m_checker; }
  ZTEventDriver* getEventDriver() const { return m_ed_function; }
  bool isReliableUdp() const { return m_reliable_udp; }

 private:
  bool created(const char* what) const;
  void ED_gatherCandidates();
  bool ED_setRemoteDesc();
  void ED_startCheck();
  void beginChecks();
  void keepAliveStep();
  void postState(zt_u32 message, zt_connection_error error);
  void postGathering(zt_candidate_type type, const ZTString& localAddress, const ZTString& candidateAddress,
                     zt_gather_state state, zt_gather_code code);
  bool setUpMultiplexer();
  bool addNicItem(const ZTString& address, zt_u32 family, zt_u32 index, zt_s32 categories);
  bool createPorts(NicItem* item);
  void releaseNicItems(bool park);
  NicItem* findNicItem(const ZTString& address);
  void cancelTimers();

  zt_connection_id m_id;
  zt_connection_role m_role;
  zt_ip_version m_ip_version;
  ZTString m_local_address;
  ZTString m_stun_address;
  zt_u16 m_stun_port;
  ZTString m_stun_user, m_stun_password;
  ZTString m_turn_address;
  zt_u16 m_turn_port;
  bool m_no_turn_credential;
  ZTString m_turn_user, m_turn_password;
  zt_transport_type m_transport_type;
  ZT_CONNECTIONSTATECB m_state_cb;
  void* m_state_context;
  ZT_GATHERSTATECB m_gather_cb;
  void* m_gather_context;
  bool m_use_keepalive;
  zt_s32 m_gathering_category;
  zt_s32 m_start_check_delay;
  zt_s32 m_relay_check_delay;
  zt_s32 m_setup_time;
  zt_s32 m_keepalive_interval;
  zt_s32 m_keepalive_timeout;
  bool m_keepalive_fixed_rto;
  bool m_keepalive_running;
  bool m_reliable_udp;
  ZTMutex* m_lock;
  ZTEventDriver* m_ed_function;
  ZTEventDriver* m_report_driver;
  ZTEventDriverMsgListener* m_report_listener;
  ZTLinkedList* m_kice_list;
  ZTString m_local_ufrag;
  ZTString m_local_password;
  ZTString m_remote_ufrag, m_remote_password;
  ZTKiceDescFormatter* m_formatter;
  ZTKiceDescParser* m_parser;
  ZTString m_remote_desc;
  ZTIceChecker* m_checker;
  std::atomic<ZTCandidatePair*> m_connected_pair;  // read on the data threads
  ZTTimer* m_setup_timer;
  ZTTimer* m_start_delay_timer;
  std::atomic<bool> m_first_data_received;
  ZTTimer* m_keepalive_timer;
  ZTTimer* m_release_port_timer;
  bool m_gathered;
  ZTMultiplexer* m_multiplexer;
  std::atomic<ZT_DATACB> m_data_cb;
  std::atomic<void*> m_data_context;
  std::atomic<ZT_NEEDSRCPORTCB> m_loopback_src_cb;
  zt_u32 m_send_buffer_size;
  zt_u32 m_recv_buffer_size;
  bool m_turn_dont_fragment;
  bool m_turn_even_port;
};

#endif
