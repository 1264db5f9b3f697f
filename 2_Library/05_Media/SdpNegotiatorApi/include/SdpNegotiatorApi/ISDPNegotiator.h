// The call's offer/answer negotiator and the factory that configures and hands out one per
// call. Both are plain abstract classes without reference counts; a negotiator goes back to
// the factory's SDPNegotiatorDestroy. Stack thread only.
#ifndef SDPNEGOTIATORAPI_ISDPNEGOTIATOR_H
#define SDPNEGOTIATORAPI_ISDPNEGOTIATOR_H

#include "SdpApi/ISdp.h"
#include "SdpNegotiatorApi/SdpMediaFormat.h"

class ISDPNegotiator {
 public:
  // Appends the offered media sections to sdp; 0, or -1 when an offered kind has no codec.
  virtual int CreateOffer(ISdp* sdp, OfferType audio, OfferType video,
                          bool raiseSecureAudioPort) = 0;
  // An offer that keeps only the codecs agreed in the previous negotiation.
  virtual int CreateHoldOffer(ISdp* sdp, OfferType audio, OfferType video) = 0;
  // 0 media changed, 1 same as before, negative on failure; the flag must be true.
  virtual int RecvAnswer(ISdp* answer, SDP_MEDIA_FORMAT& format, bool flag) = 0;
  // 0 accepted, -1 nothing acceptable.
  virtual int RecvOffer(ISdp* offer) = 0;
  // Only after RecvOffer returned 0. 0 media changed, 1 same as before, -1 failed.
  virtual int CreateAnswer(ISdp* answer, SDP_MEDIA_FORMAT& format, bool audio, bool video) = 0;
  // 0 none, 1 offer made, 2 offer received, 3 negotiated, 4 failed.
  virtual int GetNegoState() = 0;
  virtual OfferType GetAudioState() = 0;
  virtual OfferType GetVideoState() = 0;
  // A provisional answer without a body: the offer stays open. 1 same as before, else 0.
  virtual int RecvEmptyAnswer(SDP_MEDIA_FORMAT& format) = 0;
  virtual void SetAudioFormat(SDP_MEDIA_FORMAT_AUDIO* formats, unsigned int count) = 0;
  virtual void SetVideoFormat(SDP_MEDIA_FORMAT_VIDEO* formats, unsigned int count) = 0;
  // The kinds negotiated with SRTP so far in the call (bit 0 audio, bit 1 video): an offer that
  // would carry one of them in clear text is refused. A negotiator made anew for the same call
  // is given those of the one it replaces.
  virtual unsigned int GetSecuredKinds() = 0;
  virtual void SetSecuredKinds(unsigned int kinds) = 0;

 protected:
  ~ISDPNegotiator() = default;  // destroyed by the factory, never through this interface
};

class ISDPNegoFactory {
 public:
  // The one factory, made on first use.
  static ISDPNegoFactory* GetSingleton();
  // The media bind an RTP port a negotiator was given (and the RTCP port above it) next: the
  // sockets holding them since the description named them are closed now. Any thread.
  static void MediaTakePort(unsigned int port);

