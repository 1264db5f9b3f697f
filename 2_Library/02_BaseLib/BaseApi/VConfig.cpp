#include "VConfig.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVStream.h"
#include "BaseApi/VLog.h"
#include "BaseApi/VNew.h"
#include "BaseApi/VSimpleCrypto.h"
#include "BaseApi/VTextRoom.h"
#include "QH_File.h"
#include "VConfigReads.h"
#include "VScopedLock.h"

namespace {

#define CONFIG_LOG(call, ...) V_LOG(call, "BaseApi", 1, 0xFFFFFFFFu, __VA_ARGS__)

constexpr const char kBlanks[] = " \t\r\n\v\f";
constexpr const char kMask[] = "********";

void Trim(VString& text) {
  text.TrimLeft(kBlanks);
  text.TrimRight(kBlanks);
}

bool Empty(const char* text) { return !text || !*text; }


std::string Lower(const char* text) {
  std::string lower(text ? text : "");
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// A section of up to this many entries is searched entry by entry; a larger one keeps an
// index of its names.
const uint32_t kIndexFrom = 16;

// The name index of a section, made when the section grows past kIndexFrom entries and after
// entries were taken out (positions behind them moved).
void Reindex(ConfigKey* key) {
  key->byName.clear();
  if (key->names.Size() < kIndexFrom) return;
  for (uint32_t i = 0; i < key->names.Size(); ++i) {
    if (!key->names[i].IsEmpty()) key->byName.emplace(Lower(key->names[i]), i);
  }
}

// Index of the first entry with this name (letter case ignored); comments never match.
int FindEntry(const ConfigKey* key, const char* name) {
  if (key->names.Size() < kIndexFrom) {
    for (uint32_t i = 0; i < key->names.Size(); ++i) {
      const VString& n = key->names[i];
      if (!n.IsEmpty() && n.CompareNoCase(name) == 0) return static_cast<int>(i);
    }
    return -1;
  }
  auto found = key->byName.find(Lower(name));
  return found == key->byName.end() ? -1 : static_cast<int>(found->second);
}

// Files the entry just appended at the end of the section in its index.
void IndexLast(ConfigKey* key) {
  uint32_t last = key->names.Size() - 1;
  if (last + 1 == kIndexFrom) {
    Reindex(key);
  } else if (last + 1 > kIndexFrom && !key->names[last].IsEmpty()) {
    key->byName.emplace(Lower(key->names[last]), last);
  }
}

// The descrambled text of a scrambled value; false when it is not one.
bool Descramble(const char* text, VString& out) {
  IVStream* stream = nullptr;
  if (!IBaseApi::GetBaseFactory()->CreateStream(&stream)) return false;
  VSimpleCrypto crypto;
  bool ok = crypto.Decrypt(text, stream);
  if (ok && stream->GetDataSize() > 0) {
    out = VString(reinterpret_cast<const char*>(stream->GetBasePtr()),
                  static_cast<int>(stream->GetDataSize()));
    // Text ends at its first NUL, as a file's does.
    out = VString(out.GetConstData());
  } else {
    out.Empty();
  }
  stream->Release();
  return ok;
}

// Writes every chunk and flushes it to the disk; false on the first short or failed write.
bool WriteAll(FILE* file, const VString* chunks, int count) {
  for (int i = 0; i < count; ++i) {
    uint32_t length = static_cast<uint32_t>(chunks[i].GetLength());
    if (length == 0) continue;
    int written = QH_FsWrite(chunks[i].GetConstData(), length, file);
    if (written < 0 || static_cast<uint32_t>(written) != length) return false;
  }
  if (QH_FsFlush(file) != 0) return false;
  return fsync(fileno(file)) == 0;
}

// Replaces the file at path by the chunks: they go to a new file of the same folder, readable
// by its owner only (it holds the SIP password), which is renamed over the old one once every
// byte is on the disk. Any failure leaves the old file as it was.
bool ReplaceFile(const VString& path, const VString* chunks, int count) {
  VString temp = path + ".XXXXXX";
  char* name = temp.GetBuffer(temp.GetLength());
  if (!name) return false;
  int fd = mkstemp(name);  // mode 0600, never an existing file
  if (fd < 0) {
    CONFIG_LOG(ERR, "Config file %s create fail", name);
    return false;
  }
  FILE* file = fdopen(fd, "wb");
  if (!file) {
    close(fd);
    QH_FsRemove(name);
    CONFIG_LOG(ERR, "Config file %s create fail", name);
    return false;
  }
  bool ok = WriteAll(file, chunks, count);
  if (QH_FsClose(file) != 0) ok = false;
  if (!ok) {
    QH_FsRemove(name);
    CONFIG_LOG(ERR, "Config file %s write fail", path.GetConstData());
    return false;
  }
  if (QH_FsRename(name, path) != 0) {
    QH_FsRemove(name);
    CONFIG_LOG(ERR, "Config file %s replace fail", path.GetConstData());
    return false;
  }
  return true;
}

// The display name in a URI: after its first ":" up to the next "@".
VString DisplayName(const VString& uri) {
  int colon = uri.Find(':');
  int start = colon < 0 ? 0 : colon + 1;
  int at = uri.Find('@', start);
  if (at <= 0) return uri.Mid(start);
  return uri.Mid(start, at - start);
}

}  // namespace

const char* VConfigShownValue(const char* name, const char* value) {
  if (!name) return value;
  if (name[0] == '@') return kMask;
  VString lower(name);
  lower.MakeLower();
  return lower.Find("password") >= 0 ? kMask : value;
}

VConfig::VConfig() {
  // The services a save uses must outlive the program's store, whose destruction may still
  // save (auto-save) and log.
  IBaseApi::GetBaseFactory()->GetLogger();
  IBaseApi::GetBaseFactory()->GetBase64();
  IBaseApi::GetBaseFactory()->CreateLocker(&_locker);
}

VConfig::~VConfig() { Clear(); }

VString VConfig::GetFullPath() const {
  VString full;
  if (_filePath.IsEmpty()) {
    full = _fileName;
  } else if (_filePath[_filePath.GetLength() - 1] == '/') {
    full = _filePath + _fileName;
  } else {
    full = _filePath + "/" + _fileName;
  }
  if (!full.IsEmpty() && full[full.GetLength() - 1] == '/') full = full.Left(full.GetLength() - 1);
  return full;
}

ConfigKey* VConfig::FindKey(const char* section) const {
  if (!section) return nullptr;
  auto found = _keys.find(section);
  return found == _keys.end() ? nullptr : found->second;
}

bool VConfig::HasComment(const char* section, const VString& text) const {
  ConfigKey* key = FindKey(section);
  return key && key->comments.count(text.GetConstData()) > 0;
}

void VConfig::AutoSave() {
  if (_autoSave) Save();
}

bool VConfig::Load() {
  CONFIG_LOG(INFO, "Enter VConfig::Load(). _fileName= %s", _fileName.GetConstData());
  Clear();
  VScopedLock lock(_locker.Get());
  VString full = GetFullPath();
  FILE* file = nullptr;
  if (full.IsEmpty() || QH_FsOpen(full, VOF_READ, &file) != 0) {
    _filePath.Empty();
    _fileName.Empty();
    _autoSave = false;
    CONFIG_LOG(WARN, "Cant' open %s file", full.GetConstData());
    return false;
  }
  int64_t size = QH_FsSeek(file, 0, VSEEK_END);
  QH_FsSeek(file, 0, VSEEK_BEGIN);
  if (size == 0) {
    QH_FsClose(file);
    CONFIG_LOG(ERR, "Config file %s length == 0", full.GetConstData());
    return false;
  }
  int64_t allocSize = (size + 4) & ~static_cast<int64_t>(3);
  char* buffer = nullptr;
  if (size > 0 && allocSize <= INT32_MAX) {
    buffer = static_cast<char*>(V_AllocDbg(static_cast<uint32_t>(allocSize), __FILE__, __LINE__));
  }
  if (!buffer) {
    QH_FsClose(file);
    CONFIG_LOG(ERR, "Config file %s Memory %d Bytes Alloc fail", full.GetConstData(),
               static_cast<int>(allocSize));
    return false;
  }
  memset(buffer, 0, static_cast<size_t>(allocSize));
  int64_t got = 0;
  while (got < size) {
    int n = QH_FsRead(buffer + got, static_cast<uint32_t>(size - got), file);
    if (n <= 0) break;
    got += n;
  }
  VString text(buffer);
  QH_SetFileLine(__FILE__, __LINE__);
  V_Free(buffer);

  int signLength = static_cast<int>(strlen(cryptoSign));
  if (text.GetLength() > signLength && strncmp(text, cryptoSign, signLength) == 0) {
    VString clear;
    if (!Descramble(text.GetConstData() + signLength, clear)) clear.Empty();
    text = clear;
    _encrypted = true;
  } else {
    _encrypted = false;
  }

  bool autoSave = _autoSave;
  _autoSave = false;
  VString section;
  // A header read again continues the section's one store: comments it already holds are not
  // added a second time (files saved before a repeated header named one section hold the
  // section's block once per header, each with the same comments).
  bool repeated = false;
  ConfigKey* store = nullptr;  // the section's, found once per header
  const char* line = text.GetConstData();
  while (*line) {
    const char* end = strchr(line, '\n');
    int length = end ? static_cast<int>(end - line) : static_cast<int>(strlen(line));
    const char* next = end ? end + 1 : line + length;
    // Every trailing CR goes, on the last line too: Save ends each line with LF alone, so
    // keeping any would change the text again at each load and save.
    while (length > 0 && line[length - 1] == '\r') --length;
    // The line is read where it lies: only the texts kept are copied out of it.
    const char* begin = line;
    const char* stop = line + length;
    line = next;

    const char* at = begin;
    while (at < stop && *at != ';' && *at != '#' && *at != '[' && *at != '=') ++at;
    if (at == stop) continue;
    char kind = *at;
    if (kind == ';' || kind == '#') {
      VString comment(at + 1, static_cast<int>(stop - at - 1));
      if (_keyNames.Empty()) {
        AddHeaderComment(comment);
      } else if (!repeated || !HasComment(section, comment)) {
        AddKeyComment(section, comment);
      }
    } else if (kind == '=') {
      VString name(begin, static_cast<int>(at - begin));
      VString value(at + 1, static_cast<int>(stop - at - 1));
      Trim(name);
      Trim(value);
      // Trimmed already: the texts go in as they are (Load's own lines, no copies).
      if (!section.IsEmpty() && !name.IsEmpty()) SetTrimmed(section, name, value, value, store);
    } else {
      const char* close = static_cast<const char*>(memchr(begin, ']', static_cast<size_t>(length)));
      if (!close || close < at) continue;
      VString name(at + 1, static_cast<int>(close - at - 1));
      Trim(name);
      repeated = FindKey(name) != nullptr;
      AddSection(name);
      section = name;
      store = FindKey(name);
    }
  }
  QH_FsClose(file);
  _autoSave = autoSave;
  return true;
}

bool VConfig::Load(const char* (*table)[3], int count) {
  CONFIG_LOG(INFO, "Enter VConfig::Load(). configNum= %d", count);
  Clear();
  VScopedLock lock(_locker.Get());
  if (!table && count > 0) return false;
  for (int i = 0; i < count; ++i) SetValue(table[i][0], table[i][1], table[i][2]);
  return true;
}

VString VConfig::BuildText() {
  // Thousands of small appends: room grows by doubling.
  VString text;
  for (uint32_t i = 0; i < _comments.Size(); ++i) {
    CONFIG_LOG(VERBOSE, "_comments[%d] len:%d", static_cast<int>(i), _comments[i].GetLength());
    CONFIG_LOG(VERBOSE, "  val:%s", _comments[i].GetConstData());
    VAppendText(text, ";");
    VAppendText(text, _comments[i]);
    VAppendText(text, "\n");
  }
  if (!_comments.Empty()) VAppendText(text, "\n");
  for (uint32_t i = 0; i < _keyNames.Size(); ++i) {
    VAppendText(text, "[");
    VAppendText(text, _keyNames[i]);
    VAppendText(text, "]\n");
    ConfigKey* key = FindKey(_keyNames[i]);
    if (!key) continue;
    for (uint32_t j = 0; j < key->names.Size(); ++j) {
      const VString& name = key->names[j];
      const VString& value = key->values[j];
      if (name.IsEmpty()) {
        VAppendText(text, ";");
        VAppendText(text, value);
        VAppendText(text, "\n");
        continue;
      }
      VAppendText(text, name);
      VAppendText(text, "=");
      VString scrambled;
      if (name[0] == '@' && VSimpleCrypto().Encrypt(
                                reinterpret_cast<const unsigned char*>(value.GetConstData()), -1,
                                scrambled)) {
        VAppendText(text, scrambled);
      } else {
        VAppendText(text, value);
      }
      VAppendText(text, "\n");
    }
    VAppendText(text, "\n");
  }
  return text;
}

bool VConfig::Save() {
  CONFIG_LOG(INFO, "Enter VConfig::Save(). _fileName= %s", _fileName.GetConstData());
  VScopedLock lock(_locker.Get());
  VString text = BuildText();
  VString full = GetFullPath();
  if (full.IsEmpty()) return false;
  if (_encrypted) {
    VString scrambled;
    VSimpleCrypto crypto;
    if (!text.IsEmpty()) {
      crypto.Encrypt(reinterpret_cast<const unsigned char*>(text.GetConstData()),
                     text.GetLength(), scrambled);
    }
    VString chunks[2] = {VString(cryptoSign), scrambled};
    return ReplaceFile(full, chunks, 2);
  }
  return ReplaceFile(full, &text, 1);
}

void VConfig::Clear() {
  CONFIG_LOG(DBG, "Enter VConfig::Clear(). _fileName= %s", _fileName.GetConstData());
  VScopedLock lock(_locker.Get());
  if (_autoSave) {
    _autoSave = false;
    Save();
  }
  _comments.Clear();
  _keyNames.Clear();
  for (auto& entry : _keys) V_DELETE(entry.second);
  _keys.clear();
  _sectionOrder.Clear();
}

int VConfig::GetKeyCount() {
  VScopedLock lock(_locker.Get());
  return static_cast<int>(_keyNames.Size());
}

bool VConfig::GetKeyName(int index, VString& out) {
  VScopedLock lock(_locker.Get());
  if (index < 0 || static_cast<uint32_t>(index) >= _keyNames.Size()) return false;
  out = _keyNames[static_cast<uint32_t>(index)];
  return true;
}

int VConfig::AddKeyName(const char* section) {
  if (!section) return -1;
  return AddSection(VString(section));
}

int VConfig::AddSection(const VString& section) {
  VScopedLock lock(_locker.Get());
  auto slot = _keys.try_emplace(std::string(section.GetConstData()), nullptr);
  if (!slot.second) {
    // A name listed already is that section (a file may repeat a header): listed once, so
    // it is saved once, and its index found where it was last seen.
    ConfigKey* key = slot.first->second;
    uint32_t at = key->listIndex;
    if (at >= _keyNames.Size() || _keyNames[at] != section) {
      for (at = 0; at < _keyNames.Size() && _keyNames[at] != section; ++at) {
      }
      if (at == _keyNames.Size() && !_keyNames.PushBack(section)) return -1;
      key->listIndex = at;
    }
    AutoSave();
    return static_cast<int>(at);
  }
  ConfigKey* key = V_NEW(ConfigKey);
  bool listed = key && _keyNames.PushBack(section);
  if (!listed || !_sectionOrder.PushBack(key)) {
    if (listed) _keyNames.PopBack();
    V_DELETE(key);
    _keys.erase(slot.first);
    return -1;
  }
  key->name = _keyNames[_keyNames.Size() - 1];  // the same text, shared
  key->listIndex = _keyNames.Size() - 1;
  slot.first->second = key;
  AutoSave();
  return static_cast<int>(key->listIndex);
}

bool VConfig::DeleteKey(const char* section) {
  if (!section) return false;
  VScopedLock lock(_locker.Get());
  bool found = false;
  for (uint32_t i = 0; i < _keyNames.Size(); ++i) {
    if (_keyNames[i].CompareNoCase(section) == 0) {
      _keyNames.RemoveAt(i);
      found = true;
      break;
    }
  }
  ConfigKey* key = FindKey(section);
  if (key) {
    _keys.erase(section);
    _sectionOrder.Remove(key);
    V_DELETE(key);
  }
  AutoSave();
  return found;
}

int VConfig::GetValueCount(const char* section) {
  VScopedLock lock(_locker.Get());
  ConfigKey* key = FindKey(section);
  if (!key) return 0;
  int count = 0;
  for (uint32_t i = 0; i < key->names.Size(); ++i) {
    if (!key->names[i].IsEmpty()) ++count;
  }
  return count;
}

bool VConfig::GetValueName(const char* section, int index, VString& out) {
  VScopedLock lock(_locker.Get());
  ConfigKey* key = FindKey(section);
  if (!key || index < 0) return false;
  int seen = 0;
  for (uint32_t i = 0; i < key->names.Size(); ++i) {
    if (key->names[i].IsEmpty()) continue;
    if (seen++ == index) {
      out = key->names[i];
      return true;
    }
  }
  return false;
}

namespace {

VConfigReadWatcher g_readWatcher = nullptr;
void* g_readWatcherUser = nullptr;

}  // namespace

void VConfigWatchReads(VConfigReadWatcher watcher, void* user) {
  g_readWatcher = watcher;
  g_readWatcherUser = user;
}

bool VConfig::GetValue(const char* section, const char* name, VString& out) {
  if (Empty(section) || Empty(name)) {
    CONFIG_LOG(ERR,
               "VConfig::GetValue <<!keyName || keyName[0] == 0 || !valueName || valueName[0] == "
               "0>>");
    return false;
  }
  if (g_readWatcher) g_readWatcher(section, name, g_readWatcherUser);
  VScopedLock lock(_locker.Get());
  ConfigKey* key = FindKey(section);
  if (!key) return false;
  int at = FindEntry(key, name);
  if (at < 0) return false;
  out = key->values[static_cast<uint32_t>(at)];
  return true;
}

bool VConfig::GetReplaceValue(const char* section, const char* name, VString& out) {
  VString value;
  if (!GetValue(section, name, value)) return false;
  if (!_publicUri.IsEmpty() &&
      (value.Find("|PublicUri|") >= 0 || value.Find("|DisplayName|") >= 0)) {
    value.Replace("|PublicUri|", _publicUri);
    value.Replace("|DisplayName|", DisplayName(_publicUri));
  }
  out = value;
  return true;
}

bool VConfig::GetValue(const char* name, VString& out) { return GetValue(_currentKey, name, out); }

bool VConfig::GetValue(const char* section, const char* name, int& out) {
  VString value;
  if (!GetValue(section, name, value)) return false;
  out = atoi(value);
  return true;
}

bool VConfig::GetValue(const char* name, int& out) { return GetValue(_currentKey, name, out); }

bool VConfig::GetValue(const char* section, const char* name, bool& out) {
  VString value;
  if (!GetValue(section, name, value)) return false;
  out = value == "1" || value.CompareNoCase("true") == 0;
  return true;
}

bool VConfig::SetValue(const char* section, const char* name, const char* value) {
  if (Empty(section) || Empty(name) || !value) return false;
  VString sectionText(section);
  VString nameText(name);
  VString valueText(value);
  Trim(sectionText);
  Trim(nameText);
  Trim(valueText);
  return SetTrimmed(sectionText, nameText, valueText, value);
}

bool VConfig::SetTrimmed(const VString& sectionText, const VString& nameText, VString valueText,
                         const char* value, ConfigKey* store) {
  if (sectionText.IsEmpty() || nameText.IsEmpty()) return false;

  VScopedLock lock(_locker.Get());
  ConfigKey* key = store ? store : FindKey(sectionText);
  if (!key) {
    if (AddKeyName(sectionText) < 0) return false;
    key = FindKey(sectionText);
    if (!key) return false;
  }
  if (nameText[0] == '@') {
    VString clear;
    if (Descramble(value, clear)) {
      Trim(clear);
      valueText = clear;
    }
  }
  int at = FindEntry(key, nameText);
  if (at >= 0) {
    key->values.SetAt(static_cast<uint32_t>(at), valueText);
  } else {
    if (!key->names.PushBack(nameText)) return false;
    if (!key->values.PushBack(valueText)) {
      key->names.PopBack();
      return false;
    }
    IndexLast(key);
  }
  AutoSave();
  return true;
}

bool VConfig::SetValue(const char* name, const char* value) {
  return SetValue(_currentKey, name, value);
}

bool VConfig::SetValue(const char* section, const char* name, int value) {
  char text[16];
  snprintf(text, sizeof text, "%d", value);
  return SetValue(section, name, text);
}

bool VConfig::SetValue(const char* name, int value) { return SetValue(_currentKey, name, value); }

bool VConfig::DeleteValue(const char* section, const char* name) {
  if (Empty(section) || Empty(name)) return false;
  VString sectionText(section);
  VString nameText(name);
  Trim(sectionText);
  Trim(nameText);
  if (sectionText.IsEmpty() || nameText.IsEmpty()) return false;
  VScopedLock lock(_locker.Get());
  bool removed = false;
  ConfigKey* key = FindKey(sectionText);
  if (key) {
    int at = FindEntry(key, nameText);
    if (at >= 0) {
      key->names.RemoveAt(static_cast<uint32_t>(at));
      key->values.RemoveAt(static_cast<uint32_t>(at));
      Reindex(key);
      removed = true;
    }
  }
  AutoSave();
  return removed;
}

void VConfig::DumpConfig() {
  CONFIG_LOG(DBG, "Enter VConfig::DumpConfig()");
  VScopedLock lock(_locker.Get());
  for (uint32_t i = 0; i < _sectionOrder.Size(); ++i) {
    ConfigKey* key = _sectionOrder[i];
    for (uint32_t j = 0; j < key->names.Size(); ++j) {
      const VString& name = key->names[j];
      const char* shown = VConfigShownValue(name.GetConstData(), key->values[j].GetConstData());
      CONFIG_LOG(DBG, "Section = %s, Key = %s, Value = %s", key->name.GetConstData(),
                 name.GetConstData(), shown);
    }
  }
  CONFIG_LOG(DBG, "Leave VConfig::DumpConfig()");
}

bool VConfig::IsProvider(const char* name) {
  if (!name) {
    V_LOG_BAD_PARAM_RET("BaseApi", 1, 0xFFFFFFFFu, "provider", false);
    return false;
  }
  // One provider per process, read from the first store asked.
  static VString provider;
  if (provider.IsEmpty()) GetValue("SERVICE", "PROVIDER", provider);
  return provider.CompareNoCase(name) == 0;
}

void VConfig::AddHeaderComment(const char* text) {
  if (!text) return;
  VScopedLock lock(_locker.Get());
  _comments.PushBack(VString(text));
}

bool VConfig::AddKeyComment(const char* section, const char* text) {
  if (!section || !text) return false;
  VScopedLock lock(_locker.Get());
  ConfigKey* key = FindKey(section);
  if (!key) return false;
  if (!key->names.PushBack(VString())) return false;
  if (!key->values.PushBack(VString(text))) {
    key->names.PopBack();
    return false;
  }
  key->comments.emplace(text);
  IndexLast(key);
  return true;
}
