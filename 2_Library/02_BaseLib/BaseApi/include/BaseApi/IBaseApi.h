// Factory and entry point of the base library: the engines start it with Init under their
// identifier and stop it with Uninit; create operations hand out new objects (count 1, owned
// by the caller), get operations the process-wide services (borrowed, never null).
// GetBaseFactory() and the get operations may be called from any thread; Init, Uninit and the
// services belong to the pumping thread unless their own header says otherwise.
#ifndef BASEAPI_IBASEAPI_H
#define BASEAPI_IBASEAPI_H

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"

class IVBase64;
class IVConfig;
class IVDllLoader;
class IVFile;
class IVFileMgr;
class IVListenerMgr;
class IVLocalAddrManager;
class IVLocker;
class IVLogger;
class IVMD5;
class IVMessageChannel;
class IVPacket;
class IVParam;
class IVParser;
class IVPtrList;
class IVResolver;
class IVResourceManager;
class IVSha;
class IVShareStream;
class IVSimplePacket;
class IVSimplePacketList;
class IVSockAddr;
class IVSocket;
class IVSocketManager;
class IVStrToStrMap;
class IVStream;
class IVStreamToken;
class IVStringToken;
class IVTime;
class IVTimer;
class IVTimerManager;
class IVURIParser;
class IVURL;
class IVUnicode;
class IVUtf8;
class IVUtil;

class IBaseApi : public IRef {
 public:
  // The process-wide factory, made on the first call; no reference is added.
  static IBaseApi* GetBaseFactory();
  // "rev.%d, Build.%s" in one static buffer, overwritten by each call.
  static const char* GetVersion();
  static int GetRevision();
  static const char* GetBuildDate();

  // The first Init reads the configuration (INI file, or {section, key, value} rows), applies
  // its [LOGGER], [LOGFILTER], [CONFIG] and [HEAP] settings and opens the socket manager;
  // later ones only add their identifier. True when the library is up.
  virtual bool Init(VString id, const char* configFile) = 0;
  virtual bool Init(VString id, const char* (*table)[3], int count) = 0;
  // Loads the configuration once and applies its settings; later calls change nothing.
  virtual bool InitConfigFile(const char* configFile) = 0;
  // The [LOGGER] Level and Enable of rows about to be loaded, applied to the process logger at
  // once, so that they hold from the first line the loading writes. Rows without them change
  // nothing. Until the configuration is applied (or EndLogHold), the process logger keeps its
  // lines (a bounded amount) and then writes them where the configuration says.
  virtual void ApplyLogRows(const char* (*table)[3], int count) = 0;
  // Writes the lines kept since ApplyLogRows where the outputs now say: the loading failed or
  // never came.
  virtual void EndLogHold() = 0;
  // The Uninit of the last identifier closes the log file and the socket manager; false when
  // sockets are still registered afterwards.
  virtual bool Uninit(VString id) = 0;

  virtual bool CreateStringToken(IVStringToken** token) = 0;
  virtual bool CreateMD5(IVMD5** md5) = 0;
  virtual bool CreateLocker(IVLocker** locker) = 0;
  virtual bool CreateTime(IVTime** time) = 0;
  virtual bool CreateTimer(IVTimer** timer) = 0;
  virtual bool CreateStrToStrMap(IVStrToStrMap** map, int mapSize) = 0;
  virtual bool CreateStream(IVStream** stream) = 0;
  virtual bool CreateStreamToken(IVStreamToken** token) = 0;
  virtual bool CreateShareStream(IVShareStream** shareStream) = 0;
  // A list whose nodes come in blocks of 10.
  virtual bool CreatePtrList(IVPtrList** ptrList) = 0;
  // Both run the new object's PreCreate and hand out nothing when it fails.
  virtual bool CreateParam(IVParam** param) = 0;
  virtual bool CreatePacket(IVPacket** packet) = 0;
  virtual bool CreateFile(IVFile** file) = 0;
  // A new store, independent of GetConfig().
  virtual bool CreateConfig(IVConfig** config) = 0;
  // A new logger of its own (with its own file logger), independent of GetLogger's.
  virtual bool CreateLogger(IVLogger** logger) = 0;
  // Version 6 gives an IPv6 address, any other value an IPv4 one.
  virtual bool CreateSockAddr(IVSockAddr** addr, int version) = 0;
  virtual bool CreateSocket(IVSocket** socket) = 0;
  virtual bool CreateURL(IVURL** url) = 0;
  virtual bool CreateSimplePacket(IVSimplePacket** packet) = 0;
  virtual bool CreateSimplePacketList(IVSimplePacketList** packetList) = 0;
  // context is the platform's application instance, handed to its library functions.
  virtual bool CreateDllLoader(void* context, IVDllLoader** dllLoader) = 0;
  // type 1, 256, 384 or 512 (SHA-1, SHA-256, SHA-384, SHA-512); false for any other.
  virtual bool CreateSha(IVSha** sha, int type) = 0;

  virtual IVParser* GetParser() = 0;
  virtual IVResourceManager* GetResourceManager() = 0;
  virtual IVListenerMgr* GetListenerManager() = 0;
  virtual IVTime* GetTime() = 0;
  virtual IVTimerManager* GetTimerManager() = 0;
  // The program's configuration.
  virtual IVConfig* GetConfig() = 0;
  virtual IVLogger* GetLogger() = 0;
  virtual IVLocalAddrManager* GetLocalAddrManager() = 0;
  virtual IVSocketManager* GetSocketManager() = 0;
  virtual IVBase64* GetBase64() = 0;
  virtual IVUtf8* GetUtf8() = 0;
  virtual IVUnicode* GetUnicode() = 0;
  virtual IVUtil* GetUtil() = 0;
  virtual IVFileMgr* GetFileMgr() = 0;
  virtual IVURIParser* GetURIParser() = 0;
  virtual IVResolver* GetResolver() = 0;
  virtual IVMessageChannel* GetMessageChannel() = 0;
};

#endif
