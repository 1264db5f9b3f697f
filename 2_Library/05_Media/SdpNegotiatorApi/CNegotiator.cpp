/*
 * Builds the local side of an SDP offer/answer exchange for one call and keeps the state it leaves
 * behind. CreateOffer first clears the previous round, then has CreateAudioOffer and
 * CreateVideoOffer turn the configured format lists, ports and SRTP key into media sections, a
 * secured section ahead of its clear alternative. Formats, ports and the SRTP switch must be set
 * before that call, because each section is written straight from those members. Negotiated closes
 * the round, and the secured kinds and bound port it records shape later offers. The remaining
 * helpers parse crypto lines and write codec parameters.
 */
#include "CNegotiator.h"

#include <limits.h>
#include <string.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVBase64.h"
#include "BaseApi/IVConfig.h"
#include "BaseApi/IVStream.h"
#include "BaseApi/VLog.h"
#include "QH_SecureRandom.h"

#define NEGO_LOG(call, ...) V_LOG(call, "", 1, 0xFFFFFFFFu, __VA_ARGS__)

namespace {

// The structs carry a suite as a number: 1 stands for the _80 name and 2 for the _32 name.
// SetSrtpInfo and ReadSrtpInto translate in opposite directions, so a new suite has to be added to
// both, and to the check in ReadCryptoLine.
const char kSuite80[] = "AES_CM_128_HMAC_SHA1_80";
const char kSuite32[] = "AES_CM_128_HMAC_SHA1_32";

// The piece of text from start up to the next space (or the end); start moves past the space.
VString NextPiece(const VString& text, int& start) {
  // After the last piece start is set to length + 1, so the following call returns an empty string
  // here instead of repeating the tail. For "1 SUITE inline:K" the pieces start at 0, 2 and 8. Two
  // spaces in a row give an empty piece, unlike NextWord, which skips runs of blanks.
  if (start > text.GetLength()) return VString();
  int space = text.Find(' ', start);
  int end = space < 0 ? text.GetLength() : space;
  VString piece = text.Mid(start, end - start);
  start = space < 0 ? text.GetLength() + 1 : space + 1;
  return piece;
}

// Cuts text that does not fit and always ends it with a zero byte: an 8-byte field takes at most 7
// characters. size must be at least 1, since size - 1 is computed unsigned.
void CopyText(char* dest, size_t size, const VString& text) {
  size_t n = static_cast<size_t>(text.GetLength());
  if (n >= size) n = size - 1;
  memcpy(dest, text.GetConstData(), n);
  dest[n] = '\0';
}

}  // namespace

CNegotiator::TNegoInfo::TNegoInfo()
    : offerCnt(0),
      frameType(0),
      transportType(0),
      dtmfType(0),
      useVideoOrientation(false),
      videoOrientation(0) {
  memset(mediaIndex, 0, sizeof mediaIndex);
}

// The index members start at -1, meaning nothing chosen, because 0 is a valid position in the
// format lists. AddPtLines relies on this to tell an offer from an answer.
CNegotiator::CNegotiator()
    : m_nAudioPort(40000),
      m_nBaseAudioPort(40000),
      m_nVideoPort(50000),
      m_nPayloadTime(20),
      m_audioState(OFFER_NONE),
      m_videoState(OFFER_NONE),
      m_dtmfType(DTMF_PT_101),
      m_nAnswerAudioIdx(-1),
      m_nAnswerVideoIdx(-1),
      m_nOfferAudioIdx(-1),
      m_nOfferVideoIdx(-1),
      m_audioNegoPriority(NEGO_PRIORITY_REMOTE),
      m_videoNegoPriority(NEGO_PRIORITY_REMOTE),
      m_nH263CodecCnt(0),
      m_nOfferAudioAS(0),
      m_nOfferVideoAS(0),
      m_nNegoAudioMediaIdxInOffer(-1),
      m_nNegoVideoMediaIdxInOffer(-1),
      m_bUseVideoOrientation(false),
      m_nVideoOrientation(0),
      m_nRemoteVideoOrientation(0),
      m_negoState(NEGO_NONE),
      m_bSrtpAudio(false),
      m_bSrtpVideo(false),
      m_bNoPtimeInOfferSDP(false),
      m_bComfortNoise(false),
      m_heldAudioPort(0),
      m_heldRaisedAudioPort(0),
      m_heldVideoPort(0),
      m_securedKinds(0),
      m_bPortBound(false) {
  // Secure offers carry a fresh master key and salt of their own.
  if (QH_SecureRandom(m_srtpMasterKey, sizeof m_srtpMasterKey) != 0) {
    NEGO_LOG(ERR, "no secure random master key");
    memset(m_srtpMasterKey, 0, sizeof m_srtpMasterKey);
  }
}

// Replaces the whole list, so a null pointer or a count of 0 leaves it empty. CreateAudioOffer
// then fails with -1, which makes CreateOffer fail for any audio type other than OFFER_NONE.
void CNegotiator::SetAudioFormat(SDP_MEDIA_FORMAT_AUDIO* formats, unsigned int count) {
  m_vecMediaFormatAudio.Clear();
  for (unsigned int i = 0; formats != nullptr && i < count; ++i) {
    m_vecMediaFormatAudio.PushBack(formats[i]);
  }
}

void CNegotiator::SetVideoFormat(SDP_MEDIA_FORMAT_VIDEO* formats, unsigned int count) {
  m_vecMediaFormatVideo.Clear();
  for (unsigned int i = 0; formats != nullptr && i < count; ++i) {
    m_vecMediaFormatVideo.PushBack(formats[i]);
  }
}

// The base port is remembered apart from the current one because a secure offer sets the current
// port to base + 2. Working from the base keeps repeated offers from climbing: 40000 gives 40002
// each time, not 40004 on the second.
void CNegotiator::SetPort(unsigned int audioPort, unsigned int videoPort) {
  m_nAudioPort = static_cast<int32_t>(audioPort);
  m_nBaseAudioPort = m_nAudioPort;
  m_nVideoPort = static_cast<int32_t>(videoPort);
}

void CNegotiator::SetSRtp(bool on) {
  m_bSrtpAudio = on;
  m_bSrtpVideo = on;
}

