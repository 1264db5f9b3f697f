#include "ZTIceChecker.h"

#include "ZTIcePort.h"

void ZTIceChecker::onSendMessage(ZTEventDriver*, zt_u32 message, ZTEventDriverArg* arg, void*) {
  if (message != ZT_ICE_MSG_DUMMY || !arg) return;
  ZTHandleDummyData* dummy = static_cast<ZTHandleDummyData*>(arg);
  handleDummyData(dummy->m_port, dummy->m_address, dummy->m_source_port, dummy->m_content);
}
