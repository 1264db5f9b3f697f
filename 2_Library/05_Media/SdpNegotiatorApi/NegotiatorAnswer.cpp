// Offers received and answered, answers received, and the comparison with the media
// negotiated before.
#include <netinet/in.h>
#include <stdlib.h>
#include <string.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "BaseApi/IVStream.h"
#include "BaseApi/VLog.h"
#include "CNegotiator.h"

#define NEGO_LOG(call, ...) V_LOG(call, "", 1, 0xFFFFFFFFu, __VA_ARGS__)

namespace {

const char kTelephoneEvent[] = "telephone-event/8000";
const char kSuite80[] = "AES_CM_128_HMAC_SHA1_80";

// The telephone-event entry an offer appends is no codec to agree on.
bool IsTelephoneEvent(const SDP_MEDIA_FORMAT_AUDIO& e) {
  return strcmp(e.rtpmapName, kTelephoneEvent) == 0;
}

// A static payload type needs no rtpmap line (RFC 3551, RFC 8866 s.6.6): its number names the
// encoding. When a line is there, or the type is dynamic, the line must name ours.
bool SameEncoding(const char* remoteRtpmap, int pt, const char* localName) {
  if (remoteRtpmap == nullptr) return pt >= 0 && pt < 96;
  return ContainsNoCase(remoteRtpmap, localName);
}

// The Select template calls IsTelephoneEvent for both kinds, so video needs this overload to
// compile; no video entry is passed over.
bool IsTelephoneEvent(const SDP_MEDIA_FORMAT_VIDEO&) { return false; }

bool Has(ISdpMedia* media, const char* name) { return media->GetAttribute(name, 0) != nullptr; }

// The first crypto value of media with the 80-bit suite and a key the media engine can use;
// lines it cannot use are passed over.
const char* UsableSuite80Value(ISdpMedia* media) {
  // Lines are tried in the order listed, and a line counts only if it parses, is usable and names
  // this suite. The result is the pointer the attribute handed out, not a copy, so callers use it
  // while the media line is still held.
  unsigned n = media->GetAttributeCountByName("crypto");
  for (unsigned i = 0; i < n; ++i) {
    const char* v = media->GetAttribute("crypto", i)->GetValue();
    CNegotiator::CryptoLine line;
    if (CNegotiator::ReadCryptoLine(v, line) && line.usable && line.suite == kSuite80) return v;
  }
  return nullptr;
}

bool HasUsableSuite80(ISdpMedia* media) { return UsableSuite80Value(media) != nullptr; }

// The crypto value of a secure answer line that takes one of the crypto lines we offered for
// the kind, by tag and suite (RFC 4568 section 7.1.3); null when it takes none.
const char* AnsweredCrypto(ISdpMedia* line, ISdp* offer, const char* kind) {
  // The answered line is compared with the crypto lines of our RTP/SAVP sections of the kind
  // wherever they stand in the offer, so a plain answer line can still take a crypto line from our
  // secure section. Keys are left out of the comparison, since the answerer sends its own key;
  // only tag and suite tie the two together.
  ISdpMediaCollection* offered = offer == nullptr ? nullptr : offer->GetMediaCollection();
  if (offered == nullptr) return nullptr;
  unsigned n = line->GetAttributeCountByName("crypto");
  for (unsigned i = 0; i < n; ++i) {
    const char* v = line->GetAttribute("crypto", i)->GetValue();
    CNegotiator::CryptoLine answered;
    if (!CNegotiator::ReadCryptoLine(v, answered) || !answered.usable) continue;
    for (unsigned m = 0; m < offered->GetMediaCount(); ++m) {
      ISdpMedia* ours = offered->GetMedia(m);
      if (strcmp(ours->GetMediaType(), kind) != 0 || strcmp(ours->GetTransport(), "RTP/SAVP") != 0) {
        continue;
      }
      for (unsigned c = 0; c < ours->GetAttributeCountByName("crypto"); ++c) {
        CNegotiator::CryptoLine mine;
        if (CNegotiator::ReadCryptoLine(ours->GetAttribute("crypto", c)->GetValue(), mine) &&
            mine.tag == answered.tag && mine.suite == answered.suite) {
          return v;
        }
      }
    }
  }
  return nullptr;
}

// Indexed by the TRANSPORT_ direction codes, so the order here must match their values: sendrecv
// first, then sendonly, recvonly and inactive.
const char* const kDirections[] = {"sendrecv", "sendonly", "recvonly", "inactive"};

// The direction code of a media line: its own attribute, else the session's (RFC 8866 section
// 6.7), else -1.
int DirectionOf(ISdp* sdp, ISdpMedia* media) {
  // The restrictive directions are tested before sendrecv, so a line carrying both "sendonly" and
  // "sendrecv" reads as sendonly. The media line is searched completely before the session, which
  // lets a line override the session's direction.
  static const int kOrder[] = {TRANSPORT_SENDONLY, TRANSPORT_RECVONLY, TRANSPORT_INACTIVE,
                               TRANSPORT_SENDRECV};
  for (int d : kOrder) {
    if (media->GetAttribute(kDirections[d], 0) != nullptr) return d;
  }
  for (int d : kOrder) {
    if (sdp != nullptr && sdp->FindAttribute(kDirections[d]) >= 0) return d;
  }
  return -1;
}

// Our direction once the answer's is applied (RFC 3264 section 6.1): we send only what the
// answerer receives and receive only what it sends; an answer without direction is sendrecv.
int WithAnswerDirection(int ours, int answered) {
  // Works on two separate permissions that the answer can remove but not add. Ours sendrecv with
  // an answered sendonly clears send and gives recvonly; ours sendonly with an answered recvonly
  // stays sendonly. An answered -1 or sendrecv removes nothing, so our own direction stands.
  bool send = ours == TRANSPORT_SENDRECV || ours == TRANSPORT_SENDONLY;
  bool recv = ours == TRANSPORT_SENDRECV || ours == TRANSPORT_RECVONLY;
  if (answered == TRANSPORT_SENDONLY) send = false;
  if (answered == TRANSPORT_RECVONLY) recv = false;
  if (answered == TRANSPORT_INACTIVE) send = recv = false;
  if (send && recv) return TRANSPORT_SENDRECV;
  if (send) return TRANSPORT_SENDONLY;
  return recv ? TRANSPORT_RECVONLY : TRANSPORT_INACTIVE;
}

// The raw address bytes: 4 for IPv4 (the other twelve zero), 16 for IPv6.
void RawAddress(IVSockAddr* addr, uint8_t (&out)[16]) {
  // Zeroed before anything can return, so a null, unreadable or short address yields sixteen zero
  // bytes rather than leftovers. The length is checked against the family's structure before the
  // cast that reads it.
  memset(out, 0, sizeof out);
  sockaddr* sa = nullptr;
  int len = 0;
  if (addr == nullptr || !addr->GetSockAddr(&sa, &len) || sa == nullptr) return;
  if (sa->sa_family == AF_INET && len >= static_cast<int>(sizeof(sockaddr_in))) {
    memcpy(out, &reinterpret_cast<sockaddr_in*>(sa)->sin_addr, 4);
  } else if (sa->sa_family == AF_INET6 && len >= static_cast<int>(sizeof(sockaddr_in6))) {
    memcpy(out, &reinterpret_cast<sockaddr_in6*>(sa)->sin6_addr, 16);
  }
}

// Gives the picture size in pixels for a frame type. Values without a case of their own, zero
// included, come out as 176x144, so callers that want another fallback must replace a zero type
// first.
void FrameSize(uint32_t frameType, int32_t& width, int32_t& height) {
  switch (frameType) {
    case FRAME_CIF: width = 352; height = 288; break;
    case FRAME_VGA: width = 640; height = 480; break;
    case FRAME_QVGA: width = 320; height = 240; break;
    case FRAME_QVGA_PORTRAIT: width = 240; height = 320; break;
    case FRAME_VGA_PORTRAIT: width = 480; height = 640; break;
    case FRAME_SQCIF: width = 128; height = 96; break;
    case FRAME_4CIF: width = 704; height = 576; break;
    case FRAME_16CIF: width = 1408; height = 1152; break;
    default: width = 176; height = 144; break;
  }
}

// The AS bandwidth of a line: 0 without b= values, else the first "AS:" value; kept otherwise.
void NoteAS(ISdpMedia* media, int32_t& as, const char* log) {
  unsigned n = media->GetBandwidthCount();
  if (n == 0) {
    as = 0;
    return;
  }
  for (unsigned i = 0; i < n; ++i) {
    VString b = media->GetBandwidth(i);
    int colon = b.Find(':');
    // Takes "AS:64" apart at the colon: the name before it is compared without case, and the
    // digits after it give 64. Values such as "RS:0" are passed over, and if none is "AS" the
    // caller's number stays as it was.
    if (colon < 0 || b.Left(colon).CompareNoCase("as") != 0) continue;
    as = atoi(b.GetConstData() + colon + 1);
    NEGO_LOG(DBG, log, as);
    return;
  }
}

// RTP payload types (RFC 3550 section 5.1: seven bits) each met for the first time: a format
// listed again, or a number no RTP header can carry, is not read once more, so a line's work
// stays linear in its attributes however long its format list.
class PayloadTypes {
 public:
  // One bit per payload type, 128 bits in four words: type 100 uses word 3, bit 4. The range test
  // comes first because a negative or larger number would index outside the array.
  bool First(int pt) {
    if (pt < 0 || pt > 127 || (seen_[pt / 32] & (1u << (pt % 32))) != 0) return false;
    seen_[pt / 32] |= 1u << (pt % 32);
    return true;
  }