// The secured bits are only added here, so once a kind was negotiated with SRTP, a later call
// without it does not take that back; later offers put port 0 in the clear section of that kind.
// Setting m_bPortBound stops CreateAudioOffer from moving the audio port again.
void CNegotiator::Negotiated(const SDP_MEDIA_FORMAT& format) {
  m_negoState = NEGO_DONE;
  m_negoMediaFormat = format;
  if (format.audio.srtp) m_securedKinds |= kSecuredAudio;
  if (format.video.srtp) m_securedKinds |= kSecuredVideo;
  m_bPortBound = true;
  // The ports the media bind stay held until the media take them (ISDPNegoFactory::MediaTakePort).
  KeepHolds(format.audio.transportAddr.localPort, format.video.transportAddr.localPort);
}

// Gives up each held port that is neither of the two passed in. With holds on 40000, 40002 and
// 50000 and the arguments 40002 and 50000, only 40000 is released. A hold reporting port 0 is
// skipped.
void CNegotiator::KeepHolds(uint32_t audioPort, uint32_t videoPort) {
  for (RtpPortHold& hold : m_portHolds) {
    uint32_t port = hold.Port();
    if (port != 0 && port != audioPort && port != videoPort) hold.Release();
  }
}

// Resets what belongs to one offer/answer round. Ports, format lists, SRTP records, m_securedKinds
// and m_bPortBound stay as they are, since a re-offer depends on what earlier rounds settled.
void CNegotiator::ClearNego() {
  m_nAnswerAudioIdx = -1;
  m_nAnswerVideoIdx = -1;
  m_nOfferAudioIdx = -1;
  m_nOfferVideoIdx = -1;
  m_audioTemp.mediaCollection = nullptr;
  m_videoTemp.mediaCollection = nullptr;
  m_audioState = OFFER_NONE;
  m_videoState = OFFER_NONE;
  m_negoState = NEGO_NONE;
}

// The four direction values are returned unchanged as transport types, so both enumerations must
// keep the same numbers for them. OFFER_NONE maps to inactive, and a value outside the enumeration
// falls through to sendrecv.
int CNegotiator::GetTransportType(OfferType type) {
  switch (type) {
    case OFFER_SENDRECV:
    case OFFER_SENDONLY:
    case OFFER_RECVONLY:
    case OFFER_INACTIVE:
      return type;
    case OFFER_NONE:
      return TRANSPORT_INACTIVE;
  }
  return TRANSPORT_SENDRECV;
}

// The type is used directly as an index into kNames, so the order of the names must follow the
// OfferType values from OFFER_SENDRECV to OFFER_INACTIVE. OFFER_NONE and a null media add no
// attribute.
void CNegotiator::SetOfferType(ISdpMedia* media, OfferType type) {
  static const char* const kNames[] = {"sendrecv", "sendonly", "recvonly", "inactive"};
  if (media == nullptr || type < OFFER_SENDRECV || type > OFFER_INACTIVE) return;
  media->AddAttribute(kNames[type], "");
}

// Plain Base64 encoding of the text's bytes; no key or cipher is involved. The result is empty
// when the text is empty or no encoder is available.
void CNegotiator::Encrypt(VString text, VString& out) {
  out = "";
  IVBase64* base64 = IBaseApi::GetBaseFactory()->GetBase64();
  if (base64 == nullptr || text.IsEmpty()) return;
  base64->Encode(reinterpret_cast<const unsigned char*>(text.GetConstData()), text.GetLength(), out);
}

// Turns Base64 into hex digits, two for each decoded byte, which is the form the SRTP records keep
// keys in. The 40 characters of a 30-byte key come out as 60 digits. The result stays empty when
// the stream cannot be created or decoding fails, so callers test its length.
void CNegotiator::Decrypt(VString text, VString& out) {
  out = "";
  IVStream* raw = nullptr;
  if (!IBaseApi::GetBaseFactory()->CreateStream(&raw)) return;
  VRefPtr<IVStream> stream(raw, true);
  IVBase64* base64 = IBaseApi::GetBaseFactory()->GetBase64();
  if (base64 == nullptr || !base64->Decode(text.GetConstData(), stream.Get())) return;
  out = IVStream::StreamToHex(stream->GetBasePtr(), static_cast<int>(stream->GetDataSize()), false);
}

// Produces the value of a crypto attribute, such as "1 AES_CM_128_HMAC_SHA1_80 inline:" followed
// by the key. info->key holds hex digits, which are turned back into bytes before the Base64 step;
// encoding the digits themselves would double the key length. A null info or a suite other than 1
// or 2 gives an empty string.
VString CNegotiator::SetSrtpInfo(tsmSRTPInfo* info) {
  if (info == nullptr) return VString();
  VString value(info->tag, "%d");
  if (info->suite == 1) {
    value += " ";
    value += kSuite80;
  } else if (info->suite == 2) {
    value += " ";
    value += kSuite32;
  } else {
    return VString();
  }
  IVStream* raw = nullptr;
  VString key;
  if (IBaseApi::GetBaseFactory()->CreateStream(&raw)) {
    VRefPtr<IVStream> stream(raw, true);
    IVStream::HexToStream(info->key, stream.Get(), 0);
    if (stream->GetDataSize() > 0) {
      IBaseApi::GetBaseFactory()->GetBase64()->Encode(
          stream->GetBasePtr(), static_cast<int>(stream->GetDataSize()), key);
    }
  }
  // No lifetime and no MKI: the media engine applies neither (RFC 4568 section 6.1).
  value += " inline:";
  value += key;
  return value;
}

