#include "BaseFactory.h"

#include <stdio.h>

#include "BaseApi/VLog.h"
#include "BaseApi/VRefPtr.h"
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
#include "VResolver.h"
#include "VPtrList.h"
#include "VResourceManager.h"
#include "VSha.h"
#include "VShareStream.h"
#include "VSimplePacket.h"
#include "VSimplePacketList.h"
#include "VSockAddr4.h"
#include "VSockAddr6.h"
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

}  // namespace

IBaseApi* IBaseApi::GetBaseFactory() {
  static VRefObject<BaseFactory> factory;
  return &factory;
}

const char* IBaseApi::GetVersion() {
  static char version[64];
  snprintf(version, sizeof version, "rev.%d, Build.%s", GetRevision(), GetBuildDate());
  return version;
}

int IBaseApi::GetRevision() { return kRevision; }

const char* IBaseApi::GetBuildDate() { return kBuildDate; }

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
