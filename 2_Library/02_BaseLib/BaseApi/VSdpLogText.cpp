#include "BaseApi/VSdpLogText.h"

#include <string.h>

#include <string>

#include "BaseApi/VString.h"

namespace {

// [at, end) begins with word, in any case (attribute names are ABNF strings).
bool StartsWith(const char* at, const char* end, const char* word) {
  for (; *word != '\0'; ++at, ++word) {
    if (at == end) return false;
    char c = *at;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != *word) return false;
  }
  return true;
}

// Where the first of words starts in [from, end) and how long it is; end when none does.
const char* FindWord(const char* from, const char* end, const char* const* words, int count,
                     int* length) {
  for (const char* p = from; p < end; ++p) {
    for (int i = 0; i < count; ++i) {
      if (StartsWith(p, end, words[i])) {
        *length = static_cast<int>(strlen(words[i]));
        return p;
      }
    }
  }
  return end;
}

const char* const kPasswords[] = {"a=ice-pwd:", "a=kice-pwd:"};
const char* const kCrypto[] = {"a=crypto:"};
const char* const kInline[] = {"inline:"};

// One line without its end, appended to out as a log may show it.
void AppendLine(const char* begin, const char* end, std::string& out) {
  int length = 0;
  const char* at = FindWord(begin, end, kPasswords, 2, &length);
  if (at != end) {
    out.append(begin, static_cast<size_t>(at + length - begin));
    return;
  }
  at = FindWord(begin, end, kCrypto, 1, &length);
  if (at == end) {
    out.append(begin, static_cast<size_t>(end - begin));
    return;
  }
  const char* from = begin;
  for (;;) {
    at = FindWord(at, end, kInline, 1, &length);
    if (at == end) break;
    at += length;
    out.append(from, static_cast<size_t>(at - from));
    // key||salt ends at the lifetime or MKI ("|"), the next key (";") or the session parameters.
    while (at < end && *at != '|' && *at != ';' && *at != ' ' && *at != '\t') ++at;
    from = at;
  }
  out.append(from, static_cast<size_t>(end - from));
}

// [begin, end) starts a header named name (any case), with optional blanks before its colon;
// where its value starts, or null.
const char* HeaderValue(const char* begin, const char* end, const char* name) {
  if (!StartsWith(begin, end, name)) return nullptr;
  const char* at = begin + strlen(name);
  while (at < end && (*at == ' ' || *at == '\t')) ++at;
  return at < end && *at == ':' ? at + 1 : nullptr;
}

// Where the value of a header carrying digest credentials (RFC 3261 22.4, RFC 7616) starts on
// this line; null for any other line.
const char* CredentialsValue(const char* begin, const char* end) {
  const char* value = HeaderValue(begin, end, "authorization");
  return value ? value : HeaderValue(begin, end, "proxy-authorization");
}

bool IsTokenByte(char c) {
  // strchr finds the text's own NUL: a NUL byte is no token byte.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         (c != '\0' && strchr("-.!%*_+`'~", c) != nullptr);
}

// The end of the quoted string that starts at at (its closing quote included, or end).
const char* QuotedEnd(const char* at, const char* end) {
  for (++at; at < end; ++at) {
    if (*at == '\\' && at + 1 < end) {
      ++at;
    } else if (*at == '"') {
      return at + 1;
    }
  }
  return end;
}

// The part [from, end) of a credentials header appended with the values of its "response" and
// "cnonce" parameters left out (the digest and the client nonce are what an offline guess of
// the password needs); quoted strings are stepped over whole.
void AppendCredentials(const char* from, const char* end, std::string& out) {
  const char* copied = from;
  const char* at = from;
  while (at < end) {
    if (*at == '"') {
      at = QuotedEnd(at, end);
      continue;
    }
    bool starts = IsTokenByte(*at) && (at == from || strchr(" \t,:", at[-1]) != nullptr);
    if (!starts) {
      ++at;
      continue;
    }
    const char* name = at;
    while (at < end && IsTokenByte(*at)) ++at;
    size_t nameLength = static_cast<size_t>(at - name);
    bool secret = (nameLength == 8 && StartsWith(name, at, "response")) ||
                  (nameLength == 6 && StartsWith(name, at, "cnonce"));
    const char* equals = at;
    while (equals < end && (*equals == ' ' || *equals == '\t')) ++equals;
    if (!secret || equals == end || *equals != '=') continue;
    const char* value = equals + 1;
    while (value < end && (*value == ' ' || *value == '\t')) ++value;
    out.append(copied, static_cast<size_t>(value - copied));
    if (value < end && *value == '"') {
      at = QuotedEnd(value, end);
    } else {
      at = value;
      while (at < end && *at != ',' && *at != ' ' && *at != '\t') ++at;
    }
    copied = at;
  }
  out.append(copied, static_cast<size_t>(end - copied));
}

}  // namespace

VString WithoutSdpSecrets(const char* text, int length) {
  if (text == nullptr || length <= 0) return VString();
  std::string out;  // never longer than the text; one allocation keeps this linear
  out.reserve(static_cast<size_t>(length));
  const char* end = text + length;
  const char* line = text;
  bool credentials = false;  // the line continues a credentials header (folded, RFC 3261 7.3.1)
  while (line < end) {
    const char* lf = static_cast<const char*>(memchr(line, '\n', static_cast<size_t>(end - line)));
    const char* stop = lf ? lf : end;
    const char* content = stop;
    if (content > line && content[-1] == '\r') --content;
    const char* value = nullptr;
    if (content > line && (*line == ' ' || *line == '\t')) {
      if (credentials) value = line;
    } else {
      value = CredentialsValue(line, content);
      credentials = value != nullptr;
    }
    if (value) {
      out.append(line, static_cast<size_t>(value - line));
      AppendCredentials(value, content, out);
    } else {
      AppendLine(line, content, out);
    }
    const char* next = lf ? lf + 1 : end;
    out.append(content, static_cast<size_t>(next - content));
    line = next;
  }
  return VString(out.data(), static_cast<int>(out.size()));
}

VString WithoutSdpSecrets(const VString& text) {
  return WithoutSdpSecrets(text.GetConstData(), text.GetLength());
}