namespace {

// The next run of characters up to a blank (RFC 4568 allows several), from at.
VString NextWord(const VString& text, int& at) {
  while (at < text.GetLength() && (text[at] == ' ' || text[at] == '\t')) ++at;
  // At the end of the text start equals the length, so the word is empty. ReadCryptoLine uses that
  // empty word both to notice a missing field and to end its loop over the session parameters.
  int start = at;
  while (at < text.GetLength() && text[at] != ' ' && text[at] != '\t') ++at;
  return text.Mid(start, at - start);
}

// The key of a key parameter: from its ':' up to a lifetime or MKI, another key or a blank.
VString KeyText(const VString& value) {
  // For "inline:AbCd|2^20" the colon is at 6 and the scan stops at the '|', giving "AbCd".
  // GetSrtpInfo passes the whole attribute value rather than the key parameter; that works because
  // the tag and the suite names hold no colon. Text without a colon is taken as the key itself.
  int colon = value.Find(':');
  if (colon < 0) return value;
  int end = colon + 1;
  while (end < value.GetLength() && strchr("|; \t", value[end]) == nullptr) ++end;
  return value.Mid(colon + 1, end - colon - 1);
}

// Base64 text (RFC 4648 section 4) and nothing else: whole groups of four, "=" only as the
// padding of the last. The shared decoder passes over other bytes; a key must not have any.
bool IsBase64Text(const VString& text) {
  int n = text.GetLength();
  if (n == 0 || n % 4 != 0) return false;
  for (int i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '+' || c == '/';
    if (alphabet) continue;
    // '=' is accepted in the last two places only, and in the second to last only if another '='
    // follows. "QQ==" and "QUI=" pass; "QQ=A" fails at index 2, because the final character is not
    // '='.
    bool padding = c == '=' && i >= n - 2 && (i == n - 1 || text[n - 1] == '=');
    if (!padding) return false;
  }
  return true;
}

// The replay window libsrtp keeps when none is set, as the media engine leaves it.
const char kReplayWindow[] = "WSH=128";

// Why the media engine cannot apply a session parameter (RFC 4568 section 6.3), or null. It
// keys SRTP from the suite and key alone, so only a parameter that states what it does anyway
// is honoured. Names are compared without case (ABNF strings); no value is ever returned, an
// FEC key may carry one.
const char* SessionParamRefusal(const VString& p) {
  auto named = [&p](const char* name) {
    return p.Left(static_cast<int>(strlen(name))).CompareNoCase(name) == 0;
  };
  // In this chain the exact accepted forms have to come before the prefix tests of the same name.
  // With the order swapped, "KDR=0" would match "KDR=" and be refused, and so would "WSH=128" and
  // the default FEC order.
  if (p.CompareNoCase("KDR=0") == 0) return nullptr;  // no derivation past the first
  if (named("KDR=")) return "a key derivation rate";
  if (p.CompareNoCase("UNENCRYPTED_SRTP") == 0 || p.CompareNoCase("UNENCRYPTED_SRTCP") == 0) {
    return "unencrypted packets";
  }
  if (p.CompareNoCase("UNAUTHENTICATED_SRTP") == 0) return "unauthenticated packets";
  if (p.CompareNoCase("FEC_ORDER=FEC_SRTP") == 0) return nullptr;  // the default order
  if (named("FEC_ORDER=")) return "an FEC order";
  if (named("FEC_KEY=")) return "an FEC key";
  if (p.CompareNoCase(kReplayWindow) == 0) return nullptr;
  if (named("WSH=")) return "a replay window other than 128";
  return "an unknown session parameter";
}

}  // namespace

// The return value and line.usable answer different questions. False means the text has no
// readable tag, suite and key parameter. True with usable still false means the line was read,
// with tag, suite and key filled in, but its protection cannot be applied. Callers must check
// usable before keying from it.
bool CNegotiator::ReadCryptoLine(const char* value, CryptoLine& line) {
  line = CryptoLine();
  if (value == nullptr) return false;
  VString text(value);
  int at = 0;
  VString tag = NextWord(text, at);
  line.suite = NextWord(text, at);
  VString params = NextWord(text, at);
  // Nine digits are the limit because the largest such tag, 999999999, still fits a 32-bit int, so
  // ToInt below cannot overflow.
  if (tag.IsEmpty() || tag.GetLength() > 9 || !tag.IsDigit() || line.suite.IsEmpty() ||
      params.IsEmpty()) {
    NEGO_LOG(WARN, "crypto line not read: no tag, suite or key");
    return false;
  }
  line.tag = tag.ToInt();
  line.key = KeyText(params);
  const char* why = nullptr;
  VString hex;
  if (line.suite.Compare(kSuite80) != 0 && line.suite.Compare(kSuite32) != 0) {
    // The received text is not logged: a malformed line may carry its key there.
    NEGO_LOG(WARN, "crypto %d not taken: a suite we do not know", line.tag);
    return true;
  }
  // The tests run from the outer form inwards, and the first that fails supplies the logged
  // reason. The search for ':' starts at 7, just past "inline:". "inline:KEY|2^20" has no further
  // colon and goes on, its lifetime cut off by KeyText, while "inline:KEY|2^20|1:4" is refused for
  // the MKI.
  if (params.Left(7).CompareNoCase("inline:") != 0) {
    why = "a key method other than inline";
  } else if (params.Find(';') >= 0) {
    why = "more than one key";
  } else if (params.Find(':', 7) >= 0) {
    why = "an MKI";  // "|<mki>:<length>": every packet would carry one
  } else if (!IsBase64Text(line.key)) {
    why = "a key that is not Base64";  // RFC 4568 section 9.2: key-salt is Base64
  } else {
    // Both suites take a 16-byte master key and a 14-byte salt (RFC 4568 section 6.2).
    Decrypt(line.key, hex);
    // Hex has two digits per byte, so 16 + 14 = 30 bytes must give 60 digits. A failed decode
    // gives an empty string and is turned away here as a key of 0 bytes.
    if (hex.GetLength() != 60) {
      NEGO_LOG(WARN, "crypto %d %s not taken: a key of %d bytes, not 30", line.tag,
               line.suite.GetConstData(), hex.GetLength() / 2);
      return true;
    }
  }
  // A parameter the engine would ignore leaves the two ends protecting packets differently.
  for (VString p = NextWord(text, at); why == nullptr && !p.IsEmpty(); p = NextWord(text, at)) {
    // One refusal is enough to leave the line unusable: the loop condition sees why set and stops
    // reading. A line without session parameters never enters the loop.
    why = SessionParamRefusal(p);
  }
  if (why != nullptr) {
    NEGO_LOG(WARN, "crypto %d %s not taken: %s", line.tag, line.suite.GetConstData(), why);
    return true;
  }
  line.usable = true;
  return true;
}

