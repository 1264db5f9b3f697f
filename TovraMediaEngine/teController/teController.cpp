#include "teController.h"

#include <string.h>

#include <new>

#include <speex/speex_preprocess.h>

#include "WebRtcAecm.h"
#include "ZTCheck.h"

namespace {

bool validPath(int path) {
  if (path < 0 || path >= QX_TUNE_PATHS) {
    ZT_LOGW("Invalid path");
    return false;
  }
  return true;
}

bool ctlInt(SpeexPreprocessState* st, int request, int value) { return speex_preprocess_ctl(st, request, &value) == 0; }

}  // namespace

teController& teController::getSingleton() {
  static teController instance;
  return instance;
}

teController::teController()
    : m_initialised(false),
      m_rate(0),
      m_samplesPerFrame(0),
      m_blocks(0),
      m_current(nullptr),
      m_presets(),
      m_aecm(nullptr),
      m_aecmReady(false),
      m_txEq(nullptr),
      m_rxEq(nullptr),
      m_txVolume(nullptr),
      m_rxVolume(nullptr),
      m_txPre(nullptr),
      m_rxPre(nullptr),
      m_txVadOn(false),
      m_txVadState(true) {
  reset();
  for (int path = 0; path < QX_TUNE_PATHS; ++path) m_presets[path] = *QX_tune_sw(path);
  m_current = &m_presets[0];
}

teController::~teController() { freeAll(); }

void teController::reset() {
  m_rate = 0;
  m_samplesPerFrame = 0;
  m_blocks = 0;
  m_aecm = nullptr;
  m_aecmReady = false;
  m_aecOut.clear();
  m_txEq = m_rxEq = nullptr;
  m_txVolume = m_rxVolume = nullptr;
  m_txPre = m_rxPre = nullptr;
  m_txVadOn = false;
  m_txVadState = true;
}

void teController::freeAll() {
  delete m_txVolume;
  delete m_rxVolume;
  delete m_txEq;
  delete m_rxEq;
  if (m_aecm) WebRtcAecm_Free(m_aecm);
  if (m_txPre) speex_preprocess_state_destroy(m_txPre);
  if (m_rxPre) speex_preprocess_state_destroy(m_rxPre);
  m_txVolume = m_rxVolume = nullptr;
  m_txEq = m_rxEq = nullptr;
  m_aecm = nullptr;
  m_aecmReady = false;
  m_txPre = m_rxPre = nullptr;
  std::vector<qx_s16>().swap(m_aecOut);
}

