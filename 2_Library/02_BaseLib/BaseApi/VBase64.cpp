#include "VBase64.h"

#include <stddef.h>
#include <string.h>

#include <array>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVStream.h"
#include "BaseApi/VLog.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kSkip = 0xFF;
constexpr uint8_t kPad = 0xFE;

constexpr std::array<uint8_t, 256> MakeDecodeTable() {
  std::array<uint8_t, 256> t{};
  for (auto& v : t) v = kSkip;
  for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
  t['='] = kPad;
  return t;
}

constexpr std::array<uint8_t, 256> kDecode = MakeDecodeTable();

// Stringized here, before NULL is expanded, so the line names the check as written.
#define BASE64_ASSERT(cond)                                                    \
  do {                                                                         \
    if (!(cond)) {                                                             \
      V_LOG(ERR, "BaseApi", 1, 0xFFFFFFFFu, "<ASSERT> exp:%s", #cond);         \
      V_AssertLine(#cond, __FILE__, __LINE__);                                 \
    }                                                                          \
  } while (0)

// Output is gathered in small blocks so that long texts need no heap copy of their own.
constexpr int kChunk = 256;

}  // namespace

bool VBase64::Encode(const unsigned char* data, int length, VString& out) {
  if (!data || length <= 0) return false;
  char chunk[kChunk];
  int n = 0;
  auto put = [&](char c) {
    chunk[n++] = c;
    if (n == kChunk) {
      out.Append(chunk, kChunk);
      n = 0;
    }
  };
  int i = 0;
  for (; i + 3 <= length; i += 3) {
    uint32_t v = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8) | data[i + 2];
    put(kAlphabet[v >> 18]);
    put(kAlphabet[(v >> 12) & 63]);
    put(kAlphabet[(v >> 6) & 63]);
    put(kAlphabet[v & 63]);
  }
  if (length - i == 1) {
    uint32_t v = uint32_t(data[i]) << 16;
    put(kAlphabet[v >> 18]);
    put(kAlphabet[(v >> 12) & 63]);
    put('=');
    put('=');
  } else if (length - i == 2) {
    uint32_t v = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8);
    put(kAlphabet[v >> 18]);
    put(kAlphabet[(v >> 12) & 63]);
    put(kAlphabet[(v >> 6) & 63]);
    put('=');
  }
  if (n > 0) out.Append(chunk, static_cast<unsigned>(n));
  return true;
}

bool VBase64::Encode(IVStream* source, VString& out) {
  BASE64_ASSERT(source != NULL);
  if (!source) return false;
  BASE64_ASSERT(source->GetBasePtr() != NULL);
  BASE64_ASSERT(source->GetDataSize() > 0);
  return Encode(source->GetBasePtr(), static_cast<int>(source->GetDataSize()), out);
}

bool VBase64::Decode(const char* text, IVStream* out) {
  if (!text || !*text || !out) return false;
  unsigned char chunk[kChunk];
  int n = 0;
  bool ok = true;
  auto put = [&](unsigned char b) {
    chunk[n++] = b;
    if (n == kChunk) {
      if (out->Write(chunk, kChunk) != kChunk) ok = false;
      n = 0;
    }
  };
  int group = 0;
  uint32_t acc = 0;
  int allowance = 3;  // "=" accepted in this text; never restored
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p && ok; ++p) {
    uint8_t v = kDecode[*p];
    if (v == kSkip) continue;
    if (v == kPad) {
      if (--allowance < 0) {
        ok = false;
        break;
      }
      v = 0;
    } else if (allowance < 3) {
      ok = false;  // data after padding
      break;
    }
    acc = (acc << 6) | v;
    if (++group == 4) {
      put(static_cast<unsigned char>(acc >> 16));
      if (allowance > 1) put(static_cast<unsigned char>(acc >> 8));
      if (allowance == 3) put(static_cast<unsigned char>(acc));
      group = 0;
      acc = 0;
    }
  }
  if (ok && group != 0) ok = false;
  if (ok && n > 0 && out->Write(chunk, n) != n) ok = false;
  if (!ok) {
    out->Clear();
    return false;
  }
  return true;
}

bool VBase64::Decode(const char* text, unsigned char* buffer, int* length) {
  if (!length || (!buffer && *length > 0)) return false;
  VRefPtr<IVStream> stream;
  if (!IBaseApi::GetBaseFactory()->CreateStream(&stream)) return false;
  if (!Decode(text, stream.Get())) return false;
  int decoded = static_cast<int>(stream->GetDataSize());
  int copy = decoded < *length ? decoded : *length;
  if (copy > 0) memcpy(buffer, stream->GetBasePtr(), static_cast<size_t>(copy));
  *length = decoded;
  return true;
}
