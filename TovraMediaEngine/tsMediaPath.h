// What the audio and video send and receive paths share when they are opened: the check of
// the parts a path works with, and the path's recursive lock.
#ifndef TS_MEDIA_PATH_H
#define TS_MEDIA_PATH_H

class ZTMutex;

// One log line for the first missing of the RTP, codec and transport controllers and the RTCP
// session; 0 or -1.
int tsPathCheckParts(const void* rtp, const void* codec, const void* transport, const void* rtcp);
// The running path's message for the first missing of the same four parts, or null.
const char* tsPathMissingPart(const void* rtp, const void* codec, const void* transport, const void* rtcp);
// Makes the path's recursive lock when it has none; 0 or -1 ("m_Mutex alloc fail").
int tsPathMakeMutex(ZTMutex** mutex);

#endif
