// Feeds arbitrary bytes to the address parsers and to the configuration store. The text up to
// the first zero byte goes to CheckInetVersion, both address classes and the raw conversions;
// a numeric address must read back to the same bytes. The whole input is loaded as an INI
// file (in a temporary folder of the process) and saved; the saved file, loaded and saved
// again, must come out unchanged from then on. The debug heap must be back at its starting
// total after every input.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "android/log_capture.h"

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "BaseApi/IVLogger.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/VNew.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"

namespace {

// In a folder of this process's own, so parallel jobs never share a file.
std::string g_input;
std::string g_saved;
std::string g_folder;

void RemoveFiles() {
  unlink(g_input.c_str());
  unlink(g_saved.c_str());
  rmdir(g_folder.c_str());
}

int HeapLive() {
  int total = 0;
  IVMemAlloc_Get()->GetHeapSize(&total, nullptr);
  return total;
}

VRefPtr<IVSockAddr> NewAddr(int version) {
  IVSockAddr* a = nullptr;
  IBaseApi::GetBaseFactory()->CreateSockAddr(&a, version);
  return VRefPtr<IVSockAddr>(a, true);
}

void Addresses(const VString& text) {
  IVSockAddr::CheckInetVersion(text);
  // SetAddress asks for a text (an empty one is a caller's fault, which it asserts).
  for (int version : {4, 6}) {
    if (text.IsEmpty()) break;
    VRefPtr<IVSockAddr> a = NewAddr(version);
    if (a.IsNull()) abort();
    if (!a->SetAddress(text) || !a->GetHostName().IsEmpty() || !a->IsValidIP()) continue;
    // A numeric address reads back to the same bytes.
    VRefPtr<IVSockAddr> b = NewAddr(version);
    if (!b->SetAddress(a->GetAddressString())) abort();
    if (!b->IsEqualNoPort(a.Get())) abort();
    if (IVSockAddr::CheckInetVersion(a->GetAddressString()) != version) abort();
  }
  unsigned char raw[16];
  sockaddr_in6 record;
  for (int version : {4, 6}) {
    if (IVSockAddr::inet_pton(version, text, raw)) {
      VString back;
      unsigned char again[16];
      if (!IVSockAddr::inet_ntop(version, raw, back)) abort();
      if (!IVSockAddr::inet_pton(version, back, again)) abort();
      if (memcmp(raw, again, version == 4 ? 4 : 16) != 0) abort();
    }
    IVSockAddr::inet_pton(version, text, 5060, reinterpret_cast<sockaddr*>(&record));
  }
}

bool WriteFile(const char* name, const uint8_t* data, size_t size) {
  FILE* f = fopen(name, "wb");
  if (!f) return false;
  bool ok = fwrite(data, 1, size, f) == size;
  return fclose(f) == 0 && ok;
}

// The file's bytes; empty when it cannot be read.
VString ReadFile(const char* name) {
  VString out;
  FILE* f = fopen(name, "rb");
  if (!f) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.Append(buffer, static_cast<unsigned>(n));
  fclose(f);
  return out;
}

// Loads the file into a new store and saves it under kSaved; the saved bytes.
VString LoadAndSave(const char* name) {
  IVConfig* c = nullptr;
  if (!IBaseApi::GetBaseFactory()->CreateConfig(&c)) abort();
  VRefPtr<IVConfig> config(c, true);
  config->SetFileName(name);
  config->Load();
  config->SetFileName(g_saved.c_str());
  if (!config->Save()) abort();
  return ReadFile(g_saved.c_str());
}

void Exercise(const uint8_t* data, size_t size) {
  const void* zero = memchr(data, 0, size);
  size_t textSize = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - data) : size;
  Addresses(VString(reinterpret_cast<const char*>(data), static_cast<int>(textSize)));

  if (!WriteFile(g_input.c_str(), data, size)) abort();
  LoadAndSave(g_input.c_str());
  VString second = LoadAndSave(g_saved.c_str());
  VString third = LoadAndSave(g_saved.c_str());
  if (second.GetLength() != third.GetLength() ||
      memcmp(second.GetConstData(), third.GetConstData(), static_cast<size_t>(second.GetLength())) != 0) {
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qx-fuzz-config-XXXXXX";
  std::vector<char> folder(pattern.begin(), pattern.end());
  folder.push_back('\0');
  if (!mkdtemp(folder.data())) abort();
  g_folder = folder.data();
  g_input = g_folder + "/input.ini";
  g_saved = g_folder + "/saved.ini";
  atexit(RemoveFiles);
  // Lines are still formatted but go nowhere: no output is selected but the (unset) listener.
  IBaseApi::GetBaseFactory()->GetLogger()->SetOutput(V_LOG_OUTPUT_LISTENER);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The one-time allocations (logger buffer, converters, shared services) happen first.
  static const int baseline = [] {
    static const char warm[] = "[SIP]\n@Password=czNjcmV0\n;c\nk=v\n";
    Exercise(reinterpret_cast<const uint8_t*>(warm), sizeof warm - 1);
    Exercise(reinterpret_cast<const uint8_t*>("[::1]:5060"), 10);
    qxplatform::LogCaptureClear();
    return HeapLive();
  }();
  Exercise(data, size);
  if (HeapLive() != baseline) abort();
  qxplatform::LogCaptureClear();
  return 0;
}