void CNegotiator::ReadSrtpInto(tsmSRTPInfo& info, const VString& tag, const VString& suite,
                               const VString& keyText) {
  // Only what the value supplies is overwritten. An empty tag, an unknown suite name or an empty
  // key text leaves the matching fields of info as an earlier call set them.
  if (!tag.IsEmpty()) info.tag = tag.ToInt();
  if (suite == kSuite80) {
    info.suite = 1;
  } else if (suite == kSuite32) {
    info.suite = 2;
  }
  if (keyText.IsEmpty()) return;
  VString hex;
  Decrypt(keyText, hex);
  int n = hex.GetLength();
  // A master key and salt longer than the key fields hold is refused like an unreadable one.
  if (n >= static_cast<int>(sizeof info.remoteKey)) {
    NEGO_LOG(ERR, "crypto key of %d digits refused", n);
    hex = "";
    n = 0;
  }
  info.remoteKeyLength = n;
  if (n > 0) CopyText(info.remoteKey, sizeof info.remoteKey, hex);
  if (n > 0 && info.key[0] == '\0') CopyText(info.key, sizeof info.key, hex);
  info.keyLength = n;
}

bool CNegotiator::GetSrtpInfo(VString value, MediaType media) {
  if (media == MEDIA_TYPE_NONE) return false;
  int at = 0;
  VString tag = NextPiece(value, at);
  VString suite = NextPiece(value, at);
  VString keyText = KeyText(value);
  // The two tests are written as exclusions so that a media type naming neither audio nor video
  // alone fills both records from the same value. MEDIA_TYPE_NONE has already been turned away.
  if (media != MEDIA_TYPE_VIDEO) ReadSrtpInto(m_audioSrtpInfo, tag, suite, keyText);
  if (media != MEDIA_TYPE_AUDIO) ReadSrtpInto(m_videoSrtpInfo, tag, suite, keyText);
  return true;
}

// ---- offers

void CNegotiator::SetSrtpMasterKey(const unsigned char* key30) {
  // No length travels with the pointer, so the caller must provide as many bytes as
  // m_srtpMasterKey holds. A null pointer keeps the present key. Call it before CreateOffer, which
  // writes the key into the secure sections.
  if (key30 != nullptr) memcpy(m_srtpMasterKey, key30, sizeof m_srtpMasterKey);
}

// Fills the record before formatting it, as SetSrtpInfo reads tag, suite and key from there. The
// record thus keeps, in hex, the key that went out in the offer.
void CNegotiator::SetOfferCrypto(tsmSRTPInfo& info, ISdpMedia* media) {
  info.tag = 1;
  info.suite = 1;
  CopyText(info.key, sizeof info.key,
           IVStream::StreamToHex(m_srtpMasterKey, static_cast<int>(sizeof m_srtpMasterKey), false));
  media->AddAttribute("crypto", SetSrtpInfo(&info));
}

int CNegotiator::CreateOffer(ISdp* sdp, OfferType audio, OfferType video,
                             bool raiseSecureAudioPort) {
  if (sdp == nullptr) {
    NEGO_LOG(ERR, "<Bad Param> (%s)", "sdp != NULL");
    return -1;
  }
  // Must come before the two states are set, because ClearNego resets them to OFFER_NONE. It also
  // puts m_nAnswerAudioIdx back to -1; otherwise AddPtLines would write the rtpmap name of a
  // previous answer for each offered payload type.
  ClearNego();
  m_audioState = audio;
  m_videoState = video;
  // The kind's record keeps both sections of a secure offer, so a later hold offer is built
  // with the same layout.
  auto joined = [](const VRefPtr<ISdpMediaCollection>& secure, TNegoInfo& temp) {
    if (!secure || !temp.mediaCollection) return;
    for (unsigned i = 0; i < temp.mediaCollection->GetMediaCount(); ++i) {
      secure->AddMedia(temp.mediaCollection->GetMedia(i));
    }
    temp.mediaCollection = secure;
    temp.offerCnt = static_cast<int32_t>(secure->GetMediaCount());
  };
  if (audio != OFFER_NONE) {
    VRefPtr<ISdpMediaCollection> secure;
    if (m_bSrtpAudio) {
      int rc = CreateAudioOffer(sdp, audio, true, raiseSecureAudioPort);
      if (rc != 0) return rc;
      // The second CreateAudioOffer call replaces m_audioTemp.mediaCollection, so the secure
      // section is held here until joined puts the clear one behind it. With SRTP on, the record
      // ends up with two sections, secure first, and offerCnt 2.
      secure = m_audioTemp.mediaCollection;
      m_audioState = audio;
      m_videoState = video;
    }
    // The last argument has no effect here, since the port is raised for a secure section only.
    // The clear section takes whatever port m_nAudioPort holds by now.
    int rc = CreateAudioOffer(sdp, audio, false, true);
    if (rc != 0) return rc;
    joined(secure, m_audioTemp);
  }
  if (video != OFFER_NONE) {
    VRefPtr<ISdpMediaCollection> secure;
    if (m_bSrtpVideo) {
      NEGO_LOG(DBG, "*********** [Media][CreateOffer] OfferType == video , srtp =true ***********");
      int rc = CreateVideoOffer(sdp, video, true);
      if (rc != 0) return rc;
      secure = m_videoTemp.mediaCollection;
      m_audioState = audio;
      m_videoState = video;
    }
    int rc = CreateVideoOffer(sdp, video, false);
    if (rc != 0) return rc;
    joined(secure, m_videoTemp);
  }
  // An offer without video costs no video port.
  if (video == OFFER_NONE) m_portHolds[kHoldVideo].Release();
  // Reached only when each requested section was built. An earlier return leaves the state at
  // NEGO_NONE and m_offerSdp unchanged, though sdp may already contain sections added before the
  // failure.
  m_offerSdp = sdp;
  m_negoState = NEGO_OFFERED;
  return 0;
}

