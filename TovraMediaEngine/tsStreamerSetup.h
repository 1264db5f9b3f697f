// What the audio and video streamers share in setting up a channel: the SRTP contexts built
// from the two key texts, and the transport addresses of a negotiated record. Called on the
// streamer's (application's) thread.
#ifndef TS_STREAMER_SETUP_H
#define TS_STREAMER_SETUP_H

#include "TsMediaTypes.h"
#include "ttController.h"

class ZTBuffer;
struct srtp_ctx_t_;

// Initialises libsrtp once per process (the stream manager at its construction, or the first
// keyed channel); whether that succeeded.
bool tsSrtpInit();

// Builds the send and receive contexts for an algorithm 0..3 from two 60-character hex texts
// (16-byte master key and 14-byte salt each); the key buffers are made when missing. Video
// keeps the default SRTCP policy for algorithms 1 and 2. RTCP has a send and a receive context
// of its own (same policies), so that no context is used by two threads. On failure (its log
// line) no context is left; 0 or -1.
int tsSrtpMakeContexts(int algorithm, bool video, bool sendRtcp, bool receiveRtcp, const char* sendKey,
                       const char* receiveKey, ZTBuffer** sendKeyBuffer, ZTBuffer** receiveKeyBuffer,
                       srtp_ctx_t_** send, srtp_ctx_t_** receive, srtp_ctx_t_** rtcpSend,
                       srtp_ctx_t_** rtcpReceive);

// The H.264 parameter sets of an fmtp sprop-parameter-sets value (RFC 6184 8.1: base64 NAL
// units, comma-separated) as Annex B units (four-byte start codes) into out. false, with one
// log line, for an empty or longer text (kSpropTextMax), bad base64, or a unit that is not a
// parameter set (types 7, 8, 13 and 15).
static const unsigned kSpropTextMax = 1024;
bool tsParameterSetsFromSprop(const char* text, ZTBuffer* out);

// The local and remote RTP addresses of the record (ports in network order), logged as
// "local IP %s, Remote IP %s".
void tsTransportAddresses(const TS_Media_TransportAddr& addr, TT_Address* local, TT_Address* remote);

#endif
