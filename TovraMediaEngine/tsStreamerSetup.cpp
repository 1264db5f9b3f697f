#include "tsStreamerSetup.h"

#include <arpa/inet.h>
#include <srtp2/srtp.h>
#include <stdio.h>
#include <string.h>

#include <mutex>

#include "ZTBuffer.h"
#include "ZTLogger.h"

namespace {

const unsigned kKeyTextLength = 60;
const unsigned kKeyLength = 30;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Exactly 60 hex characters into 30 bytes; false on any other character.
bool HexToKey(const char* text, qx_u8* out) {
  for (unsigned i = 0; i < kKeyLength; ++i) {
    const int hi = HexValue(text[2 * i]);
    const int lo = HexValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<qx_u8>(hi << 4 | lo);
  }
  return true;
}

bool KeyBuffer(ZTBuffer** buffer, const char* failure) {
  if (!*buffer) *buffer = new ZTBuffer();
  if (!(*buffer)->get() && !(*buffer)->alloc(kKeyLength, true)) {
    ZT_LOGE("%s", failure);
    return false;
  }
  return true;
}

// The value of a base64 character (RFC 4648 4), or -1.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// One base64 unit of length n (padding optional) appended to out at *at; false when malformed.
bool DecodeBase64(const char* s, size_t n, qx_u8* out, size_t* at) {
  while (n > 0 && s[n - 1] == '=') --n;
  if (n == 0 || n % 4 == 1) return false;
  qx_u32 bits = 0;
  int held = 0;
  for (size_t i = 0; i < n; ++i) {
    const int v = Base64Value(s[i]);
    if (v < 0) return false;
    bits = bits << 6 | static_cast<qx_u32>(v);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out[(*at)++] = static_cast<qx_u8>(bits >> held);
    }
  }
  return true;
}

void AddressText(qx_u32 family, const qx_u8* addr, char* out, socklen_t size) {
  if (!inet_ntop(family == TS_MEDIA_IPV6 ? AF_INET6 : AF_INET, addr, out, size)) snprintf(out, size, "?");
}

}  // namespace

bool tsSrtpInit() {
  // Once: a second srtp_init runs libsrtp's self-tests again (tens of ms) and fails, which
  // delayed the first keyed channel's start past the peer's first pictures.
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = srtp_init() == srtp_err_status_ok; });
  return ready;
}

int tsSrtpMakeContexts(int algorithm, bool video, bool sendRtcp, bool receiveRtcp, const char* sendKey,
                       const char* receiveKey, ZTBuffer** sendKeyBuffer, ZTBuffer** receiveKeyBuffer,
                       srtp_ctx_t_** send, srtp_ctx_t_** receive, srtp_ctx_t_** rtcpSend,
                       srtp_ctx_t_** rtcpReceive) {
  *send = nullptr;
  *receive = nullptr;
  *rtcpSend = nullptr;
  *rtcpReceive = nullptr;
  if (!sendKey || strlen(sendKey) != kKeyTextLength) {
    ZT_LOGE("tx_hex_maxter_salt must be 60bytes hex string");
    return -1;
  }
  if (!receiveKey || strlen(receiveKey) != kKeyTextLength) {
    ZT_LOGE("rx_hex_maxter_salt must be 60bytes hex string");
    return -1;
  }
  if (!KeyBuffer(sendKeyBuffer, "tx. key alloc fail") || !KeyBuffer(receiveKeyBuffer, "rx. key alloc fail")) return -1;
  if (!HexToKey(sendKey, (*sendKeyBuffer)->get())) {
    ZT_LOGE("Invalid hex character in the tx_hex_master_salt");
    return -1;
  }
  if (!HexToKey(receiveKey, (*receiveKeyBuffer)->get())) {
    ZT_LOGE("Invalid hex character in the rx_hex_master_salt");
    return -1;
  }
  if (!tsSrtpInit()) ZT_LOGE("srtp_init fail");
  srtp_policy_t policies[2];
  memset(policies, 0, sizeof(policies));
  srtp_sec_serv_t services = sec_serv_conf_and_auth;
  for (srtp_policy_t& p : policies) {
    switch (algorithm) {
      case TS_MEDIA_SRTP_AES_CM_128_HMAC_SHA1_80:
        srtp_crypto_policy_set_rtp_default(&p.rtp);
        srtp_crypto_policy_set_rtcp_default(&p.rtcp);
        break;
      case TS_MEDIA_SRTP_AES_CM_128_HMAC_SHA1_32:
        srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32(&p.rtp);
        if (video) {
          srtp_crypto_policy_set_rtcp_default(&p.rtcp);
        } else {
          srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32(&p.rtcp);
        }
        break;
      case TS_MEDIA_SRTP_AES_CM_128_NULL_AUTH:
        srtp_crypto_policy_set_aes_cm_128_null_auth(&p.rtp);
        if (video) {
          srtp_crypto_policy_set_rtcp_default(&p.rtcp);
        } else {
          srtp_crypto_policy_set_aes_cm_128_null_auth(&p.rtcp);
        }
        services = sec_serv_conf;
        break;
      case TS_MEDIA_SRTP_NULL_CIPHER_HMAC_SHA1_80:
        srtp_crypto_policy_set_null_cipher_hmac_sha1_80(&p.rtp);
        srtp_crypto_policy_set_null_cipher_hmac_sha1_80(&p.rtcp);
        services = sec_serv_auth;
        break;
      default:
        ZT_LOGE("invalid algorithm");
        return -1;
    }
  }
  if (algorithm == TS_MEDIA_SRTP_AES_CM_128_HMAC_SHA1_32 || algorithm == TS_MEDIA_SRTP_AES_CM_128_NULL_AUTH) {
    if (video) {
      ZT_LOGI("SRTCP algorithm is set to AES_CM_128_HMAC_SHA1_80");
      ZT_LOGI("See Section 7.5 of RFC 3711");
    } else {
      ZT_LOGW("This algorithm is NOT RECOMMENDED for RTCP");
      ZT_LOGW("See Section 7.5 of RFC 3711");
    }
  } else if (algorithm == TS_MEDIA_SRTP_NULL_CIPHER_HMAC_SHA1_80) {
    ZT_LOGW("This policy is NOT RECOMMENDED");
  }
  srtp_policy_t& out = policies[0];
  srtp_policy_t& in = policies[1];
  out.rtp.sec_serv = services;
  out.rtcp.sec_serv = sendRtcp ? services : sec_serv_none;
  out.ssrc.type = ssrc_any_outbound;
  out.key = (*sendKeyBuffer)->get();
  in.rtp.sec_serv = services;
  in.rtcp.sec_serv = receiveRtcp ? services : sec_serv_none;
  in.ssrc.type = ssrc_any_inbound;
  in.key = (*receiveKeyBuffer)->get();
  // RTCP gets contexts of its own: the RTP paths use theirs on other threads.
  struct Made {
    srtp_ctx_t_** context;
    srtp_policy_t* policy;
    const char* failure;
  } made[] = {{send, &out, "Fail to create tx. SRTP context"},
              {receive, &in, "Fail to create rx. SRTP context"},
              {rtcpSend, &out, "Fail to create tx. SRTP context"},
              {rtcpReceive, &in, "Fail to create rx. SRTP context"}};
  for (Made& m : made) {
    if (srtp_create(m.context, m.policy) == srtp_err_status_ok) continue;
    ZT_LOGE("%s", m.failure);
    *m.context = nullptr;
    for (Made& d : made) {
      if (*d.context) srtp_dealloc(*d.context);
      *d.context = nullptr;
    }
    return -1;
  }
  return 0;
}

