// The rarer forms of the header values' steps, out of line: the line writers inline the usual
// ones (SipValueText.h).
#include "SipValueText.h"

#include <ctype.h>
#include <netinet/in.h>
#include <stdint.h>
#include <string.h>

#include "BaseApi/VString.h"
#include "KorvaneAddress.h"
#include "KorvaneText.h"

namespace korvane {

namespace {

// Each byte value's decimal digits and a dot behind them (four bytes at most, copied as one),
// and how many characters that is.
struct ByteDigitTable {
  char text[256][4];
  uint8_t length[256];
  constexpr ByteDigitTable() : text(), length() {
    for (int v = 0; v < 256; ++v) {
      int n = 0;
      if (v >= 100) text[v][n++] = static_cast<char>('0' + v / 100);
      if (v >= 10) text[v][n++] = static_cast<char>('0' + v / 10 % 10);
      text[v][n++] = static_cast<char>('0' + v % 10);
      text[v][n++] = '.';
      length[v] = static_cast<uint8_t>(n);
    }
  }
};
constexpr ByteDigitTable kByteDigits{};

// The address text, its version known.
void PutAddressText(Cursor& out, IVSockAddr* address, int version) {
  if (version == 4) {
    // The library's own address: its name read where it is held (none here but for a version
    // other than 4), no string made.
    if (const VSockAddr4* own = OwnAddress4(address)) {
      int length = 0;
      const char* name = own->HeldHostName(&length);
      if (length > 0) {
        out.Text(name, static_cast<size_t>(length));
        return;
      }
    } else {
      VString name = address->GetHostName();
      if (!name.IsEmpty()) {
        out.Text(name.GetConstData(), static_cast<size_t>(name.GetLength()));
        return;
      }
    }
    sockaddr* held = nullptr;
    int length = 0;
    if (address->GetSockAddr(&held, &length) && held && held->sa_family == AF_INET &&
        length == static_cast<int>(sizeof(sockaddr_in))) {
      // Network order: the first byte is the first number of the dotted form.
      out.Add(PutDottedQuad(out.Here(), out.Left(),
                            reinterpret_cast<const sockaddr_in*>(held)->sin_addr.s_addr));
      return;
    }
  }
  VString text = address->GetAddressString();
  out.Text(text.GetConstData(), static_cast<size_t>(text.GetLength()));
}

}  // namespace

int PutDottedQuad(char* at, size_t room, uint32_t address) {
  // Network order: the first byte is the first number of the dotted form. Each number goes
  // with its dot as one four-byte copy, its count kept; the last dot becomes the NUL. In the
  // window, with room for all of them, they go straight to their place (the room past the
  // text is free): a staged copy read back at once would wait for its own stores.
  uint8_t b[4];
  memcpy(b, &address, sizeof b);
  char staged[16];
  bool inPlace = at && room > sizeof staged && InStage(at);
  char* text = inPlace ? at : staged;
  size_t n = 0;
  for (int i = 0; i < 4; ++i) {
    memcpy(text + n, kByteDigits.text[b[i]], 4);
    n += kByteDigits.length[b[i]];
  }
  // (At most 15 characters; said so the copy knows it.)
  size_t length = n - 1 < sizeof staged ? n - 1 : sizeof staged - 1;
  if (inPlace) {
    at[length] = '\0';
    return static_cast<int>(length);
  }
  Cursor out(at, room);
  out.Text(staged, length);
  return out.Finish();
}

int PutOtherAddress(char* at, size_t room, IVSockAddr* address, HostForm form) {
  Cursor out(at, room);
  int version = address->GetInetVersion();
  if (form == HostForm::URI_HOST && version == 6) {
    // A URI's IPv6 host as its text stands, in brackets only when that text is an address.
    VString host = address->GetAddressString();
    bool brackets = IVSockAddr::CheckInetVersion(host) == 6;
    if (brackets) out.Char('[');
    out.CText(host.GetConstData());
    if (brackets) out.Char(']');
    return out.Finish();
  }
  bool brackets = form == HostForm::HOST && version == 6;
  if (brackets) out.Char('[');
  PutAddressText(out, address, version);
  if (brackets) out.Char(']');
  return out.Finish();
}

int PutOtherToken(char* at, size_t room, ISipToken* token) {
  Cursor out(at, room);
  out.CText(token->c_str());
  return out.Finish();
}

int PutOtherTransport(char* at, size_t room, ISipTransport* transport) {
  Cursor out(at, room);
  const char* name = transport ? transport->c_str() : "";
  if (!name) name = "";
  int number = transport ? transport->c_enum() : -1;
  if (TransportLengths().Is(name, number)) {
    // The table's own text handed out by another class.
    static const char* const kUpper[CSipTransport::TRANSPORT_SIZE] = {"TCP", "TLS", "UDP"};
    out.Text(kUpper[number], TransportLengths().Of(name, number));
    return out.Finish();
  }
  size_t length = strlen(name);
  char small[32];
  if (length < sizeof small) {
    // ASCII letters only: the name is protocol text, whatever the C locale.
    for (size_t i = 0; i < length; ++i) {
      char c = name[i];
      small[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
    }
    out.Text(small, length);
  } else {
    VString large(name);
    char* upper = large.GetBuffer(large.GetLength());
    for (char* p = upper; p && *p; ++p) {
      *p = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
    }
    out.Text(large.GetConstData(), static_cast<size_t>(large.GetLength()));
  }
  return out.Finish();
}

int PutEscapedUser(char* at, size_t room, const char* user, int length) {
  static const char kHex[] = "0123456789abcdef";
  Cursor out(at, room);
  for (int i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(user[i]);
    if (kUserPlain.plain[c]) {
      out.Char(static_cast<char>(c));
    } else {
      const char escape[3] = {'%', kHex[c >> 4], kHex[c & 0x0F]};
      out.Text(escape, 3);
    }
  }
  return out.Finish();
}

int PutQuotedDisplayName(char* at, size_t room, const VString& name) {
  // As CSipParseUtil::QuotePairs gives it, without the copy: a name with a byte that needs a
  // pair has each such byte after a backslash and its CR and LF dropped (a name without one
  // has neither); runs between them copied whole.
  Cursor out(at, room);
  out.Char('"');
  const char* text = name.GetConstData();
  size_t length = static_cast<size_t>(name.GetLength());
  size_t run = 0;
  for (size_t i = 0; i < length; ++i) {
    char c = text[i];
    if (!NeedsQuotedPair(static_cast<unsigned char>(c))) continue;
    out.Text(text + run, i - run);
    if (c != '\r' && c != '\n') {
      out.Char('\\');
      out.Char(c);
    }
    run = i + 1;
  }
  out.Text(text + run, length - run);
  out.Literal("\" <");
  return out.Finish();
}

[[gnu::cold]] int PutOtherDisplayName(char* at, size_t room, const ISipNameAddress* address) {
  Cursor out(at, room);
  VString name = address->GetName();
  if (name.IsEmpty()) {
    out.Char('<');
  } else {
    PutDisplayName(out, name);
  }
  return out.Finish();
}

}  // namespace korvane
