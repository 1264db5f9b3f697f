#include "ZTQuorvixCallConnection.h"

#include "ZTIceEngine.h"

ZTQuorvixCallConnection::~ZTQuorvixCallConnection() {
  if (m_ice_connection >= 0) ZTIceEngine::getSingleton().destroyConnection(m_ice_connection);
  m_connection.decrease_ref();
}

zt_signaler_connection_state ZTQuorvixCallConnection::signalState() const {
  return m_connection.isNull() ? TSCS_IDLE : m_connection.get()->getState();
}