 private:
  uint32_t seen_[4] = {0, 0, 0, 0};
};

// Local codec chosen for an offered line. pickDynamic maps a dynamic payload type to an
// index (the name-based match of the kind).
template <class Format, class Dynamic, class Readable>
int Select(Vector<Format>& list, ISdpMedia* media, tsmNegoPriority priority, int32_t& as,
           const char* asLog, Dynamic pickDynamic, Readable readable) {
  // Returns the index of an entry in list, or -1 when nothing fits. The list is taken by non-const
  // reference because a dynamic match rewrites the entry's payload type.
  if (list.Empty() || media == nullptr) return -1;
  unsigned fmts = media->GetFmtCount();
  // The outer loop decides whose preference wins. With "8 0" offered and local types 0 then 8,
  // remote priority walks the offer first and returns index 1; the other branch walks the local
  // list first and returns index 0. The bandwidth is noted in the remote branch alone.
  if (priority == NEGO_PRIORITY_REMOTE) {
    if (fmts > 0) NoteAS(media, as, asLog);
    PayloadTypes tried;
    for (unsigned f = 0; f < fmts; ++f) {
      int pt = atoi(media->GetFmt(f));
      if (!tried.First(pt)) continue;
      if (pt < 96) {
        for (uint32_t k = 0; k < list.Size(); ++k) {
          // Static types are compared by number only, as the number fixes the encoding.
          // Telephone-event is skipped because it accompanies a codec; agreeing on it would leave
          // the call without speech.
          if (list[k].payloadType == pt && !IsTelephoneEvent(list[k])) return static_cast<int>(k);
        }
      } else {
        int index = -1;
        if (pickDynamic(media, pt, index)) {
          // The entry adopts the peer's number, so the answer and the later lookups use the number
          // that was offered. The change stays in the local list after this call.
          list[static_cast<uint32_t>(index)].payloadType = pt;
          return index;
        }
      }
    }
    return -1;
  }
  for (uint32_t k = 0; k < list.Size(); ++k) {
    if (IsTelephoneEvent(list[k])) continue;
    for (unsigned f = 0; f < fmts; ++f) {
      int pt = atoi(media->GetFmt(f));
      // In this branch entries keep their numbers: an offered dynamic type fits only an entry that
      // already holds the same number, and then only if its rtpmap names the entry's encoding and
      // its parameters are readable.
      if (pt != list[k].payloadType) continue;
      // An equal dynamic number counts only when its rtpmap line names this encoding.
      const char* remote = pt < 96 ? nullptr : GetRtpMapFromMedia(media, pt);
      if (pt < 96 || (ContainsNoCase(remote, list[k].rtpmapName) && readable(media, pt))) {
        return static_cast<int>(k);
      }
      break;  // the number listed again would be read the same
    }
  }
  return -1;
}

template <class Format>
void CollectNegoList(const Vector<Format>& list, ISdpMedia* media, tsmNegoPriority priority,
                     Vector<int>& out) {
  // Appends to out without clearing it, so lines collected one after another add up; RecvOffer
  // empties both lists at the start of a negotiation. The entries are indexes into list, ordered
  // by the offer under remote priority and by the local list otherwise.
  if (media == nullptr) return;
  unsigned fmts = media->GetFmtCount();
  if (priority == NEGO_PRIORITY_REMOTE) {
    for (unsigned f = 0; f < fmts; ++f) {
      int pt = atoi(media->GetFmt(f));
      for (uint32_t k = 0; k < list.Size(); ++k) {
        if (list[k].payloadType == pt) out.PushBack(static_cast<int>(k));
      }
    }
    return;
  }
  for (uint32_t k = 0; k < list.Size(); ++k) {
    for (unsigned f = 0; f < fmts; ++f) {
      if (atoi(media->GetFmt(f)) == list[k].payloadType) out.PushBack(static_cast<int>(k));
    }
  }
}

// A refused answer line: the offered formats, port 0, nothing else.
void Refuse(ISdpMedia* offered, ISdpMedia* line) {
  // The formats are repeated because an SDP media line needs at least one; the port of 0 is what
  // tells the offerer that the line is refused.
  for (unsigned f = 0; f < offered->GetFmtCount(); ++f) line->AddFmt(offered->GetFmt(f));
  line->SetPort(0);
}

// An answer line has the offered line's transport (RFC 3264 s.6.1).
VRefPtr<ISdpMedia> NewMedia(const char* type, ISdpMedia* offered) {
  // The factory's own result is not looked at here, so callers test the returned reference before
  // using it.
  VRefPtr<ISdpMedia> media;
  ISdpFactory::GetSdpFactory()->CreateSdpMedia(type, offered->GetTransport(), &media);
  return media;
}

// RTP/AVP lines (best-effort crypto included), and RTP/SAVP lines we can key with the 80-bit
// suite (RFC 4568 s.7.1.2); other transports are refused.
bool Answerable(ISdpMedia* line, bool secure) {
  // The secure argument is the local SRTP setting of the kind. With it off, an RTP/SAVP line is
  // refused even if its crypto line is usable, because the answer would have to keep that
  // transport without a key. Transport names are compared exactly.
  const char* transport = line->GetTransport();
  if (transport == nullptr) return false;
  if (strcmp(transport, "RTP/AVP") == 0) return true;
  return strcmp(transport, "RTP/SAVP") == 0 && secure && HasUsableSuite80(line);
}

// The offer has live lines of kind and none that we can key.
bool OnlyClearLines(ISdp* offer, const char* kind) {
  // Lines at port 0 carry no media and are ignored. An offer that drops or disables the kind
  // therefore gives false and is let through, and a single line we can key is enough for false as
  // well.
  ISdpMediaCollection* c = offer->GetMediaCollection();
  bool live = false;
  for (unsigned i = 0; c != nullptr && i < c->GetMediaCount(); ++i) {
    ISdpMedia* line = c->GetMedia(i);
    if (strcmp(line->GetMediaType(), kind) != 0 || line->GetPort() == 0) continue;
    if (HasUsableSuite80(line)) return false;
    live = true;
  }
  return live;
}

}  // namespace

// ---- shared pieces

