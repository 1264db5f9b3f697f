// What the audio and video send and receive paths share when they are opened: the check of
// what a path works with, the path's recursive lock, and the receive paths' SRTP removal.
#ifndef TS_MEDIA_PATH_H
#define TS_MEDIA_PATH_H

class ZTBuffer;
class ZTMutex;
struct srtp_ctx_t_;

// One log line for the first missing of the RTP, codec and transport controllers and the RTCP
// session; 0 or -1.
int tsPathCheckParts(const void* rtp, const void* codec, const void* transport, const void* rtcp);
// The running path's message for the first missing of the same four parts, or null.
const char* tsPathMissingPart(const void* rtp, const void* codec, const void* transport, const void* rtcp);
// Makes the path's recursive lock when it has none; 0 or -1 ("m_Mutex alloc fail").
int tsPathMakeMutex(ZTMutex** mutex);
// A received SRTP packet unprotected in the path's own work buffer (grown when needed), never
// in the caller's packet, which is only lent for reading. The plain packet and its length in
// *length, or null ("Fail to decrypt an RTP packet" logged).
const void* tsPathUnprotect(srtp_ctx_t_* ctx, ZTBuffer* work, const void* packet, int* length);

#endif
