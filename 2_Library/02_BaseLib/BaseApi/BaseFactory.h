// The base library's factory behind IBaseApi::GetBaseFactory(): the start and stop of the
// library by engine identifier, and one create or get operation per object and service. Its
// marks and identifiers are plain fields: only the pumping thread changes them.
#ifndef BASEAPI_BASEFACTORY_H
#define BASEAPI_BASEFACTORY_H

#include "BaseApi/IBaseApi.h"
#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"

class IVConfig;
class IVLogger;

class BaseFactory : public IBaseApi {
 public:
  BaseFactory() = default;
  ~BaseFactory() override = default;
  BaseFactory(const BaseFactory&) = delete;
  BaseFactory& operator=(const BaseFactory&) = delete;

  bool Init(VString id, const char* configFile) override;
  bool Init(VString id, const char* (*table)[3], int count) override;
  bool InitConfigFile(const char* configFile) override;
  bool Uninit(VString id) override;

  bool CreateStringToken(IVStringToken** token) override;
  bool CreateMD5(IVMD5** md5) override;
  bool CreateLocker(IVLocker** locker) override;
  bool CreateTime(IVTime** time) override;
  bool CreateTimer(IVTimer** timer) override;
  bool CreateStrToStrMap(IVStrToStrMap** map, int mapSize) override;
  bool CreateStream(IVStream** stream) override;
  bool CreateStreamToken(IVStreamToken** token) override;
  bool CreateShareStream(IVShareStream** shareStream) override;
  bool CreatePtrList(IVPtrList** ptrList) override;
  bool CreateParam(IVParam** param) override;
  bool CreatePacket(IVPacket** packet) override;
  bool CreateFile(IVFile** file) override;
  bool CreateConfig(IVConfig** config) override;
  bool CreateLogger(IVLogger** logger) override;
  bool CreateSockAddr(IVSockAddr** addr, int version) override;
  bool CreateSocket(IVSocket** socket) override;
  bool CreateURL(IVURL** url) override;
  bool CreateSimplePacket(IVSimplePacket** packet) override;
  bool CreateSimplePacketList(IVSimplePacketList** packetList) override;
  bool CreateDllLoader(void* context, IVDllLoader** dllLoader) override;
  bool CreateSha(IVSha** sha, int type) override;

  IVParser* GetParser() override;
  IVResourceManager* GetResourceManager() override;
  IVListenerMgr* GetListenerManager() override;
  IVTime* GetTime() override;
  IVTimerManager* GetTimerManager() override;
  IVConfig* GetConfig() override;
  IVLogger* GetLogger() override;
  IVLocalAddrManager* GetLocalAddrManager() override;
  IVSocketManager* GetSocketManager() override;
  IVBase64* GetBase64() override;
  IVUtf8* GetUtf8() override;
  IVUnicode* GetUnicode() override;
  IVUtil* GetUtil() override;
  IVFileMgr* GetFileMgr() override;
  IVURIParser* GetURIParser() override;
  IVResolver* GetResolver() override;
  IVMessageChannel* GetMessageChannel() override;

  // Runs the platform's start once and makes the shared services in their start order.
  bool InitStaticObject();
  // The rows {section, key, value} as the configuration; once, like InitConfigFile.
  bool InitConfigData(const char* (*table)[3], int count);
  void ApplyLogRows(const char* (*table)[3], int count) override;
  void EndLogHold() override;

 private:
  // The [LOGGER], [CONFIG], [LOGFILTER] and [HEAP] settings of the loaded configuration.
  void ApplySettings(IVLogger* logger, IVConfig* config);
  // The identifier joins the list unless it is there already.
  void AddEngine(const VString& id);
  bool OpenSocketManager();

  bool m_staticObjectsCreated = false;
  bool m_initialized = false;
  bool m_configLoaded = false;
  Vector<VString> m_engineIds;
};

#endif