bool teController::init(int rate, int spf) {
  if (m_initialised) uninit();
  const int samplesPer10ms = rate / 100;
  if (rate < 8000 || rate > 48000 || spf < 1 || spf > QX_EFFECT_MAX_FRAME) {
    ZT_LOGW("invalid rate %d or frame size %d", rate, spf);
    return false;
  }
  m_rate = rate;
  m_samplesPerFrame = spf;
  if (!ZT_ASSERT(m_samplesPerFrame % samplesPer10ms == 0)) {
    m_rate = m_samplesPerFrame = 0;
    return false;
  }
  struct Step {
    bool ok;
    const char* line;
  };
  m_txVolume = new (std::nothrow) QXVolumeController();
  m_rxVolume = m_txVolume ? new (std::nothrow) QXVolumeController() : nullptr;
  m_txEq = m_rxVolume ? new (std::nothrow) QXMultiBandEq() : nullptr;
  m_rxEq = m_txEq ? new (std::nothrow) QXMultiBandEq() : nullptr;
  bool buffers = false;
  if (m_rxEq) {
    try {
      m_aecOut.assign(spf, 0);
      buffers = true;
    } catch (const std::bad_alloc&) {
    }
  }
  m_aecm = buffers ? WebRtcAecm_Create() : nullptr;
  m_txPre = m_aecm ? speex_preprocess_state_init(spf, rate) : nullptr;
  m_rxPre = m_txPre ? speex_preprocess_state_init(spf, rate) : nullptr;
  const Step steps[] = {{m_txVolume != nullptr, "Tx. volume controller alloc fail"},
                        {m_rxVolume != nullptr, "Rx. volume controller alloc fail"},
                        {m_txEq != nullptr, "Tx. eqalizer alloc fail"},
                        {m_rxEq != nullptr, "Rx. eqalizer alloc fail"},
                        {buffers, "Buffer alloc fail"},
                        {m_aecm != nullptr, "AEC create fail"},
                        {m_txPre != nullptr, "Tx. Preprocessor init fail"},
                        {m_rxPre != nullptr, "Rx. Preprocessor init fail"}};
  for (const Step& s : steps) {
    if (!s.ok) {
      ZT_LOGW("%s", s.line);
      freeAll();
      m_rate = m_samplesPerFrame = 0;
      return false;
    }
  }
  m_blocks = spf / samplesPer10ms;
  if (m_txVadOn) {
    for (SpeexPreprocessState* st : {m_txPre, m_rxPre}) {
      ctlInt(st, SPEEX_PREPROCESS_SET_VAD, 1);
      ctlInt(st, SPEEX_PREPROCESS_SET_PROB_START, 80);
      ctlInt(st, SPEEX_PREPROCESS_SET_PROB_CONTINUE, 65);
    }
  }
  m_initialised = true;
  if (!applyPreset(m_current)) {
    ZT_LOGI("apply preset fail");
    freeAll();
    reset();
    m_initialised = false;
    return false;
  }
  return true;
}

bool teController::uninit() {
  freeAll();
  reset();
  m_initialised = false;
  return true;
}

bool teController::configurePreprocessor(SpeexPreprocessState* st, int nsLevel, qx_u32 agcLevel, int agcOn) {
  if (!ctlInt(st, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, nsLevel)) {
    ZT_LOGW("Noise suppression config fail");
    return false;
  }
  float level = static_cast<float>(agcLevel);
  if (speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_AGC_LEVEL, &level) != 0) {
    ZT_LOGW("AGC level config fail");
    return false;
  }
  if (!ctlInt(st, SPEEX_PREPROCESS_SET_AGC, agcOn)) {
    ZT_LOGW("AGC config fail");
    return false;
  }
  return true;
}

bool teController::applyPreset(QXSoftwareTuneParams* params) {
  if (ZT_IS_BAD_PTR(params)) return false;
  if (!m_initialised) {
    m_current = params;
    return true;
  }
  // Both chains and the echo canceller change while neither direction runs.
  std::lock_guard<std::mutex> tx(m_txLock);
  std::lock_guard<std::mutex> rx(m_rxLock);
  if (m_rate != 32000 && m_rate != 48000) {
    std::lock_guard<std::mutex> aecm(m_aecmLock);
    m_aecmReady = false;
    if (WebRtcAecm_Init(m_aecm, m_rate) != 0) {
      ZT_LOGW("AEC initialize fail");
      return false;
    }
    AecmConfig config;
    config.cngMode = static_cast<int16_t>(params->comfortNoise);
    config.echoMode = static_cast<int16_t>(params->echoMode);
    if (WebRtcAecm_set_config(m_aecm, config) != 0) {
      ZT_LOGW("AEC config fail");
      return false;
    }
    m_aecmReady = true;
  }
  m_txVolume->init(m_samplesPerFrame, params->txVolumeLevel);
  m_rxVolume->init(m_samplesPerFrame, params->rxVolumeLevel);
  if (!configurePreprocessor(m_txPre, params->txNsLevel, params->txAgcLevel, params->txAgcOn) ||
      !configurePreprocessor(m_rxPre, params->rxNsLevel, params->rxAgcLevel, params->rxAgcOn)) {
    return false;
  }
  const int bands = m_rate == 8000 ? 4 : 6;
  if (!m_txEq->init(m_rate, m_samplesPerFrame, params->txEqGains, bands)) {
    ZT_LOGW("Tx. equalizer init fail");
    return false;
  }
  if (!m_rxEq->init(m_rate, m_samplesPerFrame, params->rxEqGains, bands)) {
    ZT_LOGW("Rx. equalizer init fail");
    return false;
  }
  m_current = params;
  return true;
}

