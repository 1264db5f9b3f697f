// A device controller standing in for the platform's in the video tests: a camera whose
// accepted formats and sizes the test chooses and whose frames the test delivers as the
// camera thread would, and a display that keeps every picture it is given. Installed with
// tdController::SetTestDevice for the life of the object.
#pragma once

#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tdController.h"

namespace tmetest {

class FakeVideoDevice : public tdController {
 public:
  FakeVideoDevice() { tdController::SetTestDevice(this); }
  ~FakeVideoDevice() override { tdController::SetTestDevice(nullptr); }

  // What the camera accepts; empty sets accept everything.
  std::set<int> formats;
  std::set<std::pair<int, int>> sizes;
  bool cameraStarts = true;
  bool cameraSwitches = true;
  bool displayStarts = true;

  // What the paths asked for.
  int openedCamera = -1;
  int format = -1;
  int width = 0, height = 0;
  double fps = 0;
  int cameraSet = -1;
  int camStarts = 0, camStops = 0, displayStartsSeen = 0, displayStops = 0;
  std::vector<std::pair<int, long>> properties;

  // One camera frame, as the camera thread hands it to the send path.
  bool Deliver(const std::string& frame) {
    std::lock_guard<std::mutex> l(m_lock);
    if (!m_callback) return false;
    unsigned n = static_cast<unsigned>(frame.size());
    m_callback(0, frame.data(), n, m_context);
    return true;
  }

  // Pictures shown on the display, and a wait for their number.
  std::vector<std::string> Shown() {
    std::lock_guard<std::mutex> l(m_lock);
    return m_shown;
  }
  bool WaitShown(size_t n, int ms = 20000) {
    std::unique_lock<std::mutex> l(m_lock);
    return m_changed.wait_for(l, std::chrono::milliseconds(ms), [&] { return m_shown.size() >= n; });
  }
  // Holds the decode thread inside the display call until Release.
  void HoldDisplay() {
    std::lock_guard<std::mutex> l(m_lock);
    m_hold = true;
  }
  void Release() {
    std::lock_guard<std::mutex> l(m_lock);
    m_hold = false;
    m_changed.notify_all();
  }
  bool WaitHeld(int ms = 20000) {
    std::unique_lock<std::mutex> l(m_lock);
    return m_changed.wait_for(l, std::chrono::milliseconds(ms), [&] { return m_inDisplay; });
  }

  int GetMICCount() const override { return 0; }
  const char* GetMICName(unsigned) const override { return nullptr; }
  int SetMIC(int, unsigned) override { return 0; }
  int GetMIC(int) override { return 0; }
  int GetSPKCount() const override { return 0; }
  const char* GetSPKName(unsigned) const override { return nullptr; }
  int SetSPK(int, unsigned) override { return 0; }
  int GetSPK(int) override { return 0; }
  bool MIC_Start(int, TD_AudioInfo) override { return false; }
  int GetMICData(int, void*, int) override { return 0; }
  bool MIC_Stop(int) override { return true; }
  void MIC_Mute(int, bool) override {}
  bool SPK_Start(int, TD_AudioInfo) override { return false; }
  int SetSPKData(int, void*, int, void*) override { return 0; }
  bool SPK_Stop(int) override { return true; }
  bool MIC_Group_Start(int, TD_AudioInfo) override { return false; }
  bool MIC_Group_Stop(int) override { return true; }
  bool SPK_Group_Start(int, TD_AudioInfo) override { return false; }
  bool SPK_Group_Stop(int) override { return true; }
  void SetTAMICGroupControlCB(int, tdAudioCallback, void*) override {}
  void SetTASPKGroupControlCB(int, tdAudioCallback, void*) override {}
  void SetAudioPath(qx_audio_path) override {}
  int SetAudioProperty(int, TAControlProperty, long) override { return 0; }
  int GetAudioProperty(int, TAControlProperty, long&) override { return 0; }
  void SetTAMICControlCB(int, tdAudioCallback, void*) override {}
  void SetTASPKControlCB(int, tdAudioCallback, void*) override {}

  int GetCameraCount() const override { return 2; }
  const char* GetCameraName(unsigned) const override { return nullptr; }
  int SetCamera(int, unsigned index) override {
    if (!cameraSwitches) return 0;
    cameraSet = static_cast<int>(index);
    return 1;
  }
  int GetCamera(int) override { return cameraSet; }
  int Open(int, TD_VideoInfo info) override {
    openedCamera = info.nCamera;
    return 1;
  }
  void Close(int) override {}
  int SetVideoFPS(int, double f) override {
    fps = f;
    return 1;
  }
  int SetVideoFormat(int, int f) override {
    if (!formats.empty() && !formats.count(f)) return 0;
    format = f;
    return 1;
  }
  int SetVideoSize(int, int w, int h) override {
    if (!sizes.empty() && !sizes.count({w, h})) return 0;
    width = w;
    height = h;
    return 1;
  }
  int SetVideoCallback(int, tdVideoCallback callback, void* context) override {
    std::lock_guard<std::mutex> l(m_lock);
    m_callback = callback;
    m_context = context;
    return 1;
  }
  int CAM_Start(int) override {
    ++camStarts;
    return cameraStarts ? 1 : 0;
  }
  int CAM_Stop(int) override {
    ++camStops;
    std::lock_guard<std::mutex> l(m_lock);
    m_callback = nullptr;
    return 1;
  }
  int IsRun(int) const override { return 0; }
  int Display_Start(int) override {
    ++displayStartsSeen;
    return displayStarts ? 1 : 0;
  }
  int SetDisplayData(int, void* frame, int size) override {
    std::unique_lock<std::mutex> l(m_lock);
    m_shown.emplace_back(static_cast<const char*>(frame), static_cast<size_t>(size));
    m_inDisplay = true;
    m_changed.notify_all();
    m_changed.wait(l, [&] { return !m_hold; });
    m_inDisplay = false;
    return 0;
  }
  int Display_Stop(int) override {
    ++displayStops;
    return 1;
  }
  int SetVideoProperty(int, TVControlProperty property, long value) override {
    properties.emplace_back(property, value);
    return 1;
  }
  int GetVideoProperty(int, TVControlProperty, long&) const override { return 0; }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  tdVideoCallback m_callback = nullptr;
  void* m_context = nullptr;
  std::vector<std::string> m_shown;
  bool m_hold = false;
  bool m_inDisplay = false;
};

}  // namespace tmetest
