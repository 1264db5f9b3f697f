// System property stand-in: the call shape the network code uses to read values such as the
// DNS servers. Values come from a table that tests set (system_properties_table.h) and from the
// file named by QX_SYSTEM_PROPERTIES ("name=value" lines); everything is empty by default.
#ifndef QX_PLATFORM_SYSTEM_PROPERTIES_H
#define QX_PLATFORM_SYSTEM_PROPERTIES_H

#define PROP_NAME_MAX 32
#define PROP_VALUE_MAX 92

#ifdef __cplusplus
extern "C" {
#endif

// Copies the value (at most PROP_VALUE_MAX bytes with its NUL) and returns its length;
// an unknown name gives "" and 0.
int __system_property_get(const char* name, char* value);

#ifdef __cplusplus
}
#endif

#endif
