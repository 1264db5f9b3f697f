// The JNI bridge of the peer-call API: the VM and class stored at load, and the bridge's
// callbacks that carry the API's events to the static methods of the Java class. The callbacks
// are declared here so that tests can fire them from threads of their own.
#ifndef QX_QUORVIX_CLIENT_SDK_JNI_H
#define QX_QUORVIX_CLIENT_SDK_JNI_H

#include <jni.h>

#define QX_QV_JAVA_CLASS "com/tovra/quorvix/QuorvixClientSdk"
#define QX_QV_JNI_LOG_TAG "QuorvixClientSdk_JNI"

namespace qxqvjni {

// The calling thread's environment at JNI 1.6 in *env (null when none): 1 when this call
// attached the thread (the caller detaches it), else 0.
int getEnv(JNIEnv** env);

void onRegisterState(int state);
void onRecvMessage(const char* from, const char* text);
void onCallIncoming(const char* remoteId, int callId, int callType);
void onCallState(const char* remoteUri, int callId, int state, int errorCode);
void onData(int callId, int direction, int channel, const void* data, unsigned int length);
void onSendMessageResult(const char* to, const char* text, int result);

// A Java string of the UTF-8 text (null: the empty text). Malformed bytes become U+FFFD, so a
// peer's text can never hand the VM an invalid string.
jstring newJavaString(JNIEnv* env, const char* text);

}  // namespace qxqvjni

#endif
