#include "BaseFactory.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "BaseApi/IVConfig.h"
#include "BaseApi/IVFileLogger.h"
#include "BaseApi/IVLogger.h"
#include "BaseApi/IVResourceManager.h"
#include "BaseApi/IVSocketManager.h"
#include "BaseApi/IVStream.h"
#include "BaseApi/VLog.h"
#include "BaseApi/VNew.h"
#include "BaseApi/VRefPtr.h"
#include "QH_Net.h"
#include "QH_System.h"
#include "QH_Types.h"
#include "VBase64.h"
#include "VConfig.h"
#include "VDllLoader.h"
#include "VFile.h"
#include "VFileMgr.h"
#include "VListenerMgr.h"
#include "VLocalAddrManager.h"
#include "VLocker.h"
#include "VLogger.h"
#include "VMD5.h"
#include "VMessageChannel.h"
#include "VPacket.h"
#include "VParam.h"
#include "VParser.h"
#include "VPtrList.h"
#include "VResolver.h"
#include "VResourceManager.h"
#include "VSha.h"
#include "VShareStream.h"
#include "VSimplePacket.h"
#include "VSimplePacketList.h"
#include "BaseApi/VSockAddr4.h"
#include "BaseApi/VSockAddr6.h"
#include "VSocket.h"
#include "VSocketManager.h"
#include "VStrToStrMap.h"
#include "VStream.h"
#include "VStreamToken.h"
#include "VStringToken.h"
#include "VTime.h"
#include "VTimer.h"
#include "VTimerManager.h"
#include "VURIParser.h"
#include "VURL.h"
#include "VUnicode.h"
#include "VUtf8.h"
#include "VUtil.h"

namespace {

constexpr int kRevision = 11150;
constexpr const char kBuildDate[] = "2016/04/08 19:30:15";

#define FACTORY_LOG(call, ...) V_LOG(call, "BaseApi", 1, 0xFFFFFFFFu, __VA_ARGS__)

// A text for a "%s" that may be handed a null pointer.

// The value of section/key, empty when the key is missing.
VString ReadText(IVConfig* config, const char* section, const char* key) {
  VString value;
  config->GetValue(section, key, value);
  return value;
}

// The integer of section/key, 0 when the key is missing.
int ReadInt(IVConfig* config, const char* section, const char* key) {
  int value = 0;
  config->GetValue(section, key, value);
  return value;
}

// On only when the value begins with "1".
bool SwitchOn(const VString& value) { return !value.IsEmpty() && value[0] == '1'; }

// Off only when the value is there and does not begin with "1".
bool SwitchOffable(const VString& value) { return value.IsEmpty() || value[0] == '1'; }

void SetOutputBit(IVLogger* logger, uint32_t bit, bool on) {
  uint32_t output = logger->GetOutput();
  logger->SetOutput(on ? (output | bit) : (output & ~bit));
}

bool ParseLevel(const VString& text, LogLevel* level) {
  static const struct {
    const char* name;
    LogLevel level;
  } kLevels[] = {{"VERBOSE", LogLevel::VERBOSE}, {"DEBUG", LogLevel::DEBUG},
                 {"INFO", LogLevel::INFO},       {"SIGNAL", LogLevel::SIGNAL},
                 {"WARN", LogLevel::WARN},       {"ERROR", LogLevel::ERROR}};
  for (const auto& entry : kLevels) {
    if (strcasecmp(text.GetConstData(), entry.name) == 0) {
      *level = entry.level;
      return true;
    }
  }
  return false;
}

// Up to eight hexadecimal digits as a big-endian 32-bit number; a shorter text fills the high
// bytes first.
uint32_t HexWord(const VString& text) {
  unsigned char bytes[4] = {0, 0, 0, 0};
  IVStream::HexToStream(text.GetConstData(), bytes, 4, 0);
  uint32_t word;
  memcpy(&word, bytes, sizeof word);
  return QH_NetNtohl(word);
}

}  // namespace

namespace {

// Made once, on first use; out of line, so the look-up below keeps no registers for it.
__attribute__((noinline)) IBaseApi* MakeBaseFactory() {
  static VRefObject<BaseFactory> factory;
  return &factory;
}

}  // namespace