bool teController::changeProcessPreset(QXSoftwareTuneParams* params) { return applyPreset(params); }

bool teController::changeProcessPreset(int path) {
  if (!validPath(path)) return false;
  return applyPreset(&m_presets[path]);
}

bool teController::updateProcessPreset(int path) {
  if (!validPath(path)) return false;
  if (m_current != &m_presets[path]) return true;
  return applyPreset(&m_presets[path]);
}

QXSoftwareTuneParams* teController::getProcessPreset(int path) {
  if (!validPath(path)) return nullptr;
  return &m_presets[path];
}

void teController::setTxVADOn(bool on) { m_txVadOn = on; }

bool teController::getTxVADState() const { return m_txVadOn ? m_txVadState.load() : true; }

int teController::currentPath() const {
  for (int path = 0; path < QX_TUNE_PATHS; ++path) {
    if (m_current == &m_presets[path]) return path;
  }
  return -1;
}

bool teController::frameReady(const qx_s16* samples, int count) const {
  if (!m_initialised) {
    ZT_LOGW("teController is not initialized");
    return false;
  }
  if (ZT_IS_BAD_PTR(samples)) return false;
  if (count != m_samplesPerFrame) {
    ZT_LOGW("count = %d, m_samplesPerFrame = %d", count, m_samplesPerFrame);
    // A shorter frame cannot be read as a whole one; a longer one is processed as one frame.
    if (count < m_samplesPerFrame) return false;
  }
  return true;
}

bool teController::processTxData(qx_s16* samples, int count) {
  if (!frameReady(samples, count)) return false;
  std::lock_guard<std::mutex> tx(m_txLock);
  const QXSoftwareTuneParams* p = m_current;
  const int n = m_rate / 100;
  if (p->echoOn) {
    std::lock_guard<std::mutex> aecm(m_aecmLock);
    bool ok = m_aecmReady;
    for (int b = 0; b < m_blocks && ok; ++b) {
      ok = WebRtcAecm_Process(m_aecm, samples + b * n, nullptr, m_aecOut.data() + b * n, n,
                              static_cast<int16_t>(p->echoDelay)) == 0;
    }
    if (ok) memcpy(samples, m_aecOut.data(), sizeof(qx_s16) * m_samplesPerFrame);
  }
  if (p->txVolumeOn) m_txVolume->control(samples);
  if (p->txEqOn) m_txEq->process(samples);
  if (p->txNsOn || p->txAgcOn || m_txVadOn) {
    m_txVadState = speex_preprocess_run(m_txPre, samples) != 0;
  } else {
    m_txVadState = true;
  }
  return true;
}

bool teController::processRxData(qx_s16* samples, int count) {
  if (!frameReady(samples, count)) return false;
  std::lock_guard<std::mutex> rx(m_rxLock);
  const QXSoftwareTuneParams* p = m_current;
  if (p->rxVolumeOn) {
    const int path = currentPath();
    if (path >= 0) m_rxVolume->control_level(samples, path == 3 ? 88 : 111);
    m_rxVolume->control(samples);
  }
  if (p->rxEqOn) m_rxEq->process(samples);
  if (p->rxNsOn || p->rxAgcOn) speex_preprocess_run(m_rxPre, samples);
  if (p->echoOn) {
    const int n = m_rate / 100;
    std::lock_guard<std::mutex> aecm(m_aecmLock);
    for (int b = 0; b < m_blocks && m_aecmReady; ++b) WebRtcAecm_BufferFarend(m_aecm, samples + b * n, n);
  }
  return true;
}
