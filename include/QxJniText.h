// A Java string's UTF-8 text for the length of a native call, shared by the JNI bridges of both
// libraries (each compiles its own hidden copy).
#ifndef QX_JNI_TEXT_H
#define QX_JNI_TEXT_H

#include <jni.h>

// Null for a null string, unless a stand-in text is given for that case.
class QxJniText {
 public:
  QxJniText(JNIEnv* env, jstring s, const char* ifNull = nullptr)
      : m_env(env), m_s(s), m_utf(s ? env->GetStringUTFChars(s, nullptr) : nullptr), m_text(m_utf ? m_utf : ifNull) {}
  ~QxJniText() {
    if (m_utf) m_env->ReleaseStringUTFChars(m_s, m_utf);
  }
  QxJniText(const QxJniText&) = delete;
  QxJniText& operator=(const QxJniText&) = delete;
  const char* get() const { return m_text; }

 private:
  JNIEnv* m_env;
  jstring m_s;
  const char* m_utf;
  const char* m_text;
};

#endif