IBaseApi* IBaseApi::GetBaseFactory() {
  // Asked for on every address and log line: after the first call, a test and a load.
  static IBaseApi* const factory = MakeBaseFactory();
  return factory;
}

const char* IBaseApi::GetVersion() {
  static char version[64];
  snprintf(version, sizeof version, "rev.%d, Build.%s", GetRevision(), GetBuildDate());
  return version;
}

int IBaseApi::GetRevision() { return kRevision; }

const char* IBaseApi::GetBuildDate() { return kBuildDate; }

// ---- start and stop ----

bool BaseFactory::InitStaticObject() {
  if (m_staticObjectsCreated) return true;
  QH_Init();
  // Made in this order on first use; the logger usually exists already (Init logs first).
  GetResourceManager();
  GetTimerManager();
  GetLocalAddrManager();
  GetSocketManager();
  GetListenerManager();
  GetLogger()->GetFileLogger();
  GetParser();
  m_staticObjectsCreated = true;
  return true;
}

void BaseFactory::AddEngine(const VString& id) {
  for (uint32_t i = 0; i < m_engineIds.Size(); ++i) {
    if (m_engineIds[i] == id) return;
  }
  m_engineIds.PushBack(id);
}

bool BaseFactory::OpenSocketManager() {
  int err = GetSocketManager()->Open();
  if (err != 0) {
    FACTORY_LOG(ERR, "SocketManager open() fail, err:%d", err);
    return false;
  }
  FACTORY_LOG(INFO, "BaseFactory is initialized");
  m_initialized = true;
  return true;
}

bool BaseFactory::Init(VString id, const char* configFile) {
  FACTORY_LOG(DBG, "%s, id=%s, configFile=%s", "Init", id.GetConstData(), QH_TextOrNull(configFile));
  AddEngine(id);
  if (m_initialized) {
    FACTORY_LOG(DBG, "BaseFactory is already initialized");
    return true;
  }
  InitStaticObject();
  if (!InitConfigFile(configFile)) {
    FACTORY_LOG(ERR, "InitConfigFile failed");
    return false;
  }
  return OpenSocketManager();
}

bool BaseFactory::Init(VString id, const char* (*table)[3], int count) {
  FACTORY_LOG(DBG, "%s, id=%s, configNum=%d", "Init", id.GetConstData(), count);
  AddEngine(id);
  if (m_initialized) {
    FACTORY_LOG(DBG, "BaseFactory is already initialized");
    return true;
  }
  InitStaticObject();
  if (!InitConfigData(table, count)) {
    FACTORY_LOG(ERR, "InitConfigData failed");
    return false;
  }
  return OpenSocketManager();
}

bool BaseFactory::InitConfigFile(const char* configFile) {
  FACTORY_LOG(DBG, "%s, configFile=%s", "InitConfigFile", QH_TextOrNull(configFile));
  if (m_configLoaded) {
    FACTORY_LOG(DBG, "BaseFactory-Config is already initialized");
    return true;
  }
  if (!configFile || !configFile[0]) {
    FACTORY_LOG(ERR, "Config file is empty");
    return false;
  }
  InitStaticObject();
  IVLogger* logger = GetLogger();
  IVConfig* config = GetConfig();
  config->SetFileName(configFile);
  if (!config->Load()) {
    FACTORY_LOG(ERR, "Loading config file failed");
    return false;
  }
  ApplySettings(logger, config);
  m_configLoaded = true;
  return true;
}

bool BaseFactory::InitConfigData(const char* (*table)[3], int count) {
  FACTORY_LOG(DBG, "%s, configNum=%d", "InitConfigData", count);
  if (m_configLoaded) {
    FACTORY_LOG(DBG, "BaseFactory-Config is already initialized");
    return true;
  }
  // A negative count holds no rows either: it must not load an empty store as configuration.
  if (count <= 0) {
    FACTORY_LOG(WARN, "Config is empty");
    return false;
  }
  InitStaticObject();
  IVLogger* logger = GetLogger();
  IVConfig* config = GetConfig();
  if (!config->Load(table, count)) {
    FACTORY_LOG(ERR, "Loading config file failed");
    return false;
  }
  ApplySettings(logger, config);
  m_configLoaded = true;
  return true;
}

