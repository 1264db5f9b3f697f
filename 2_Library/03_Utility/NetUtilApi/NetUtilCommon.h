// What the network discovery classes share: their log macro (empty module, category 1, every
// mask bit), the base clock and a one-shot timer made anew at every arming.
#ifndef NETUTILAPI_NETUTILCOMMON_H
#define NETUTILAPI_NETUTILCOMMON_H

#include <stdint.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVLocalAddrManager.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/IVTimer.h"
#include "BaseApi/IVTimerManager.h"
#include "BaseApi/VLog.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"
#include "NetUtilApi/DnsPacket.h"
#include "NetUtilApi/DnsTypes.h"
#include "QH_Time.h"

#define NET_LOG(call, ...) V_LOG(call, "", 1, 0xFFFFFFFFu, __VA_ARGS__)

namespace netutil {

inline unsigned long long Now() { return static_cast<unsigned long long>(QH_TmGetMilisec()); }

inline IVTimerManager* Timers() { return IBaseApi::GetBaseFactory()->GetTimerManager(); }

// Cancels and drops timer, then arms a new one once for ms with listener.
inline bool ArmNewTimer(VRefPtr<IVTimer>& timer, int ms, IVTimerListener* listener) {
  if (!timer.IsNull()) Timers()->KillTimer(timer.Get());
  timer = nullptr;
  if (!IBaseApi::GetBaseFactory()->CreateTimer(&timer) || timer.IsNull()) return false;
  return Timers()->SetTimer(timer.Get(), ms, listener, false);
}

// The main local address for -1, else the one at index; null when there is none.
V_LocalIP* LocalIp(int index);

// A socket address of the text's IP version with port; null when the text is no address.
VRefPtr<IVSockAddr> MakeAddress(VString text, unsigned short port);

// Address text and port of a received datagram's sender.
bool SenderOf(const sockaddr_storage& from, VString& text, unsigned short& port);

// Index of the first server with that address text and port, or -1.
int FindServer(const Vector<VRefPtr<IVSockAddr> >& servers, VString address, unsigned short port);

// A query of one question (name, type, class 1) with RD set and an unpredictable identifier
// (RFC 5452); 0, 11 without memory, 12 without randomness.
int NewDnsQuery(DnsPacket** out, VString name, DnsType type);

// Reads length bytes as the answer to query: true when they are one, which is a response
// (QR set) with the query's ID and its question (the name in any letter case, RFC 4343; the
// type and the class; RFC 5452 9.1). response then holds what was read and decoded the
// reader's code (0, 9, 10 or 11).
bool ReadAnswer(const unsigned char* data, int length, const DnsPacket& query,
                VRefPtr<DnsPacket>& response, int& decoded);

// TC: the server could not fit its answer into the datagram (RFC 1035 4.1.1).
inline bool Truncated(const DnsPacket& response) { return (response.flags[0] & 0x02) != 0; }

// SERVFAIL and REFUSED tell of this server, not of the name: another server may answer.
inline bool AskNextServer(const DnsPacket& response) {
  unsigned rcode = response.flags[1] & 0x0Fu;
  return rcode == 2 || rcode == 5;
}

// A SERVFAIL or REFUSED of the server at index while the one at current is asked: late word of a
// server already given up on, which says nothing of the query the next one is answering.
inline bool LateServerFailure(int index, int current, int decoded, const DnsPacket& response) {
  return index != current && decoded == DNS_ERR_SERVER && AskNextServer(response);
}

// Keeps of the answer section only what answers the question: the records of the name asked
// and of the aliases its CNAMEs lead to (RFC 1034 3.6.2); any other owner's records are the
// server's word on a name nobody asked about (RFC 2181 5.4.1). The count dropped.
uint32_t KeepAnswersToTheQuestion(DnsPacket& response);

// What of a response a cache may keep (RFC 2181 5.4.1): the answer records of the question's
// name and of the aliases its CNAMEs lead to, and the additional records of names that these
// (and such additional SRV records) point at, none kept past the shortest answer TTL. Nothing of
// the authority section, nor any record of another name.
void CacheableRecords(DnsPacket& response, Vector<VRefPtr<IDnsResourceRecord> >& out);

}  // namespace netutil

#endif
