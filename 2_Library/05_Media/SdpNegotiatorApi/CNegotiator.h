// One offer/answer negotiation of a call: its settings, local codec lists, negotiation state,
// and the SDES crypto lines of its secure media. Stack thread; one call at a time.
#ifndef SDPNEGOTIATORAPI_CNEGOTIATOR_H
#define SDPNEGOTIATORAPI_CNEGOTIATOR_H

#include <stdint.h>

#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"
#include "SdpApi/ISdp.h"
#include "SdpNegotiatorApi/ISDPNegotiator.h"
#include "SdpNegotiatorApi/SdpMediaFormat.h"
#include "RtpPortHold.h"

// First "rtpmap" value of media for pt, from the blank after the number; null when none.
const char* GetRtpMapFromMedia(ISdpMedia* media, int pt);
// needle occurs in text, letters compared without case (encoding names, RFC 4855 section 3).
bool ContainsNoCase(const char* text, const char* needle);

class CNegotiator final : public ISDPNegotiator {
 public:
  // Negotiation states.
  enum { NEGO_NONE = 0, NEGO_OFFERED = 1, NEGO_OFFER_RECEIVED = 2, NEGO_DONE = 3, NEGO_FAILED = 4 };

  // Per-kind record of the current offer.
  struct TNegoInfo {
    TNegoInfo();
    VRefPtr<ISdpMediaCollection> mediaCollection;
    int32_t mediaIndex[10];
    int32_t offerCnt;
    uint32_t frameType;
    int32_t transportType;
    int32_t dtmfType;
    bool useVideoOrientation;
    uint32_t videoOrientation;
  };

  CNegotiator();
  ~CNegotiator() = default;
  CNegotiator(const CNegotiator&) = delete;
  CNegotiator& operator=(const CNegotiator&) = delete;

  int CreateOffer(ISdp* sdp, OfferType audio, OfferType video, bool raiseSecureAudioPort) override;
  int CreateHoldOffer(ISdp* sdp, OfferType audio, OfferType video) override;
  int RecvAnswer(ISdp* answer, SDP_MEDIA_FORMAT& format, bool flag) override;
  int RecvOffer(ISdp* offer) override;
  int CreateAnswer(ISdp* answer, SDP_MEDIA_FORMAT& format, bool audio, bool video) override;
  int GetNegoState() override { return m_negoState; }
  OfferType GetAudioState() override { return m_audioState; }
  OfferType GetVideoState() override { return m_videoState; }
  int RecvEmptyAnswer(SDP_MEDIA_FORMAT& format) override;
  void SetAudioFormat(SDP_MEDIA_FORMAT_AUDIO* formats, unsigned int count) override;
  void SetVideoFormat(SDP_MEDIA_FORMAT_VIDEO* formats, unsigned int count) override;
  enum : unsigned int { kSecuredAudio = 1, kSecuredVideo = 2 };
  unsigned int GetSecuredKinds() override { return m_securedKinds; }
  void SetSecuredKinds(unsigned int kinds) override { m_securedKinds = kinds & (kSecuredAudio | kSecuredVideo); }

  void SetPort(unsigned int audioPort, unsigned int videoPort);
  void SetPayloadTime(unsigned int ms) { m_nPayloadTime = ms; }
  void SetDTMF(tsmDTMFType type) { m_dtmfType = type; }
  void SetAudioNegoPriority(tsmNegoPriority priority) { m_audioNegoPriority = priority; }
  void SetVideoNegoPriority(tsmNegoPriority priority) { m_videoNegoPriority = priority; }
  void SetSRtp(bool on);
  void SetNoPtimeInOfferSDP(bool on) { m_bNoPtimeInOfferSDP = on; }
  void SetH263CodecCnt(int count) { m_nH263CodecCnt = count; }
  void SetUseVideoOrientation(bool on) { m_bUseVideoOrientation = on; }
  bool GetUseVideoOrientation() const { return m_bUseVideoOrientation; }
  void SetVideoOrientation(unsigned int id) { m_nVideoOrientation = id; }
  unsigned int GetVideoOrientation() const { return m_nVideoOrientation; }
  void SetRemoteVideoOrientation(unsigned int id) { m_nRemoteVideoOrientation = id; }
  unsigned int GetRemoteOrientation() const { return m_nRemoteVideoOrientation; }
  void SetComportNoise(bool on) { m_bComfortNoise = on; }

