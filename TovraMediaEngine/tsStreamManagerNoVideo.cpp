// The stream manager's video channels while this build has no video streamer: creation fails
// with its own line, every other operation finds no channel (the check's line) and fails.
#include "ZTLogger.h"
#include "tcController.h"
#include "tsStreamManager.h"

void tsStreamManager::destroyVideo(int) {}

int tsStreamManager::TS_Video_ChannelCreate() {
  if (!m_engineCreated) {
    ZT_LOGW("media engine is not created");
    return -1;
  }
  ZT_LOGW("video channels are not available in this build");
  return -1;
}

int tsStreamManager::TS_Video_GetCodecCnt() { return tcController::getVideoCodecCnt(); }
const char* tsStreamManager::TS_Video_GetCodecName(unsigned index) {
  return tcController::getVideoCodecName(static_cast<int>(index));
}

TS_Media_Error tsStreamManager::TS_Video_ChannelDestroy(int id) {
  CheckVideoChannel(id);
  return -1;
}

TS_Media_Error tsStreamManager::TS_Video_SetExtCallback(int id, tsExtTransCB, void*, tsExtTransCB, void*) {
  CheckVideoChannel(id);
  return -1;
}

TS_Media_Error tsStreamManager::TS_Video_PutExtRtpData(int id, const void*, unsigned) {
  CheckVideoChannel(id);
  return 0;
}

TS_Media_Error tsStreamManager::TS_Video_PutExtRtcpData(int id, const void*, unsigned) {
  CheckVideoChannel(id);
  return 0;
}

TS_Media_Error tsStreamManager::TS_Video_SetSecurity(int id, TS_Media_SRTPAlgorithm, bool, bool, const char*, const char*) {
  CheckVideoChannel(id);
  return -1;
}

TS_Media_Error tsStreamManager::TS_Video_StreamStart(int id, bool, bool) {
  CheckVideoChannel(id);
  return -1;
}

TS_Media_Error tsStreamManager::TS_Video_StartTx(int id) {
  CheckVideoChannel(id);
  return -1;
}

TS_Media_Error tsStreamManager::TS_Video_StartRx(int id) {
  CheckVideoChannel(id);
  return -1;
}

TS_Media_Error tsStreamManager::TS_Video_StreamStop(int id) {
  CheckVideoChannel(id);
  return -1;
}

TS_Media_Error tsStreamManager::TS_Video_StopTx(int id) {
  CheckVideoChannel(id);
  return -1;
}

TS_Media_Error tsStreamManager::TS_Video_StopRx(int id) {
  CheckVideoChannel(id);
  return -1;
}

TS_Media_Error tsStreamManager::TS_Video_TxPause(int id) {
  CheckVideoChannel(id);
  return -1;
}

TS_Media_Error tsStreamManager::TS_Video_TxResume(int id) {
  CheckVideoChannel(id);
  return -1;
}

TS_Media_Error tsStreamManager::TS_Video_RxPause(int id) {
  CheckVideoChannel(id);
  return -1;
}

TS_Media_Error tsStreamManager::TS_Video_RxResume(int id) {
  CheckVideoChannel(id);
  return -1;
}

int tsStreamManager::TS_Video_GetRTCPStatistics(int id, int) {
  CheckVideoChannel(id);
  return -1;
}

TS_Media_Error tsStreamManager::TS_Video_SetRTCPSend(int id, bool) {
  CheckVideoChannel(id);
  return -1;
}

TS_Media_Error tsStreamManager::TS_Video_SetSocketOption(int id, TS_Media_Protocol, TS_Media_Socket_Option, const void*, unsigned) {
  CheckVideoChannel(id);
  return -1;
}

TS_Media_Error tsStreamManager::TS_Video_SetProperty(int id, unsigned, long) {
  CheckVideoChannel(id);
  return -1;
}

TS_Media_Error tsStreamManager::TS_Video_GetProperty(int id, unsigned, long&) {
  CheckVideoChannel(id);
  return -1;
}

int tsStreamManager::TS_Video_GetChannelState(int id) {
  CheckVideoChannel(id);
  return 0;
}

TS_Media_Error tsStreamManager::TS_Video_SetVideoNegoInfo(int id, const TS_Video_Info*) {
  CheckVideoChannel(id);
  return -1;
}

TS_Media_Error tsStreamManager::TS_Video_SetKeepAlive(int id, bool, unsigned) {
  CheckVideoChannel(id);
  return -1;
}

TS_Media_Error tsStreamManager::TS_Video_SetTxCallBack(int id, TS_Video_SourceHandler*) {
  CheckVideoChannel(id);
  return -1;
}

TS_Media_Error tsStreamManager::TS_Video_SetRxCallBack(int id, TS_Video_RenderHandler*) {
  CheckVideoChannel(id);
  return -1;
}

TS_Media_Error tsStreamManager::TS_Video_SetDisplayPositionTx(int id, unsigned, unsigned, unsigned, unsigned) {
  CheckVideoChannel(id);
  return -1;
}

TS_Media_Error tsStreamManager::TS_Video_SetDisplayPositionRx(int id, unsigned, unsigned, unsigned, unsigned) {
  CheckVideoChannel(id);
  return -1;
}
