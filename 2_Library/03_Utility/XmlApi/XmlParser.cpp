#include "XmlParser.h"

#include <stdint.h>
#include <string.h>

#include "BaseApi/VNew.h"
#include "XmlLog.h"

namespace {

struct NamedEntity {
  const char* text;  // after the ampersand, the semicolon included
  char character;
};

// The order of comparison.
const NamedEntity kNamedEntities[] = {
    {"lt;", '<'}, {"gt;", '>'}, {"apos;", '\''}, {"quot;", '"'}, {"amp;", '&'},
};

const char* EntityOf(char c) {
  switch (c) {
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '\'': return "&apos;";
    case '"': return "&quot;";
    case '&': return "&amp;";
    default: return nullptr;
  }
}

int DigitValue(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hex) return -1;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A code point that XML text may hold as a character reference at all: not NUL (which would
// cut the string), no UTF-16 surrogate, nothing past the last plane.
bool IsReferableCodePoint(uint32_t cp) {
  return cp != 0 && !(cp >= 0xD800 && cp <= 0xDFFF) && cp <= 0x10FFFF;
}

// Writes cp as UTF-8; returns the byte count (1 to 4).
uint32_t PutUtf8(uint32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

}  // namespace

XmlParser* XmlParser::GetXmlParser() {
  static XmlParser parser;
  return &parser;
}

XmlParser::~XmlParser() = default;

VString XmlParser::XmlEncode(VString text) const {
  VString out;
  const char* s = text.GetConstData();
  const char* run = s;  // start of the bytes not yet copied
  for (; *s != '\0'; ++s) {
    const char* entity = EntityOf(*s);
    if (!entity) continue;
    if (s > run) out.Append(run, static_cast<unsigned>(s - run));
    out += entity;
    run = s + 1;
  }
  if (s > run) out.Append(run, static_cast<unsigned>(s - run));
  return out;
}

VString XmlParser::XmlDecode(VString text) const {
  const char* s = text.GetConstData();
  const uint32_t n = static_cast<uint32_t>(strlen(s));
  // Every reference is longer than the bytes it stands for (a code point that takes k UTF-8
  // bytes is written with more than k characters), so a block of the input's size suffices.
  char* buffer = static_cast<char*>(V_AllocDbg(n + 1, __FILE__, __LINE__));
  if (!buffer) {
    XML_LOG(ERR, "Out of Memory");
    return VString();
  }
  uint32_t o = 0;
  uint32_t i = 0;
  while (i < n) {
    if (s[i] != '&') {
      buffer[o++] = s[i++];
      continue;
    }
    bool named = false;
    for (const NamedEntity& e : kNamedEntities) {
      const uint32_t len = static_cast<uint32_t>(strlen(e.text));
      if (n - i - 1 >= len && memcmp(s + i + 1, e.text, len) == 0) {
        buffer[o++] = e.character;
        i += 1 + len;
        named = true;
        break;
      }
    }
    if (named) continue;
    if (i + 1 < n && s[i + 1] == '#') {
      uint32_t j = i + 2;
      const bool hex = j < n && s[j] == 'x';
      if (hex) ++j;
      const uint32_t base = hex ? 16 : 10;
      uint32_t cp = 0;
      bool tooLarge = false;
      for (int d; j < n && (d = DigitValue(s[j], hex)) >= 0; ++j) {
        if (!tooLarge) cp = cp * base + static_cast<uint32_t>(d);
        if (cp > 0x10FFFF) tooLarge = true;  // stop growing before the number can wrap
      }
      if (j >= n || s[j] != ';' || tooLarge || !IsReferableCodePoint(cp)) {
        XML_LOG(ERR, "Not a valid escape sequence");
        break;
      }
      o += PutUtf8(cp, buffer + o);
      i = j + 1;
      continue;
    }
    XML_LOG(ERR, "Unrecognized escape sequence");
    break;
  }
  VString out(buffer, static_cast<int>(o));
  QH_SetFileLine(__FILE__, __LINE__);
  V_Free(buffer);
  return out;
}