void BaseFactory::ApplyLogRows(const char* (*table)[3], int count) {
  if (!table) return;
  IVLogger* logger = GetLogger();
  // The outputs come with the configuration: until then the lines wait for it.
  if (!m_configLoaded) static_cast<VLogger*>(logger)->HoldLines();
  for (int i = 0; i < count; ++i) {
    const char* section = table[i][0];
    const char* key = table[i][1];
    const char* value = table[i][2];
    if (!section || !key || !value || strcasecmp(section, "LOGGER") != 0) continue;
    LogLevel level;
    if (strcasecmp(key, "Level") == 0 && ParseLevel(VString(value), &level)) {
      logger->SetLogLevel(level);
    } else if (strcasecmp(key, "Enable") == 0) {
      logger->SetEnable(SwitchOn(VString(value)));
    }
  }
}

void BaseFactory::EndLogHold() { static_cast<VLogger*>(GetLogger())->ReleaseHeld(); }

void BaseFactory::ApplySettings(IVLogger* logger, IVConfig* config) {
  config->SetCurrentKey("LOGGER");

  // No level given keeps the logger's own (DEBUG); only a text that names none is an error.
  VString level = ReadText(config, "LOGGER", "Level");
  LogLevel found;
  if (ParseLevel(level, &found)) {
    logger->SetLogLevel(found);
  } else {
    // Set again all the same: the platform layer's lines keep to the level in force too.
    logger->SetLogLevel(logger->GetLogLevel());
    if (!level.IsEmpty()) FACTORY_LOG(ERR, "Unknown log level: %s", level.GetConstData());
  }

  logger->SetEnable(SwitchOn(ReadText(config, "LOGGER", "Enable")));
  if (SwitchOn(ReadText(config, "LOGGER", "EnableStdOut"))) {
    logger->SetOutput(logger->GetOutput() | V_LOG_OUTPUT_ANDROID);
  } else {
    SetOutputBit(logger, V_LOG_OUTPUT_ANDROID,
                 SwitchOn(ReadText(config, "LOGGER", "EnableDebugWindow")));
  }
  SetOutputBit(logger, V_LOG_OUTPUT_FILE, SwitchOn(ReadText(config, "LOGGER", "EnableFile")));
  logger->SetFileInfo(SwitchOffable(ReadText(config, "LOGGER", "EnableFileInfo")));
  logger->SetFunctionInfo(SwitchOffable(ReadText(config, "LOGGER", "EnableFuncInfo")));
  logger->SetLineInfo(SwitchOffable(ReadText(config, "LOGGER", "EnableLineInfo")));
  int length = ReadInt(config, "LOGGER", "LogLength");
  if (length > 0) logger->SetMaxLogBufferLen(length);
  int slice = ReadInt(config, "LOGGER", "LogSliceLength");
  if (slice > 0) logger->SetSliceLogLen(slice);
  if (ReadInt(config, "LOGGER", "EnableSplitSignalLog") > 0) logger->SetSplitSignalLog(true);
  if (IVFileLogger* fileLogger = logger->GetFileLogger()) {
    fileLogger->SetAutoFlush(!SwitchOffable(ReadText(config, "LOGGER", "DisableAutoFlush")));
  }

  config->SetCurrentKey("CONFIG");
  config->SetAutoSave(SwitchOn(ReadText(config, "CONFIG", "AUTOSAVE")));

  int filters = config->GetValueCount("LOGFILTER");
  for (int i = 0; i < filters; ++i) {
    VString name;
    VString value;
    config->GetValueName("LOGFILTER", i, name);
    config->GetValue("LOGFILTER", name, value);
    int colon = value.Find(':');
    if (value.IsEmpty() || colon < 0) continue;
    logger->SetLogFilter(HexWord(value.Left(colon)), HexWord(value.Mid(colon + 1)));
  }

  VString monitor;
  if (config->GetValue("CONFIG", "RESOURCEMON", monitor) && SwitchOn(monitor)) {
    GetResourceManager()->StartAutoEnumeration(5000);
  }

  VString heapLevel;
  if (config->GetValue("HEAP", "LogLevel", heapLevel) && !heapLevel.IsEmpty()) {
    if (heapLevel[0] == '1') {
      IVMemAlloc_Get()->SetLogLevel(1);
    } else if (heapLevel[0] == '2') {
      IVMemAlloc_Get()->SetLogLevel(2);
    }
  }
  // The outputs are set: the lines kept until now go there.
  EndLogHold();
}