int CNegotiator::FindMediaIndexUpTo(ISdp* sdp, const char* type, int* indexes, int capacity) {
  // The caller's array must have room for capacity entries. Positions are counted over the
  // sections of the whole description, so with audio, video, audio the audio positions are 0 and
  // 2. Sections beyond capacity are not recorded, and PutInOfferOrder later answers them with
  // refused lines.
  if (sdp == nullptr || sdp->GetMediaCollection() == nullptr) return 0;
  ISdpMediaCollection* collection = sdp->GetMediaCollection();
  int found = 0;
  for (unsigned i = 0; i < collection->GetMediaCount(); ++i) {
    if (strcmp(collection->GetMedia(i)->GetMediaType(), type) != 0) continue;
    if (found == capacity) {
      NEGO_LOG(WARN, "more than %d %s sections, the rest not negotiated", capacity, type);
      break;
    }
    indexes[found++] = static_cast<int>(i);
  }
  return found;
}

bool CNegotiator::ReadOfferedCrypto(ISdpMedia* media, MediaType kind, const char* log) {
  // Looks for a usable value before touching anything, so false leaves the crypto setting of the
  // kind as it was. True means the value was handed to GetSrtpInfo, which writes into the member
  // setting the caller reads next.
  const char* v = UsableSuite80Value(media);
  if (v == nullptr) return false;
  NEGO_LOG(DBG, "%s", log);
  GetSrtpInfo(v, kind);
  return true;
}

bool CNegotiator::TakeAnswerCrypto(ISdpMedia* line, MediaType kind, bool& srtp, tsmSRTPInfo& info) {
  // Three outcomes: keyed with the answer's crypto line, accepted as plain RTP, or refused. False
  // makes the calling Find method return -1, and RecvAnswer then marks the whole negotiation as
  // failed. A kind other than video uses the audio setting.
  tsmSRTPInfo& setting = kind == MEDIA_TYPE_VIDEO ? m_videoSrtpInfo : m_audioSrtpInfo;
  const char* v = AnsweredCrypto(line, m_offerSdp.Get(), line->GetMediaType());
  if (v == nullptr) {
    // A secure line must key the media with one of our offered crypto lines: anything else is
    // refused, never taken as plain RTP.
    if (strcmp(line->GetTransport(), "RTP/SAVP") == 0) {
      NEGO_LOG(ERR, "secure %s answer takes none of our crypto lines: refused", line->GetMediaType());
      return false;
    }
    // A kind that went secure in this call stays so: the media keep their keys.
    if ((m_securedKinds & (kind == MEDIA_TYPE_VIDEO ? kSecuredVideo : kSecuredAudio)) != 0) {
      NEGO_LOG(WARN, "answer would carry %s of a secure call in clear text: refused", line->GetMediaType());
      return false;
    }
    // Suite 0 marks the kind as unkeyed. The caller's info is not rewritten on this path, so srtp
    // is the field to go by.
    setting.suite = 0;
    srtp = false;
    return true;
  }
  // A plain line that takes one of our crypto lines (best-effort SRTP) is keyed as well: its
  // peer encrypts with the key it gave.
  NEGO_LOG(DBG, "*********** [Media][RecvAnswer] SetSrtp***********");
  // GetSrtpInfo stores into the member that setting refers to, so it must run before that member
  // is copied to info; the other way round, the caller would get the previous keys.
  GetSrtpInfo(v, kind);
  srtp = true;
  info = setting;
  return true;
}

int CNegotiator::AddAnswerDirection(ISdp* offer, ISdpMedia* offered, IVSockAddr* remote,
                                    ISdpMedia* answer) {
  // The answer mirrors the offer: where the peer only sends, we only receive. Both one-way cases
  // are settled before the address is looked at, so an unusable remote address turns just sendrecv
  // and unspecified offers into inactive. The returned code is our own direction and agrees with
  // the attribute written.
  int direction = DirectionOf(offer, offered);
  if (direction == TRANSPORT_SENDONLY) {
    answer->AddAttribute("recvonly", "");
    return TRANSPORT_RECVONLY;
  }
  if (direction == TRANSPORT_RECVONLY) {
    answer->AddAttribute("sendonly", "");
    return TRANSPORT_SENDONLY;
  }
  if (direction == TRANSPORT_INACTIVE || remote == nullptr || !remote->IsValidIP()) {
    answer->AddAttribute("inactive", "");
    return TRANSPORT_INACTIVE;
  }
  answer->AddAttribute("sendrecv", "");
  return TRANSPORT_SENDRECV;
}

void CNegotiator::FillTransportAddr(tsmTransportAddr& addr, IVSockAddr* local, IVSockAddr* remote) {
  // A null remote address counts as version 6. The version matters later as well: SameTransport
  // uses it to decide whether 4 or 16 address bytes are compared.
  addr.ipVersion = remote != nullptr && remote->GetInetVersion() == 4 ? 4 : 6;
  RawAddress(local, addr.localAddr);
  RawAddress(remote, addr.remoteAddr);
}

// ---- answers received

int CNegotiator::RecvAnswer(ISdp* answer, SDP_MEDIA_FORMAT& format, bool flag) {
  // Returns 1 when the agreed media equal those in force, 0 when something changed, and -1 on
  // failure. A call with flag false or without an answer leaves the state alone, while an answer
  // that cannot be accepted sets NEGO_FAILED. A kind in state OFFER_NONE is not looked for, and
  // its part of format is left as the caller passed it.
  if (!flag) return -1;
  if (answer == nullptr) {
    NEGO_LOG(ERR, "<Bad Param> (%s)", "answer != NULL");
    return -1;
  }
  bool sameAudio = true;
  bool sameVideo = true;
  if (m_audioState != OFFER_NONE) {
    int r = FindAudioAnswer(answer, format.audio);
    if (r != 0) {
      m_negoState = NEGO_FAILED;
      return r;
    }
    // Must run before Negotiated, which replaces the stored media with this format; afterwards the
    // comparison would find them equal every time.
    sameAudio = IsSameSDPAudio(format.audio);
  }
  if (m_videoState != OFFER_NONE) {
    int r = FindVideoAnswer(answer, format.video);
    if (r != 0) {
      m_negoState = NEGO_FAILED;
      return r;
    }
    sameVideo = IsSameSDPVideo(format.video);
  }
  Negotiated(format);
  NEGO_LOG(DBG, "*********** [Media][RecvAnswer] pt : %d ***********", format.audio.payloadType);
  return sameAudio && sameVideo ? 1 : 0;
}

namespace {

// Our offered section that the answer's section at position answers (RFC 3264 section 6: by
// position); without one of its kind there, our last offered section of the kind.
ISdpMedia* OfferedFor(ISdp* offer, unsigned position, const char* kind,
                      const CNegotiator::TNegoInfo& temp) {
  ISdpMediaCollection* ours = offer == nullptr ? nullptr : offer->GetMediaCollection();
  // The type is checked as well as the position, since an answer may not line up with the offer.
  // The callers take our local address and port from the section found, and the pointer is
  // borrowed, without a reference of its own.
  if (ours != nullptr && position < ours->GetMediaCount() &&
      strcmp(ours->GetMedia(position)->GetMediaType(), kind) == 0) {
    return ours->GetMedia(position);
  }
  ISdpMediaCollection* c = temp.mediaCollection.Get();
  if (c == nullptr || temp.offerCnt <= 0 || static_cast<unsigned>(temp.offerCnt) > c->GetMediaCount()) {
    return nullptr;
  }
  return c->GetMedia(static_cast<unsigned>(temp.offerCnt - 1));
}

}  // namespace

