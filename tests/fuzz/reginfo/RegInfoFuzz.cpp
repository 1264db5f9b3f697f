// Feeds arbitrary bytes to the registration event watcher as the body of a reg NOTIFY
// (application/reginfo+xml): the document is read element by element into a RegInfo and handed
// to a listener that walks every field. Everything made is released, the debug heap must be
// back at its starting total after every input, and no input may reach an assertion.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVLogger.h"
#include "BaseApi/VNew.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "RegInfoWatcher.h"
#include "RegisterFactory.h"
#include "SipCommon/SipCommonFactory.h"
#include "android/log_capture.h"

namespace {

int HeapLive() {
  int total = 0;
  IVMemAlloc_Get()->GetHeapSize(&total, nullptr);
  return total;
}

class Reader : public IRegInfoWatcherListener {
 public:
  void OnRegInfoStarted() override {}
  void OnRegInfoStopped() override {}
  void OnRegInfoNotify(const RegInfo* info, ISipHeaders*, ISipContents*) override {
    for (uint32_t i = 0; i < info->registrations.Size(); ++i) {
      const RegInfoRegistration* r = info->registrations[i].Get();
      sum += static_cast<size_t>(r->aor.GetLength() + r->id.GetLength() + r->state.GetLength());
      for (uint32_t j = 0; j < r->contacts.Size(); ++j) {
        const RegInfoContact* c = r->contacts[j].Get();
        sum += static_cast<size_t>(c->uri.GetLength() + c->expires + c->retryAfter);
        for (uint32_t k = 0; k < c->unknownParams.Size(); ++k) {
          sum += static_cast<size_t>(c->unknownParams[k].GetLength());
        }
      }
    }
  }
  void OnRegInfoExpired() override {}
  void OnRegInfoError(int, ISipHeaders*, ISipContents*) override {}
  void OnRegInfoErrorNotify(int) override {}
  size_t sum = 0;
};

void Exercise(const uint8_t* data, size_t size) {
  SipCommonFactory* f = SipCommonFactory::GetSipCommonFactory();
  VRefPtr<ISipHeaders> headers;
  VRefPtr<ISipContents> body;
  if (!f->CreateSipHeaders(&headers) || !f->CreateSipContents(&body)) abort();
  headers->AddHeader("Event", "reg");
  VString text;
  text.AssignCopy(static_cast<int>(size), reinterpret_cast<const char*>(data));
  body->SetContentType("application", "reginfo+xml");
  body->SetContent(text);
  VRefPtr<RegInfoWatcher> watcher;
  if (!RegisterFactory::CreateRegInfoWatcher(&watcher)) abort();
  Reader reader;
  watcher->AddListener(&reader);
  // Twice: the second document fills the object the first one made.
  watcher->OnNotify(nullptr, headers.Get(), body.Get());
  watcher->OnNotify(nullptr, headers.Get(), body.Get());
  watcher->RemoveListener(&reader);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("QX_LOG_QUIET", "1", 1);
  IBaseApi::GetBaseFactory()->GetLogger()->SetOutput(V_LOG_OUTPUT_LISTENER);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int baseline = [] {
    static const char warm[] =
        "<reginfo version=\"1\" state=\"full\"><registration aor=\"a\" id=\"b\" state=\"active\">"
        "<contact id=\"c\"><uri>sip:x</uri></contact></registration></reginfo>";
    Exercise(reinterpret_cast<const uint8_t*>(warm), sizeof warm - 1);
    qxplatform::LogCaptureClear();
    return HeapLive();
  }();
  qxplatform::LogCaptureClear();
  Exercise(data, size);
  if (HeapLive() != baseline) abort();
  if (qxplatform::LogCaptureContains("", "<ASSERT>")) abort();
  qxplatform::LogCaptureClear();
  return 0;
}
