// A signalling service of the tests' own that links client engines of one process: calls carry
// the ICE description and the TSCP CONNECT line the way the IMS adapter does (the callee checks
// the CONNECT before it offers the call), texts go straight to the named peer, and every event
// reaches the listener on the driver given to start.
#ifndef LINKED_SIGNALER_H
#define LINKED_SIGNALER_H

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "TovraApi/TsImsApiTypes.h"
#include "ZTEventDriver.h"
#include "ZTEventDriverArg.h"
#include "ZTEventDriverMsgListener.h"
#include "ZTSignaler.h"
#include "ZTStringList.h"
#include "ZTTscpMessageParser.h"
#include "ZTTscpMessageReqFormatter.h"
#include "ZTTscpMessageResFormatter.h"
#include "ZTTscpTypes.h"

namespace clienttest {

const char kTscpPrefix[] = "a=kice-tscp:";

class LinkedSignaler;

class LinkedConnection : public ZTSignalerCallConnection {
 public:
  LinkedConnection(LinkedSignaler* owner, zt_u32 id) : m_owner(owner), m_id(id) {}

  bool connect(ZTString oppositeId, zt_u32 profileId, ZTString localDescription, ZTString password) override;
  bool accept(ZTString localDescription) override;
  bool close(zt_u16 code) override;
  bool alerting(zt_u16 code, ZTString localDescription) override;
  bool answer(const ZTString& localDescription);
  // The negotiated records the signaller's owner set, while the call is connected.
  bool getAudioNegoInfo(TS_CALL_AUDIO_NEGO_INFO* info) override;
  bool getVideoNegoInfo(TS_CALL_VIDEO_NEGO_INFO* info) override;
  zt_u32 getConnectionId() override { return m_id; }
  ZTString getOppositeId() override {
    std::lock_guard<std::mutex> g(m_mu);
    return m_opposite;
  }
  zt_u32 getProfileId() override { return m_profile; }
  ZTString getLocalDescription() override {
    std::lock_guard<std::mutex> g(m_mu);
    return m_local;
  }
  ZTString getRemoteDescription() override {
    std::lock_guard<std::mutex> g(m_mu);
    return m_remote;
  }
  zt_signaler_connection_state getState() override { return m_state.load(); }

  void setRemote(const ZTString& d) {
    std::lock_guard<std::mutex> g(m_mu);
    m_remote = d;
  }

  LinkedSignaler* m_owner;
  zt_u32 m_id;
  std::atomic<zt_signaler_connection_state> m_state{TSCS_IDLE};
  std::mutex m_mu;
  ZTString m_opposite, m_local, m_remote;
  zt_u32 m_profile = 0;
  ZTString m_request;  // the CONNECT this incoming call carried
  // The exchange keeps every connection alive, so peers point at each other plainly.
  std::atomic<LinkedConnection*> m_peer{nullptr};
};

// Every signaler of the process, found by a part of its URI.
class LinkedExchange {
 public:
  void add(LinkedSignaler* s) {
    std::lock_guard<std::mutex> g(m_mu);
    m_all.push_back(s);
  }
  LinkedSignaler* find(const ZTString& uri);
  void keep(LinkedConnection* c) {
    std::lock_guard<std::mutex> g(m_mu);
    m_connections.emplace_back(c);
  }

 private:
  std::mutex m_mu;
  std::vector<LinkedSignaler*> m_all;
  std::vector<ZTRefPtr<LinkedConnection>> m_connections;
};

class LinkedSignaler : public ZTSignaler, public ZTEventDriverMsgListener {
 public:
  LinkedSignaler(LinkedExchange& exchange, const char* uri) : m_exchange(exchange), m_uri(uri) { exchange.add(this); }
  ~LinkedSignaler() override { stop(); }

  class Task : public ZTEventDriverArg {
   public:
    explicit Task(std::function<void()> f) : fn(std::move(f)) {}
    std::function<void()> fn;
  };

  // Runs f on the listener's driver.
  void post(std::function<void()> f) {
    std::lock_guard<std::mutex> g(m_mu);
    if (!m_driver) return;
    Task* t = new Task(std::move(f));
    m_driver->postMessage(this, 1, t);
    t->decrease();
  }
  void onPostMessage(ZTEventDriver*, zt_u32, ZTEventDriverArg* arg) override { static_cast<Task*>(arg)->fn(); }
  void onSendMessage(ZTEventDriver*, zt_u32, ZTEventDriverArg*, void*) override {}

  void fireConnectionState(LinkedConnection* c, zt_signaler_connection_state s, zt_signaler_connection_error e) {
    c->m_state = s;
    ZTRefPtr<LinkedConnection> hold(c);
    post([this, hold, s, e] { m_listener->onConnectionState(this, hold.get(), s, e); });
  }

