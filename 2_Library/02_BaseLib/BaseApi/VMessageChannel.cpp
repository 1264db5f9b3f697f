/*
 * Delivers a message to the registered listeners and remembers the last value sent per message
 * identifier. Listeners are held by identifier, not pointer, and looked up in the listener manager
 * at each send, so one that no longer resolves is logged and dropped instead of called.
 */
#include "VMessageChannel.h"

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVListenerMgr.h"
#include "BaseApi/VLog.h"

namespace {

#define CHANNEL_LOG(call, ...) V_LOG(call, "", 1, 0xFFFFFFFFu, __VA_ARGS__)

}  // namespace

bool VMessageChannel::AddListener(IVMessageChannelListener* listener) {
  if (!listener) return false;
  uint64_t id = listener->GetID();
  // Registering twice succeeds without a second entry, so a listener gets each message once.
  if (m_listeners.Have(id)) return true;
  return m_listeners.PushBack(id);
}

bool VMessageChannel::RemoveListener(IVMessageChannelListener* listener) {
  if (!listener) return false;
  return m_listeners.Remove(listener->GetID());
}

void VMessageChannel::SendMessage(VString messageId, uint32_t value) {
  IVListenerMgr* registry = IBaseApi::GetBaseFactory()->GetListenerManager();
  // The walk runs over a copy, so that a callback adding or removing listeners (itself or
  // another) neither shifts the walk nor makes it call anyone twice.
  Vector<uint64_t> walk = m_listeners;
  // Backwards, so the latest registered listener is called first.
  for (uint32_t i = walk.Size(); i-- > 0;) {
    uint64_t id = walk[i];
    if (id != 0 && !m_listeners.Have(id)) continue;  // removed during this walk
    IVMessageChannelListener* listener =
        id != 0 ? dynamic_cast<IVMessageChannelListener*>(registry->Get(id)) : nullptr;
    if (listener) {
      listener->OnChannelMessage(messageId, value);
    } else {
      CHANNEL_LOG(ERR, "%p, Listener(%d) is NULL", static_cast<void*>(this), static_cast<int>(i));
      m_listeners.Remove(id);
    }
  }
  // Stored after the walk: a callback asking GetLastMessage for this identifier does not yet see
  // the value being delivered.
  SetLastMessage(messageId, value);
}

// When there is no record, value is left untouched.
bool VMessageChannel::GetLastMessage(VString messageId, uint32_t& value) {
  for (uint32_t i = 0; i < m_lastMessages.Size(); ++i) {
    if (m_lastMessages[i].messageId == messageId) {
      value = m_lastMessages[i].value;
      return true;
    }
  }
  CHANNEL_LOG(INFO, "%s messageId=%s does not exist", "GetLastMessage", messageId.GetConstData());
  return false;
}

void VMessageChannel::SetLastMessage(VString messageId, uint32_t value) {
  for (uint32_t i = 0; i < m_lastMessages.Size(); ++i) {
    if (m_lastMessages[i].messageId == messageId) {
      m_lastMessages[i].value = value;
      return;
    }
  }
  m_lastMessages.PushBack(LastMessage{messageId, value});
}
