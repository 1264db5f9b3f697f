// The base library's factory behind IBaseApi::GetBaseFactory(). For now it makes the objects
// and services of the core (locker, listener registry, logger, utilities); start-up and the
// configuration come with the remaining services.
#ifndef BASEAPI_BASEFACTORY_H
#define BASEAPI_BASEFACTORY_H

#include "BaseApi/IBaseApi.h"

class BaseFactory : public IBaseApi {
 public:
  BaseFactory() = default;
  ~BaseFactory() override = default;
  BaseFactory(const BaseFactory&) = delete;
  BaseFactory& operator=(const BaseFactory&) = delete;

  bool CreateStringToken(IVStringToken** token) override;
  bool CreateMD5(IVMD5** md5) override;
  bool CreateLocker(IVLocker** locker) override;
  bool CreateTime(IVTime** time) override;
  bool CreateConfig(IVConfig** config) override;
  bool CreateSockAddr(IVSockAddr** addr, int version) override;
  bool CreateSocket(IVSocket** socket) override;
  bool CreateSimplePacket(IVSimplePacket** packet) override;
  bool CreateSimplePacketList(IVSimplePacketList** packetList) override;
  bool CreateTimer(IVTimer** timer) override;
  bool CreateStrToStrMap(IVStrToStrMap** map, int mapSize) override;
  bool CreateStream(IVStream** stream) override;
  bool CreateStreamToken(IVStreamToken** token) override;
  bool CreateShareStream(IVShareStream** shareStream) override;
  bool CreatePtrList(IVPtrList** ptrList) override;
  bool CreateParam(IVParam** param) override;
  bool CreatePacket(IVPacket** packet) override;
  bool CreateSha(IVSha** sha, int type) override;
  bool CreateLogger(IVLogger** logger) override;
  bool CreateFile(IVFile** file) override;
  bool CreateURL(IVURL** url) override;
  bool CreateDllLoader(void* context, IVDllLoader** dllLoader) override;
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
  IVResolver* GetResolver() override;
  IVFileMgr* GetFileMgr() override;
  IVURIParser* GetURIParser() override;
  IVMessageChannel* GetMessageChannel() override;
};

#endif
