// One signalled call of the signalling service, shared by the service and the client engine's
// call record (reference counted).
#ifndef ZT_SIGNALER_CONNECTION_H
#define ZT_SIGNALER_CONNECTION_H

#include "ZTRefObj.h"
#include "ZTSignalerTypes.h"
#include "ZTString.h"

struct TS_CALL_AUDIO_NEGO_INFO;
struct TS_CALL_VIDEO_NEGO_INFO;

class ZTSignalerConnection : public ZTRefObj {
 public:
  ~ZTSignalerConnection() override;

  virtual bool connect(ZTString oppositeId, zt_u32 profileId, ZTString localDescription, ZTString password) = 0;
  virtual bool accept(ZTString localDescription) = 0;
  virtual bool close(zt_u16 code) = 0;
  virtual zt_u32 getConnectionId() = 0;
  virtual ZTString getOppositeId() = 0;
  virtual zt_u32 getProfileId() = 0;
  virtual ZTString getLocalDescription() = 0;
  virtual ZTString getRemoteDescription() = 0;
  virtual zt_signaler_connection_state getState() = 0;
};

// What the client engine needs of a call beyond the connection itself: ringing (180), session
// progress with the local description (183) and the media negotiated once connected.
class ZTSignalerCallConnection : public ZTSignalerConnection {
 public:
  ~ZTSignalerCallConnection() override;

  virtual bool alerting(zt_u16 code, ZTString localDescription) = 0;
  virtual bool getAudioNegoInfo(TS_CALL_AUDIO_NEGO_INFO* info) = 0;
  virtual bool getVideoNegoInfo(TS_CALL_VIDEO_NEGO_INFO* info) = 0;
};

#endif
