// One complaint a peer can make us repeat at will (a stranger's bad datagrams): the first of
// each period is logged, the others only counted. The next one logged after the period says
// how many went unsaid; when none comes, the count is written on its own when the period ends
// (a timer of the pump), when the client stops (SayAllUnsaid) or when it is destroyed, so
// nobody can fill the log and no count is lost. Made by its owner, one per complaint; used on
// the pumping thread. Time is QH_TmGetMilisec's.
#ifndef BASEAPI_VREPEATEDLINE_H
#define BASEAPI_VREPEATEDLINE_H

#include <stdint.h>

#include "BaseApi/IVTimer.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"

class VRepeatedLine : public IVTimerListener {
 public:
  // The count line written at the period's end is an information line of this module,
  // category and sub-mask: "<what> (N more like it in the last S s)", and the last detail.
  explicit VRepeatedLine(const char* what, const char* module = "BaseApi",
                         uint32_t category = 1, uint32_t subMask = 0xFFFFFFFFu,
                         uint32_t periodMs = 10000);
  ~VRepeatedLine() override;
  VRepeatedLine(const VRepeatedLine&) = delete;
  VRepeatedLine& operator=(const VRepeatedLine&) = delete;

  // Whether this occurrence is to be logged. When it is, the text to append to its line: empty,
  // or " (N more like it in the last S s)" for the ones left unsaid since the last logged one.
  bool Take(VString* unsaid);
  // The count line's text from now on (what a period already counted is said with it).
  void SetWhat(const char* what) { m_what = what ? what : ""; }
  // The count line is a warning (one an operator at WARN must see), not an information line.
  void SetWarning(bool on) { m_warning = on; }
  // What the occurrence just taken said (its reason): the count line ends with the last one,
  // ", the last: <detail>".
  void SetLast(const VString& detail) { m_last = detail; }

  int OnTimer(IVTimer* timer) override;

  // Writes the count of every line that has one unsaid now and ends its period: the client
  // stops, and its timers with it.
  static void SayAllUnsaid();

 private:
  void SayUnsaid();
  VString Unsaid(int64_t now) const;
  void ArmForPeriodEnd(int64_t now);

  const char* m_what;
  const char* m_module;
  uint32_t m_category;
  uint32_t m_subMask;
  uint32_t m_periodMs;
  bool m_open = false;
  int64_t m_since = 0;
  uint32_t m_unsaid = 0;
  bool m_warning = false;
  VString m_last;
  VRefPtr<IVTimer> m_timer;
  VRepeatedLine* m_next = nullptr;  // the live lines, for SayAllUnsaid
  VRepeatedLine* m_prev = nullptr;
};

#endif