int CNegotiator::FindAudioAnswer(ISdp* answer, SDP_MEDIA_FORMAT_AUDIO& out) {
  // Looks for the first live line with a format of ours and fills out from it. On -1 out may
  // already be partly written, so it must not be used. The entry's index goes to m_nOfferAudioIdx
  // as the last step, once the crypto line has been accepted.
  ISdpMediaCollection* collection = answer == nullptr ? nullptr : answer->GetMediaCollection();
  if (collection == nullptr) return -1;
  // A refused line counts only when no other line was accepted: a secure offer's two lines
  // are often answered one refused, one taken. A line at port 0 is refused whatever formats it
  // lists (RFC 3264 section 6), one of ours among them kept for the record; a live line none of
  // whose formats we offered fails the answer.
  int refused = -1;
  bool anyAudio = false;
  bool anyLive = false;
  for (unsigned m = 0; m < collection->GetMediaCount(); ++m) {
    ISdpMedia* line = collection->GetMedia(m);
    if (strcmp(line->GetMediaType(), "audio") != 0) continue;
    anyAudio = true;
    if (line->GetPort() != 0) anyLive = true;
    bool lineRefused = false;
    PayloadTypes tried;
    for (unsigned f = 0; f < line->GetFmtCount() && !lineRefused; ++f) {
      int pt = atoi(line->GetFmt(f));
      if (!tried.First(pt)) continue;
      NEGO_LOG(DBG, "*********** [Media][FindAudioAnswer] pt : %d ***********", pt);
      int index = -1;
      // The answerer may use another number for a dynamic type. If we offered an encoding as 96
      // and the answer lists it as 97, the entry is renumbered to 97 here, and the loop below,
      // which compares numbers, then finds it.
      if (pt > 95 && ChangeAudioPT(line, pt, index)) {
        SDP_MEDIA_FORMAT_AUDIO& e = m_vecMediaFormatAudio[static_cast<uint32_t>(index)];
        e.payloadType = pt;
        e.dtmfPayloadType = SelectDTMFType(line, 0);
        e.cnPayloadType = SelectCNType(line, 0, pt);
      }
      const char* remote = GetRtpMapFromMedia(line, pt);
      for (uint32_t k = 0; k < m_vecMediaFormatAudio.Size(); ++k) {
        SDP_MEDIA_FORMAT_AUDIO& e = m_vecMediaFormatAudio[k];
        NEGO_LOG(DBG, "remoteCodecName=%s, localCodecName=%s", remote == nullptr ? "(null)" : remote,
                 e.rtpmapName);
        if (e.payloadType != pt || !SameEncoding(remote, pt, e.rtpmapName) || IsTelephoneEvent(e)) {
          continue;
        }
        // Remembers the first refused entry and ends the search of this line, but later lines are
        // still examined: a disabled secure line followed by an accepted plain one ends in success
        // with the plain one.
        if (line->GetPort() == 0) {
          if (refused < 0) refused = static_cast<int>(k);
          lineRefused = true;
          break;
        }
        IVSockAddr* remoteAddr = answer->GetMediaAddress(line);
        if (remoteAddr == nullptr) return -1;
        NEGO_LOG(DBG, "*********** [Media][FindAudioAnswer] m_vecMediaFormatAudio pt : %d ***********",
                 e.payloadType);
        // The whole entry is copied first, and the fields that depend on this answer are then
        // overwritten; moved further down, the copy would undo them.
        out = e;
        ISdpMedia* ours = OfferedFor(m_offerSdp.Get(), m, "audio", m_audioTemp);
        IVSockAddr* localAddr =
            ours != nullptr && m_offerSdp ? m_offerSdp->GetMediaAddress(ours) : nullptr;
        FillTransportAddr(out.transportAddr, localAddr, remoteAddr);
        out.transportAddr.remotePort = line->GetPort();
        out.transportAddr.localPort = ours != nullptr ? ours->GetPort() : 0;
        out.payloadType = e.payloadType;
        // Combines the direction we offered with the answered one. The result is our own
        // direction, not the text of the answer.
        out.transportType = WithAnswerDirection(m_audioTemp.transportType, DirectionOf(answer, line));
        int fmts = static_cast<int>(line->GetFmtCount());
        out.dtmfPayloadType = SelectDTMFType(line, fmts);
        out.cnPayloadType = SelectCNType(line, fmts, out.payloadType);
        ISdpAttribute* ptime = line->GetAttribute("ptime", 0);
        if (ptime != nullptr && ptime->GetValue() != nullptr) {
          // Kept in the member and not just in out, so the answerer's packet time becomes the
          // setting from here on. Without a ptime attribute the present setting is used.
          m_nPayloadTime = static_cast<uint32_t>(atoi(ptime->GetValue()));
        }
        out.payloadTime = static_cast<int32_t>(m_nPayloadTime);
        if (!TakeAnswerCrypto(line, MEDIA_TYPE_AUDIO, out.srtp, out.srtpInfo)) return -1;
        m_nOfferAudioIdx = static_cast<int32_t>(k);
        return 0;
      }
    }
  }
  // Reached when no line was accepted. Without audio lines, or with a live line that had none of
  // our formats, the answer fails. If the lines were at port 0 throughout, audio is agreed as
  // inactive, and the index may still be -1 when their formats were not ours.
  if (!anyAudio || anyLive) return -1;
  out.transportType = TRANSPORT_INACTIVE;
  m_nOfferAudioIdx = refused;
  return 0;
}

int CNegotiator::FindVideoAnswer(ISdp* answer, SDP_MEDIA_FORMAT_VIDEO& out) {
  // Follows the audio search with one difference in the outcome: an answer without video lines is
  // not a failure here. It returns 0 and leaves out untouched, so a call can go on with audio
  // alone.
  ISdpMediaCollection* collection = answer == nullptr ? nullptr : answer->GetMediaCollection();
  if (collection == nullptr) return -1;
  bool anyVideo = false;
  // As for audio: a line at port 0 is refused whatever formats it lists (RFC 3264 section 6), a
  // static type we never offered or a dynamic one without rtpmap as well as one of ours.
  bool anyLive = false;
  int refused = -1;
  for (unsigned m = 0; m < collection->GetMediaCount(); ++m) {
    ISdpMedia* line = collection->GetMedia(m);
    if (strcmp(line->GetMediaType(), "video") != 0) continue;
    anyVideo = true;
    if (line->GetPort() != 0) anyLive = true;
    bool lineRefused = false;
    PayloadTypes tried;
    for (unsigned f = 0; f < line->GetFmtCount() && !lineRefused; ++f) {
      int pt = atoi(line->GetFmt(f));
      if (!tried.First(pt)) continue;
      int index = -1;
      if (pt > 95 && ChangeVideoPT(line, pt, index)) {
        m_vecMediaFormatVideo[static_cast<uint32_t>(index)].payloadType = pt;
      }
      const char* remote = GetRtpMapFromMedia(line, pt);
      for (uint32_t k = 0; k < m_vecMediaFormatVideo.Size(); ++k) {
        const SDP_MEDIA_FORMAT_VIDEO& e = m_vecMediaFormatVideo[k];
        // A dynamic number says nothing about the encoding by itself, so without an rtpmap line it
        // can match no entry. Static types go on and are compared by number.
        if (remote == nullptr && pt >= 96) {
          NEGO_LOG(WARN, "remoteCodecName is null!");
          continue;
        }
        if (e.payloadType != pt || !SameEncoding(remote, pt, e.rtpmapName)) continue;
        if (line->GetPort() == 0) {
          if (refused < 0) refused = static_cast<int>(k);
          lineRefused = true;
          break;
        }
        IVSockAddr* remoteAddr = answer->GetMediaAddress(line);
        if (remoteAddr == nullptr) return -1;
        // A copy, as out gets its own address, keys and size while e stays the list entry. The
        // entry is still needed below for its first frame type.
        out = e;
        ISdpMedia* ours = OfferedFor(m_offerSdp.Get(), m, "video", m_videoTemp);
        IVSockAddr* localAddr =
            ours != nullptr && m_offerSdp ? m_offerSdp->GetMediaAddress(ours) : nullptr;
        FillTransportAddr(out.transportAddr, localAddr, remoteAddr);
        if (!TakeAnswerCrypto(line, MEDIA_TYPE_VIDEO, out.srtp, out.srtpInfo)) return -1;
        out.transportType = WithAnswerDirection(e.transportType, DirectionOf(answer, line));
        out.transportAddr.remotePort = line->GetPort();
        out.transportAddr.localPort = ours != nullptr ? ours->GetPort() : 0;
        TakeSprop(line, pt, out);
        // Called before m_videoTemp.frameType is read, as that record holds the size for the
        // current negotiation. A result other than 1 is logged and does not refuse the line.
        if (SelectFps(line, static_cast<unsigned>(pt), k) != 1) {
          NEGO_LOG(DBG, "===============Test FAIL==============");
        }
        out.frameType = m_videoTemp.frameType;
        // Zero means no picture size was settled, and the entry's first listed size is used. This
        // has to precede FrameSize, which would turn a zero into 176x144.
        if (out.frameType == 0) {
          NEGO_LOG(DBG, "=============== FT is NULL ==============");
          out.frameType = e.frameTypeList[0];
        }
        FrameSize(out.frameType, out.width, out.height);
        m_nOfferVideoIdx = static_cast<int32_t>(k);
        return 0;
      }
    }
  }
  if (anyLive) return -1;
  // Every video line was at port 0 and at least one listed a format of ours: that entry is copied
  // for the record, marked inactive, and the answer still counts as a success.
  if (refused >= 0) {
    out = m_vecMediaFormatVideo[static_cast<uint32_t>(refused)];
    out.transportType = TRANSPORT_INACTIVE;
    m_nOfferVideoIdx = refused;
    return 0;
  }
  if (anyVideo) {
    out.transportType = TRANSPORT_INACTIVE;
    out.transportAddr.remotePort = 0;
  }
  return 0;
}