  // Starts a new negotiation; settings, lists, the offer SDP and crypto settings stay.
  void ClearNego();
  static int GetTransportType(OfferType type);
  // The direction flag attribute of an offer type (0 to 3); nothing for any other value.
  static void SetOfferType(ISdpMedia* media, OfferType type);

  // One received crypto attribute value (RFC 4568 section 9.1).
  struct CryptoLine {
    int tag = -1;
    VString suite;
    VString key;          // the Base64 master key and salt
    // a suite we know with a key of its length, one key, no MKI and no session parameter the
    // media engine cannot apply
    bool usable = false;
  };
  // False when the value is not "<tag> <suite> <key-params>..."; a line the media engine
  // cannot apply is read with usable false, and logged without its key.
  static bool ReadCryptoLine(const char* value, CryptoLine& line);

  // The "crypto" attribute value of info; empty for a suite other than 1 and 2.
  VString SetSrtpInfo(tsmSRTPInfo* info);
  // Reads a received "crypto" value into the setting of media (1 audio, 2 video, else both).
  bool GetSrtpInfo(VString value, MediaType media);
  // out = Base64 of text's bytes.
  static void Encrypt(VString text, VString& out);
  // out = the bytes the Base64 text decodes to, as upper-case hexadecimal; empty when malformed.
  static void Decrypt(VString text, VString& out);

  // Offer sections: secure then plain audio, secure then plain video.
  int CreateAudioOffer(ISdp* sdp, OfferType type, bool secure, bool raisePort);
  int CreateVideoOffer(ISdp* sdp, OfferType type, bool secure);
  void AddPt(ISdpMedia* media, unsigned int pt, const char* name);
  // The answer form: the AMR mode is the highest the offered format of pt allows, stored in
  // format.
  void AddPt(ISdpMedia* offered, SDP_MEDIA_FORMAT_AUDIO& format, ISdpMedia* answer,
             unsigned int pt, const char* name);
  // "AS" bandwidth in kbit/s of a codec; kind 0 audio, 1 video.
  static int findASforCodec(unsigned int codecId, int kind);
  void AddPtVideo(ISdpMedia* media, unsigned int pt, const char* name);
  void AddPtDTMF(ISdpMedia* media, unsigned int pt, const char* name);
  void AddPtCN(ISdpMedia* media, int count);
  void AddPtCN(ISdpMedia* media, tsmCNType type);
  void AddSizeFps(ISdpMedia* media, unsigned int pt, unsigned int index);
  void AddSizeFps(ISdpMedia* media, unsigned int pt, unsigned int index, FrameType size);
  static int Fps2Mpi(int pt, double fps);
  static bool FindMedia(ISdp* sdp, const char* type, ISdpMedia** media);
  static int FindMediaIndex(ISdp* sdp, const char* type, int* indexes);
  // ---- answers received (0 found or refused, -1 nothing acceptable)
  int FindAudioAnswer(ISdp* answer, SDP_MEDIA_FORMAT_AUDIO& out);
  int FindVideoAnswer(ISdp* answer, SDP_MEDIA_FORMAT_VIDEO& out);
  bool IsSameSDPAudio(SDP_MEDIA_FORMAT_AUDIO audio);
  bool IsSameSDPVideo(SDP_MEDIA_FORMAT_VIDEO video);

  // ---- offers received and answers built
  int CreateAudioAnswer(ISdp* answer, SDP_MEDIA_FORMAT_AUDIO& out);
  int CreateVideoAnswer(ISdp* answer, SDP_MEDIA_FORMAT_VIDEO& out);
  // Index of the local codec chosen for media, or -1.
  int SelectAudioMedia(ISdpMedia* media, int count, tsmNegoPriority priority);
  int SelectVideoMedia(ISdpMedia* media, int count, tsmNegoPriority priority);
  // Collect candidate indexes into the nego lists; always -1.
  int SelectAudioMediaNegoList(ISdpMedia* media, int count, tsmNegoPriority priority);
  int SelectVideoMediaNegoList(ISdpMedia* media, int count, tsmNegoPriority priority);
  // The answer line for the last of count offered positions, found or made: 1, or 0 when a
  // description has no media collection.
  static int GetAnswerMedia(ISdp* offer, ISdp* answer, const char* type, ISdpMedia** media,
                            int* positions, int count);