int CNegotiator::CreateAudioOffer(ISdp* sdp, OfferType type, bool secure, bool raisePort) {
  ISdpFactory* factory = ISdpFactory::GetSdpFactory();
  // Taken before the telephone-event entry may be appended further down, so the codec loop and the
  // comfort noise check cover just the entries present on entry.
  uint32_t n = m_vecMediaFormatAudio.Size();
  m_audioTemp.mediaCollection = nullptr;
  if (!factory->CreateSdpMediaCollection(&m_audioTemp.mediaCollection)) return -1;
  if (n == 0) return -1;
  NEGO_LOG(DBG, "*********** [Media][CreateAudioOffer] MediaFormatAudio.Size == %d ***********",
           static_cast<int>(n));
  VRefPtr<ISdpMedia> media;
  if (!factory->CreateSdpMedia("audio", secure ? "RTP/SAVP" : "RTP/AVP", &media)) return -1;
  if (secure) SetOfferCrypto(m_audioSrtpInfo, media.Get());
  SetOfferType(media.Get(), type);
  if (type == OFFER_INACTIVE) {
    media->SetPort(0);
  } else {
    // Raised once, for a first offer: the port 2 above is the one the factory keeps for this.
    // Once media are bound a re-offer keeps their port, a changed one being a new stream
    // (RFC 3264 section 8).
    if (secure && raisePort && !m_bPortBound) m_nAudioPort = m_nBaseAudioPort + 2;
    // With a base of 40000, a first secure offer that asks for raising puts 40002 here. The new
    // value stays in m_nAudioPort, so the clear section built next carries 40002 as well, and the
    // two alternatives share one port.
    media->SetPort(static_cast<unsigned short>(m_nAudioPort & 0xFFFF));
  }
  // A secured kind keeps the layout of its offers, the clear alternative disabled (RFC 3264
  // section 8): an answer taking it would carry the call's media in clear text.
  if (!secure && (m_securedKinds & kSecuredAudio) != 0) media->SetPort(0);
  // The units differ: AS is in kilobits per second, while RS and RR are in bits per second (RFC
  // 3556). RR:1600 therefore allows 1.6 kbit/s for receiver reports.
  media->AddBandwidth("AS:64");
  media->AddBandwidth("RS:0");
  media->AddBandwidth("RR:1600");
  if (!m_bNoPtimeInOfferSDP) {
    media->AddAttribute("ptime", VString(static_cast<int>(m_nPayloadTime), "%d"));
    media->AddAttribute("maxptime", "60");
  }
  bool dtmfListed = false;
  for (uint32_t j = 0; j < n; ++j) {
    SDP_MEDIA_FORMAT_AUDIO& codec = m_vecMediaFormatAudio[j];
    if ((codec.payloadType == 101 && m_dtmfType == DTMF_PT_101) ||
        (codec.payloadType == 102 && m_dtmfType == DTMF_PT_102)) {
      dtmfListed = true;
    }
    AddPt(media.Get(), static_cast<unsigned int>(codec.payloadType), codec.rtpmapName);
  }
  // Adds telephone-event when the chosen DTMF type has a payload type of its own and the list does
  // not hold it yet. The entry is also appended to the format list, so the next section or offer
  // finds it in the loop above and does not list the payload type twice.
  if ((m_dtmfType == DTMF_PT_101 || m_dtmfType == DTMF_PT_102) && !dtmfListed) {
    AddPtDTMF(media.Get(), static_cast<unsigned int>(m_dtmfType), "telephone-event/8000");
    SDP_MEDIA_FORMAT_AUDIO dtmf;
    dtmf.payloadType = m_dtmfType;
    dtmf.dtmfPayloadType = m_dtmfType;
    dtmf.channels = 1;
    dtmf.clockRate = 8000;
    dtmf.bitsPerSample = 16;
    CopyText(dtmf.rtpmapName, sizeof dtmf.rtpmapName, "telephone-event/8000");
    m_vecMediaFormatAudio.PushBack(dtmf);
  }
  if (m_bComfortNoise) AddPtCN(media.Get(), static_cast<int>(n));
  m_audioTemp.transportType = GetTransportType(type);
  m_audioTemp.dtmfType = m_dtmfType;
  m_audioTemp.mediaCollection->AddMedia(media.Get());
  m_audioTemp.offerCnt = static_cast<int32_t>(m_audioTemp.mediaCollection->GetMediaCount());
  sdp->AddMedia(media.Get());
  return 0;
}

int CNegotiator::CreateVideoOffer(ISdp* sdp, OfferType type, bool secure) {
  ISdpFactory* factory = ISdpFactory::GetSdpFactory();
  uint32_t n = m_vecMediaFormatVideo.Size();
  // An empty list is refused before m_videoTemp is touched. ClearNego has already emptied its
  // collection when the call comes from CreateOffer.
  if (n == 0) return -1;
  m_videoTemp.mediaCollection = nullptr;
  VRefPtr<ISdpMedia> media;
  if (!factory->CreateSdpMediaCollection(&m_videoTemp.mediaCollection) ||
      !factory->CreateSdpMedia("video", secure ? "RTP/SAVP" : "RTP/AVP", &media)) {
    return -1;
  }
  if (secure) {
    NEGO_LOG(DBG, "*********** [Media][CreateVideoOffer] SRTP == 1 ***********");
    SetOfferCrypto(m_videoSrtpInfo, media.Get());
  }
  SetOfferType(media.Get(), type);
  media->SetPort(type == OFFER_INACTIVE ? 0 : static_cast<unsigned short>(m_nVideoPort & 0xFFFF));
  if (!secure && (m_securedKinds & kSecuredVideo) != 0) media->SetPort(0);
  media->AddBandwidth("AS:768");
  media->AddBandwidth("RS:0");
  media->AddBandwidth("RR:19200");
  for (uint32_t j = 0; j < n; ++j) {
    SDP_MEDIA_FORMAT_VIDEO& codec = m_vecMediaFormatVideo[j];
    AddPtVideo(media.Get(), static_cast<unsigned int>(codec.payloadType), codec.rtpmapName);
    AddSizeFps(media.Get(), static_cast<unsigned int>(codec.payloadType), j);
    // The direction is written into the list entry itself, so later readers of
    // m_vecMediaFormatVideo see the transport type of the latest offer. frameType on the next line
    // is overwritten on each pass and ends as that of the last codec.
    codec.transportType = GetTransportType(type);
    m_videoTemp.frameType = codec.frameType;
  }
  m_videoTemp.mediaCollection->AddMedia(media.Get());
  m_videoTemp.offerCnt = static_cast<int32_t>(m_videoTemp.mediaCollection->GetMediaCount());
  m_videoTemp.transportType = GetTransportType(type);
  m_videoTemp.dtmfType = m_dtmfType;
  m_videoTemp.useVideoOrientation = GetUseVideoOrientation();
  m_videoTemp.videoOrientation = GetVideoOrientation();
  if (m_videoTemp.useVideoOrientation) {
    media->AddAttribute("extmap", VString::Format("%u urn:3gpp:video-orientation", m_nVideoOrientation));
  }
  sdp->AddMedia(media.Get());
  return 0;
}

