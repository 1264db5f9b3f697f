// Shared pieces of the engine provider tests: a recorder of the listener's reports, the
// provider's log lines, and a provider started over a loopback SIP stack.
#ifndef QX_TESTS_VOIPENGINEPROVIDER_PROVIDERTESTUTIL_H
#define QX_TESTS_VOIPENGINEPROVIDER_PROVIDERTESTUTIL_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVSocketManager.h"
#include "BaseApi/IVTimerManager.h"
#include "QH_TestClock.h"
#include "SipApi/IInviteSessionFactory.h"
#include "SipStackManager.h"
#include "SipStackTestUtil.h"
#include "VoIPEngineProvider/TsVoipEngineApi.h"
#include "VoipEngineProvider.h"
#include "VoipManager.h"
#include "android/log_capture.h"

namespace provtest {

// "voip id type state event resp", "media id type audio video changed", "notify id kind text".
class Reports : public TsVoipEngineListener {
 public:
  void OnVoipEvent(int id, int type, int state, int event, int resp) override {
    all.push_back("voip " + Join({id, type, state, event, resp}));
  }
  void OnMediaEvent(int id, int type, int audio, int video, int changed) override {
    all.push_back("media " + Join({id, type, audio, video, changed}));
  }
  void OnNotifyEvent(int id, int kind, const char* text) override {
    all.push_back("notify " + Join({id, kind}) + " " + (text ? text : "(null)"));
  }
  std::string Last() const { return all.empty() ? "" : all.back(); }
  std::vector<std::string> all;

 private:
  static std::string Join(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += (out.empty() ? "" : " ") + std::to_string(v);
    return out;
  }
};

// Lines of the provider that begin with text.
inline bool Logged(const std::string& text) {
  for (const auto& l : qxplatform::LogCaptureLines()) {
    if (l.text.rfind(text, 0) == 0 && l.text.find("[VoipEngine, ") != std::string::npos) {
      return true;
    }
  }
  return false;
}

inline VRefPtr<IVoipSession> NewCall() {
  VRefPtr<IVoipSession> call;
  IVoipFactory::GetVoipFactory()->CreateVoipSession(&call);
  return call;
}

inline std::string Text(const VString& s) { return std::string(s.GetConstData(), s.GetLength()); }

// A loopback SIP stack with audio media configuration; the provider reset, not started.
class ProviderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(IBaseApi::GetBaseFactory()->GetSocketManager()->Open(), 0);
    ASSERT_EQ(siptest::StartLoopbackStack(&_port), 0);
    std::vector<int32_t> codecs = {1, 2};
    _VoipMediaInfo audio = {1, codecs.data(), 2, 50000, 60000, 101, false};
    ASSERT_TRUE(VoipManager::Get()->SetMediaInfo(&audio));
    _p = VoipEngineProvider::Get();
    _p->Reset();
    qxplatform::LogCaptureClear();
  }
  void TearDown() override {
    _p->Reset();
    VoipManager::Get()->Stop();
    IInviteSessionFactory::GetInviteSessionFactory()->GetInviteSessionManager()->Stop();
    SipStackManager::Get()->Stop();
    IBaseApi::GetBaseFactory()->GetSocketManager()->Close();
    if (QH_TestClockInstalled()) QH_TestClockRemove();
  }
  void Started() {
    ASSERT_EQ(_p->AddVoipEngineListener(&_reports), 0);
    ASSERT_EQ(_p->Init(), 0);
    ASSERT_EQ(_p->Start(), 0);
  }
  void WalkTimers() { IBaseApi::GetBaseFactory()->GetTimerManager()->Walk(nullptr); }

  VoipEngineProvider* _p = nullptr;
  Reports _reports;
  int _port = 0;
};

}  // namespace provtest

#endif
