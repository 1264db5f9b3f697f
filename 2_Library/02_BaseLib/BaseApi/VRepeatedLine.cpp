#include "BaseApi/VRepeatedLine.h"

#include <mutex>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVTimerManager.h"
#include "BaseApi/VLog.h"
#include "QH_Time.h"

namespace {

// The live lines; made and destroyed on the pump, but some are a function's statics.
std::mutex& LiveLock() {
  static std::mutex* const lock = new std::mutex;
  return *lock;
}
VRepeatedLine* g_live = nullptr;

}  // namespace

VRepeatedLine::VRepeatedLine(const char* what, const char* module, uint32_t category,
                             uint32_t subMask, uint32_t periodMs)
    : m_what(what ? what : ""),
      m_module(module ? module : ""),
      m_category(category),
      m_subMask(subMask),
      m_periodMs(periodMs) {
  std::lock_guard<std::mutex> hold(LiveLock());
  m_next = g_live;
  if (g_live) g_live->m_prev = this;
  g_live = this;
}

VRepeatedLine::~VRepeatedLine() {
  {
    std::lock_guard<std::mutex> hold(LiveLock());
    if (m_prev) m_prev->m_next = m_next;
    if (m_next) m_next->m_prev = m_prev;
    if (g_live == this) g_live = m_next;
  }
  SayUnsaid();
  if (!m_timer.IsNull()) IBaseApi::GetBaseFactory()->GetTimerManager()->KillTimer(m_timer.Get());
}

void VRepeatedLine::SayAllUnsaid() {
  std::lock_guard<std::mutex> hold(LiveLock());
  for (VRepeatedLine* line = g_live; line; line = line->m_next) {
    line->SayUnsaid();
    if (!line->m_timer.IsNull()) {
      IBaseApi::GetBaseFactory()->GetTimerManager()->KillTimer(line->m_timer.Get());
    }
  }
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
  SayUnsaid();
  return 0;
}

void VRepeatedLine::SayUnsaid() {
  if (m_unsaid > 0) {
    int64_t now = QH_TmGetMilisec();
    VString unsaid = Unsaid(now);
    if (!m_last.IsEmpty()) unsaid += VString::Format(", the last: %s", m_last.GetConstData());
    if (m_warning) {
      V_LOG(WARN, m_module, m_category, m_subMask, "%s%s", m_what, unsaid.GetConstData());
    } else {
      V_LOG(INFO, m_module, m_category, m_subMask, "%s%s", m_what, unsaid.GetConstData());
    }
  }
  // The next one starts a period of its own and is logged at once.
  m_unsaid = 0;
  m_open = false;
}
