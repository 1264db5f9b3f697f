// INI configuration store: sections ("keys") of ordered name=value entries ("values"), read
// from and saved to a text file ("tovra.ini") or filled from {section, name, value} triples.
// The program's store is IBaseApi::GetConfig(), independent ones come from CreateConfig. Every
// operation on the content takes the store's recursive lock, so any thread may use it.
#ifndef BASEAPI_IVCONFIG_H
#define BASEAPI_IVCONFIG_H

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"

class IVLocker;

// The text a log line shows for a configuration value: masked where the name says it is a
// secret (it holds "password", or starts with '@'), the value itself otherwise.
const char* VConfigShownValue(const char* name, const char* value);

class IVConfig : public IRef {
 public:
  // For callers that need several operations as one.
  virtual IVLocker* GetLocker() = 0;
  // Directory of the file; empty when the name is a full path.
  virtual const char* GetFilePath() = 0;
  virtual void SetFilePath(const char* path) = 0;
  virtual const char* GetFileName() = 0;
  virtual void SetFileName(const char* name) = 0;
  // When on, every change is saved at once.
  virtual bool IsAutoSave() = 0;
  virtual void SetAutoSave(bool on) = 0;
  // Replaces the content with the file's; false (store empty) when it cannot be read.
  virtual bool Load() = 0;
  // Replaces the content with the rows {section, name, value}; rows that are refused are
  // skipped.
  virtual bool Load(const char* (*table)[3], int count) = 0;
  // Writes the whole store; the old file stays as it was unless every byte got written.
  virtual bool Save() = 0;
  virtual void Clear() = 0;

  // The section list (a section read twice from a file is listed twice).
  virtual int GetKeyCount() = 0;
  virtual bool GetKeyName(int index, VString& out) = 0;
  virtual int AddKeyName(const char* section) = 0;
  virtual bool DeleteKey(const char* section) = 0;
  // Entries of a section, comments not counted; 0 for a section that does not exist.
  virtual int GetValueCount(const char* section) = 0;
  virtual bool GetValueName(const char* section, int index, VString& out) = 0;
  // The section of the forms without one.
  virtual const char* GetCurrentKey() = 0;
  virtual void SetCurrentKey(const char* section) = 0;

  // Section names are exact, entry names ignore letter case. On false the out argument is
  // left as it was.
  virtual bool GetValue(const char* section, const char* name, VString& out) = 0;
  // With "|PublicUri|" and "|DisplayName|" filled in from SetPublicUri.
  virtual bool GetReplaceValue(const char* section, const char* name, VString& out) = 0;
  virtual bool GetValue(const char* name, VString& out) = 0;
  // The leading decimal integer of the value, 0 when it has none.
  virtual bool GetValue(const char* section, const char* name, int& out) = 0;
  virtual bool GetValue(const char* name, int& out) = 0;
  // True for "1" or "true" in any letter case.
  virtual bool GetValue(const char* section, const char* name, bool& out) = 0;
  // Adds or replaces an entry; names beginning with "@" take scrambled values.
  virtual bool SetValue(const char* section, const char* name, const char* value) = 0;
  virtual bool SetValue(const char* name, const char* value) = 0;
  virtual bool SetValue(const char* section, const char* name, int value) = 0;
  virtual bool SetValue(const char* name, int value) = 0;
  virtual void SetPublicUri(const char* uri) = 0;
  virtual bool DeleteValue(const char* section, const char* name) = 0;
  // Lists the store in the log; secret values are masked.
  virtual void DumpConfig() = 0;
  // Compares with [SERVICE] "PROVIDER", ignoring letter case.
  virtual bool IsProvider(const char* name) = 0;
};

#endif
