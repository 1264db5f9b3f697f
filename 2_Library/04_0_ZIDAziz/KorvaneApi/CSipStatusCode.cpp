#include "CSipStatusCode.h"
#include "KorvaneStage.h"

#include <stdint.h>
#include <string.h>

#include "KorvanePut.h"
#include "sappend.h"

namespace {

struct ReasonRecord {
  int16_t code;
  const char* text;
};

// The last record makes code 0 the empty text.
constexpr ReasonRecord kReasons[] = {
    {100, "Trying"},
    {180, "Ringing"},
    {181, "Call is Being Forwarded"},
    {182, "Queued"},
    {183, "Session Progress"},
    {200, "OK"},
    {202, "Accepted"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Moved Temporarily"},
    {303, "See Other"},
    {305, "Use Proxy"},
    {380, "Alternative Service"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {413, "Request Entity Too Large"},
    {414, "Request-URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Unsupported URI Scheme"},
    {420, "Bad Extension"},
    {422, "Session Interval Too Small"},
    {423, "Interval Too Brief"},
    {480, "Temporarily Unavailable"},
    {481, "Call Leg/Transaction Does Not Exist"},
    {482, "Loop Detected"},
    {483, "Too Many Hops"},
    {484, "Address Incomplete"},
    {485, "Ambiguous"},
    {486, "Busy Here"},
    {487, "Request Terminated"},
    {488, "Not Acceptable Here"},
    {489, "Bad Event"},
    {491, "Request Pending"},
    {493, "Undecipherable"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Server Time-out"},
    {505, "Version Not Supported"},
    {513, "Message Too Large"},
    {600, "Busy Everywhere"},
    {603, "Decline"},
    {604, "Does Not Exist Anywhere"},
    {606, "Not Acceptable"},
    {610, "Already Went Out"},
    {0, ""},
};

// Every response looks its code up once or twice: by code, the record's place plus one (0 for
// none); the first record of a code wins.
constexpr int kIndexedCodes = 700;
struct ReasonIndex {
  uint8_t at[kIndexedCodes];
  constexpr ReasonIndex() : at() {
    constexpr int count = static_cast<int>(sizeof kReasons / sizeof kReasons[0]);
    static_assert(count < 255, "places fit a byte");
    for (int i = count - 1; i >= 0; --i) {
      if (kReasons[i].code >= 0 && kReasons[i].code < kIndexedCodes) {
        at[kReasons[i].code] = static_cast<uint8_t>(i + 1);
      }
    }
  }
};
constexpr ReasonIndex kReasonIndex{};
static_assert([] {
  for (const ReasonRecord& record : kReasons) {
    if (record.code < 0 || record.code >= kIndexedCodes) return false;
  }
  return true;
}(), "every code of the table is indexed");

const char* ReasonText(uint16_t code) {
  int at = code < kIndexedCodes ? kReasonIndex.at[code] : 0;
  return at != 0 ? kReasons[at - 1].text : "Unknown code";
}

}  // namespace

VString ISipStatusCode::GetReasonString(uint16_t code) { return VString(ReasonText(code)); }

int CSipStatusCode::MakeReasonString(int code, char* buffer) {
  return sappend(buffer, ReasonText(static_cast<uint16_t>(code)));
}

int CSipStatusCode::Encode(char* buffer) {
  // One cursor: the window's room is found once, not per step.
  korvane::Cursor out(buffer);
  out.Number(static_cast<uint32_t>(m_code));
  out.Char(' ');
  if (m_tableReason) {
    out.CText(m_tableReason);
  } else if (!m_reason.IsEmpty()) {
    // A reason received or set is written as it stands; the sub-reason only with the table's.
    out.CText(m_reason.GetConstData());
  } else {
    out.Add(MakeReasonString(m_code, out.Here()));
    if (!m_subReason.IsEmpty()) {
      out.Literal(", ");
      out.CText(m_subReason.GetConstData());
    }
  }
  return out.Finish();
}

int CSipStatusCode::c_enum() { return m_code; }

void CSipStatusCode::put_Code(int code) { m_code = code; }

void CSipStatusCode::put_Reason(char const* reason) {
  // The table's own phrase of the code (what nearly every response carries) is held as the
  // table's text: written as it stands all the same, without a copy.
  m_tableReason = nullptr;
  if (reason && reason[0] != '\0') {
    const char* phrase = ReasonText(static_cast<uint16_t>(m_code));
    if (strcmp(phrase, reason) == 0) {
      m_tableReason = phrase;
      m_reason.Clear();
      return;
    }
  }
  if (reason) {
    m_reason = reason;
  } else {
    m_reason.Clear();
  }
}

void CSipStatusCode::put_SubReason(char const* subReason) {
  if (subReason) {
    m_subReason = subReason;
  } else {
    m_subReason.Clear();
  }
}