bool BaseFactory::Uninit(VString id) {
  FACTORY_LOG(INFO, "%s, id=%s", "Uninit", id.GetConstData());
  for (uint32_t i = 0; i < m_engineIds.Size(); ++i) {
    if (m_engineIds[i] == id) {
      m_engineIds.RemoveAt(i);
      break;
    }
  }
  for (uint32_t i = 0; i < m_engineIds.Size(); ++i) {
    FACTORY_LOG(DBG, "%s, remain engine=%s", "Uninit", m_engineIds[i].GetConstData());
  }
  if (!m_engineIds.Empty()) return true;

  FACTORY_LOG(INFO, "%s, All engines are stopped. Closing socket manager", "Uninit");
  m_initialized = false;
  m_configLoaded = false;
  // The logger's file is closed last: the socket manager and its sockets log while closing,
  // and those lines would open the file again.
  IVSocketManager* sockets = GetSocketManager();
  sockets->Close();
  GetLogger()->Close();
  QH_Uninit();
  Vector<int> alive;
  sockets->GetAliveSockets(alive);
  return alive.Empty();
}

bool BaseFactory::CreateStringToken(IVStringToken** token) {
  if (!token) {
    FACTORY_LOG(ERR, "CreateStringToken, token is NULL\n");
    return false;
  }
  *token = V_NEW(VRefObject<VStringToken>);
  if (!*token) {
    FACTORY_LOG(ERR, "Alloc Fail");
    return false;
  }
  return true;
}

bool BaseFactory::CreateStreamToken(IVStreamToken** token) {
  if (!token) {
    FACTORY_LOG(ERR, "CreateStreamToken, token is NULL\n");
    return false;
  }
  *token = V_NEW(VRefObject<VStreamToken>);
  if (!*token) {
    FACTORY_LOG(ERR, "Alloc Fail");
    return false;
  }
  return true;
}

IVParser* BaseFactory::GetParser() {
  static VRefObject<VParser> parser;
  return &parser;
}

bool BaseFactory::CreateLocker(IVLocker** locker) {
  if (!locker) {
    FACTORY_LOG(ERR, "CreateLocker, locker is NULL\n");
    return false;
  }
  *locker = V_NEW(VRefObject<VLocker>);
  if (!*locker) {
    FACTORY_LOG(ERR, "Alloc Fail");
    return false;
  }
  return true;
}

bool BaseFactory::CreateTime(IVTime** time) {
  if (!time) {
    FACTORY_LOG(ERR, "CreateTime, time is NULL\n");
    return false;
  }
  *time = V_NEW(VRefObject<VTime>);
  if (!*time) {
    FACTORY_LOG(ERR, "Alloc Fail");
    return false;
  }
  return true;
}

bool BaseFactory::CreateStream(IVStream** stream) {
  if (!stream) {
    FACTORY_LOG(ERR, "CreateStream, stream is NULL\n");
    return false;
  }
  *stream = V_NEW(VRefObject<VStream>);
  if (!*stream) {
    FACTORY_LOG(ERR, "Alloc Fail");
    return false;
  }
  return true;
}

bool BaseFactory::CreateShareStream(IVShareStream** shareStream) {
  if (!shareStream) {
    FACTORY_LOG(ERR, "CreateShareStream, shareStream is NULL\n");
    return false;
  }
  *shareStream = V_NEW(VRefObject<VShareStream>);
  if (!*shareStream) {
    FACTORY_LOG(ERR, "Alloc Fail");
    return false;
  }
  return true;
}

bool BaseFactory::CreateParam(IVParam** param) {
  if (!param) {
    FACTORY_LOG(ERR, "CreateParam, param is NULL\n");
    return false;
  }
  *param = V_NEW(VRefObject<VParam>);
  if (!*param) {
    FACTORY_LOG(ERR, "Alloc Fail");
    return false;
  }
  if (!(*param)->PreCreate()) {
    V_DELETE(*param);
    *param = nullptr;
    FACTORY_LOG(ERR, "PreCreate Fail");
    return false;
  }
  return true;
}

