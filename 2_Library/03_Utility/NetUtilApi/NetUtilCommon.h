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

}  // namespace netutil

#endif
