// Process-wide broadcast board: SendMessage hands a text identifier and a number to every
// registered listener at once, on the caller's thread, and keeps the last value per
// identifier. The singleton of IBaseApi::GetMessageChannel; only the pumping thread calls it.
#ifndef BASEAPI_IVMESSAGECHANNEL_H
#define BASEAPI_IVMESSAGECHANNEL_H

#include <stdint.h>

#include "BaseApi/VListener.h"
#include "BaseApi/VString.h"

// Held by its identifier: a listener destroyed while registered is dropped, never called.
class IVMessageChannelListener : public VListener {
 public:
  virtual void OnChannelMessage(VString messageId, uint32_t value) = 0;
};

// Not reference counted through this interface: the channel lives as long as the library.
class IVMessageChannel {
 public:
  // True when registered, also when it already was.
  virtual bool AddListener(IVMessageChannelListener* listener) = 0;
  // True when it was registered.
  virtual bool RemoveListener(IVMessageChannelListener* listener) = 0;
  // Calls the listeners, last registered first, then records the value. Listeners added
  // during the call wait for the next message; one removed during it is not called.
  virtual void SendMessage(VString messageId, uint32_t value) = 0;
  // The last value sent under messageId; false (value untouched) when none was.
  virtual bool GetLastMessage(VString messageId, uint32_t& value) = 0;

 protected:
  ~IVMessageChannel() = default;
};

#endif
