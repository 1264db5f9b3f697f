// The connectivity checks of one ICE connection: pairs local and remote candidates, checks the
// waiting pairs every 100 ms, answers the peer's checks and settles on one pair (the
// controlling side nominates the valid pair of highest priority with the selection datagram,
// the controlled side accepts the pair the datagram arrives on). Created and driven by the
// connection on its event-driver thread; the ports report to it there.
#ifndef ZT_ICE_CHECKER_H
#define ZT_ICE_CHECKER_H

#include "ZTCandidate.h"
#include "ZTEventDriverMsgListener.h"
#include "ZTLinkedList.h"
#include "ZTObject.h"
#include "ZTString.h"
#include "ZTSturnMessage.h"
#include "ZTTimerListener.h"

class ZTEventDriver;
class ZTIceConnection;
class ZTIcePort;
class ZTKiceDescFormatter;
class ZTKiceDescParser;
class ZTTimer;

class ZTIceChecker : public ZTObject, public ZTTimerListener, public ZTEventDriverMsgListener {
 public:
  static const zt_u32 kTickMs = 100;
  // How long the controlling side holds a valid pair back while a pair of higher priority is
  // still being checked: two retransmission steps of a check, so one lost check or answer on
  // the better path does not cost it the call.
  static const zt_u32 kNominationWaitMs = 1000;

  // RFC 8445 6.1.2.3 pair priority from the candidate types (5.1.2.2 type preferences, one
  // local preference and component), the controlling side's candidate first.
  static zt_u64 pairPriority(zt_candidate_type controlling, zt_candidate_type controlled);

  ZTIceChecker();
  ~ZTIceChecker() override;
  ZTIceChecker(const ZTIceChecker&) = delete;
  ZTIceChecker& operator=(const ZTIceChecker&) = delete;

  void onTimer(ZTTimer* timer) override;
  void onSendMessage(ZTEventDriver* driver, zt_u32 message, ZTEventDriverArg* arg, void* data) override;
  void onPostMessage(ZTEventDriver*, zt_u32, ZTEventDriverArg*) override {}

  zt_bool create(ZTIceConnection* connection, ZTEventDriver* driver, ZTString localUfrag,
                 ZTKiceDescFormatter* formatter, ZTKiceDescParser* parser);
  void destroy();
  zt_bool setRole(zt_connection_role role);
  zt_bool startCheck(zt_connection_role role, zt_u32 relayDelayMs);
  void stopCheck();
  void setGatherDone() { m_gather_done = true; }
  void setEndCandidate() { m_end_candidate = true; }
  zt_bool addLocalCandidate(ZTIcePort* port, zt_candidate_type type, zt_transport_type transport, ZTString address,
                            zt_u16 portNumber);
  zt_bool updateLocalCandidate(ZTIcePort* port, zt_candidate_type type, zt_transport_type transport,
                               ZTString address, zt_u16 portNumber);
  zt_bool addRemoteCandidate(zt_candidate_type type, zt_transport_type transport, ZTString address,
                             zt_u16 portNumber, bool update, bool end);
  zt_bool createCandidatePairs();

  // Virtual so that a port can be tested against a recording checker.
  virtual void handleCheckingReqeust(ZTIcePort* port, ZTSturnMessage* request, ZTString address, zt_u16 portNumber);
  virtual void handleCheckingResponse(ZTCandidatePair* pair, ZTString mapped, zt_u16 mappedPort, ZTString source,
                                      zt_u16 sourcePort, bool success);
  virtual void handleDummyData(ZTIcePort* port, ZTString address, zt_u16 portNumber, ZTString text);
  void printCheckListState();

  // Read-only views for the connection and tests.
  ZTLinkedList* getCheckList() const { return m_check_list; }
  ZTLinkedList* getLocalCandidates() const { return m_local_candidates; }
  ZTLinkedList* getRemoteCandidates() const { return m_remote_candidates; }
  zt_connection_role getRole() const { return m_role; }
  bool isCompleted() const { return m_completed; }
  bool isStarted() const { return m_started; }
  bool isRelayAllowed() const { return m_relay_allowed; }
  bool isEndCandidate() const { return m_end_candidate; }
  bool isGatherDone() const { return m_gather_done; }

 private:
  void check();
  ZTCandidatePair* getNextCheckPair(bool skipRelayed);
  void sendCheck(ZTCandidatePair* pair);
  bool isAllPairFailed();
  zt_u64 priorityOf(const ZTCandidatePair* pair) const;
  // Controlling side: nominates the best valid pair, unless a better one is still being
  // checked and the wait has not run out (timedOut).
  void nominateBest(bool timedOut);
  void nominate(ZTCandidatePair* pair);
  static bool checkCandidateValues(zt_candidate_type type, zt_transport_type transport, const ZTString& address,
                                   zt_u16 portNumber);
  // The checks a local candidate passes (redundant: already known, nothing to do).
  bool checkLocal(ZTIcePort* port, zt_candidate_type type, zt_transport_type transport, const ZTString& address,
                  zt_u16 portNumber, bool* redundant);
  ZTCandidate* findCandidate(ZTLinkedList* list, const ZTString& address, zt_u16 portNumber);
  ZTCandidate* findCandidate(ZTLinkedList* list, ZTIcePort* port);
  ZTCandidatePair* findPair(ZTIcePort* port, const ZTString& address, zt_u16 portNumber);
  ZTCandidatePair* findPair(const ZTString& localAddress, zt_u16 localPort, const ZTString& remoteAddress,
                            zt_u16 remotePort);
  void insertPair(ZTCandidatePair* pair);
  void printTitled(const char* title, char rule);

  ZTEventDriver* m_driver;
  ZTTimer* m_check_timer;
  zt_u32 m_relay_delay;
  ZTTimer* m_relay_timer;
  ZTTimer* m_nomination_timer;
  bool m_nomination_waiting;
  ZTLinkedList* m_local_candidates;
  ZTLinkedList* m_remote_candidates;
  ZTLinkedList* m_check_list;
  ZTIceConnection* m_connection;
  ZTKiceDescFormatter* m_formatter;
  ZTKiceDescParser* m_parser;
  zt_connection_role m_role;
  bool m_relay_allowed;
  bool m_started;
  bool m_completed;
  bool m_end_candidate;
  bool m_gather_done;
  ZTString m_local_ufrag;
};

#endif
