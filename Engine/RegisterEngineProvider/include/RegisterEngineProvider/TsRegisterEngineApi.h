// The registration facade of the IMS side: the service layer's registration commands, the
// register engine's states as TS_REGISTER_STATE values, 305 handling and the hand-off of AKA
// challenges. One provider per process (TsRegisterEngineFactory); IMS thread.
#ifndef REGISTERENGINEPROVIDER_TSREGISTERENGINEAPI_H
#define REGISTERENGINEPROVIDER_TSREGISTERENGINEAPI_H

#include "BaseApi/VListener.h"
#include "BaseApi/Vector.h"

// 3, 4, 5 are registered, 13 deregistered; 8 is never given.
enum TS_REGISTER_STATE : int {
  TS_REG_STATE_UNDEFINED = 0,
  TS_REG_STATE_REGISTER_SENT = 1,
  TS_REG_STATE_REGISTERING = 2,
  TS_REG_STATE_REGISTERED = 3,
  TS_REG_STATE_ADD_REGISTERED = 4,
  TS_REG_STATE_REFRESHED = 5,
  TS_REG_STATE_ADDING = 6,
  TS_REG_STATE_ADD_SENT = 7,
  TS_REG_STATE_REFRESH_SENT = 9,
  TS_REG_STATE_REFRESHING = 10,
  TS_REG_STATE_DEREGISTER_SENT = 11,
  TS_REG_STATE_DEREGISTERING = 12,
  TS_REG_STATE_DEREGISTERED = 13,
};

enum TS_REG_RETURN : int {
  TS_REG_OK = 0,
  TS_REG_FAIL = -1,
  TS_REG_NOT_STARTED = -2,
  TS_REG_BAD_STATE = -3,
  TS_REG_BAD_REGISTRAR = -4,
};

class TsRegisterEngineListener : public VListener {
 public:
  virtual void OnRegisterEvent(const char* identity, TS_REGISTER_STATE state, int responseCode) = 0;
  // An AKA challenge's nonce, decoded: RAND then AUTN (RFC 3310).
  virtual void OnReceive401(unsigned char*, int) {}
};

class TsRegisterEngineApi {
 public:
  virtual void Init() = 0;
  virtual TS_REG_RETURN SetAdditionalContactParam(const char* param) = 0;
  virtual TS_REG_RETURN SetRegistrarUri(const char* uri) = 0;
  virtual TS_REG_RETURN SetRegisterRetryTimes(Vector<int> intervals, Vector<int> exceptCodes) = 0;
  virtual TS_REG_RETURN InitialRegister() = 0;
  virtual TS_REG_RETURN InitialEmergencyRegister() = 0;
  virtual TS_REG_RETURN Deregister(const char* identity) = 0;
  virtual TS_REG_RETURN Refresh(const char* identity) = 0;
  virtual TS_REG_RETURN AddRegister(const char* identity) = 0;
  virtual int GetAssociatedUriSize() = 0;
  virtual const char* GetAssociatedUri(unsigned int index) = 0;
  virtual TS_REGISTER_STATE GetRegisterState(const char* identity) = 0;
  virtual int GetDeregisteredReason(const char* identity) = 0;
  virtual int GetNextRefreshInterval(const char* identity) = 0;
  virtual int AddRegisterEngineListener(TsRegisterEngineListener* listener) = 0;
  virtual int RemoveRegisterEngineListener(TsRegisterEngineListener* listener) = 0;
  // 1 sent, 0 not.
  virtual int RegisterUsingAkaRes(const char* res, int length) = 0;
  virtual int SendAuts(unsigned char* auts, int length) = 0;
  virtual ~TsRegisterEngineApi() = default;
};

class TsRegisterEngineFactory {
 public:
  static TsRegisterEngineApi* GetRegisterEngineApi();
};

#endif