bool BaseFactory::CreatePacket(IVPacket** packet) {
  if (!packet) {
    FACTORY_LOG(ERR, "CreatePacket, packet is NULL\n");
    return false;
  }
  *packet = V_NEW(VRefObject<VPacket>);
  if (!*packet) {
    FACTORY_LOG(ERR, "Alloc Fail");
    return false;
  }
  if (!(*packet)->PreCreate()) {
    V_DELETE(*packet);
    *packet = nullptr;
    FACTORY_LOG(ERR, "Alloc Fail");
    return false;
  }
  return true;
}

bool BaseFactory::CreateMD5(IVMD5** md5) {
  if (!md5) {
    FACTORY_LOG(ERR, "CreateMD5, md5 is NULL\n");
    return false;
  }
  *md5 = V_NEW(VRefObject<VMD5>);
  if (!*md5) {
    FACTORY_LOG(ERR, "Alloc Fail");
    return false;
  }
  return true;
}

bool BaseFactory::CreateSha(IVSha** sha, int type) {
  if (!sha) {
    FACTORY_LOG(ERR, "CreateSha, sha is NULL");
    return false;
  }
  if (type != 1 && type != 256 && type != 384 && type != 512) {
    FACTORY_LOG(ERR, "Unsupported Secure Hashing Algorithm Type!");
    return false;
  }
  *sha = V_NEW(VRefObject<VSha>, type);
  if (!*sha) {
    FACTORY_LOG(ERR, "Alloc Fail");
    return false;
  }
  return true;
}

bool BaseFactory::CreateTimer(IVTimer** timer) {
  if (!timer) {
    FACTORY_LOG(ERR, "CreateTimer, timer is NULL\n");
    return false;
  }
  *timer = V_NEW(VRefObject<VTimer>);
  if (!*timer) {
    FACTORY_LOG(ERR, "Alloc Fail");
    return false;
  }
  return true;
}

bool BaseFactory::CreateStrToStrMap(IVStrToStrMap** map, int mapSize) {
  if (!map) {
    FACTORY_LOG(ERR, "CreateStrToStrMap, map is NULL\n");
    return false;
  }
  *map = V_NEW(VRefObject<VStrToStrMap>, static_cast<long>(mapSize));
  if (!*map) {
    FACTORY_LOG(ERR, "Alloc Fail");
    return false;
  }
  return true;
}

bool BaseFactory::CreatePtrList(IVPtrList** ptrList) {
  if (!ptrList) {
    FACTORY_LOG(ERR, "CreatePtrList, ptrList is NULL\n");
    return false;
  }
  *ptrList = V_NEW(VRefObject<VPtrList>, 10);
  if (!*ptrList) {
    FACTORY_LOG(ERR, "Alloc Fail");
    return false;
  }
  return true;
}

bool BaseFactory::CreateConfig(IVConfig** config) {
  if (!config) {
    FACTORY_LOG(ERR, "CreateConfig, config is NULL\n");
    return false;
  }
  *config = V_NEW(VRefObject<VConfig>);
  if (!*config) {
    FACTORY_LOG(ERR, "Alloc Fail");
    return false;
  }
  return true;
}

bool BaseFactory::CreateSockAddr(IVSockAddr** addr, int version) {
  if (!addr) {
    FACTORY_LOG(ERR, "CreateSockAddr, addr is NULL\n");
    return false;
  }
  if (version == 6) {
    *addr = V_NEW(VRefObject<VSockAddr6>);
  } else {
    *addr = V_NEW(VRefObject<VSockAddr4>);
  }
  if (!*addr) {
    FACTORY_LOG(ERR, "Alloc Fail");
    return false;
  }
  return true;
}

bool BaseFactory::CreateSocket(IVSocket** socket) {
  if (!socket) {
    FACTORY_LOG(ERR, "CreateSocket, socket is NULL\n");
    return false;
  }
  *socket = V_NEW(VRefObject<VSocket>);
  if (!*socket) {
    FACTORY_LOG(ERR, "Alloc Fail");
    return false;
  }
  return true;
}

bool BaseFactory::CreateSimplePacket(IVSimplePacket** packet) {
  if (!packet) {
    FACTORY_LOG(ERR, "CreateSimplePacket, packet is NULL\n");
    return false;
  }
  *packet = V_NEW(VRefObject<VSimplePacket>);
  if (!*packet) {
    FACTORY_LOG(ERR, "Alloc Fail");
    return false;
  }
  return true;
}

