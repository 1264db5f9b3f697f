// Feeds arbitrary bytes to the DHCPv6 reply reader in a stream of exactly their size, then reads
// the server lists of what it made. The debug heap must be back at its starting total after
// every input.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVStream.h"
#include "BaseApi/VNew.h"
#include "BaseApi/VRefPtr.h"
#include "NetUtilApi/Dhcp6Packet.h"
#include "NetUtilFactory.h"
#include "android/log_capture.h"

namespace {

int HeapLive() {
  int total = 0;
  IVMemAlloc_Get()->GetHeapSize(&total, nullptr);
  return total;
}

void Exercise(const uint8_t* data, size_t size) {
  VRefPtr<IVStream> in;
  IBaseApi::GetBaseFactory()->CreateStream(&in);
  if (in.IsNull() || !in->Allocate(static_cast<uint32_t>(size ? size : 1))) abort();
  if (size) in->Write(data, static_cast<int>(size));
  VRefPtr<Dhcp6Packet> packet;
  if (NetUtilFactory::Get()->CreateDhcp6Packet(&packet) != 0) abort();
  packet->Decode(in.Get());
  size_t sum = 0;
  for (uint32_t i = 0; i < packet->options.Size(); ++i) {
    Vector<VString> list;
    if (auto* d = dynamic_cast<IDhcp6OptionDns*>(packet->options[i].Get())) d->GetDnsServerList(list);
    if (auto* s = dynamic_cast<IDhcp6OptionSip*>(packet->options[i].Get())) s->GetSipServerList(list);
    for (uint32_t k = 0; k < list.Size(); ++k) sum += list[k].GetLength();
  }
  volatile size_t keep = sum;
  (void)keep;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Lazily made process-wide state (the logger among it) is made once before measuring.
  static bool ready = [] {
    qxplatform::LogSetEcho(false);  // refusals log a line per input
    static const uint8_t kShort[4] = {7, 1, 2, 3};
    Exercise(kShort, sizeof kShort);
    Exercise(kShort, 0);  // a refusal: the logger's first line
    return true;
  }();
  (void)ready;
  int before = HeapLive();
  Exercise(data, size);
  if (HeapLive() != before) abort();
  return 0;
}
