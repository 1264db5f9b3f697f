// Shared by the XML model tests: elements made through the factory, child-name lists, log
// look-ups and the debug heap's live total.
#ifndef QX_TESTS_XMLAPI_XMLTESTSUPPORT_H
#define QX_TESTS_XMLAPI_XMLTESTSUPPORT_H

#include <stdint.h>

#include <string>

#include "BaseApi/VNew.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "XmlApi/IXmlAttribute.h"
#include "XmlApi/IXmlElement.h"
#include "XmlApi/IXmlFactory.h"
#include "XmlApi/IXmlNamespace.h"
#include "android/log.h"
#include "android/log_capture.h"

namespace xmltest {

inline VRefPtr<IXmlElement> NewElement(const char* name) {
  IXmlElement* e = nullptr;
  IXmlFactory::GetXmlFactory()->CreateElement(name, &e);
  return VRefPtr<IXmlElement>(e, true);
}

inline VRefPtr<IXmlAttribute> NewAttribute(const char* name, const char* value,
                                           bool decode = false) {
  IXmlAttribute* a = nullptr;
  IXmlFactory::GetXmlFactory()->CreateAttribute(name, value, decode, &a);
  return VRefPtr<IXmlAttribute>(a, true);
}

// "a,b,a" for an element whose children are named a, b, a.
inline std::string ChildNames(const IXmlElement* e) {
  std::string s;
  for (uint32_t i = 0; i < e->GetElementCount(); ++i) {
    if (i) s += ',';
    s += e->GetElement(i)->GetName();
  }
  return s;
}

// Children named from a comma-separated list ("a,b,a"); each value is its position.
inline void AddChildren(IXmlElement* parent, const std::string& names) {
  size_t from = 0;
  int n = 0;
  while (from <= names.size()) {
    size_t comma = names.find(',', from);
    if (comma == std::string::npos) comma = names.size();
    std::string name = names.substr(from, comma - from);
    std::string value = std::to_string(n++);
    parent->AddElement(name.c_str(), value.c_str(), INDEX_LAST);
    from = comma + 1;
  }
}

inline std::string Str(const VString& s) {
  return std::string(s.GetConstData(), static_cast<size_t>(s.GetLength()));
}

// Lines of the Android log stand-in at error priority that contain text.
inline int ErrorLines(const std::string& text) {
  int n = 0;
  for (const qxplatform::LogLine& l : qxplatform::LogCaptureLines()) {
    if (l.prio == ANDROID_LOG_ERROR && l.text.find(text) != std::string::npos) ++n;
  }
  return n;
}

inline int AnyLines(const std::string& text) {
  int n = 0;
  for (const qxplatform::LogLine& l : qxplatform::LogCaptureLines()) {
    if (l.text.find(text) != std::string::npos) ++n;
  }
  return n;
}

inline int HeapLive() {
  int total = 0;
  IVMemAlloc_Get()->GetHeapSize(&total, nullptr);
  return total;
}

}  // namespace xmltest

#endif
