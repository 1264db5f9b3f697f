#include "BaseApi/VRepeatedLine.h"

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVTimerManager.h"
#include "BaseApi/VLog.h"
#include "QH_Time.h"

VRepeatedLine::VRepeatedLine(const char* what, const char* module, uint32_t category,
                             uint32_t subMask, uint32_t periodMs)
    : m_what(what ? what : ""),
      m_module(module ? module : ""),
      m_category(category),
      m_subMask(subMask),
      m_periodMs(periodMs) {}

VRepeatedLine::~VRepeatedLine() {
  if (!m_timer.IsNull()) IBaseApi::GetBaseFactory()->GetTimerManager()->KillTimer(m_timer.Get());
}

VString VRepeatedLine::Unsaid(int64_t now) const {
  if (m_unsaid == 0) return VString();
  return VString::Format(" (%u more like it in the last %u s)", m_unsaid,
                         static_cast<uint32_t>((now - m_since) / 1000));
}

bool VRepeatedLine::Take(VString* unsaid) {
  int64_t now = QH_TmGetMilisec();
  // A clock set back closes the period too.
  if (m_open && now >= m_since && now - m_since < static_cast<int64_t>(m_periodMs)) {
    if (m_unsaid++ == 0) ArmForPeriodEnd(now);
    return false;
  }
  if (unsaid) *unsaid = Unsaid(now);
  m_unsaid = 0;
  m_open = true;
  m_since = now;
  return true;
}

void VRepeatedLine::ArmForPeriodEnd(int64_t now) {
  IBaseApi* base = IBaseApi::GetBaseFactory();
  if (m_timer.IsNull() && (!base->CreateTimer(&m_timer) || m_timer.IsNull())) return;
  int64_t left = m_since + static_cast<int64_t>(m_periodMs) - now;
  base->GetTimerManager()->SetTimer(m_timer.Get(), left > 0 ? static_cast<int>(left) : 0, this,
                                    false);
}

int VRepeatedLine::OnTimer(IVTimer*) {
  if (m_unsaid == 0) return 0;
  int64_t now = QH_TmGetMilisec();
  VString unsaid = Unsaid(now);
  V_LOG(INFO, m_module, m_category, m_subMask, "%s%s", m_what, unsaid.GetConstData());
  // The next one starts a period of its own and is logged at once.
  m_unsaid = 0;
  m_open = false;
  return 0;
}