// Works in two modes. While an answer codec is selected, its rtpmap name replaces the one passed
// in and its codecId is returned. Otherwise the name is used as given, and the codecId comes from
// the first list entry with this payload type, or CODEC_NONE. The AddPt overloads choose their
// fmtp from that result.
int CNegotiator::AddPtLines(ISdpMedia* media, unsigned int pt, const char* name) {
  bool answering = m_nAnswerAudioIdx >= 0 &&
                   static_cast<uint32_t>(m_nAnswerAudioIdx) < m_vecMediaFormatAudio.Size();
  media->AddFmt(VString(static_cast<int>(pt), "%d"));
  const char* rtpmap =
      answering ? m_vecMediaFormatAudio[static_cast<uint32_t>(m_nAnswerAudioIdx)].rtpmapName : name;
  media->AddAttribute("rtpmap", VString::Format("%u %s", pt, rtpmap).Left(99));
  if (answering) return m_vecMediaFormatAudio[static_cast<uint32_t>(m_nAnswerAudioIdx)].codecId;
  for (uint32_t i = 0; i < m_vecMediaFormatAudio.Size(); ++i) {
    if (m_vecMediaFormatAudio[i].payloadType == static_cast<int32_t>(pt)) {
      return m_vecMediaFormatAudio[i].codecId;
    }
  }
  return CODEC_NONE;
}

// Offer form: AMR variants announce a fixed mode, 7 for narrowband and 8 for wideband, and the _BE
// ids differ only in octet-align=0. Payload type 96 with AUDIO_CODEC_AMR gives "96
// mode-set=7;octet-align=1". Other codecs get no fmtp line.
void CNegotiator::AddPt(ISdpMedia* media, unsigned int pt, const char* name) {
  const char* fmtp = nullptr;
  switch (AddPtLines(media, pt, name)) {
    case AUDIO_CODEC_AMR: fmtp = "%u mode-set=7;octet-align=1"; break;
    case AUDIO_CODEC_AMR_WB: fmtp = "%u mode-set=8;octet-align=1"; break;
    case AUDIO_CODEC_AMR_BE: fmtp = "%u mode-set=7;octet-align=0"; break;
    case AUDIO_CODEC_AMR_WB_BE: fmtp = "%u mode-set=8;octet-align=0"; break;
    default: break;
  }
  if (fmtp != nullptr) media->AddAttribute("fmtp", VString::Format(fmtp, pt));
}

void CNegotiator::AddPt(ISdpMedia* offered, SDP_MEDIA_FORMAT_AUDIO& format, ISdpMedia* answer,
                        unsigned int pt, const char* name) {
  if (offered == nullptr || answer == nullptr) return;
  int codecId = AddPtLines(answer, pt, name);
  int align = 1;
  switch (codecId) {
    case AUDIO_CODEC_AMR: case AUDIO_CODEC_AMR_WB: break;
    case AUDIO_CODEC_AMR_BE: case AUDIO_CODEC_AMR_WB_BE: align = 0; break;
    default: return;
  }
  // RFC 4867 section 8.3: the answer keeps to the modes the offer lists.
  bool wide = codecId == AUDIO_CODEC_AMR_WB || codecId == AUDIO_CODEC_AMR_WB_BE;
  uint32_t modes = AmrModesOffered(offered, static_cast<int>(pt), wide);
  // Bit n of modes stands for mode n, and the search goes down from the codec's highest. If a
  // narrowband offer lists 0, 2 and 4, modes is 21 and the search stops at 4, so the answer says
  // mode-set=4. With no matching bit it ends at 0. The result is also stored in format.amrModeSet.
  int mode = wide ? 8 : 7;
  while (mode > 0 && (modes & (1u << mode)) == 0) --mode;
  answer->AddAttribute("fmtp", VString::Format("%u mode-set=%d;octet-align=%d", pt, mode, align));
  format.amrModeSet = mode;
}

namespace {

// A number from section "MEDIA"; false when the key is missing.
bool MediaValue(const char* key, int& value) {
  // value is left untouched on failure, so callers must act on the return value; findASforCodec
  // falls back to its own defaults.
  IVConfig* config = IBaseApi::GetBaseFactory()->GetConfig();
  VString text;
  if (config == nullptr || !config->GetValue("MEDIA", key, text)) return false;
  value = text.ToInt();
  return true;
}

}  // namespace

// Returns the bandwidth for an AS line in kilobits per second. kind 0 selects the audio table and
// kind 1 the configured video rates; any other kind, or a video codec besides H.263 and H.264,
// gets 768.
int CNegotiator::findASforCodec(unsigned int codecId, int kind) {
  if (kind == 0) {
    switch (codecId) {
      case AUDIO_CODEC_PCMU:
      case AUDIO_CODEC_PCMA:
        return 64;
      case AUDIO_CODEC_IPMR:
        return 19;
      case AUDIO_CODEC_AMR:
      case AUDIO_CODEC_AMR_BE:
        return 5;
      case AUDIO_CODEC_AMR_WB:
      case AUDIO_CODEC_AMR_WB_BE: {
        static const int kByMode[] = {7, 9, 13, 15, 16, 19, 20, 24, 24};
        int mode = 0;
        if (!MediaValue("BitrateForAMRWB", mode)) {
          NEGO_LOG(DBG, "*********** [findASforCodec][API CALL] ini GetValue for BitrateForAMRWB failure");
          return 24;
        }
        // The setting is a mode index, not a bitrate: 2 gives 13 and 8 gives 24. The range check
        // protects the table lookup, and an index outside 0 to 8 gets the same 24 as a missing
        // setting.
        return mode >= 0 && mode <= 8 ? kByMode[mode] : 24;
      }
      default:
        NEGO_LOG(DBG, "*********** [findASforCodec][API CALL] Default value(Audio;64) is set for AS");
        return 64;
    }
  }
  if (kind == 1 && (codecId == VIDEO_CODEC_H263 || codecId == VIDEO_CODEC_H264)) {
    bool h263 = codecId == VIDEO_CODEC_H263;
    int bitrate = 0;
    if (!MediaValue(h263 ? "video_bitrate_h263" : "video_bitrate_h264", bitrate)) {
      NEGO_LOG(DBG, "*********** [findASforCodec][API CALL] ini GetValue for video_bitrate failure");
      return h263 ? 35 : 256;
    }
    // The setting is in bits per second and AS in kilobits, so 384000 becomes 384. The defaults
    // above are already in kilobits.
    return bitrate / 1000;
  }
  NEGO_LOG(DBG, "*********** [findASforCodec][API CALL] Default value(Video;768) is set for AS");
  return 768;
}

