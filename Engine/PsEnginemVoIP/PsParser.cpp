#include "PsEnginemVoIP/PsParser.h"

#include "BaseApi/VLog.h"

#define PS_LOG(call, ...) V_LOG(call, "PsEngine", 512, 1, __VA_ARGS__)

namespace {

// Code i+1 is kWords[i]; codes up to kPublished are written, the rest only read.
const char* const kWords[] = {"offline", "online",    "away",    "ontable", "ontrip",
                              "busy",    "onmeeting", "talking", "hangup",  "ringing"};
const char* const kCodes[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
constexpr int kWordCount = 10;
constexpr int kPublished = 7;

}  // namespace

PsParser* PsParser::GetPsParser() {
  static PsParser parser;
  return &parser;
}

const char* PsParser::StatusCode(const char* word) {
  if (word == nullptr) return "0";
  VString w(word);
  for (int i = 0; i < kPublished; ++i) {
    if (w.CompareNoCase(kWords[i]) == 0) return kCodes[i];
  }
  return "0";
}

VString PsParser::StatusWord(const VString& code) {
  for (int i = 0; i < kWordCount; ++i) {
    if (code.CompareNoCase(kCodes[i]) == 0) return VString(kWords[i]);
  }
  return code;
}

VString PsParser::MakeStatusRecord(const VString& publicUri, const VString& contact,
                                   const VString& status) {
  return publicUri + "\\" + contact + "\\" + StatusCode(status.GetConstData()) + "\\\\";
}

bool PsParser::ParseXpidf(VString contents, Vector<Buddy>& buddies) {
  PS_LOG(INFO, "contents=%s", contents.GetConstData());
  Buddy last;
  if (contents.GetLength() > 1 && contents.GetConstData()[1] == '?') {
    const char* uriMarker = "uri=\"";
    const char* statusMarker = "substatus=\"";
    int uriStart = contents.Find(uriMarker);
    int statusStart = contents.Find(statusMarker);
    if (uriStart < 0 || statusStart < 0) {
      PS_LOG(WARN, "uri or substatus not found");
      return true;
    }
    uriStart += 5;
    // The address ends at its parameters; a quote ends it too when it has none.
    int uriEnd = contents.Find(';', uriStart);
    int quote = contents.Find('"', uriStart);
    if (uriEnd < 0 || (quote >= 0 && quote < uriEnd)) uriEnd = quote;
    if (uriEnd < 0) uriEnd = contents.GetLength();
    last.uri = contents.Mid(uriStart, uriEnd - uriStart);
    PS_LOG(INFO, "uri=%s, uriStart=%d, uriEnd=%d", last.uri.GetConstData(), uriStart, uriEnd);
    statusStart += 11;
    int statusEnd = contents.Find('"', statusStart);
    if (statusEnd < 0) statusEnd = contents.GetLength();
    last.status = contents.Mid(statusStart, statusEnd - statusStart);
    PS_LOG(INFO, "activities=%s, uriStart=%d, uriEnd=%d", last.status.GetConstData(),
           statusStart, statusEnd);
    buddies.PushBack(last);
  } else {
    // A record may end in CRLF as well as LF; the CR is not part of the next URI.
    contents.Replace("\r\n", "\n");
    int records = contents.Remove('\n');
    // One pass over the text: each record is three fields, each closed by a backslash.
    const char* text = contents.GetConstData();
    int length = contents.GetLength();
    int at = 0;
    for (int n = 0; n < records; ++n) {
      int fields[3][2];
      bool whole = true;
      for (int f = 0; f < 3; ++f) {
        int end = at;
        while (end < length && text[end] != '\\') ++end;
        if (end >= length) {
          whole = false;
          break;
        }
        fields[f][0] = at;
        fields[f][1] = end;
        at = end + 1;
      }
      if (!whole) {
        PS_LOG(WARN, "status record %d is cut short", n);
        break;
      }
      last.uri = contents.Mid(fields[0][0], fields[0][1] - fields[0][0]);
      last.status = StatusWord(contents.Mid(fields[2][0], fields[2][1] - fields[2][0]));
      buddies.PushBack(last);
    }
  }
  PS_LOG(INFO, "uri=%s, activities=%s", last.uri.GetConstData(), last.status.GetConstData());
  return true;
}