namespace {

bool SameAddr(int version, const uint8_t* a, const uint8_t* b) {
  // An IPv4 address fills the first 4 bytes, so the remaining twelve are not compared.
  return memcmp(a, b, version == 4 ? 4 : 16) == 0;
}

bool SameTransport(const tsmTransportAddr& a, const tsmTransportAddr& b) {
  return a.remotePort == b.remotePort && a.localPort == b.localPort &&
         SameAddr(a.ipVersion, a.remoteAddr, b.remoteAddr) &&
         SameAddr(a.ipVersion, a.localAddr, b.localAddr);
}

bool SameKeys(const tsmSRTPInfo& a, const tsmSRTPInfo& b) {
  // Both keys are NUL-terminated text in fixed arrays. strncmp stops at the terminator, so
  // leftovers behind it do not count as a difference, and the array size bounds the comparison.
  return strncmp(a.key, b.key, sizeof a.key) == 0 &&
         strncmp(a.remoteKey, b.remoteKey, sizeof a.remoteKey) == 0;
}

}  // namespace

bool CNegotiator::IsSameSDPAudio(SDP_MEDIA_FORMAT_AUDIO audio) {
  // Compares with the media of the last negotiation and changes nothing. A new key, port, address,
  // direction or packet time makes the result false; a change in a field not compared below does
  // not. The log lines leave the keys out.
  const SDP_MEDIA_FORMAT_AUDIO& cur = m_negoMediaFormat.audio;
  NEGO_LOG(DBG, "+ [audio]pt: %d, dt: %d, tt: %d, srtp: %d, ptime: %d, dst: %d, srt: %d",
           audio.payloadType, audio.dtmfPayloadType, audio.transportType, audio.srtp ? 1 : 0,
           audio.payloadTime, audio.transportAddr.remotePort, audio.transportAddr.localPort);
  NEGO_LOG(DBG, "+ [curre]pt: %d, dt: %d, tt: %d, srtp: %d, ptime: %d, dst: %d, srt: %d",
           cur.payloadType, cur.dtmfPayloadType, cur.transportType, cur.srtp ? 1 : 0,
           cur.payloadTime, cur.transportAddr.remotePort, cur.transportAddr.localPort);
  return SameKeys(audio.srtpInfo, cur.srtpInfo) && audio.payloadType == cur.payloadType &&
         audio.dtmfPayloadType == cur.dtmfPayloadType && audio.transportType == cur.transportType &&
         audio.srtp == cur.srtp && audio.payloadTime == cur.payloadTime &&
         SameTransport(audio.transportAddr, cur.transportAddr);
}

bool CNegotiator::IsSameSDPVideo(SDP_MEDIA_FORMAT_VIDEO video) {
  const SDP_MEDIA_FORMAT_VIDEO& cur = m_negoMediaFormat.video;
  // The picture size counts here as well as the payload type, so an answer that moves from 176x144
  // to 352x288 with the same codec is reported as changed.
  return SameKeys(video.srtpInfo, cur.srtpInfo) && video.payloadType == cur.payloadType &&
         video.frameType == cur.frameType && video.transportType == cur.transportType &&
         video.width == cur.width && video.height == cur.height &&
         SameTransport(video.transportAddr, cur.transportAddr);
}

int CNegotiator::RecvEmptyAnswer(SDP_MEDIA_FORMAT& format) {
  // Stands in for an answer without a description: each kind we offered gets placeholder values
  // with payload type -1 and no codec. An audio line accepted later cannot equal them, because its
  // payload type is a real one, so RecvAnswer then reports a change.
  bool sameAudio = true;
  bool sameVideo = true;
  if (m_audioState != OFFER_NONE) {
    SDP_MEDIA_FORMAT_AUDIO& a = format.audio;
    a.payloadType = -1;
    a.codecId = CODEC_NONE;
    a.transportType = TRANSPORT_INACTIVE;
    a.dtmfPayloadType = DTMF_PT_101;
    a.channels = 1;
    a.clockRate = 8000;
    a.bitsPerSample = 16;
    a.payloadTime = 20;
    a.rtpmapName[0] = '\0';
    a.srtp = false;
    sameAudio = IsSameSDPAudio(a);
  }
  if (m_videoState != OFFER_NONE) {
    SDP_MEDIA_FORMAT_VIDEO& v = format.video;
    v.width = 0;
    v.height = 0;
    v.frameTypeList[0] = FRAME_CIF;
    v.frameTypeList[1] = FRAME_QCIF;
    v.rtpmapName[0] = '\0';
    v.payloadType = -1;
    v.codecId = CODEC_NONE;
    v.transportType = TRANSPORT_SENDRECV;
    v.frameType = FRAME_CIF;
    v.frameRate = 0.0;
    v.bitRate = 384000;
    sameVideo = IsSameSDPVideo(v);
  }
  // The state goes to NEGO_OFFERED and not to NEGO_DONE, as nothing has been agreed yet. The
  // format is stored directly, without the step through Negotiated that ends a negotiation.
  m_negoState = NEGO_OFFERED;
  m_negoMediaFormat = format;
  return sameAudio && sameVideo ? 1 : 0;
}

// ---- offers received

int CNegotiator::SelectAudioMedia(ISdpMedia* media, int count, tsmNegoPriority priority) {
  int k = Select(m_vecMediaFormatAudio, media, priority, m_nOfferAudioAS,
                 "*********** [SelectAudioMedia] m_nOfferAudioAS = %d",
                 [this](ISdpMedia* m, int pt, int& index) { return ChangeAudioPT(m, pt, index); },
                 AudioFormatReadable);
  // On failure the answer index and the entries' event and noise types stay as they were. On
  // success m_nAnswerAudioIdx names the entry that CreateAudioAnswer will use for the chosen line.
  if (k < 0) return -1;
  m_nAnswerAudioIdx = k;
  SDP_MEDIA_FORMAT_AUDIO& e = m_vecMediaFormatAudio[static_cast<uint32_t>(k)];
  e.dtmfPayloadType = SelectDTMFType(media, count);
  e.cnPayloadType = SelectCNType(media, count, e.payloadType);
  return k;
}

int CNegotiator::SelectVideoMedia(ISdpMedia* media, int /*count*/, tsmNegoPriority priority) {
  // Passes true for offered, so an H.264 line that states no picture size can still be taken. The
  // readable test accepts everything, since the parameter check it stands for concerns audio
  // formats.
  int k = Select(m_vecMediaFormatVideo, media, priority, m_nOfferVideoAS,
                 "*********** [SelectVideoMedia] m_nOfferVideoAS = %d",
                 [this](ISdpMedia* m, int pt, int& index) { return ChangeVideoPT(m, pt, index, true); },
                 [](ISdpMedia*, int) { return true; });
  if (k < 0) return -1;
  m_nAnswerVideoIdx = k;
  // The payload type is read from the entry after Select has run, because Select may just have
  // given it the peer's number.
  SelectFps(media, static_cast<unsigned>(m_vecMediaFormatVideo[static_cast<uint32_t>(k)].payloadType),
            static_cast<unsigned>(k));
  return k;
}