void CNegotiator::AddPtVideo(ISdpMedia* media, unsigned int pt, const char* name) {
  media->AddFmt(VString(static_cast<int>(pt), "%d"));
  media->AddAttribute("rtpmap", VString::Format("%u %s", pt, name).Left(63));
}

void CNegotiator::AddPtDTMF(ISdpMedia* media, unsigned int pt, const char* name) {
  media->AddFmt(VString(static_cast<int>(pt), "%d"));
  media->AddAttribute("rtpmap", VString::Format("%u %s", pt, name).Left(63));
  // "0-15" names the events covered: the ten digits, star, hash and A to D.
  media->AddAttribute("fmtp", VString::Format("%u 0-15", pt));
}

void CNegotiator::AddPtCN(ISdpMedia* media, int count) {
  bool has8000 = false;
  bool has16000 = false;
  for (int i = 0; i < count && static_cast<uint32_t>(i) < m_vecMediaFormatAudio.Size(); ++i) {
    const SDP_MEDIA_FORMAT_AUDIO& codec = m_vecMediaFormatAudio[static_cast<uint32_t>(i)];
    NEGO_LOG(VERBOSE, "[%d] pt: %d, samplerate: %d", i, codec.payloadType, codec.clockRate);
    // A telephone-event entry carries its own number in both fields. It is skipped because its
    // 8000 Hz clock would otherwise bring in CN/8000 for a list whose speech codecs all run at
    // 16000 Hz.
    if (codec.payloadType == codec.dtmfPayloadType) continue;
    if (codec.clockRate == 8000) has8000 = true;
    if (codec.clockRate == 16000) has16000 = true;
  }
  NEGO_LOG(DBG, "bCodec8000Hz: %d, bCodec16000Hz: %d", has8000 ? 1 : 0, has16000 ? 1 : 0);
  if (has8000) AddPtCN(media, CN_8000);
  if (has16000) AddPtCN(media, CN_16000);
}

// The enumeration value is itself the RTP payload type, so it goes unchanged into both the format
// list and the rtpmap line.
void CNegotiator::AddPtCN(ISdpMedia* media, tsmCNType type) {
  NEGO_LOG(DBG, "AddPtCN cnType: %d", static_cast<int>(type));
  media->AddFmt(VString(static_cast<int>(type), "%d"));
  const char* name = type == CN_8000 ? "CN/8000" : type == CN_16000 ? "CN/16000" : "";
  media->AddAttribute("rtpmap", VString::Format("%d %s", static_cast<int>(type), name));
}

// Converts a frame rate into H.263's minimum picture interval, counted in units of about 1/30
// second. 15 fps gives 2, and 7 fps gives 4.28, cut to 4. At 5 fps payload type 34 gets 6, while
// others stop at their cap of 4. Rates above 30 give 1; zero or negative ones give the cap, which
// also avoids dividing by zero.
int CNegotiator::Fps2Mpi(int pt, double fps) {
  double cap = pt == 34 ? 32.0 : 4.0;
  if (fps <= 0.0) return static_cast<int>(cap);
  double x = 30.0 / fps;
  if (x < 1.0) return 1;
  if (x > cap) x = cap;
  return static_cast<int>(x);
}

namespace {

// The length is stored beside the pointer because the parameter sets contain zero bytes, so no
// string function could measure them. size is a single FRAME_ value that AddSizeFps also tests as
// a bit of frameType. The rows point at static arrays and own nothing.
struct H264Row {
  uint32_t size;
  const char* profile;
  const unsigned char* sps;
  int spsLength;
};

const unsigned char kSpsVga[] = {0x67, 0x42, 0xA0, 0x16, 0xAB, 0x60, 0x50, 0x1E, 0xD0, 0x80,
                                 0x00, 0x01, 0xF4, 0x00, 0x00, 0x27, 0x38, 0x42, 0x00};
const unsigned char kSpsQvga[] = {0x67, 0x42, 0xE0, 0x0C, 0xA6, 0x81, 0x41, 0xFA, 0x10, 0x00,
                                  0x00, 0x03, 0x00, 0x10, 0x00, 0x00, 0x03, 0x00, 0xF8, 0x40};
const unsigned char kSpsQvgaPortrait[] = {0x67, 0x42, 0xE0, 0x0C, 0xA6, 0x83, 0xC2,
                                          0x9A, 0x10, 0x00, 0x00, 0x3E, 0x80, 0x00,
                                          0x02, 0x6E, 0xF8, 0x40, 0xCC, 0x20, 0x00};
const unsigned char kSpsVgaPortrait[] = {0x67, 0x42, 0x00, 0x28, 0xE9, 0x01, 0x40, 0x7B, 0x20};
const unsigned char kSpsQcif[] = {0x67, 0x42, 0xC0, 0x14, 0xF4, 0x16, 0x27, 0x42, 0x00, 0x00, 0x03,
                                  0x00, 0x02, 0x00, 0x00, 0x03, 0x00, 0x3D, 0x1E, 0x28, 0x55, 0x40};
const unsigned char kSpsCif[] = {0x67, 0x42, 0xC0, 0x0D, 0xE9, 0x02, 0xC1, 0x2C, 0x80};
const unsigned char kPps[] = {0x68, 0xCE, 0x3C, 0x80};

// In the order the codec's own list is searched.
const H264Row kH264Rows[] = {
    {FRAME_VGA, "42A016", kSpsVga, sizeof kSpsVga},
    {FRAME_QVGA, "42E00C", kSpsQvga, sizeof kSpsQvga},
    {FRAME_QVGA_PORTRAIT, "42E00C", kSpsQvgaPortrait, sizeof kSpsQvgaPortrait},
    {FRAME_VGA_PORTRAIT, "42A016", kSpsVgaPortrait, sizeof kSpsVgaPortrait},
    {FRAME_QCIF, "42C014", kSpsQcif, sizeof kSpsQcif},
    {FRAME_CIF, "42C014", kSpsCif, sizeof kSpsCif},
};

VString Base64Of(const unsigned char* data, int length) {
  VString out;
  IBaseApi::GetBaseFactory()->GetBase64()->Encode(data, length, out);
  return out;
}

// "CIF=%d", "QCIF=%d" or the CUSTOM forms of an H.263 picture size; empty for other values.
VString H263Size(uint32_t size, int mpi) {
  switch (size) {
    case FRAME_CIF: return VString::Format("CIF=%d", mpi);
    case FRAME_QCIF: return VString::Format("QCIF=%d", mpi);
    case FRAME_SQCIF: return VString::Format("CUSTOM=%d,%d,%d", 128, 96, mpi);
    case FRAME_4CIF: return VString::Format("CUSTOM=%d,%d,%d", 704, 576, mpi);
    case FRAME_16CIF: return VString::Format("CUSTOM=%d,%d,%d", 1408, 1152, mpi);
    default: return VString();
  }
}

// The tail is added only when the size matches, so a separator never appears without an entry in
// front of it. Sizes other than CIF and QCIF give an empty string.
VString CifQcif(uint32_t size, int mpi, const char* tail) {
  if (size == FRAME_CIF) return VString::Format("CIF=%d%s", mpi, tail);
  if (size == FRAME_QCIF) return VString::Format("QCIF=%d%s", mpi, tail);
  return VString();
}

}  // namespace

