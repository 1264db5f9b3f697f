// Reaching Java from the media engine's own threads and from the Java threads that call in:
// the calling thread's environment, a class by name, and an attachment for one callback that
// detaches only a thread it attached itself. Lines go to the Android log under the given tag.
#ifndef TME_JNI_THREAD_H
#define TME_JNI_THREAD_H

#include <jni.h>

// The calling thread's environment at JNI 1.4; null (after "Get env Error %x  %x") when the
// thread is not attached or no VM is loaded.
JNIEnv* getMediaJNIEnv();
// A local reference to the class, or null after "Get Class Error"; a pending exception is
// cleared.
jclass getMediaJNIClass(JNIEnv* env, const char* name);
// Clears a pending exception; true when there was one.
bool TMEClearJavaException(JNIEnv* env);

// Attaches the current thread to gJavaVM for the lifetime of the object. A thread that is
// attached already (a Java thread inside a native) is used as it is and left attached:
// detaching it would cut it off the VM while Java frames are still on its stack.
class TMEJniAttach {
 public:
  explicit TMEJniAttach(const char* logTag);
  ~TMEJniAttach();
  TMEJniAttach(const TMEJniAttach&) = delete;
  TMEJniAttach& operator=(const TMEJniAttach&) = delete;

  // Null after "Fail to Attach Current Thread to JVM!" (or without a VM).
  JNIEnv* env() const { return m_env; }

 private:
  const char* m_tag;
  JNIEnv* m_env;
  bool m_attached;
};

// A static method of a Java class, looked up on the calling thread's environment for the
// bridges' TV_* / TA_* calls. False after "env is null", "Can't find class" or
// "<method> : Can't find method ID"; on success the caller deletes the class reference.
struct TMEJavaMethod {
  JNIEnv* env;
  jclass cls;
  jmethodID mid;
};
bool TMEFindJavaStatic(const char* className, const char* method, const char* signature, TMEJavaMethod* out);
#endif