int CNegotiator::SelectAudioMediaNegoList(ISdpMedia* media, int /*count*/, tsmNegoPriority priority) {
  CollectNegoList(m_vecMediaFormatAudio, media, priority, m_vecAudioNegoList);
  return -1;
}

int CNegotiator::SelectVideoMediaNegoList(ISdpMedia* media, int /*count*/, tsmNegoPriority priority) {
  CollectNegoList(m_vecMediaFormatVideo, media, priority, m_vecVideoNegoList);
  return -1;
}

int CNegotiator::RecvOffer(ISdp* offer) {
  // Refused before anything changes: the call goes on as negotiated.
  if (offer != nullptr && (((m_securedKinds & kSecuredAudio) != 0 && OnlyClearLines(offer, "audio")) ||
                           ((m_securedKinds & kSecuredVideo) != 0 && OnlyClearLines(offer, "video")))) {
    NEGO_LOG(WARN, "offer would carry media of a secure call in clear text: refused");
    return -1;
  }
  // From here on the previous negotiation is given up, even if this offer then fails. A null offer
  // skips the check above and also ends up here, so it clears the negotiation before returning -1.
  ClearNego();
  m_vecAudioNegoList.Clear();
  m_vecVideoNegoList.Clear();
  if (offer == nullptr) {
    NEGO_LOG(ERR, "<Bad Param> (%s)", "offer != NULL");
    return -1;
  }
  const int capacity = static_cast<int>(sizeof m_audioTemp.mediaIndex / sizeof m_audioTemp.mediaIndex[0]);
  m_audioTemp.offerCnt = FindMediaIndexUpTo(offer, "audio", m_audioTemp.mediaIndex, capacity);
  m_videoTemp.offerCnt = FindMediaIndexUpTo(offer, "video", m_videoTemp.mediaIndex, capacity);
  if (m_audioTemp.offerCnt == 0 && m_videoTemp.offerCnt == 0) return -1;
  ISdpMediaCollection* collection = offer->GetMediaCollection();
  bool audioTaken = false;
  bool videoTaken = false;
  bool anyLive = false;
  bool clearRefused = false;
  // Secure lines first when SRTP is wanted and the local order decides. A line offered with
  // port 0 is answered with port 0 and plays no role in the choice (RFC 3264 sections 6, 8.2).
  // A kind that went secure in this call takes only lines we can key: anyone who has the
  // dialog's identifiers could otherwise turn its media to clear text with a re-offer.
  auto walk = [collection, &anyLive, &clearRefused](TNegoInfo& temp, bool secure, bool secureFirst,
                                                    bool secured, int32_t& position, auto&& select) {
    bool clearLive = false;
    // Pass 0 looks only at lines with a crypto attribute, pass 1 at all of them; without
    // secureFirst, pass 0 is skipped. For a plain line at 0 and a secure one at 1, both with
    // formats of ours, secureFirst picks position 1, and otherwise position 0 wins.
    for (int pass = secureFirst ? 0 : 1; pass < 2; ++pass) {
      for (int i = 0; i < temp.offerCnt; ++i) {
        ISdpMedia* line = collection->GetMedia(static_cast<unsigned>(temp.mediaIndex[i]));
        if (line->GetPort() == 0) continue;
        // Captured by reference and shared by the audio and video walks: after both, it tells an
        // offer whose lines we could not take from one whose lines are disabled throughout.
        anyLive = true;
        if (secured && !HasUsableSuite80(line)) {
          clearLive = true;
          continue;
        }
        if (pass == 0 && !Has(line, "crypto")) continue;
        if (!Answerable(line, secure)) continue;
        if (select(line) >= 0) {
          position = temp.mediaIndex[i];
          return true;
        }
      }
    }
    // Reported only if no line of the kind was taken. A plain line beside a secure one that we
    // accepted does no harm and is simply refused in the answer.
    if (clearLive) clearRefused = true;
    return false;
  };
  if (m_audioTemp.offerCnt >= 1) {
    // Holds a reference to the offer's collection. The positions in mediaIndex point into it, and
    // CreateAnswer reads the offered lines through it later.
    m_audioTemp.mediaCollection = collection;
    int count = m_audioTemp.offerCnt;
    audioTaken = walk(m_audioTemp, m_bSrtpAudio, m_bSrtpAudio && m_audioNegoPriority != NEGO_PRIORITY_REMOTE,
                      (m_securedKinds & kSecuredAudio) != 0, m_nNegoAudioMediaIdxInOffer,
                      [this, count](ISdpMedia* line) { return SelectAudioMedia(line, count, m_audioNegoPriority); });
  }
  if (m_videoTemp.offerCnt >= 1) {
    m_videoTemp.mediaCollection = collection;
    int count = m_videoTemp.offerCnt;
    videoTaken = walk(m_videoTemp, m_bSrtpVideo, m_bSrtpVideo && m_videoNegoPriority != NEGO_PRIORITY_REMOTE,
                      (m_securedKinds & kSecuredVideo) != 0, m_nNegoVideoMediaIdxInOffer,
                      [this, count](ISdpMedia* line) { return SelectVideoMedia(line, count, m_videoNegoPriority); });
    // Taken over only with an accepted video line, so an offer whose video we do not take leaves
    // the stored remote value alone.
    if (videoTaken) m_nRemoteVideoOrientation = m_videoTemp.videoOrientation;
  }
  // Covers what the check at the top lets through: a secured kind with a line we could key but no
  // codec in common, plus a plain line with a codec we know. One such kind refuses the whole
  // offer, even if the other kind was taken.
  if (clearRefused) {
    NEGO_LOG(WARN, "offer would carry media of a secure call in clear text: refused");
    ClearNego();
    return -1;
  }
  // An offer whose every line is disabled is answered with every line disabled.
  if (!audioTaken && !videoTaken && anyLive) {
    ClearNego();
    return -1;
  }
  // A ringing call holds only the ports its answer will name.
  KeepHolds(audioTaken ? static_cast<uint32_t>(m_nAudioPort) : 0u,
            videoTaken ? static_cast<uint32_t>(m_nVideoPort) : 0u);
  // Set as the last step, so a refused offer does not replace the stored description. CreateAnswer
  // depends on it for the remote addresses, the directions and the order of lines.
  m_offerSdp = offer;
  m_negoState = NEGO_OFFER_RECEIVED;
  return 0;
}

// ---- answers built

int CNegotiator::CreateAnswer(ISdp* answer, SDP_MEDIA_FORMAT& format, bool audio, bool video) {
  if (answer == nullptr) {
    NEGO_LOG(ERR, "<Bad Param> (%s)", "answer != NULL");
    return -1;
  }
  // Each kind's lines are built apart, then put in the offer's order (RFC 3264 s.6).
  VRefPtr<ISdp> audioLines;
  VRefPtr<ISdp> videoLines;
  // The two scratch descriptions also keep a failure contained: until PutInOfferOrder runs, answer
  // has received no media line.
  if (!ISdpFactory::GetSdpFactory()->CreateSdp(&audioLines) ||
      !ISdpFactory::GetSdpFactory()->CreateSdp(&videoLines)) {
    return -1;
  }
  // Offered positions start at 0, so -1 matches none of them and the builder refuses every line of
  // the kind. This is how the caller declines audio or video that RecvOffer had accepted.
  if (!audio) m_nNegoAudioMediaIdxInOffer = -1;
  int r = CreateAudioAnswer(answer, audioLines.Get(), format.audio);
  if (r != 0) {
    m_negoState = NEGO_FAILED;
    return r;
  }
  // Compared while the previous media are still stored; Negotiated overwrites them below.
  bool sameAudio = IsSameSDPAudio(format.audio);
  if (!video) m_nNegoVideoMediaIdxInOffer = -1;
  r = CreateVideoAnswer(answer, videoLines.Get(), format.video);
  if (r != 0) {
    m_negoState = NEGO_FAILED;
    return r;
  }
  bool sameVideo = IsSameSDPVideo(format.video);
  PutInOfferOrder(answer, audioLines.Get(), videoLines.Get());
  Negotiated(format);
  return sameAudio && sameVideo ? 1 : 0;
}

