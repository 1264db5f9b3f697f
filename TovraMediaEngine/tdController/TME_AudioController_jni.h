// The Java audio bridge: the TA_* functions through which the device controller's Java-side
// audio path starts and stops the application's microphone and speaker (Java class
// com/tovra/tme/AudioController), and the natives through which Java hands in recorded buffers
// and asks for speaker frames. Called on Java threads or threads attached to Java.
#ifndef TME_AUDIO_CONTROLLER_JNI_H
#define TME_AUDIO_CONTROLLER_JNI_H

#include <jni.h>

#include "QxExport.h"

#define TME_AUDIO_JAVA_CLASS "com/tovra/tme/AudioController"

// 1 when the Java call was made (starts), the Java result (stops, buffer size), 0 when a Java
// step is missing.
int TA_MIC_Start(int rate);
int TA_MIC_Stop();
int TA_Get_MIC_Buffersize(int rate);
int TA_SPK_Start(int device, int rate);
int TA_SPK_Stop(int device);

QX_C_API jint JNICALL Java_com_tovra_tme_AudioController_OnMICInput(JNIEnv* env, jclass, jbyteArray buffer,
                                                                    jint size);
QX_C_API jint JNICALL Java_com_tovra_tme_AudioController_OnSPKInput(JNIEnv* env, jclass, jint device,
                                                                    jbyteArray buffer);

#endif
