#include "sys/system_properties.h"
#include "sys/system_properties_table.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

namespace {

struct Table {
  std::mutex lock;
  std::map<std::string, std::string> values;
};

Table& table() {
  static Table* t = new Table;
  return *t;
}

// The file is read at each look-up: tests and users may change it while the process runs.
bool lookupFile(const std::string& name, std::string& out) {
  const char* path = std::getenv("QX_SYSTEM_PROPERTIES");
  if (!path || !*path) return false;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t eq = line.find('=');
    if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
    if (line.compare(0, eq, name) == 0 && eq == name.size()) {
      out = line.substr(eq + 1);
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int __system_property_get(const char* name, char* value) {
  if (!value) return 0;
  value[0] = '\0';
  if (!name) return 0;
  std::string found;
  bool have = false;
  {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.values.find(name);
    if (it != t.values.end()) {
      found = it->second;
      have = true;
    }
  }
  if (!have && !lookupFile(name, found)) return 0;
  size_t n = found.size() < PROP_VALUE_MAX - 1 ? found.size() : PROP_VALUE_MAX - 1;
  std::memcpy(value, found.data(), n);
  value[n] = '\0';
  return static_cast<int>(n);
}

namespace qxplatform {

void SystemPropertySet(const std::string& name, const std::string& value) {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  t.values[name] = value;
}

void SystemPropertiesClear() {
  Table& t = table();
  std::lock_guard<std::mutex> g(t.lock);
  t.values.clear();
}

}  // namespace qxplatform
