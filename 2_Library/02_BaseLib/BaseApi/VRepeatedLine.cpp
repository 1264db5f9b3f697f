#include "BaseApi/VRepeatedLine.h"

#include "QH_Time.h"

bool VRepeatedLine::Take(VString* unsaid) {
  int64_t now = QH_TmGetMilisec();
  // A clock set back closes the period too.
  if (m_open && now >= m_since && now - m_since < static_cast<int64_t>(m_periodMs)) {
    ++m_unsaid;
    return false;
  }
  if (unsaid) {
    *unsaid = m_unsaid == 0 ? VString()
                            : VString::Format(" (%u more like it in the last %u s)", m_unsaid,
                                              static_cast<uint32_t>((now - m_since) / 1000));
  }
  m_unsaid = 0;
  m_open = true;
  m_since = now;
  return true;
}
