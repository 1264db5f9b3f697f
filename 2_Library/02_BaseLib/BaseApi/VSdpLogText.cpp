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

}  // namespace

VString WithoutSdpSecrets(const char* text, int length) {
  if (text == nullptr || length <= 0) return VString();
  std::string out;  // never longer than the text; one allocation keeps this linear
  out.reserve(static_cast<size_t>(length));
  const char* end = text + length;
  const char* line = text;
  while (line < end) {
    const char* lf = static_cast<const char*>(memchr(line, '\n', static_cast<size_t>(end - line)));
    const char* stop = lf ? lf : end;
    const char* content = stop;
    if (content > line && content[-1] == '\r') --content;
    AppendLine(line, content, out);
    const char* next = lf ? lf + 1 : end;
    out.append(content, static_cast<size_t>(next - content));
    line = next;
  }
  return VString(out.data(), static_cast<int>(out.size()));
}

VString WithoutSdpSecrets(const VString& text) {
  return WithoutSdpSecrets(text.GetConstData(), text.GetLength());
}
