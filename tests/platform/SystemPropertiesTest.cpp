#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sys/system_properties.h"
#include "sys/system_properties_table.h"

namespace {

TEST(SystemPropertiesStandIn, UnknownIsEmptyAndTableValuesAreRead) {
  qxplatform::SystemPropertiesClear();
  char v[PROP_VALUE_MAX];
  EXPECT_EQ(__system_property_get("net.dns1", v), 0);
  EXPECT_STREQ(v, "");
  qxplatform::SystemPropertySet("net.dns1", "127.0.0.53");
  EXPECT_EQ(__system_property_get("net.dns1", v), 10);
  EXPECT_STREQ(v, "127.0.0.53");
  qxplatform::SystemPropertySet("long", std::string(200, 'a'));
  EXPECT_EQ(__system_property_get("long", v), PROP_VALUE_MAX - 1);
  qxplatform::SystemPropertiesClear();
}

TEST(SystemPropertiesStandIn, FileNamedByEnvironmentIsRead) {
  qxplatform::SystemPropertiesClear();
  char path[] = "/tmp/qxpropsXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE* f = fdopen(fd, "w");
  std::fputs("# comment\nnet.dns2=127.0.0.2\nnet.dns22=wrong\n", f);
  std::fclose(f);
  setenv("QX_SYSTEM_PROPERTIES", path, 1);
  char v[PROP_VALUE_MAX];
  EXPECT_EQ(__system_property_get("net.dns2", v), 9);
  EXPECT_STREQ(v, "127.0.0.2");
  EXPECT_EQ(__system_property_get("net.dns", v), 0);
  unsetenv("QX_SYSTEM_PROPERTIES");
  std::remove(path);
}

}  // namespace
