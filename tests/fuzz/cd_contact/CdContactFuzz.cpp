// Feeds arbitrary bytes to the capability engine as a peer's Contact value: the contact address
// and the feature tags are read from it, and the tags are formatted back as our own Contact
// parameters. Everything made is released (the debug heap is back at its starting total) and
// no input may reach an assertion.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVLogger.h"
#include "BaseApi/VNew.h"
#include "CdEngine.h"
#include "android/log_capture.h"

namespace {

int HeapLive() {
  int total = 0;
  IVMemAlloc_Get()->GetHeapSize(&total, nullptr);
  return total;
}

void Exercise(const uint8_t* data, size_t size) {
  VString contact;
  contact.AssignCopy(static_cast<int>(size), reinterpret_cast<const char*>(data));
  VString address;
  Vector<VString> capabilities;
  CdEngine::CreateVectorFromCapabilities(contact, address, capabilities);
  VString formatted;
  TsCdEngineFactory::GetCdEngineApi()->ReStoreCapaGlobalFormat(capabilities, formatted);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("QX_LOG_QUIET", "1", 1);
  IBaseApi::GetBaseFactory()->GetLogger()->SetOutput(V_LOG_OUTPUT_LISTENER);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int baseline = [] {
    static const char warm[] = "<sip:a@b>;+g.3gpp.icsi-ref=\"urn%3Aa,urn%3Ab\";video";
    Exercise(reinterpret_cast<const uint8_t*>(warm), sizeof warm - 1);
    qxplatform::LogCaptureClear();
    return HeapLive();
  }();
  qxplatform::LogCaptureClear();
  Exercise(data, size);
  if (HeapLive() != baseline) abort();
  if (qxplatform::LogCaptureContains("", "<ASSERT>")) abort();
  return 0;
}
