// The media settings of the whole client and the negotiator per call: codec tables, RTP port
// ranges and port choice. Stack thread only, no lock.
#ifndef SDPNEGOTIATORAPI_CNEGOFACTORY_H
#define SDPNEGOTIATORAPI_CNEGOFACTORY_H

#include <stdint.h>

#include "BaseApi/Vector.h"
#include "SdpNegotiatorApi/ISDPNegotiator.h"

class RtpPortHold;

class CNegoFactory final : public ISDPNegoFactory {
 public:
  CNegoFactory();
  ~CNegoFactory();
  CNegoFactory(const CNegoFactory&) = delete;
  CNegoFactory& operator=(const CNegoFactory&) = delete;

  bool SetAudioPortRange(unsigned int min, unsigned int max) override;
  bool SetVideoPortRange(unsigned int min, unsigned int max) override;
  bool SetMediaPortRange(unsigned int low, unsigned int high) override;
  unsigned int GetAudioMinPort() override { return m_nNextAudioPort; }
  unsigned int GetAudioMaxPort() override;
  unsigned int GetVideoMinPort() override { return m_nNextVideoPort; }
  unsigned int GetVideoMaxPort() override;
  unsigned int GetNumofAudioCodecs() override;
  bool GetAudioCodec(unsigned int index, SDP_MEDIA_FORMAT_AUDIO& out) override;
  unsigned int GetNumofVideoCodecs() override;
  bool GetVideoCodec(unsigned int index, SDP_MEDIA_FORMAT_VIDEO& out) override;
  bool SetAudioCodecPriority(SDP_MEDIA_FORMAT_AUDIO* list, unsigned int count) override;
  bool SetVideoCodecPriority(SDP_MEDIA_FORMAT_VIDEO* list, unsigned int count) override;
  ISDPNegotiator* SDPNegotiatorCreate() override;
  void SDPNegotiatorDestroy(ISDPNegotiator* negotiator) override;
  void SetPayloadTime(unsigned int ms) override { m_nPayloadTime = ms; }
  unsigned int GetPayloadTime() override { return m_nPayloadTime; }
  void SetDTMF(tsmDTMFType type) override;
  void SetAudioNegoPriority(tsmNegoPriority priority) override { m_audioNegoPriority = priority; }
  void SetVideoNegoPriority(tsmNegoPriority priority) override { m_videoNegoPriority = priority; }
  bool SetCodec(unsigned int flags) override { return Init(flags); }
  void SetSRtp(bool on) override { m_bSRtp = on; }
  bool GetSRtp() override { return m_bSRtp; }
  void SetNoPtimeInOfferSDP(bool on) override { m_bNoPtimeInOfferSDP = on; }
  bool SetCodec(const int* list, unsigned int count) override;
  bool SetCodec(ISDPNegotiator* negotiator, const int* list, unsigned int count) override;
  void setH263CodecPriority(const int* sizes, unsigned int count) override;
  void SetUseVideoOrientation(bool on) override { m_bUseVideoOrientation = on; }
  bool GetUseVideoOrientation() override { return m_bUseVideoOrientation; }
  void SetVideoOrientation(unsigned int id) override { m_nVideoOrientation = id; }
  unsigned int GetVideoOrientation() override { return m_nVideoOrientation; }
  unsigned int GetRemoteVideoOrientation() override { return m_nRemoteVideoOrientation; }
  void SetRemoteVideoOrientation(unsigned int id) override { m_nRemoteVideoOrientation = id; }
  void SetComportNoise(bool on) override;

  bool Init(unsigned long flags);
  // On: each port handed out is held by sockets until the negotiator's media are negotiated,
  // and ports other programs use are passed over. The singleton holds; a factory made
  // otherwise (tests of the codec tables and the port arithmetic) does not unless told.
  void SetHoldPorts(bool on) { m_bHoldPorts = on; }

 private:
  struct PortRange {
    uint32_t& min;
    uint32_t& max;
    uint32_t& next;
    bool& fresh;
    Vector<uint32_t>& used;
    const char* kind;
  };
  PortRange AudioRange() {
    return {m_nAudioMinPort, m_nAudioMaxPort, m_nNextAudioPort, m_bAudioRangeFresh, m_vecUsedAudioPort,
            "audio"};
  }
  PortRange VideoRange() {
    return {m_nVideoMinPort, m_nVideoMaxPort, m_nNextVideoPort, m_bVideoRangeFresh, m_vecUsedVideoPort,
            "video"};
  }
  static bool SetRange(PortRange range, unsigned int min, unsigned int max);
  // The highest port of a range: its maximum, else the minimum plus 9998; never past 65534,
  // so that RTCP on the port above stays a port.
  static uint32_t TopPort(const PortRange& range);
  // The next free port of the range after the one handed out last (count 2: that port and the
  // one 2 above it, both free and inside), taken into the used list; false when none is left.
  // Ports in other (the other kind's live ones) are not free.
  // With holds (count of them), each port handed out is held by one, and a port that cannot
  // be (in use by another program) is passed over.
  static bool ChoosePort(PortRange range, const Vector<uint32_t>& other, unsigned int count,
                         uint32_t& port, RtpPortHold* holds);
  static void ReturnPort(PortRange range, uint32_t port);
  // Entries of a codec list, in list order, into the two lists.
  void BuildFromList(const int* list, unsigned int count, Vector<SDP_MEDIA_FORMAT_AUDIO>& audio,
                     Vector<SDP_MEDIA_FORMAT_VIDEO>& video);

  Vector<SDP_MEDIA_FORMAT_VIDEO> m_vecVideoCodec;
  Vector<SDP_MEDIA_FORMAT_VIDEO> m_vecVideoPriority;
  Vector<SDP_MEDIA_FORMAT_AUDIO> m_vecAudioCodec;
  Vector<SDP_MEDIA_FORMAT_AUDIO> m_vecAudioPriority;
  bool m_bSRtp;
  uint32_t m_nAudioMinPort;
  uint32_t m_nAudioMaxPort;
  uint32_t m_nVideoMinPort;
  uint32_t m_nVideoMaxPort;
  uint32_t m_nNextAudioPort;
  uint32_t m_nNextVideoPort;
  uint32_t m_nPayloadTime;
  tsmDTMFType m_dtmfType;
  tsmNegoPriority m_audioNegoPriority;
  tsmNegoPriority m_videoNegoPriority;
  int32_t* m_pH263CodecPriority;
  int32_t m_nH263CodecCnt;
  bool m_bNoPtimeInOfferSDP;
  Vector<uint32_t> m_vecUsedAudioPort;  // ports of live negotiators
  Vector<uint32_t> m_vecUsedVideoPort;
  bool m_bHoldPorts = false;
  bool m_bAudioRangeFresh;  // nothing handed out since the range was set
  bool m_bVideoRangeFresh;
  bool m_bUseVideoOrientation;
  uint32_t m_nVideoOrientation;
  uint32_t m_nRemoteVideoOrientation;
  bool m_bComfortNoise;
};

#endif