void CNegotiator::PutInOfferOrder(ISdp* answer, ISdp* audioLines, ISdp* videoLines) {
  ISdpMediaCollection* offered = m_offerSdp ? m_offerSdp->GetMediaCollection() : nullptr;
  if (offered == nullptr) return;
  ISdpMediaCollection* audio = audioLines->GetMediaCollection();
  ISdpMediaCollection* video = videoLines->GetMediaCollection();
  for (unsigned p = 0; p < offered->GetMediaCount(); ++p) {
    ISdpMedia* line = nullptr;
    for (int i = 0; line == nullptr && i < m_audioTemp.offerCnt; ++i) {
      if (m_audioTemp.mediaIndex[i] == static_cast<int>(p) && audio != nullptr &&
          static_cast<unsigned>(i) < audio->GetMediaCount()) {
        line = audio->GetMedia(static_cast<unsigned>(i));
      }
    }
    for (int i = 0; line == nullptr && i < m_videoTemp.offerCnt; ++i) {
      if (m_videoTemp.mediaIndex[i] == static_cast<int>(p) && video != nullptr &&
          static_cast<unsigned>(i) < video->GetMediaCount()) {
        line = video->GetMedia(static_cast<unsigned>(i));
      }
    }
    if (line != nullptr) {
      answer->AddMedia(line);
      continue;
    }
    // A line of another kind is refused, not left out.
    ISdpMedia* from = offered->GetMedia(p);
    VRefPtr<ISdpMedia> refused;
    if (!ISdpFactory::GetSdpFactory()->CreateSdpMedia(from->GetMediaType(), from->GetTransport(),
                                                      &refused)) {
      continue;
    }
    Refuse(from, refused.Get());
    answer->AddMedia(refused.Get());
  }
}

namespace {

// The offered line at a position of the offer's collection, or null.
ISdpMedia* OfferedAt(const CNegotiator::TNegoInfo& temp, int position) {
  ISdpMediaCollection* c = temp.mediaCollection.Get();
  // Guards against -1 and against positions past the end. The pointer is borrowed from the
  // collection, which temp keeps alive.
  if (c == nullptr || position < 0 || static_cast<unsigned>(position) >= c->GetMediaCount()) {
    return nullptr;
  }
  return c->GetMedia(static_cast<unsigned>(position));
}

IVSockAddr* SessionAddress(ISdp* sdp) {
  ISdpConnection* c = sdp->GetConnection();
  return c == nullptr ? nullptr : c->GetAddress();
}

}  // namespace

void CNegotiator::UseOwnKey(tsmSRTPInfo& info) {
  // Our answer carries a master key of our own, never the offerer's (RFC 4568 s.6.1).
  if (info.key[0] != '\0') return;
  VString hex = IVStream::StreamToHex(m_srtpMasterKey, static_cast<int>(sizeof m_srtpMasterKey), false);
  // The 30 key bytes become 60 hexadecimal characters, cut if the field is smaller so that the
  // terminator fits. A key already present is kept, so a later offer in the same call is answered
  // with the same key.
  size_t n = static_cast<size_t>(hex.GetLength()) < sizeof info.key - 1
                 ? static_cast<size_t>(hex.GetLength())
                 : sizeof info.key - 1;
  memcpy(info.key, hex.GetConstData(), n);
  info.key[n] = '\0';
}

int CNegotiator::CreateAudioAnswer(ISdp* answer, SDP_MEDIA_FORMAT_AUDIO& out) {
  // Here the lines go straight into answer, in the order of the audio sections and without regard
  // to other kinds; CreateAnswer uses the form with a separate target instead.
  return CreateAudioAnswer(answer, answer, out);
}

int CNegotiator::CreateVideoAnswer(ISdp* answer, SDP_MEDIA_FORMAT_VIDEO& out) {
  return CreateVideoAnswer(answer, answer, out);
}

int CNegotiator::CreateAudioAnswer(ISdp* answer, ISdp* lines, SDP_MEDIA_FORMAT_AUDIO& out) {
  // Cleared first, so a suite from an earlier negotiation cannot pass for one of this offer. It is
  // set again only if a usable crypto line is read below.
  m_audioSrtpInfo.suite = 0;
  out.srtp = false;
  NEGO_LOG(DBG, "*********** [Media][CreateAudioAnswer] m_audioTemp.offerCnt : %d ***********",
           m_audioTemp.offerCnt);
  bool answered = false;
  for (int i = 0; i < m_audioTemp.offerCnt; ++i) {
    int p = m_audioTemp.mediaIndex[i];
    ISdpMedia* offered = OfferedAt(m_audioTemp, p);
    if (offered == nullptr || !m_offerSdp) return -1;
    // Needed for the refused audio lines too: one offered line without an address fails the whole
    // audio answer.
    IVSockAddr* remote = m_offerSdp->GetMediaAddress(offered);
    if (remote == nullptr) return -1;
    VRefPtr<ISdpMedia> line = NewMedia("audio", offered);
    if (!line) return -1;
    NEGO_LOG(DBG,
             "*********** [Media][CreateAudioAnswer] m_nNegoAudioMediaIdxInOffer : %d , m_nAnswerAudioIdx : %d ***********",
             m_nNegoAudioMediaIdxInOffer, m_nAnswerAudioIdx);
    // The position names the offered line and the index the local codec, both left by RecvOffer. A
    // line is answered only when both fit; otherwise it is refused in its place.
    if (p == m_nNegoAudioMediaIdxInOffer && m_nAnswerAudioIdx >= 0 &&
        static_cast<uint32_t>(m_nAnswerAudioIdx) < m_vecMediaFormatAudio.Size()) {
      const SDP_MEDIA_FORMAT_AUDIO e = m_vecMediaFormatAudio[static_cast<uint32_t>(m_nAnswerAudioIdx)];
      out = e;
      if (m_bSrtpAudio) {
        UseOwnKey(m_audioSrtpInfo);
        // Our own key must be in the setting before SetSrtpInfo writes the attribute from it. If
        // the offered line has no usable value, as with plain RTP, no crypto attribute is added
        // and srtp stays false.
        if (ReadOfferedCrypto(offered, MEDIA_TYPE_AUDIO, "*********** [Media][CreateAnswer] SetSrtp ***********")) {
          line->AddAttribute("crypto", SetSrtpInfo(&m_audioSrtpInfo));
          out.srtp = true;
          out.srtpInfo = m_audioSrtpInfo;
        }
      }
      // The local address comes from the connection of answer, so that must be set before the
      // lines are built; without it the local address is all zeros.
      FillTransportAddr(out.transportAddr, SessionAddress(answer), remote);
      out.transportAddr.remotePort = offered->GetPort();
      out.transportAddr.localPort = static_cast<uint16_t>(m_nAudioPort & 0xFFFF);
      line->SetPort(static_cast<unsigned short>(m_nAudioPort & 0xFFFF));
      out.transportType = AddAnswerDirection(m_offerSdp.Get(), offered, remote, line.Get());
      // Comes after out was copied from the entry, since it stores the AMR mode allowed by the
      // offered format in out.
      AddPt(offered, out, line.Get(), static_cast<unsigned>(e.payloadType), e.rtpmapName);
      if (e.dtmfPayloadType != 0) {
        AddPtDTMF(line.Get(), static_cast<unsigned>(e.dtmfPayloadType), kTelephoneEvent);
      }
      if (e.cnPayloadType != 0) AddPtCN(line.Get(), static_cast<tsmCNType>(e.cnPayloadType));
      VString ptime;
      ISdpAttribute* offeredPtime = offered->GetAttribute("ptime", 0);
      // Under remote priority the offered packet time is echoed as text and becomes our setting:
      // "40" is answered with "40" and m_nPayloadTime turns 40. Otherwise our own setting is
      // written.
      if (m_audioNegoPriority == NEGO_PRIORITY_REMOTE && offeredPtime != nullptr &&
          offeredPtime->GetValue() != nullptr) {
        ptime = VString(offeredPtime->GetValue()).Left(63);  // the text buffer holds 63
        m_nPayloadTime = static_cast<uint32_t>(atoi(ptime));
      } else {
        ptime = VString(static_cast<int>(m_nPayloadTime), "%d");
      }
      line->AddBandwidth("AS:64");
      line->AddBandwidth("RS:0");
      line->AddBandwidth("RR:1600");
      line->AddAttribute("ptime", ptime);
      if (e.payloadType == 96 || e.payloadType == 100) line->AddAttribute("maxptime", "60");
      out.dtmfPayloadType = e.dtmfPayloadType;
      out.payloadTime = static_cast<int32_t>(m_nPayloadTime);
      answered = true;
    } else {
      Refuse(offered, line.Get());
    }
    // Added for refused lines as well. Leaving one out would shift the following lines against the
    // offered positions in PutInOfferOrder.
    lines->AddMedia(line.Get());
  }
  // Offered and refused: the record says so rather than keep a live direction.
  if (m_audioTemp.offerCnt > 0 && !answered) out.transportType = TRANSPORT_INACTIVE;
  return 0;
}