bool BaseFactory::CreateSimplePacketList(IVSimplePacketList** packetList) {
  if (!packetList) {
    FACTORY_LOG(ERR, "CreateSimplePacketList, packetList is NULL\n");
    return false;
  }
  *packetList = V_NEW(VRefObject<VSimplePacketList>);
  if (!*packetList) {
    FACTORY_LOG(ERR, "Alloc Fail");
    return false;
  }
  return true;
}

IVResourceManager* BaseFactory::GetResourceManager() {
  static VRefObject<VResourceManager> resourceManager;
  return &resourceManager;
}

IVListenerMgr* BaseFactory::GetListenerManager() {
  static VRefObject<VListenerMgr> listenerMgr;
  return &listenerMgr;
}

bool BaseFactory::CreateLogger(IVLogger** logger) {
  if (!logger) {
    FACTORY_LOG(ERR, "CreateLogger, logger is NULL\n");
    return false;
  }
  *logger = V_NEW(VRefObject<VLogger>);
  if (!*logger) {
    FACTORY_LOG(ERR, "Alloc Fail");
    return false;
  }
  return true;
}

IVTime* BaseFactory::GetTime() {
  static VRefObject<VTime> time;
  return &time;
}

IVTimerManager* BaseFactory::GetTimerManager() {
  static VRefObject<VTimerManager> timerManager;
  static const bool created = timerManager.PreCreate();
  (void)created;
  return &timerManager;
}

IVConfig* BaseFactory::GetConfig() {
  static VRefObject<VConfig> config;
  return &config;
}

IVLogger* BaseFactory::GetLogger() {
  static VRefObject<VLogger> logger;
  return &logger;
}

IVBase64* BaseFactory::GetBase64() {
  static VRefObject<VBase64> base64;
  return &base64;
}

IVUtf8* BaseFactory::GetUtf8() {
  static VRefObject<VUtf8> utf8;
  return &utf8;
}

IVUnicode* BaseFactory::GetUnicode() {
  static VRefObject<VUnicode> unicode;
  return &unicode;
}

IVLocalAddrManager* BaseFactory::GetLocalAddrManager() {
  static VRefObject<VLocalAddrManager> localAddrManager;
  return &localAddrManager;
}

IVSocketManager* BaseFactory::GetSocketManager() {
  static VRefObject<VSocketManager> socketManager;
  return &socketManager;
}

IVUtil* BaseFactory::GetUtil() {
  static VRefObject<VUtil> util;
  return &util;
}

IVResolver* BaseFactory::GetResolver() {
  static VRefObject<VResolver> resolver;
  return &resolver;
}

bool BaseFactory::CreateFile(IVFile** file) {
  if (!file) {
    FACTORY_LOG(ERR, "CreateFile, file is NULL\n");
    return false;
  }
  *file = V_NEW(VRefObject<VFile>);
  if (!*file) {
    FACTORY_LOG(ERR, "Alloc Fail");
    return false;
  }
  return true;
}

bool BaseFactory::CreateURL(IVURL** url) {
  if (!url) {
    FACTORY_LOG(ERR, "CreateURL, url is NULL\n");
    return false;
  }
  *url = V_NEW(VRefObject<VURL>);
  if (!*url) {
    FACTORY_LOG(ERR, "Alloc Fail");
    return false;
  }
  return true;
}

bool BaseFactory::CreateDllLoader(void* context, IVDllLoader** dllLoader) {
  if (!dllLoader) {
    FACTORY_LOG(ERR, "CreateDllLoader, dllLoader is NULL\n");
    return false;
  }
  *dllLoader = V_NEW(VRefObject<VDllLoader>, context);
  if (!*dllLoader) {
    FACTORY_LOG(ERR, "Alloc Fail");
    return false;
  }
  return true;
}

IVFileMgr* BaseFactory::GetFileMgr() {
  static VRefObject<VFileMgr> fileMgr;
  return &fileMgr;
}

IVURIParser* BaseFactory::GetURIParser() {
  static VRefObject<VURIParser> uriParser;
  return &uriParser;
}

IVMessageChannel* BaseFactory::GetMessageChannel() {
  static VRefObject<VMessageChannel> messageChannel;
  return &messageChannel;
}
