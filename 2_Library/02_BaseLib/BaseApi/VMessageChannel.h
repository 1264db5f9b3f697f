// The broadcast board behind IBaseApi::GetMessageChannel: listener identifiers in
// registration order and one last-value record per identifier ever sent.
#ifndef BASEAPI_VMESSAGECHANNEL_H
#define BASEAPI_VMESSAGECHANNEL_H

#include <stdint.h>

#include "BaseApi/IVMessageChannel.h"
#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"

class VMessageChannel : public IVMessageChannel {
 public:
  struct LastMessage {
    VString messageId;
    uint32_t value;
  };

  VMessageChannel() = default;
  virtual ~VMessageChannel() = default;
  VMessageChannel(const VMessageChannel&) = delete;
  VMessageChannel& operator=(const VMessageChannel&) = delete;

  bool AddListener(IVMessageChannelListener* listener) override;
  bool RemoveListener(IVMessageChannelListener* listener) override;
  void SendMessage(VString messageId, uint32_t value) override;
  bool GetLastMessage(VString messageId, uint32_t& value) override;

  // The record of messageId gets value, or a new record is appended.
  void SetLastMessage(VString messageId, uint32_t value);

 private:
  Vector<uint64_t> m_listeners;
  Vector<LastMessage> m_lastMessages;
};

#endif