  // ---- hold offers
  int CreateHoldAudioOffer(ISdp* sdp, OfferType type, bool secure);
  int CreateHoldVideoOffer(ISdp* sdp, OfferType type);
  // Index of the codec agreed for the section at position i of the previous negotiation.
  static int AgreedIndex(int answerIdx, int offerIdx, int negoPos, int i);

  // ---- payload types and media parameters
  bool ChangeAudioPT(ISdpMedia* media, int pt, int& index);
  // RFC 4867 section 8: the AMR modes an offered AMR (wide: AMR-WB) format allows, one bit per
  // mode; 0 when its parameters ask for what the media engine does not implement (CRCs, robust
  // sorting, interleaving) or list no mode there is.
  static uint32_t AmrModesOffered(ISdpMedia* media, int pt, bool wide);
  // An offered audio format the media engine can read: anything but AMR whose modes are 0.
  static bool AudioFormatReadable(ISdpMedia* media, int pt);
  // offered: an H.264 line that signals no picture size is taken by our first H.264 entry.
  bool ChangeVideoPT(ISdpMedia* media, int pt, int& index, bool offered = false);
  static int SelectDTMFType(ISdpMedia* media, int count);
  static int SelectCNType(ISdpMedia* media, int count, int pt);
  int SelectFps(ISdpMedia* media, unsigned int pt, unsigned int index);
  int FindFms(VString param, unsigned int index);
  static int GetfmtpInfo(ISdpMedia* media, int pt, VString& profile, VString& mode,
                         VString& sprop);
  // The peer's sprop-parameter-sets of pt on the media line into out (empty when none).
  static void TakeSprop(ISdpMedia* media, int pt, SDP_MEDIA_FORMAT_VIDEO& out);
  uint32_t GetNegoFrameType() const { return m_videoTemp.frameType; }

  // Ports the factory handed out to this negotiator, 0 for none; it takes them back.
  void SetHeldPorts(unsigned int audio, unsigned int raisedAudio, unsigned int video) {
    m_heldAudioPort = audio;
    m_heldRaisedAudioPort = raisedAudio;
    m_heldVideoPort = video;
  }
  unsigned int HeldAudioPort() const { return m_heldAudioPort; }
  unsigned int HeldRaisedAudioPort() const { return m_heldRaisedAudioPort; }
  unsigned int HeldVideoPort() const { return m_heldVideoPort; }
  // The sockets that hold those ports (audio, raised audio, video) until the media take
  // them; those a description will not name are released sooner.
  enum { kHoldAudio = 0, kHoldRaisedAudio = 1, kHoldVideo = 2, kHolds = 3 };
  RtpPortHold& PortHold(int which) { return m_portHolds[which]; }
  // Releases the holds of ports other than these two (0: none).
  void KeepHolds(uint32_t audioPort, uint32_t videoPort);

  // The 30-byte master key and salt that secure offers carry (random per negotiator).
  void SetSrtpMasterKey(const unsigned char* key30);
  ISdp* GetOfferSdp() const { return m_offerSdp.Get(); }
  unsigned int GetAudioPort() const { return static_cast<unsigned int>(m_nAudioPort); }
  unsigned int GetAudioFormatCount() const { return m_vecMediaFormatAudio.Size(); }
  const SDP_MEDIA_FORMAT_AUDIO& AudioFormat(unsigned int i) const { return m_vecMediaFormatAudio[i]; }
  const SDP_MEDIA_FORMAT_VIDEO& VideoFormat(unsigned int i) const { return m_vecMediaFormatVideo[i]; }
  unsigned int GetVideoFormatCount() const { return m_vecMediaFormatVideo.Size(); }
  unsigned int GetVideoPort() const { return static_cast<unsigned int>(m_nVideoPort); }
  unsigned int GetPayloadTime() const { return m_nPayloadTime; }
  const SDP_MEDIA_FORMAT& NegoMediaFormat() const { return m_negoMediaFormat; }

  const tsmSRTPInfo& AudioSrtpInfo() const { return m_audioSrtpInfo; }
  const tsmSRTPInfo& VideoSrtpInfo() const { return m_videoSrtpInfo; }
  bool IsSrtpAudio() const { return m_bSrtpAudio; }
  bool IsSrtpVideo() const { return m_bSrtpVideo; }