bool tsParameterSetsFromSprop(const char* text, ZTBuffer* out) {
  const size_t n = text ? strnlen(text, kSpropTextMax + 1) : 0;
  if (n == 0 || n > kSpropTextMax || !out) {
    ZT_LOGW("sprop-parameter-sets of %u characters refused", static_cast<unsigned>(n));
    return false;
  }
  // Each unit of k characters holds at most 3k/4 bytes; with its start code, at most 4 + k.
  qx_u8 units[kSpropTextMax + 4 * (kSpropTextMax / 2 + 1)];
  size_t at = 0;
  for (size_t start = 0; start <= n;) {
    const char* comma = static_cast<const char*>(memchr(text + start, ',', n - start));
    const size_t end = comma ? static_cast<size_t>(comma - text) : n;
    const size_t unit = at + 4;
    units[at] = units[at + 1] = units[at + 2] = 0;
    units[at + 3] = 1;
    at += 4;
    if (!DecodeBase64(text + start, end - start, units, &at)) {
      ZT_LOGW("sprop-parameter-sets refused: bad base64");
      return false;
    }
    const int type = units[unit] & 0x1F;
    if ((units[unit] & 0x80) || (type != 7 && type != 8 && type != 13 && type != 15)) {
      ZT_LOGW("sprop-parameter-sets refused: NAL unit type %d", type);
      return false;
    }
    start = end + 1;
  }
  qx_u8* copy = out->alloc(static_cast<qx_u32>(at), false);
  if (!copy || !out->setSize(static_cast<qx_u32>(at))) return false;
  memcpy(copy, units, at);
  return true;
}

void tsTransportAddresses(const TS_Media_TransportAddr& a, TT_Address* local, TT_Address* remote) {
  memset(local, 0, sizeof(*local));
  local->ipVersion = a.ipVersion;
  memcpy(local->addr, a.localAddr, sizeof(local->addr));
  local->port = htons(a.localPort);
  memset(remote, 0, sizeof(*remote));
  remote->ipVersion = a.ipVersion;
  memcpy(remote->addr, a.remoteAddr, sizeof(remote->addr));
  remote->port = htons(a.remotePort);
  char l[INET6_ADDRSTRLEN], r[INET6_ADDRSTRLEN];
  AddressText(a.ipVersion, a.localAddr, l, sizeof(l));
  AddressText(a.ipVersion, a.remoteAddr, r, sizeof(r));
  ZT_LOGI("local IP %s, Remote IP %s", l, r);
}
