// The media engine's audio effect chain, one for the engine: per direction mobile echo control,
// the SpeexDSP preprocessor (noise suppression, gain control, voice activity), the multiband
// equaliser and the volume stage, switched and set by a preset per audio path 0..3.
// processTxData and processRxData run on the two audio threads, preset changes on the API
// thread. The echo canceller is shared by both directions (the speaker thread buffers the far
// end, the microphone thread cancels against it) and has its own lock; each direction's chain
// has one, which a preset change takes too. The preset fields themselves are single words or
// bytes read as they are.
#ifndef TE_CONTROLLER_H
#define TE_CONTROLLER_H

#include <atomic>
#include <mutex>
#include <vector>

#include "QXAudioTune.h"
#include "QXMultiBandEq.h"
#include "QXVolumeController.h"
#include "ZTSingletonFinalizer.h"
#include "ZTTypes.h"

struct SpeexPreprocessState_;

class teController : public ZTSingletonFinalizer {
 public:
  static teController& getSingleton();

  // spf: samples per frame, a multiple of rate / 100 up to QX_EFFECT_MAX_FRAME.
  bool init(int rate, int spf);
  bool uninit();
  // One frame in place; count must be the frame size given to init.
  bool processTxData(qx_s16* samples, int count);
  bool processRxData(qx_s16* samples, int count);
  void setTxVADOn(bool on);
  // The last send-side voice decision while VAD is on (true = voice), else true.
  bool getTxVADState() const;
  QXSoftwareTuneParams* getProcessPreset(int path);
  bool changeProcessPreset(int path);
  bool changeProcessPreset(QXSoftwareTuneParams* params);
  bool updateProcessPreset(int path);
  void reset();

 private:
  teController();
  ~teController();
  teController(const teController&) = delete;
  teController& operator=(const teController&) = delete;
  bool applyPreset(QXSoftwareTuneParams* params);
  bool configurePreprocessor(SpeexPreprocessState_* st, int nsLevel, qx_u32 agcLevel, int agcOn);
  void freeAll();
  int currentPath() const;
  bool frameReady(const qx_s16* samples, int count) const;

  bool m_initialised;
  int m_rate;
  int m_samplesPerFrame;
  int m_blocks;
  std::atomic<QXSoftwareTuneParams*> m_current;
  QXSoftwareTuneParams m_presets[QX_TUNE_PATHS];
  std::mutex m_txLock;    // the send chain: volume, equaliser, preprocessor, m_aecOut
  std::mutex m_rxLock;    // the receive chain
  std::mutex m_aecmLock;  // the echo canceller and its ready flag; taken after a chain's lock
  void* m_aecm;
  bool m_aecmReady;
  std::vector<qx_s16> m_aecOut;
  QXMultiBandEq* m_txEq;
  QXMultiBandEq* m_rxEq;
  QXVolumeController* m_txVolume;
  QXVolumeController* m_rxVolume;
  SpeexPreprocessState_* m_txPre;
  SpeexPreprocessState_* m_rxPre;
  std::atomic<bool> m_txVadOn;
  std::atomic<bool> m_txVadState;
};

#endif