 private:
  // A negotiation ended with format: kept as the negotiated media, its secure kinds noted, the
  // ports it gave bound.
  void Negotiated(const SDP_MEDIA_FORMAT& format);
  // Format and rtpmap lines of pt; the codec identifier the AMR lines go by.
  int AddPtLines(ISdpMedia* media, unsigned int pt, const char* name);
  void SetOfferCrypto(tsmSRTPInfo& info, ISdpMedia* media);
  // The H.264 fmtp text for one picture size; false when the size has no parameter sets.
  static bool H264Line(uint32_t size, const char* missingLog, VString& line);
  // Positions of the sections of type, at most capacity of them.
  static int FindMediaIndexUpTo(ISdp* sdp, const char* type, int* indexes, int capacity);
  // The first crypto value of media naming the 80-bit suite, read into the setting of kind.
  bool ReadOfferedCrypto(ISdpMedia* media, MediaType kind, const char* log);
  // The crypto setting of a received answer line; false when a secure line takes none of the
  // crypto lines we offered.
  bool TakeAnswerCrypto(ISdpMedia* line, MediaType kind, bool& srtp, tsmSRTPInfo& info);
  // Direction flag of an answer to offered (remote its address) and the direction code.
  static int AddAnswerDirection(ISdp* offer, ISdpMedia* offered, IVSockAddr* remote,
                                ISdpMedia* answer);
  // Writes the two addresses into addr; version by the remote one.
  static void FillTransportAddr(tsmTransportAddr& addr, IVSockAddr* local, IVSockAddr* remote);
  // An answer's crypto setting gets our own master key when it has none yet.
  void UseOwnKey(tsmSRTPInfo& info);
  // The kind's answer lines go to lines; answer gives the local address.
  int CreateAudioAnswer(ISdp* answer, ISdp* lines, SDP_MEDIA_FORMAT_AUDIO& out);
  int CreateVideoAnswer(ISdp* answer, ISdp* lines, SDP_MEDIA_FORMAT_VIDEO& out);
  // One answer line per offered line, in the offer's order; lines of other kinds refused.
  void PutInOfferOrder(ISdp* answer, ISdp* audioLines, ISdp* videoLines);
  void ReadSrtpInto(tsmSRTPInfo& info, const VString& tag, const VString& suite,
                    const VString& keyText);

  Vector<SDP_MEDIA_FORMAT_VIDEO> m_vecMediaFormatVideo;
  Vector<SDP_MEDIA_FORMAT_AUDIO> m_vecMediaFormatAudio;
  SDP_MEDIA_FORMAT m_negoMediaFormat;
  int32_t m_nAudioPort;
  int32_t m_nBaseAudioPort;  // as given; secure offers use the one 2 above it
  int32_t m_nVideoPort;
  uint32_t m_nPayloadTime;
  OfferType m_audioState;
  OfferType m_videoState;
  tsmDTMFType m_dtmfType;
  int32_t m_nAnswerAudioIdx;
  int32_t m_nAnswerVideoIdx;
  int32_t m_nOfferAudioIdx;
  int32_t m_nOfferVideoIdx;
  VRefPtr<ISdp> m_offerSdp;
  tsmNegoPriority m_audioNegoPriority;
  tsmNegoPriority m_videoNegoPriority;
  int32_t m_nH263CodecCnt;
  int32_t m_nOfferAudioAS;
  int32_t m_nOfferVideoAS;
  int32_t m_nNegoAudioMediaIdxInOffer;
  int32_t m_nNegoVideoMediaIdxInOffer;
  Vector<int> m_vecAudioNegoList;
  Vector<int> m_vecVideoNegoList;
  bool m_bUseVideoOrientation;
  uint32_t m_nVideoOrientation;
  uint32_t m_nRemoteVideoOrientation;
  TNegoInfo m_audioTemp;
  TNegoInfo m_videoTemp;
  int32_t m_negoState;
  bool m_bSrtpAudio;
  bool m_bSrtpVideo;
  tsmSRTPInfo m_audioSrtpInfo;
  tsmSRTPInfo m_videoSrtpInfo;
  bool m_bNoPtimeInOfferSDP;
  bool m_bComfortNoise;
  unsigned char m_srtpMasterKey[30];
  uint32_t m_heldAudioPort;
  uint32_t m_heldRaisedAudioPort;
  uint32_t m_heldVideoPort;
  uint32_t m_securedKinds;  // kSecuredAudio, kSecuredVideo: never cleared within a call
  bool m_bPortBound;        // a negotiation ended: the media are bound to m_nAudioPort
  RtpPortHold m_portHolds[kHolds];
};

#endif