int CNegotiator::CreateVideoAnswer(ISdp* answer, ISdp* lines, SDP_MEDIA_FORMAT_VIDEO& out) {
  m_videoSrtpInfo.suite = 0;
  out.srtp = false;
  bool answered = false;
  for (int i = 0; i < m_videoTemp.offerCnt; ++i) {
    int p = m_videoTemp.mediaIndex[i];
    ISdpMedia* offered = OfferedAt(m_videoTemp, p);
    if (offered == nullptr) return -1;
    VRefPtr<ISdpMedia> line = NewMedia("video", offered);
    if (!line) return -1;
    if (p == m_nNegoVideoMediaIdxInOffer && m_nAnswerVideoIdx >= 0 &&
        static_cast<uint32_t>(m_nAnswerVideoIdx) < m_vecMediaFormatVideo.Size()) {
      // Unlike audio, video needs an address only for the line it accepts.
      IVSockAddr* remote = m_offerSdp ? m_offerSdp->GetMediaAddress(offered) : nullptr;
      if (remote == nullptr) return -1;
      const SDP_MEDIA_FORMAT_VIDEO e = m_vecMediaFormatVideo[static_cast<uint32_t>(m_nAnswerVideoIdx)];
      out = e;
      if (m_bSrtpVideo) {
        UseOwnKey(m_videoSrtpInfo);
        if (ReadOfferedCrypto(offered, MEDIA_TYPE_VIDEO, "*********** [Media][CreateVideoAnswer] SetSrtp ***********")) {
          line->AddAttribute("crypto", SetSrtpInfo(&m_videoSrtpInfo));
          out.srtp = true;
          out.srtpInfo = m_videoSrtpInfo;
        }
      }
      FillTransportAddr(out.transportAddr, SessionAddress(answer), remote);
      out.transportAddr.remotePort = offered->GetPort();
      out.transportAddr.localPort = static_cast<uint16_t>(m_nVideoPort & 0xFFFF);
      // The parameter sets come from the offered line, because the local entry describes our own
      // stream and not the peer's.
      TakeSprop(offered, e.payloadType, out);
      line->SetPort(static_cast<unsigned short>(m_nVideoPort & 0xFFFF));
      line->AddBandwidth("AS:768");
      line->AddBandwidth("RS:0");
      line->AddBandwidth("RR:19200");
      out.transportType = AddAnswerDirection(m_offerSdp.Get(), offered, remote, line.Get());
      out.frameType = m_videoTemp.frameType;
      if (out.frameType == 0) {
        NEGO_LOG(DBG, "=============== FT is NULL ==============");
        out.frameType = e.frameTypeList[0];
      }
      FrameSize(out.frameType, out.width, out.height);
      ISdpAttribute* extmap = offered->GetAttribute("extmap", 0);
      if (extmap != nullptr) {
        VString use;
        IVConfig* config = IBaseApi::GetBaseFactory()->GetConfig();
        // Depends on transportType, so the direction must have been settled above. The extension
        // is echoed with the offerer's value, and only if the configuration section for this
        // direction switches it on with "1".
        const char* section = out.transportType == TRANSPORT_RECVONLY ? "VideoShare" : "VoIP";
        if (config != nullptr && config->GetValue(section, "UseVideoOrientation", use) && use == "1") {
          line->AddAttribute("extmap", extmap->GetValue());
        }
      }
      AddPtVideo(line.Get(), static_cast<unsigned>(e.payloadType), e.rtpmapName);
      // Gets the settled frame type, after the fallback for zero, so the size written in the
      // answer is the one recorded in out.
      AddSizeFps(line.Get(), static_cast<unsigned>(e.payloadType),
                 static_cast<unsigned>(m_nAnswerVideoIdx), static_cast<FrameType>(out.frameType));
      answered = true;
    } else {
      Refuse(offered, line.Get());
    }
    lines->AddMedia(line.Get());
  }
  if (m_videoTemp.offerCnt > 0 && !answered) out.transportType = TRANSPORT_INACTIVE;
  return 0;
}

int CNegotiator::GetAnswerMedia(ISdp* offer, ISdp* answer, const char* type, ISdpMedia** media,
                                int* positions, int count) {
  if (offer == nullptr || answer == nullptr || offer->GetMediaCollection() == nullptr ||
      answer->GetMediaCollection() == nullptr || media == nullptr || positions == nullptr ||
      type == nullptr || count < 1) {
    return 0;
  }
  ISdpMediaCollection* offered = offer->GetMediaCollection();
  ISdpMediaCollection* answered = answer->GetMediaCollection();
  // Checks that the answer has a section of this type at each position. With positions 0 and 2 and
  // an answer holding only section 0, missing becomes 2 and a new line is made below.
  bool allThere = true;
  int missing = -1;
  for (int i = 0; i < count && allThere; ++i) {
    int p = positions[i];
    if (p < 0 || static_cast<unsigned>(p) >= answered->GetMediaCount() ||
        strcmp(answered->GetMedia(static_cast<unsigned>(p))->GetMediaType(), type) != 0) {
      allThere = false;
      missing = p;
    }
  }
  if (allThere) {
    for (int i = 0; i + 1 < count; ++i) {
      unsigned p = static_cast<unsigned>(positions[i]);
      ISdpMedia* line = answered->GetMedia(p);
      ISdpMedia* from = p < offered->GetMediaCount() ? offered->GetMedia(p) : nullptr;
      if (from == nullptr) continue;
      if (from->GetFmtCount() > 0) line->AddFmt(from->GetFmt(0));
      // The lines before the last one are closed here: an inactive one keeps the offered port,
      // another gets port 0. The last line is left unfilled for the caller.
      if (Has(from, "inactive")) {
        line->AddAttribute("inactive", "");
        line->SetPort(from->GetPort());
      } else {
        line->SetPort(0);
      }
    }
    ISdpMedia* last = answered->GetMedia(static_cast<unsigned>(positions[count - 1]));
    // The caller receives a reference of its own and has to release it, as with a line created by
    // the factory below.
    last->AddRef();
    *media = last;
    return 1;
  }
  ISdpMedia* from = missing >= 0 && static_cast<unsigned>(missing) < offered->GetMediaCount()
                        ? offered->GetMedia(static_cast<unsigned>(missing))
                        : nullptr;
  // The transport of a new line follows the offered one by its crypto attribute; without an
  // offered line at that position it is plain RTP/AVP.
  bool secure = from != nullptr && Has(from, "crypto");
  if (!ISdpFactory::GetSdpFactory()->CreateSdpMedia(type, secure ? "RTP/SAVP" : "RTP/AVP", media) ||
      *media == nullptr) {
    NEGO_LOG(ERR, "<ASSERT> exp:%s", "(*pp)");
    // The result is 1 here as well, so a caller has to test the media pointer and not just the
    // return value.
    return 1;
  }
  answer->AddMedia(*media);
  return 1;
}