  // The callee's side of a CONNECT: the adapter's incoming-call checks.
  void incoming(LinkedConnection* caller, const ZTString& desc) {
    zt_s32 at = desc.find(kTscpPrefix);
    if (at < 0) return refuse(caller, 400);
    ZTString attr = desc.mid(static_cast<zt_u32>(at) + sizeof(kTscpPrefix) - 1);
    ZTTscpMessageParser parser;
    parser.reset();
    if (m_incoming_password.getLength() != 0) parser.setPwd(m_incoming_password);
    zt_tscp_parse_result r = parser.parse(attr);
    if (r != ZT_TSCP_OK) return refuse(caller, r == ZT_TSCP_AUTH_FAIL ? 403 : (r == ZT_TSCP_NO_PASSWORD ? 406 : 400));
    ZTStringList fields;
    fields.tokenize(parser.getData(), "|", false);
    if (fields.getCount() < 2) return refuse(caller, 400);
    zt_pos pos = fields.getHeadPos();
    fields.getNext(pos);
    ZTString profile = fields.getNext(pos);
    LinkedConnection* c = new LinkedConnection(this, m_next_id++);
    c->m_opposite = caller->m_owner->m_uri;
    c->m_profile = static_cast<zt_u32>(atoi(profile.getString()));
    c->m_remote = desc;
    c->m_request = attr;
    m_exchange.keep(c);
    c->m_peer = caller;
    caller->m_peer = c;
    fireConnectionState(c, TSCS_INCOMING, 0);
    c->decrease();
  }
  void refuse(LinkedConnection* caller, zt_signaler_connection_error code) {
    refused = code;
    caller->m_owner->fireConnectionState(caller, TSCS_DISCONNECTED, code);
  }

  bool setSignalServer(ZTString, zt_u16, ZTString) override { return true; }
  bool setAccountManagingServer(ZTString, zt_u16, ZTString) override { return true; }
  void setIncomingAuthPassword(ZTString p) override { m_incoming_password = p; }
  void setLocalIp(ZTString ip) override { m_local_ip = ip; }
  bool start(ZTSignalerEventListener* listener, ZTEventDriver* driver) override {
    if (!listener || m_local_ip.getLength() == 0) return false;
    std::lock_guard<std::mutex> g(m_mu);
    m_listener = listener;
    m_driver = driver;
    return true;
  }
  void stop() override {
    std::lock_guard<std::mutex> g(m_mu);
    m_driver = nullptr;
  }
  bool createAccount(ZTString, ZTString) override { return false; }
  bool deleteAccount(ZTString, ZTString) override { return false; }
  bool login(ZTString, ZTString, zt_s32) override {
    logins++;
    post([this] { m_listener->onLoggedIn(this); });
    return true;
  }
  bool logout() override {
    logouts++;
    return true;
  }
  bool getBuddyList() override { return true; }
  bool addBuddy(ZTString, ZTString) override { return true; }
  bool modifyBuddy(ZTString, ZTString) override { return true; }
  bool removeBuddy(ZTString) override { return true; }
  bool startSubscription(ZTString) override { return true; }
  bool stopSubscription(ZTString) override { return true; }
  bool sendMessage(ZTString to, ZTString text) override {
    {
      std::lock_guard<std::mutex> g(m_mu);
      sent.emplace_back(to.getString(), text.getString());
    }
    LinkedSignaler* peer = m_exchange.find(to);
    if (peer) {
      ZTString from = m_uri;
      peer->post([peer, from, text] { peer->m_listener->onRecvMessage(peer, from, text); });
    }
    int code = peer ? messageCode.load() : 404;
    post([this, to, text, code] {
      if (code == 200)
        m_listener->onSendMessageSucceeded(this, to, text);
      else
        m_listener->onSendMessageFailed(this, to, text, code);
    });
    return true;
  }
  bool createConnection(ZTRefPtr<ZTSignalerConnection>& ref) override {
    LinkedConnection* c = new LinkedConnection(this, m_next_id++);
    m_exchange.keep(c);
    ref = c;
    c->decrease();
    return true;
  }
  bool getLocalAddress(ZTString& ip, zt_u16* port) override {
    ip = m_local_ip;
    if (port) *port = 0;
    return true;
  }

  std::vector<std::pair<std::string, std::string>> Sent() {
    std::lock_guard<std::mutex> g(m_mu);
    return sent;
  }
  // What getAudioNegoInfo and getVideoNegoInfo of this side's connected calls give.
  void setNegotiated(const TS_CALL_AUDIO_NEGO_INFO* audio, const TS_CALL_VIDEO_NEGO_INFO* video) {
    std::lock_guard<std::mutex> g(m_nego_mu);
    m_has_audio_nego = audio != nullptr;
    if (audio) m_audio_nego = *audio;
    m_has_video_nego = video != nullptr;
    if (video) m_video_nego = *video;
  }

