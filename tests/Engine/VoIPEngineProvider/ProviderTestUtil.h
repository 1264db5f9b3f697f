// Shared pieces of the engine provider tests: a recorder of the listener's reports, the
// provider's log lines, and a provider started over a loopback SIP stack.
#ifndef QX_TESTS_VOIPENGINEPROVIDER_PROVIDERTESTUTIL_H
#define QX_TESTS_VOIPENGINEPROVIDER_PROVIDERTESTUTIL_H

#include <string>
#include <vector>

#include "VoIPEngineProvider/TsVoipEngineApi.h"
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

}  // namespace provtest

#endif
