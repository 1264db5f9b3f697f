#include "KorvaneApi/CSipHeader.h"

#include "KorvaneLog.h"
#include "NameTable.h"

const char* const CSipHeader::m_Table[HEADER_SIZE] = {
    "Accept",
    "Accept-Contact",
    "Accept-Encoding",
    "Accept-Language",
    "Alert-Info",
    "Allow",
    "Allow-Events",
    "Authentication-Info",
    "Authorization",
    "Call-ID",
    "Call-Info",
    "Contact",
    "Content-Disposition",
    "Content-Encoding",
    "Content-Language",
    "Content-Length",
    "Content-Type",
    "CSeq",
    "Date",
    "Error-Info",
    "Event",
    "Expires",
    "From",
    "In-Reply-To",
    "Max-Forwards",
    "MIME-Version",
    "Min-Expires",
    "Min-SE",
    "Organization",
    "Privacy",
    "P-Preferred-Identity",
    "P-Access-Network-Info",
    "P-Alerting-Mode",
    "P-Asserted-Identity",
    "P-Associated-URI",
    "P-Called-Party-ID",
    "Priority",
    "Proxy-Authenticate",
    "Proxy-Authorization",
    "Proxy-Require",
    "RAck",
    "Reason",
    "Record-Route",
    "Refer-To",
    "Referred-By",
    "Replaces",
    "Reply-To",
    "Require",
    "Retry-After",
    "Route",
    "RSeq",
    "Server",
    "Service-Route",
    "Session-Expires",
    "SIP-ETag",
    "Subject",
    "Subscription-State",
    "Supported",
    "Timestamp",
    "To",
    "Unsupported",
    "User-Agent",
    "Via",
    "Warning",
    "WWW-Authenticate",
};

namespace {

// Header number of each compact form, by lower-case letter; -1 for letters that are none.
int CompactForm(char letter) {
  if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter + ('a' - 'A'));
  switch (letter) {
    case 'b':
      return ISipHeader::REFERRED_BY;
    case 'c':
      return ISipHeader::CONTENT_TYPE;
    case 'e':
      return ISipHeader::CONTENT_ENCODING;
    case 'f':
      return ISipHeader::FROM;
    case 'i':
      return ISipHeader::CALL_ID;
    case 'k':
      return ISipHeader::SUPPORTED;
    case 'l':
      return ISipHeader::CONTENT_LENGTH;
    case 'm':
      return ISipHeader::CONTACT;
    case 'o':
      return ISipHeader::EVENT;
    case 'r':
      return ISipHeader::REFER_TO;
    case 's':
      return ISipHeader::SUBJECT;
    case 't':
      return ISipHeader::TO;
    case 'u':
      return ISipHeader::ALLOW_EVENTS;
    case 'v':
      return ISipHeader::VIA;
    case 'x':
      return ISipHeader::SESSION_EXPIRES;
    default:
      return -1;
  }
}

}  // namespace

__attribute__((hot)) char const* CSipHeader::c_str(int nHeader) {
  K_ASSERT(nHeader >= 0 && nHeader < HEADER_SIZE);
  if (nHeader < 0 || nHeader >= HEADER_SIZE) return nullptr;
  return m_Table[nHeader];
}

bool CSipHeader::Search(char const* szHeader, int* number) {
  if (!szHeader || szHeader[0] == '\0') {
    K_ASSERT_EXP(false, "szHeader[0] != '\\0'");
    return false;
  }
  if (szHeader[1] == '\0') {
    int compact = CompactForm(szHeader[0]);
    if (compact < 0) return false;
    if (number) *number = compact;
    return true;
  }
  static const korvane::NameTableIndex<HEADER_SIZE> index(m_Table, true);
  int found = index.Find(szHeader);
  if (number) *number = found;
  return found >= 0;
}

char const* CSipHeader::c_str() { return m_tableName ? m_tableName : m_name.GetConstData(); }

int CSipHeader::c_enum() { return m_number; }

void CSipHeader::put_Name(char const* name) {
  int number = EXTENSION;
  if (Search(name, &number)) {
    put_Name(number);
    return;
  }
  // An extension header keeps its name exactly as given; the number stays as it was.
  m_tableName = nullptr;
  if (name) {
    m_name = name;
  } else {
    m_name.Clear();
  }
}

void CSipHeader::RenameExtension(const char* begin, const char* end) {
  m_number = EXTENSION;
  m_tableName = nullptr;
  m_name = VString(begin, end);
}

void CSipHeader::put_Name(int header) {
  if (!c_str(header)) return;
  RenameTo(header);
}