  // Even bounds up to 65534; max 0 means the minimum plus 9998.
  virtual bool SetAudioPortRange(unsigned int min, unsigned int max) = 0;
  virtual bool SetVideoPortRange(unsigned int min, unsigned int max) = 0;
  // Splits [low, high) between audio (lower half) and video.
  virtual bool SetMediaPortRange(unsigned int low, unsigned int high) = 0;
  // The port most recently handed out (or the minimum after a range was set).
  virtual unsigned int GetAudioMinPort() = 0;
  // The maximum; with none, the minimum plus 9998 (at most 65534).
  virtual unsigned int GetAudioMaxPort() = 0;
  virtual unsigned int GetVideoMinPort() = 0;
  virtual unsigned int GetVideoMaxPort() = 0;
  // The priority list's size when one is set, else the default table's.
  virtual unsigned int GetNumofAudioCodecs() = 0;
  // Entry index of the default table.
  virtual bool GetAudioCodec(unsigned int index, SDP_MEDIA_FORMAT_AUDIO& out) = 0;
  virtual unsigned int GetNumofVideoCodecs() = 0;
  virtual bool GetVideoCodec(unsigned int index, SDP_MEDIA_FORMAT_VIDEO& out) = 0;
  // A non-empty priority list replaces the default table for new negotiators.
  virtual bool SetAudioCodecPriority(SDP_MEDIA_FORMAT_AUDIO* list, unsigned int count) = 0;
  virtual bool SetVideoCodecPriority(SDP_MEDIA_FORMAT_VIDEO* list, unsigned int count) = 0;
  // Null when there is no codec or no free port. A live negotiator's ports are handed to no
  // other one.
  virtual ISDPNegotiator* SDPNegotiatorCreate() = 0;
  // Gives its ports back: they are handed out again once the choice comes round to them.
  virtual void SDPNegotiatorDestroy(ISDPNegotiator* negotiator) = 0;
  virtual void SetPayloadTime(unsigned int ms) = 0;
  virtual unsigned int GetPayloadTime() = 0;
  virtual void SetDTMF(tsmDTMFType type) = 0;
  virtual void SetAudioNegoPriority(tsmNegoPriority priority) = 0;
  virtual void SetVideoNegoPriority(tsmNegoPriority priority) = 0;
  // Default tables from a mask of codec flags.
  virtual bool SetCodec(unsigned int flags) = 0;
  virtual void SetSRtp(bool on) = 0;
  virtual bool GetSRtp() = 0;
  virtual void SetNoPtimeInOfferSDP(bool on) = 0;
  // Default tables from a list of codec flags, in list order.
  virtual bool SetCodec(const int* list, unsigned int count) = 0;
  // Codec lists for one negotiator; the factory's tables stay.
  virtual bool SetCodec(ISDPNegotiator* negotiator, const int* list, unsigned int count) = 0;
  // H.263 picture sizes (FrameType values) in preference order.
  virtual void setH263CodecPriority(const int* sizes, unsigned int count) = 0;
  virtual void SetUseVideoOrientation(bool on) = 0;
  virtual bool GetUseVideoOrientation() = 0;
  virtual void SetVideoOrientation(unsigned int id) = 0;
  virtual unsigned int GetVideoOrientation() = 0;
  virtual unsigned int GetRemoteVideoOrientation() = 0;
  virtual void SetRemoteVideoOrientation(unsigned int id) = 0;
  virtual void SetComportNoise(bool on) = 0;

 protected:
  ~ISDPNegoFactory() = default;
};

// Codec flags of the factory's table (the configuration's codec list names).
enum : uint32_t {
  NEGO_AUDIO_G711U = 0x00000001,
  NEGO_AUDIO_G711A = 0x00000002,
  NEGO_AUDIO_G722 = 0x00000004,
  NEGO_AUDIO_G723 = 0x00000008,
  NEGO_AUDIO_G729 = 0x00000010,
  NEGO_AUDIO_G7291 = 0x00000020,
  NEGO_AUDIO_IPMR = 0x00000040,
  NEGO_AUDIO_AMR_NB = 0x00000080,
  NEGO_AUDIO_AMR_WB = 0x00000100,
  NEGO_VIDEO_H263 = 0x00000400,
  NEGO_VIDEO_MP4V = 0x00000800,
  NEGO_VIDEO_H264_VGA = 0x00001000,
  NEGO_AUDIO_ILBC = 0x00002000,
  NEGO_VIDEO_H264_QVGA = 0x00004000,
  NEGO_VIDEO_H264_QVGA_PORTRAIT = 0x00008000,
  NEGO_VIDEO_H264_VGA_PORTRAIT = 0x00010000,
  NEGO_VIDEO_H264_QCIF = 0x00020000,
  NEGO_VIDEO_H264_CIF = 0x00040000,
  NEGO_VIDEO_H263_2000 = 0x00080000,
  NEGO_AUDIO_SPEEX_8000 = 0x01000000,
  NEGO_AUDIO_SPEEX_16000 = 0x02000000,
  NEGO_AUDIO_AMR_NB_BE = 0x04000000,
  NEGO_AUDIO_AMR_WB_BE = 0x08000000,
  NEGO_AUDIO_OPUS_8000 = 0x10000000,
  NEGO_AUDIO_OPUS_16000 = 0x20000000,
  NEGO_AUDIO_AAC_TOVRA_8000 = 0x80000000u,
};

#endif
