#include "XmlParser.h"

#include <stdint.h>
#include <string.h>

#include "BaseApi/VNew.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/Vector.h"
#include "QH_Types.h"
#include "XmlApi/IXmlAttribute.h"
#include "XmlApi/IXmlElement.h"
#include "XmlApi/IXmlFactory.h"
#include "XmlElement.h"
#include "XmlApi/IXmlNamespace.h"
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
  if (hex) return QH_HexValue(c);
  return (c >= '0' && c <= '9') ? c - '0' : -1;
}

// A code point that XML 1.0 allows as a character (its Char production): tab, LF, CR and
// everything from the space on, but no surrogate, U+FFFE or U+FFFF, nothing past the last
// plane. NUL, which would cut the string, is not one.
bool IsXmlChar(uint32_t cp) {
  if (cp < 0x20) return cp == 0x9 || cp == 0xA || cp == 0xD;
  if (cp >= 0xD800 && cp <= 0xDFFF) return false;
  if (cp == 0xFFFE || cp == 0xFFFF) return false;
  return cp <= 0x10FFFF;
}

// The code point of the UTF-8 sequence at s (advancing s), or 0xFFFFFFFF for a malformed one.
uint32_t NextCodePoint(const unsigned char*& s) {
  const unsigned char lead = *s++;
  if (lead < 0x80) return lead;
  int extra;
  uint32_t cp;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    cp = lead & 0x07;
  } else {
    return 0xFFFFFFFFu;
  }
  for (int i = 0; i < extra; ++i) {
    if ((*s & 0xC0) != 0x80) return 0xFFFFFFFFu;  // also stops at the NUL
    cp = (cp << 6) | (*s++ & 0x3F);
  }
  return cp;
}

