// The INI configuration store behind IBaseApi::GetConfig and CreateConfig.
#ifndef BASEAPI_VCONFIG_H
#define BASEAPI_VCONFIG_H

#include <stdint.h>

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "BaseApi/IVConfig.h"
#include "BaseApi/IVLocker.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"

// The entries of one section as two parallel lists; an empty name marks a comment line whose
// text is the value. Names are found through an index by their lower-case text and comments
// through the set of their texts, so a file of thousands of keys loads in linear time.
struct ConfigKey {
  VString name;
  Vector<VString> names;
  Vector<VString> values;
  std::unordered_map<std::string, uint32_t> byName;  // lower-case name: its first entry
  std::unordered_set<std::string> comments;
  uint32_t listIndex = 0;  // where the name stood in the section list when last looked up
};

class VConfig : public IVConfig {
 public:
  VConfig();
  ~VConfig() override;
  VConfig(const VConfig&) = delete;
  VConfig& operator=(const VConfig&) = delete;

  IVLocker* GetLocker() override { return _locker.Get(); }
  const char* GetFilePath() override { return _filePath; }
  void SetFilePath(const char* path) override { _filePath = path; }
  const char* GetFileName() override { return _fileName; }
  void SetFileName(const char* name) override { _fileName = name; }
  bool IsAutoSave() override { return _autoSave; }
  void SetAutoSave(bool on) override { _autoSave = on; }
  bool Load() override;
  bool Load(const char* (*table)[3], int count) override;
  bool Save() override;
  void Clear() override;

  int GetKeyCount() override;
  bool GetKeyName(int index, VString& out) override;
  int AddKeyName(const char* section) override;
  bool DeleteKey(const char* section) override;
  int GetValueCount(const char* section) override;
  bool GetValueName(const char* section, int index, VString& out) override;
  const char* GetCurrentKey() override { return _currentKey; }
  void SetCurrentKey(const char* section) override { _currentKey = section; }

  bool GetValue(const char* section, const char* name, VString& out) override;
  bool GetReplaceValue(const char* section, const char* name, VString& out) override;
  bool GetValue(const char* name, VString& out) override;
  bool GetValue(const char* section, const char* name, int& out) override;
  bool GetValue(const char* name, int& out) override;
  bool GetValue(const char* section, const char* name, bool& out) override;
  bool SetValue(const char* section, const char* name, const char* value) override;
  bool SetValue(const char* name, const char* value) override;
  bool SetValue(const char* section, const char* name, int value) override;
  bool SetValue(const char* name, int value) override;
  void SetPublicUri(const char* uri) override { _publicUri = uri; }
  bool DeleteValue(const char* section, const char* name) override;
  void DumpConfig() override;
  bool IsProvider(const char* name) override;

  void AddHeaderComment(const char* text);
  bool AddKeyComment(const char* section, const char* text);

  // Directory and name joined as Load and Save use them.
  VString GetFullPath() const;

 private:
  ConfigKey* FindKey(const char* section) const;
  // AddKeyName of a text held already (shared, not copied).
  int AddSection(const VString& section);
  // SetValue of texts trimmed already; value is the text as given (what an "@" name
  // descrambles); store, when given, is the section's (found by the caller).
  bool SetTrimmed(const VString& section, const VString& name, VString valueText,
                  const char* value, ConfigKey* store = nullptr);
  bool HasComment(const char* section, const VString& text) const;
  // The file's text as Save writes it (before the whole-file scrambling).
  VString BuildText();
  void AutoSave();

  VRefPtr<IVLocker> _locker;
  VString _filePath;
  VString _fileName;
  VString _currentKey;
  Vector<VString> _comments;
  Vector<VString> _keyNames;
  // Each section's one store, by its exact name; _sectionOrder lists the stores in the order
  // they were made.
  std::unordered_map<std::string, ConfigKey*> _keys;
  Vector<ConfigKey*> _sectionOrder;
  bool _encrypted = false;
  bool _autoSave = false;
  VString _publicUri;
};

#endif