// Appends to line rather than replacing it, since callers have already put the payload type there.
// Without a PacketizationMode setting it logs missingLog and uses "1". When no row has the size,
// line is unchanged and the result is false.
bool CNegotiator::H264Line(uint32_t size, const char* missingLog, VString& line) {
  for (const H264Row& row : kH264Rows) {
    if (row.size != size) continue;
    VString mode;
    IVConfig* config = IBaseApi::GetBaseFactory()->GetConfig();
    if (config == nullptr || !config->GetValue("MEDIA", "PacketizationMode", mode)) {
      NEGO_LOG(DBG, "%s", missingLog);
      mode = "1";
    }
    line += VString::Format("profile-level-id=%s;packetization-mode=%s;sprop-parameter-sets=%s,%s",
                            row.profile, mode.GetConstData(),
                            Base64Of(row.sps, row.spsLength).GetConstData(),
                            Base64Of(kPps, sizeof kPps).GetConstData());
    return true;
  }
  return false;
}

void CNegotiator::AddSizeFps(ISdpMedia* media, unsigned int pt, unsigned int index) {
  if (index >= m_vecMediaFormatVideo.Size()) return;
  const SDP_MEDIA_FORMAT_VIDEO& codec = m_vecMediaFormatVideo[index];
  VString line = VString::Format("%u ", pt);
  int mpi = Fps2Mpi(static_cast<int>(pt), codec.frameRate);
  // With a priority list configured, sizes are written in the order of frameTypeList, separated by
  // semicolons: CIF then QCIF at 15 fps give "34 CIF=2;QCIF=2". The count is capped at
  // kFrameTypeListSize so that the loop stays inside the array.
  if (pt == 34 && m_nH263CodecCnt > 0) {
    int count = m_nH263CodecCnt < kFrameTypeListSize ? m_nH263CodecCnt : kFrameTypeListSize;
    for (int i = 0; i < count; ++i) {
      VString size = H263Size(codec.frameTypeList[i], mpi);
      if (size.IsEmpty()) continue;
      line += size;
      if (i != count - 1) line += ";";
    }
  } else if (pt == 34) {
    line += CifQcif(codec.frameTypeList[0], mpi, " ");
    line += CifQcif(codec.frameTypeList[1], mpi, "");
  } else if (codec.codecId == VIDEO_CODEC_H263_2000) {
    line += CifQcif(codec.frameTypeList[0], mpi, " ");
  } else {
    for (const H264Row& row : kH264Rows) {
      // Two conditions must hold: the first listed size equals the row's, and frameType has that
      // size's bit set. If no row qualifies, the line carries the payload type alone.
      if (codec.frameTypeList[0] == row.size && (codec.frameType & row.size) != 0) {
        H264Line(row.size, "*********** [Media][API CALL] ini GetValue for PacketizationMode failure",
                 line);
        break;
      }
    }
  }
  // The longest H.264 line from the table stays below this cut. With a two-digit payload type and
  // a one-digit mode, the fixed text takes 69 characters, a 22-byte parameter set 32 in Base64,
  // the comma 1 and the second set 8, 110 in all. A longer table entry must keep within 127, or
  // its Base64 would be cut.
  media->AddAttribute("fmtp", line.Left(127));
}

// Writes exactly one picture size, the one passed in, where the other overload takes the sizes
// from the codec's own list. The entry at index still supplies the frame rate and the codec id.
void CNegotiator::AddSizeFps(ISdpMedia* media, unsigned int pt, unsigned int index,
                             FrameType size) {
  if (index >= m_vecMediaFormatVideo.Size()) return;
  const SDP_MEDIA_FORMAT_VIDEO& codec = m_vecMediaFormatVideo[index];
  VString line = VString::Format("%u ", pt);
  int mpi = Fps2Mpi(static_cast<int>(pt), codec.frameRate);
  if (pt == 34) {
    line += H263Size(size, mpi);
  } else if (codec.codecId == VIDEO_CODEC_H263_2000) {
    line += CifQcif(size, mpi, "");
  } else {
    H264Line(size, "*********** [Media][API CALL] ini GetValue for ChannelFIR (negotiator) failure",
             line);
  }
  media->AddAttribute("fmtp", line.Left(127));
}

bool CNegotiator::FindMedia(ISdp* sdp, const char* type, ISdpMedia** media) {
  if (sdp == nullptr || type == nullptr || media == nullptr) return false;
  ISdpMediaCollection* collection = sdp->GetMediaCollection();
  if (collection == nullptr) return false;
  for (unsigned i = 0; i < collection->GetMediaCount(); ++i) {
    ISdpMedia* m = collection->GetMedia(i);
    if (strcmp(m->GetMediaType(), type) == 0) {
      // The reference is taken for the caller, who must release it, for instance through a
      // VRefPtr. The first section of the type wins, so with a secure and a clear audio section
      // the one listed first is returned. On false, the output pointer has not been written.
      m->AddRef();
      *media = m;
      return true;
    }
  }
  return false;
}

int CNegotiator::FindMediaIndex(ISdp* sdp, const char* type, int* indexes) {
  // The caller has room for as many positions as the description has sections.
  if (type == nullptr || indexes == nullptr) return 0;
  // INT_MAX lifts the limit, so the size of the caller's array is the only bound on the positions
  // written.
  return FindMediaIndexUpTo(sdp, type, indexes, INT_MAX);
}