// NameStartChar and NameChar of XML 1.0 (fifth edition).
bool IsNameStartCodePoint(uint32_t cp) {
  if (cp < 0x80) {
    return (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || cp == ':' || cp == '_';
  }
  return (cp >= 0xC0 && cp <= 0xD6) || (cp >= 0xD8 && cp <= 0xF6) || (cp >= 0xF8 && cp <= 0x2FF) ||
         (cp >= 0x370 && cp <= 0x37D) || (cp >= 0x37F && cp <= 0x1FFF) ||
         (cp >= 0x200C && cp <= 0x200D) || (cp >= 0x2070 && cp <= 0x218F) ||
         (cp >= 0x2C00 && cp <= 0x2FEF) || (cp >= 0x3001 && cp <= 0xD7FF) ||
         (cp >= 0xF900 && cp <= 0xFDCF) || (cp >= 0xFDF0 && cp <= 0xFFFD) ||
         (cp >= 0x10000 && cp <= 0xEFFFF);
}

bool IsNameCodePoint(uint32_t cp) {
  return IsNameStartCodePoint(cp) || cp == '-' || cp == '.' || (cp >= '0' && cp <= '9') ||
         cp == 0xB7 || (cp >= 0x300 && cp <= 0x36F) || (cp >= 0x203F && cp <= 0x2040);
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

// The byte at index, or 0 past the end: every scan stops at the text's end as at a zero byte.
char At(const VString& text, uint32_t index) {
  return index < static_cast<uint32_t>(text.GetLength()) ? text[index] : '\0';
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsLetterOrDigit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Names are read in ASCII; a digit, '.' or '-' may not begin one.
bool IsNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ':' || c == '_';
}

bool IsNameChar(char c) { return IsLetterOrDigit(c) || c == ':' || c == '_' || c == '.' || c == '-'; }

// Appends text with the entities of the writer; attribute values also keep tab and LF.
VString EncodeText(const VString& text, bool attribute) {
  VString out;
  const char* s = text.GetConstData();
  const char* run = s;  // start of the bytes not yet copied
  for (; *s != '\0'; ++s) {
    const char* entity = EntityOf(*s);
    if (!entity && *s == '\r') entity = "&#13;";
    if (!entity && attribute && *s == '\n') entity = "&#10;";
    if (!entity && attribute && *s == '\t') entity = "&#9;";
    if (!entity) continue;
    if (s > run) out.Append(run, static_cast<unsigned>(s - run));
    out += entity;
    run = s + 1;
  }
  if (s > run) out.Append(run, static_cast<unsigned>(s - run));
  return out;
}

VString Slice(const VString& text, uint32_t from, uint32_t to) {
  return VString(text.GetConstData() + from, static_cast<int>(to - from));
}

}  // namespace

XmlParser* XmlParser::GetXmlParser() {
  static XmlParser parser;
  return &parser;
}

XmlParser::~XmlParser() = default;

VString XmlParser::XmlEncode(VString text) const { return EncodeText(text, false); }

VString XmlParser::XmlEncodeAttributeValue(VString text) const { return EncodeText(text, true); }

bool XmlParser::IsXmlName(const char* name) {
  if (!name || *name == '\0') return false;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(name);
  if (!IsNameStartCodePoint(NextCodePoint(s))) return false;
  while (*s != '\0') {
    if (!IsNameCodePoint(NextCodePoint(s))) return false;
  }
  return true;
}

bool XmlParser::IsXmlText(const char* text) {
  if (!text) return true;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  while (*s != '\0') {
    if (*s < 0x80) {
      if (!IsXmlChar(*s++)) return false;
      continue;
    }
    // Bytes of other encodings (EUC-KR documents) are left to the encoding; only what is
    // well-formed UTF-8 is checked.
    const unsigned char* at = s;
    uint32_t cp = NextCodePoint(s);
    if (cp == 0xFFFFFFFFu) {
      s = at + 1;
      continue;
    }
    if (!IsXmlChar(cp)) return false;
  }
  return true;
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
      if (j >= n || s[j] != ';' || tooLarge || !IsXmlChar(cp)) {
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

void XmlParser::SkipSpace(const VString& text, uint32_t* index) const {
  XML_CHECK(index != nullptr, "index != NULL", index);
  while (IsSpace(At(text, *index))) ++*index;
}

bool XmlParser::Expect(const VString& text, uint32_t* index, char expect) const {
  XML_CHECK_RET(index != nullptr, "index != NULL", index, false);
  if (expect == '\0' || At(text, *index) != expect) return false;
  ++*index;
  return true;
}

bool XmlParser::Expect(const VString& text, uint32_t* index, const char* expect) const {
  XML_CHECK_RET(index != nullptr, "index != NULL", index, false);
  XML_CHECK_RET(expect != nullptr, "expect != NULL", expect, false);
  uint32_t n = 0;
  for (; expect[n] != '\0'; ++n) {
    if (At(text, *index + n) != expect[n]) return false;
  }
  *index += n;
  return true;
}

bool XmlParser::ParseNameChar(const VString& text, uint32_t* index, VString& name) const {
  XML_CHECK_RET(index != nullptr, "index != NULL", index, false);
  SkipSpace(text, index);
  const uint32_t start = *index;
  if (!IsNameStart(At(text, start))) return false;
  uint32_t end = start + 1;
  while (IsNameChar(At(text, end))) ++end;
  name = Slice(text, start, end);
  *index = end;
  return true;
}

bool XmlParser::ParseQuoteString(const VString& text, uint32_t* index, VString& value) const {
  XML_CHECK_RET(index != nullptr, "index != NULL", index, false);
  SkipSpace(text, index);
  const char quote = At(text, *index);
  if (quote != '\'' && quote != '"') {
    XML_LOG(ERR, "not quoted string!");
    return false;
  }
  const uint32_t start = *index + 1;
  uint32_t end = start;
  for (char c; (c = At(text, end)) != quote; ++end) {
    if (c == '\0') {
      XML_LOG(WARN, "can't find quoted pair(%c)", quote);
      *index = end;
      return false;
    }
  }
  value = Slice(text, start, end);
  *index = end + 1;
  return true;
}

bool XmlParser::ParseXmlAttribute(const VString& text, uint32_t* index,
                                  IXmlAttribute** attribute) const {
  XML_CHECK_RET(index != nullptr, "index != NULL", index, false);
  XML_CHECK_RET(attribute != nullptr, "attribute != NULL", attribute, false);
  VString name;
  if (!ParseNameChar(text, index, name)) return false;
  return ParseXmlAttribute(text, index, name, attribute);
}

bool XmlParser::ParseXmlAttribute(const VString& text, uint32_t* index, const VString& name,
                                  IXmlAttribute** attribute) const {
  XML_CHECK_RET(index != nullptr, "index != NULL", index, false);
  XML_CHECK_RET(attribute != nullptr, "attribute != NULL", attribute, false);
  SkipSpace(text, index);
  if (!Expect(text, index, '=')) return false;
  VString value;
  if (!ParseQuoteString(text, index, value)) return false;
  return IXmlFactory::GetXmlFactory()->CreateAttribute(name, value, true, attribute);
}

bool XmlParser::ParseXmlNamespace(const VString& text, uint32_t* index, IXmlNamespace** ns) const {
  XML_CHECK_RET(index != nullptr, "index != NULL", index, false);
  XML_CHECK_RET(ns != nullptr, "ns != NULL", ns, false);
  VString name;
  if (!ParseNameChar(text, index, name)) return false;
  return ParseXmlNamespace(text, index, name, ns);
}

bool XmlParser::ParseXmlNamespace(const VString& text, uint32_t* index, const VString& name,
                                  IXmlNamespace** ns) const {
  XML_CHECK_RET(index != nullptr, "index != NULL", index, false);
  XML_CHECK_RET(ns != nullptr, "ns != NULL", ns, false);
  const int at = name.Find("xmlns");
  if (at < 0) return false;
  VString prefix;
  if (name[at + 5] == ':') {
    // The prefix is taken from the seventh character on, as in xmlns:p.
    prefix = name.Mid(6);
    if (prefix.IsEmpty()) {
      XML_LOG(ERR, "%s", "empty namespace prefix");
      return false;
    }
  }
  SkipSpace(text, index);
  if (!Expect(text, index, '=')) return false;
  VString value;
  if (!ParseQuoteString(text, index, value)) return false;
  // References are undone as in any attribute value, so the writer's escapes read back.
  return IXmlFactory::GetXmlFactory()->CreateNamespace(prefix, XmlDecode(value), ns);
}

bool XmlParser::ParseElement(const VString& text, uint32_t* index, IXmlElement** element,
                             int* tagType) const {
  XML_CHECK_RET(index != nullptr, "index != NULL", index, false);
  XML_CHECK_RET(element != nullptr, "element != NULL", element, false);
  XML_CHECK_RET(tagType != nullptr, "tagType != NULL", tagType, false);
  SkipSpace(text, index);
  if (!Expect(text, index, '<')) return false;
  VString name;
  if (!ParseNameChar(text, index, name)) {
    // Only an end tag has no name here; its name is not checked against anything.
    if (!Expect(text, index, '/')) return false;
    if (!ParseNameChar(text, index, name)) return false;
    if (!Expect(text, index, '>')) return false;
    *tagType = TAG_END;
    return true;
  }
  IXmlElement* made = nullptr;
  if (!IXmlFactory::GetXmlFactory()->CreateElement(name, &made) || !made) return false;
  VRefPtr<IXmlElement> tag(made, true);
  // The library's element takes attributes without a search and settles namesakes once the
  // tag is read, so a tag of thousands of attributes reads in linear time.
  XmlElement* own = XmlElement::OfElement(made);
  while (ParseNameChar(text, index, name)) {
    if (name.Find("xmlns") >= 0) {
      IXmlNamespace* ns = nullptr;
      if (!ParseXmlNamespace(text, index, name, &ns)) {
        XML_LOG(ERR, "ParseXmlNamespace() fail");
        break;
      }
      VRefPtr<IXmlNamespace> held(ns, true);
      made->AddNamespace(ns);
    } else {
      IXmlAttribute* attribute = nullptr;
      if (!ParseXmlAttribute(text, index, name, &attribute)) {
        XML_LOG(WARN, "ParseXmlAttribute() fail");
        break;
      }
      VRefPtr<IXmlAttribute> held(attribute, true);
      if (own) {
        own->AppendAttribute(attribute);
      } else {
        made->AddAttribute(attribute);
      }
    }
    SkipSpace(text, index);
  }
  if (own) own->SettleAttributes();
  if (Expect(text, index, "/>")) {
    *tagType = TAG_EMPTY;
  } else if (Expect(text, index, '>')) {
    *tagType = TAG_START;
  } else {
    return false;  // the element made for this tag goes with the holder
  }
  *element = tag.Detach();
  return true;
}

bool XmlParser::ParseCharData(const VString& text, uint32_t* index, VString& data) const {
  XML_CHECK_RET(index != nullptr, "index != NULL", index, false);
  SkipSpace(text, index);
  const uint32_t start = *index;
  char c = At(text, start);
  if (c == '<' || c == '\0') return false;
  uint32_t end = start;
  uint32_t last = start;  // one past the last non-white byte
  for (; (c = At(text, end)) != '<'; ++end) {
    if (c == '\0') {
      *index = end;
      return false;
    }
    if (!IsSpace(c)) last = end + 1;
  }
  data = Slice(text, start, last);
  *index = end;
  return true;
}

bool XmlParser::ParseXmlElement(const VString& text, uint32_t* index, IXmlElement** element) {
  XML_CHECK_RET(index != nullptr, "index != NULL", index, false);
  XML_CHECK_RET(element != nullptr, "element != NULL", element, false);
  IXmlElement* first = nullptr;
  int tagType = TAG_END;
  // A first tag that is an end tag opens nothing: there is no root to build under.
  if (!ParseElement(text, index, &first, &tagType) || tagType == TAG_END) {
    XML_LOG(WARN, "XmlParser::ParseXmlElement Parse fail. index: %d, source: %s",
            static_cast<int32_t>(*index), text.GetConstData());
    return false;
  }
  *element = first;  // the caller's reference, also when the tree stays unfinished
  if (tagType == TAG_EMPTY) return true;

  // Open elements, innermost last; the tree holds the references, the stack only borrows.
  Vector<IXmlElement*> open;
  if (!open.PushBack(first)) return false;
  VString data;
  for (;;) {
    if (At(text, *index) == '\0') {
      XML_LOG(DBG, "XmlParser::ParseXmlElement() Element is not totaly closed. index=%d, size n=%d",
              static_cast<int32_t>(*index), static_cast<int32_t>(open.Size() - 1));
      return false;
    }
    IXmlElement* made = nullptr;
    if (ParseElement(text, index, &made, &tagType)) {
      if (tagType == TAG_END) {
        if (open.Size() == 1) return true;  // the root's end: the rest is left unread
        open.PopBack();
      } else {
        VRefPtr<IXmlElement> child(made, true);
        if (open.Size() >= MAX_DEPTH) {
          XML_LOG(ERR, "XmlParser::ParseXmlElement() Element is nested too deep. index=%d, depth=%d",
                  static_cast<int32_t>(*index), static_cast<int32_t>(open.Size() + 1));
          return false;
        }
        (*open.Back())->AddElement(made, INDEX_LAST);
        if (tagType == TAG_START && !open.PushBack(made)) return false;
      }
    }
    if (ParseCharData(text, index, data)) (*open.Back())->SetValue(data, true);
    SkipSpace(text, index);
  }
}
