// Test access to the system property stand-in.
#ifndef QX_PLATFORM_SYSTEM_PROPERTIES_TABLE_H
#define QX_PLATFORM_SYSTEM_PROPERTIES_TABLE_H

#include <string>

namespace qxplatform {

void SystemPropertySet(const std::string& name, const std::string& value);
void SystemPropertiesClear();

}  // namespace qxplatform

#endif