  LinkedExchange& m_exchange;
  ZTString m_uri;
  ZTString m_local_ip;
  ZTString m_incoming_password;
  ZTSignalerEventListener* m_listener = nullptr;
  ZTEventDriver* m_driver = nullptr;
  std::mutex m_mu;
  std::atomic<zt_u32> m_next_id{1};
  std::atomic<int> logins{0}, logouts{0};
  std::atomic<int> refused{0};
  std::atomic<int> messageCode{200};
  std::vector<std::pair<std::string, std::string>> sent;
  std::mutex m_nego_mu;
  bool m_has_audio_nego = false, m_has_video_nego = false;
  TS_CALL_AUDIO_NEGO_INFO m_audio_nego{};
  TS_CALL_VIDEO_NEGO_INFO m_video_nego{};
};

inline LinkedSignaler* LinkedExchange::find(const ZTString& uri) {
  std::lock_guard<std::mutex> g(m_mu);
  for (LinkedSignaler* s : m_all)
    if (uri.find(s->m_uri) >= 0 || s->m_uri.find(uri) >= 0) return s;
  return nullptr;
}

inline ZTString WithTscpLine(const ZTString& desc, const ZTString& tscp) {
  ZTString out = desc;
  out += kTscpPrefix;
  out += tscp;
  out += "\r\n";
  return out;
}

inline bool LinkedConnection::connect(ZTString oppositeId, zt_u32 profileId, ZTString localDescription,
                                      ZTString password) {
  if (m_state.load() != TSCS_IDLE) return false;
  ZTTscpMessageReqFormatter f;
  f.reset();
  f.setMethod(ZT_TSCP_CONNECT);
  f.setPwd(password);
  ZTString data;
  data.format("%u|%u", m_id, profileId);
  f.setData(data);
  ZTString request;
  if (!f.format(request)) return false;
  LinkedSignaler* callee = m_owner->m_exchange.find(oppositeId);
  {
    std::lock_guard<std::mutex> g(m_mu);
    m_opposite = oppositeId;
    m_local = WithTscpLine(localDescription, request);
  }
  m_state = TSCS_ALERTING;
  if (!callee) {
    m_owner->fireConnectionState(this, TSCS_DISCONNECTED, 404);
    return true;
  }
  ZTString desc = getLocalDescription();
  ZTRefPtr<LinkedConnection> hold(this);
  callee->post([callee, hold, desc] { callee->incoming(hold.get(), desc); });
  return true;
}

// The callee's description with its TSCP response to the CONNECT it was offered.
inline bool LinkedConnection::getAudioNegoInfo(TS_CALL_AUDIO_NEGO_INFO* info) {
  std::lock_guard<std::mutex> g(m_owner->m_nego_mu);
  if (m_state.load() != TSCS_CONNECTED || !m_owner->m_has_audio_nego) return false;
  *info = m_owner->m_audio_nego;
  return true;
}

inline bool LinkedConnection::getVideoNegoInfo(TS_CALL_VIDEO_NEGO_INFO* info) {
  std::lock_guard<std::mutex> g(m_owner->m_nego_mu);
  if (m_state.load() != TSCS_CONNECTED || !m_owner->m_has_video_nego) return false;
  *info = m_owner->m_video_nego;
  return true;
}

inline bool LinkedConnection::answer(const ZTString& localDescription) {
  ZTTscpMessageResFormatter f;
  f.reset();
  if (!f.setRequestMessage(m_request)) return false;
  f.setCode(ZT_TSCP_OK, 0);
  ZTString data;
  data.format("%u|", m_id);
  f.setData(data);
  ZTString response;
  if (!f.format(response)) return false;
  std::lock_guard<std::mutex> g(m_mu);
  m_local = WithTscpLine(localDescription, response);
  return true;
}

inline bool LinkedConnection::accept(ZTString localDescription) {
  if (m_state.load() != TSCS_INCOMING || !answer(localDescription)) return false;
  m_state = TSCS_ACCEPTED;
  LinkedConnection* caller = m_peer.load();
  caller->setRemote(getLocalDescription());
  caller->m_owner->fireConnectionState(caller, TSCS_CONNECTED, 0);
  m_owner->fireConnectionState(this, TSCS_CONNECTED, 0);
  return true;
}

inline bool LinkedConnection::alerting(zt_u16 code, ZTString localDescription) {
  if (m_state.load() != TSCS_INCOMING) return false;
  if (code == 180) return true;
  if (code != 183 || !answer(localDescription)) return false;
  LinkedConnection* caller = m_peer.load();
  caller->setRemote(getLocalDescription());
  caller->m_owner->fireConnectionState(caller, TSCS_ALERTING, 0);
  m_owner->fireConnectionState(this, TSCS_ALERTING, 0);
  return true;
}

inline bool LinkedConnection::close(zt_u16 code) {
  zt_signaler_connection_state s = m_state.load();
  if (s == TSCS_IDLE || s == TSCS_DISCONNECTED) return false;
  LinkedConnection* peer = m_peer.load();
  // A refused offer tells the caller the code; a hang-up ends both sides without one.
  zt_signaler_connection_error toPeer = s == TSCS_INCOMING ? code : 0;
  if (peer && peer->getState() != TSCS_DISCONNECTED) peer->m_owner->fireConnectionState(peer, TSCS_DISCONNECTED, toPeer);
  m_owner->fireConnectionState(this, TSCS_DISCONNECTED, 0);
  return true;
}

}  // namespace clienttest

#endif
