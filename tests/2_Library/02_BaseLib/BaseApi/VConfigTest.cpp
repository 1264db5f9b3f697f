#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "BaseApi/IVStream.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VSimpleCrypto.h"
#include "BaseTestUtil.h"
#include "VConfig.h"

namespace {

namespace fs = std::filesystem;
using basetest::LinesContaining;

std::string Str(const VString& s) { return std::string(s.GetConstData(), s.GetLength()); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string Scramble(const std::string& text) {
  VSimpleCrypto crypto;
  VString out;
  EXPECT_TRUE(crypto.Encrypt(reinterpret_cast<const unsigned char*>(text.data()),
                             static_cast<int>(text.size()), out));
  return Str(out);
}

// The clear text of scrambled text; "<rejected>" when it is not scrambled text.
std::string Unscramble(const std::string& text) {
  IVStream* stream = nullptr;
  EXPECT_TRUE(IBaseApi::GetBaseFactory()->CreateStream(&stream));
  VRefPtr<IVStream> holder(stream, true);
  VSimpleCrypto crypto;
  if (!crypto.Decrypt(text.c_str(), stream)) return "<rejected>";
  return std::string(reinterpret_cast<const char*>(stream->GetBasePtr()), stream->GetDataSize());
}

VRefPtr<VConfig> MakeConfig() {
  IVConfig* config = nullptr;
  EXPECT_TRUE(IBaseApi::GetBaseFactory()->CreateConfig(&config));
  return VRefPtr<VConfig>(static_cast<VConfig*>(config), true);
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qxplatform::LogCaptureClear();
    char tmpl[] = "/tmp/qx_config_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/tovra.ini";
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }

  // A new store reading this text from the test's file.
  VRefPtr<VConfig> LoadText(const std::string& text, bool* loaded = nullptr) {
    WriteFile(path_, text);
    VRefPtr<VConfig> config = MakeConfig();
    config->SetFileName(path_.c_str());
    bool ok = config->Load();
    if (loaded) *loaded = ok;
    return config;
  }

  // What Save writes for the store loaded from this text.
  std::string Resaved(const std::string& text) {
    VRefPtr<VConfig> config = LoadText(text);
    EXPECT_TRUE(config->Save());
    return ReadFile(path_);
  }

  std::string dir_;
  std::string path_;
};

struct FormatCase {
  const char* name;
  std::string file;
  std::string saved;
};

TEST_F(ConfigTest, LinesAreClassifiedByTheirFirstSpecialCharacter) {
  const FormatCase cases[] = {
      {"trimmed entry", "[S]\n  name \t=  value  \n", "[S]\nname=value\n\n"},
      {"value keeps further equals", "[S]\na=b=c\n", "[S]\na=b=c\n\n"},
      {"no inline comment", "[S]\nx = 1 ; note\n", "[S]\nx=1 ; note\n\n"},
      {"trimmed header", "  [  Sec  ]  trailing\nk=v\n", "[Sec]\nk=v\n\n"},
      {"header with closing bracket first", "[S]\n][x]\nk=v\n", "[S]\nk=v\n\n"},
      {"header without closing bracket", "[S]\n[x\nk=v\n", "[S]\nk=v\n\n"},
      {"comment before any header", ";top\n# hash\n[S]\nk=v\n", ";top\n; hash\n\n[S]\nk=v\n\n"},
      {"comment kept in place", "[S]\na=1\n; between \nb=2\n", "[S]\na=1\n; between \nb=2\n\n"},
      {"comment sign before equals", "[S]\nkey ; x = 1\n", "[S]\n; x = 1\n\n"},
      {"entries before the first header dropped", "a=1\n[S]\nb=2\n", "[S]\nb=2\n\n"},
      {"empty name dropped", "[S]\n = v\nk=\n", "[S]\nk=\n\n"},
      {"CRLF line ends", "[S]\r\nk = v\r\n", "[S]\nk=v\n\n"},
      {"only one CR dropped", "[S]\nk=v\r\r\n", "[S]\nk=v\n\n"},
      {"lone CR stays in the line", "[S]\na=1\rb=2\n", "[S]\na=1\rb=2\n\n"},
      {"last line without LF", "[S]\nk=v", "[S]\nk=v\n\n"},
      {"stray text and blank lines ignored", "[S]\n\nstray text\n   \nk=v\n", "[S]\nk=v\n\n"},
      {"reading stops at NUL", std::string("[S]\nk=v\n\0x=y\n", 13), "[S]\nk=v\n\n"},
      {"empty header listed, its entries dropped", "[]\nk=v\n;c\n", "[]\n;c\n\n"},
      {"same name twice keeps the first place", "[S]\na=1\nb=2\nA=3\n", "[S]\na=3\nb=2\n\n"},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(Resaved(c.file), c.saved) << c.name;
  }
}

TEST_F(ConfigTest, SavedFileLoadsBackToTheSameText) {
  const std::string file =
      ";header one\n"
      ";header two\n"
      "\n"
      "[SIP]\n"
      "HomeDomain=ims.example.com\n"
      ";comment in SIP\n"
      "@Password=" + Scramble("s3cret pass") + "\n"
      "Uri=sip:alice@ims.example.com\n"
      "\n"
      "[LOGGER]\n"
      "Level=DEBUG\n"
      "\n";
  std::string first = Resaved(file);
  EXPECT_EQ(first, file);
  EXPECT_EQ(Resaved(first), first);
}

TEST_F(ConfigTest, TrailingCarriageReturnsSettleAtTheFirstSave) {
  // Save ends lines with LF alone; any CR left at a line's end would be lost one at a time.
  const struct {
    const char* text;
    const char* saved;
  } cases[] = {
      {";top\r\r", ";top\n\n"},
      {";a\r\n[S]\r\nk=v\r\n;c\r\r\n", ";a\n\n[S]\nk=v\n;c\n\n"},
      {";mid\rdle\r", ";mid\rdle\n\n"},
  };
  for (const auto& c : cases) {
    std::string first = Resaved(c.text);
    EXPECT_EQ(first, c.saved) << c.text;
    EXPECT_EQ(Resaved(first), first) << c.text;
  }
}

TEST_F(ConfigTest, RepeatedHeaderNamesOneSectionListedAndSavedOnce) {
  VRefPtr<VConfig> config = LoadText("[S]\na=1\n[T]\nb=2\n[S]\nc=3\n");
  EXPECT_EQ(config->GetKeyCount(), 2);
  const char* order[] = {"S", "T"};
  for (int i = 0; i < 2; ++i) {
    VString name;
    ASSERT_TRUE(config->GetKeyName(i, name));
    EXPECT_EQ(Str(name), order[i]);
  }
  EXPECT_EQ(config->GetValueCount("S"), 2);
  EXPECT_EQ(config->AddKeyName("S"), 0);
  EXPECT_EQ(config->AddKeyName("T"), 1);
  EXPECT_EQ(config->GetKeyCount(), 2);
  ASSERT_TRUE(config->Save());
  EXPECT_EQ(ReadFile(path_), "[S]\na=1\nc=3\n\n[T]\nb=2\n\n");
  // After a section before it is deleted, its index is where it now stands.
  EXPECT_TRUE(config->DeleteKey("S"));
  EXPECT_EQ(config->AddKeyName("T"), 0);
  EXPECT_EQ(config->AddKeyName("S"), 1);
  EXPECT_EQ(config->GetKeyCount(), 2);
}

TEST_F(ConfigTest, RepeatedHeaderAddsOnlyCommentsTheSectionLacks) {
  const std::string block = "[S]\n;one\na=1\n;two\nb=2\n\n";
  // A repeated header, and a file saved with the section's block under each header.
  const std::string files[] = {"[S]\n;one\na=1\n[T]\n[S]\n;one\n;two\nb=2\n",
                               block + "[T]\n\n" + block};
  for (const std::string& file : files) {
    std::string saved = Resaved(file);
    EXPECT_EQ(saved, block + "[T]\n\n") << file;
    EXPECT_EQ(Resaved(saved), saved);
  }
}

// An 8 KB file that repeats one header before each key ("[S]", "kN=v", 13 bytes a pair) is
// one section of 630 keys, saved once as that section (each header had written the whole
// section once more: 3.9 MB saved).
TEST_F(ConfigTest, HeaderRepeatedBeforeEveryKeySavesAsOneSection) {
  std::string file;
  std::string section = "[S]\n";
  for (int i = 0; file.size() + 13 <= 8192; ++i) {
    std::string key = "k" + std::to_string(10000 + i) + "=v\n";
    file += "[S]\n" + key;
    section += key;
  }
  VRefPtr<VConfig> config = LoadText(file);
  EXPECT_EQ(config->GetKeyCount(), 1);
  EXPECT_EQ(config->GetValueCount("S"), 630);
  std::string saved = Resaved(file);
  // The sizes first: the text that was saved is too long to print.
  EXPECT_EQ(saved.size(), section.size() + 1);
  EXPECT_TRUE(saved == section + "\n");
  EXPECT_EQ(Resaved(saved), saved);
}

// 64 KB files of the two worst shapes: 5,553 sections of one key each, and 8,330 keys in one
// section (each key once more in upper case, which sets the same entry). Three loads and saves
// of each come back to the same text with every value found; looking each section and key up
// by a scan took over a second for the three passes in a release build.
TEST_F(ConfigTest, ThousandsOfSectionsOrKeysLoadAndSaveInLinearTime) {
  std::string sections;
  for (int i = 0; i < 5553; ++i) sections += "[s" + std::to_string(10000 + i) + "]\nk=v\n\n";
  std::string keys = "[S]\n";
  for (int i = 0; i < 8330; ++i) keys += "k" + std::to_string(100000 + i) + "=v\n";
  std::string upper = keys;
  std::string changed = "[S]\n";
  for (int i = 0; i < 8330; ++i) {
    upper += "K" + std::to_string(100000 + i) + "=w\n";
    changed += "k" + std::to_string(100000 + i) + "=w\n";
  }
  const struct {
    std::string file;
    std::string saved;
  } cases[] = {{sections, sections}, {keys, keys + "\n"}, {upper, changed + "\n"}};
  for (const auto& c : cases) {
    // Processor time: each save waits for its file to reach the disk, which says nothing of
    // the parser.
    std::clock_t begin = std::clock();
    std::string text = c.file;
    for (int pass = 0; pass < 3; ++pass) text = Resaved(text);
    double seconds = static_cast<double>(std::clock() - begin) / CLOCKS_PER_SEC;
    EXPECT_EQ(text, c.saved);
    EXPECT_LT(seconds, 3.0);
  }
  VRefPtr<VConfig> many = LoadText(sections);
  EXPECT_EQ(many->GetKeyCount(), 5553);
  VString value;
  EXPECT_TRUE(many->GetValue("s15552", "K", value));
  EXPECT_EQ(Str(value), "v");
  EXPECT_FALSE(many->GetValue("S15552", "k", value));
  // A key taken out of the middle: the keys behind it are still found, and it is not.
  VRefPtr<VConfig> one = LoadText(keys);
  EXPECT_TRUE(one->DeleteValue("S", "k104000"));
  EXPECT_FALSE(one->GetValue("S", "k104000", value));
  EXPECT_TRUE(one->GetValue("S", "K104001", value));
  EXPECT_TRUE(one->SetValue("S", "k108329", "z"));
  EXPECT_TRUE(one->GetValue("S", "k108329", value));
  EXPECT_EQ(Str(value), "z");
  EXPECT_EQ(one->GetValueCount("S"), 8329);
}

TEST_F(ConfigTest, EntryNamesIgnoreCaseAndSectionNamesDoNot) {
  VRefPtr<VConfig> config = LoadText("[Sip]\nHOMEDOMAIN=ims.example\n");
  VString value;
  EXPECT_TRUE(config->GetValue("Sip", "homedomain", value));
  EXPECT_EQ(Str(value), "ims.example");
  VString untouched("keep");
  EXPECT_FALSE(config->GetValue("SIP", "homedomain", untouched));
  EXPECT_FALSE(config->GetValue(" Sip", "homedomain", untouched));
  EXPECT_FALSE(config->GetValue("Sip", "other", untouched));
  EXPECT_EQ(Str(untouched), "keep");
  ASSERT_TRUE(config->SetValue("Sip", "HomeDomain", "new.example"));
  ASSERT_TRUE(config->Save());
  EXPECT_EQ(ReadFile(path_), "[Sip]\nHOMEDOMAIN=new.example\n\n");
}

TEST_F(ConfigTest, TypedReadersAndTheCurrentSection) {
  VRefPtr<VConfig> config = LoadText(
      "[N]\nplain=42\nsuffix=42abc\nnone=abc\nneg=-7\n"
      "[B]\none=1\nT=TRUE\nt=true\nyes=yes\nzero=0\nten=10\n");
  struct {
    const char* name;
    int value;
  } ints[] = {{"plain", 42}, {"suffix", 42}, {"none", 0}, {"neg", -7}};
  for (const auto& c : ints) {
    int out = 99;
    EXPECT_TRUE(config->GetValue("N", c.name, out)) << c.name;
    EXPECT_EQ(out, c.value) << c.name;
  }
  struct {
    const char* name;
    bool value;
  } bools[] = {{"one", true}, {"T", true},     {"t", true},
               {"yes", false}, {"zero", false}, {"ten", false}};
  for (const auto& c : bools) {
    bool out = !c.value;
    EXPECT_TRUE(config->GetValue("B", c.name, out)) << c.name;
    EXPECT_EQ(out, c.value) << c.name;
  }
  int missing = 5;
  EXPECT_FALSE(config->GetValue("N", "missing", missing));
  EXPECT_EQ(missing, 5);

  config->SetCurrentKey("N");
  EXPECT_STREQ(config->GetCurrentKey(), "N");
  int out = 0;
  EXPECT_TRUE(config->GetValue("plain", out));
  EXPECT_EQ(out, 42);
  ASSERT_TRUE(config->SetValue("count", 12));
  ASSERT_TRUE(config->SetValue("text", "abc"));
  VString text;
  EXPECT_TRUE(config->GetValue("count", text));
  EXPECT_EQ(Str(text), "12");
  EXPECT_TRUE(config->GetValue("N", "text", text));
  EXPECT_EQ(Str(text), "abc");
  ASSERT_TRUE(config->SetValue("N", "n", -2147483647 - 1));
  EXPECT_TRUE(config->GetValue("N", "n", text));
  EXPECT_EQ(Str(text), "-2147483648");
}

TEST_F(ConfigTest, EmptyNamesAreRefusedWithTheirLine) {
  VRefPtr<VConfig> config = MakeConfig();
  VString out("keep");
  const char* kLine =
      "VConfig::GetValue <<!keyName || keyName[0] == 0 || !valueName || valueName[0] == 0>>";
  EXPECT_FALSE(config->GetValue(nullptr, "a", out));
  EXPECT_FALSE(config->GetValue("", "a", out));
  EXPECT_FALSE(config->GetValue("S", nullptr, out));
  EXPECT_FALSE(config->GetValue("a", out));  // no current section
  EXPECT_EQ(LinesContaining("TsZIDAZIZ", kLine).size(), 4u);
  EXPECT_EQ(Str(out), "keep");

  const char* refused[][3] = {{nullptr, "n", "v"}, {"", "n", "v"},    {"S", nullptr, "v"},
                              {"S", "", "v"},      {"S", "n", nullptr}, {" \t", "n", "v"},
                              {"S", "  ", "v"}};
  for (const auto& r : refused) EXPECT_FALSE(config->SetValue(r[0], r[1], r[2]));
  EXPECT_EQ(config->GetKeyCount(), 0);
  ASSERT_TRUE(config->SetValue("  S  ", "  n  ", "  v  "));
  EXPECT_TRUE(config->GetValue("S", "n", out));
  EXPECT_EQ(Str(out), "v");
}

TEST_F(ConfigTest, SectionListAndEntryNames) {
  VRefPtr<VConfig> config = LoadText("[A]\n;c\nx=1\n;d\ny=2\n[a]\nz=3\n");
  VString name;
  EXPECT_FALSE(config->GetKeyName(-1, name));
  EXPECT_FALSE(config->GetKeyName(2, name));
  EXPECT_EQ(config->GetValueCount("A"), 2);
  EXPECT_EQ(config->GetValueCount("missing"), 0);
  ASSERT_TRUE(config->GetValueName("A", 1, name));
  EXPECT_EQ(Str(name), "y");
  EXPECT_FALSE(config->GetValueName("A", 2, name));
  EXPECT_FALSE(config->GetValueName("A", -1, name));

  EXPECT_EQ(config->AddKeyName("New"), 2);
  EXPECT_EQ(config->GetValueCount("New"), 0);
  EXPECT_TRUE(config->AddKeyComment("New", "note"));
  EXPECT_FALSE(config->AddKeyComment("missing", "note"));
  config->AddHeaderComment(" head");

  // The list entry goes by letter case ignored, the store only by the exact name.
  EXPECT_TRUE(config->DeleteKey("a"));
  EXPECT_EQ(config->GetKeyCount(), 2);
  ASSERT_TRUE(config->GetKeyName(0, name));
  EXPECT_EQ(Str(name), "a");
  EXPECT_EQ(config->GetValueCount("a"), 0);
  EXPECT_EQ(config->GetValueCount("A"), 2);
  EXPECT_FALSE(config->DeleteKey("none"));

  EXPECT_TRUE(config->DeleteValue(" A ", " X "));
  EXPECT_FALSE(config->DeleteValue("A", "x"));
  EXPECT_FALSE(config->DeleteValue("A", ""));
  ASSERT_TRUE(config->Save());
  EXPECT_EQ(ReadFile(path_), "; head\n\n[a]\n[New]\n;note\n\n");
}

TEST_F(ConfigTest, MissingOrEmptyFileLoadsNothing) {
  VRefPtr<VConfig> config = MakeConfig();
  config->SetFilePath((dir_ + "/nodir").c_str());
  config->SetFileName("absent.ini");
  ASSERT_TRUE(config->SetValue("S", "k", "v"));
  config->SetAutoSave(true);
  EXPECT_FALSE(config->Load());
  EXPECT_EQ(LinesContaining("TsZIDAZIZ", "Cant' open " + dir_ + "/nodir/absent.ini file").size(),
            1u);
  EXPECT_STREQ(config->GetFilePath(), "");
  EXPECT_STREQ(config->GetFileName(), "");
  EXPECT_FALSE(config->IsAutoSave());
  EXPECT_EQ(config->GetKeyCount(), 0);
  EXPECT_TRUE(FilesIn(dir_).empty());

  bool loaded = true;
  VRefPtr<VConfig> empty = LoadText("", &loaded);
  EXPECT_FALSE(loaded);
  EXPECT_EQ(LinesContaining("TsZIDAZIZ", "Config file " + path_ + " length == 0").size(), 1u);
}

TEST_F(ConfigTest, FullPathJoinsDirectoryAndName) {
  struct {
    const char* dir;
    const char* name;
    const char* full;
  } cases[] = {{"", "/etc/tovra.ini", "/etc/tovra.ini"},
               {"/data/", "tovra.ini", "/data/tovra.ini"},
               {"/data", "tovra.ini", "/data/tovra.ini"},
               {"/data", "sub/", "/data/sub"},
               {"/data//", "x//", "/data//x/"}};
  for (const auto& c : cases) {
    VRefPtr<VConfig> config = MakeConfig();
    config->SetFilePath(c.dir);
    config->SetFileName(c.name);
    EXPECT_EQ(Str(config->GetFullPath()), c.full) << c.dir << " + " << c.name;
  }
  VRefPtr<VConfig> config = MakeConfig();
  config->SetFilePath(dir_.c_str());
  config->SetFileName("in_dir.ini");
  ASSERT_TRUE(config->SetValue("S", "k", "v"));
  ASSERT_TRUE(config->Save());
  EXPECT_EQ(ReadFile(dir_ + "/in_dir.ini"), "[S]\nk=v\n\n");
  VRefPtr<VConfig> unnamed = MakeConfig();
  EXPECT_FALSE(unnamed->Save());
}

TEST_F(ConfigTest, AtEntriesHoldClearValuesAndLeaveScrambled) {
  VRefPtr<VConfig> config = LoadText("[SIP]\n@Password=" + Scramble("pa ss") + "\n");
  VString value;
  ASSERT_TRUE(config->GetValue("SIP", "@password", value));
  EXPECT_EQ(Str(value), "pa ss");

  // From the interface too, values of "@" entries arrive scrambled.
  ASSERT_TRUE(config->SetValue("SIP", "@Token", Scramble("  tok  ").c_str()));
  ASSERT_TRUE(config->GetValue("SIP", "@Token", value));
  EXPECT_EQ(Str(value), "tok");

  // Text that is not scrambled is kept (trimmed) and still leaves scrambled.
  ASSERT_EQ(Unscramble("pass=word"), "<rejected>");
  ASSERT_TRUE(config->SetValue("SIP", "@Plain", "  pass=word  "));
  ASSERT_TRUE(config->GetValue("SIP", "@Plain", value));
  EXPECT_EQ(Str(value), "pass=word");
  ASSERT_TRUE(config->SetValue("SIP", "@Empty", ""));
  ASSERT_TRUE(config->Save());

  std::string saved = ReadFile(path_);
  EXPECT_EQ(saved.find("pa ss"), std::string::npos);
  EXPECT_EQ(saved.find("pass=word"), std::string::npos);
  EXPECT_NE(saved.find("@Password=" + Scramble("pa ss") + "\n"), std::string::npos);
  EXPECT_NE(saved.find("@Plain=" + Scramble("pass=word") + "\n"), std::string::npos);
  EXPECT_NE(saved.find("@Empty=\n"), std::string::npos);

  VRefPtr<VConfig> again = LoadText(saved);
  ASSERT_TRUE(again->GetValue("SIP", "@Plain", value));
  EXPECT_EQ(Str(value), "pass=word");
  ASSERT_TRUE(again->GetValue("SIP", "@Token", value));
  EXPECT_EQ(Str(value), "tok");
}

TEST_F(ConfigTest, ScrambledFileStaysScrambled) {
  const std::string clear = ";note\n\n[SIP]\nUser=alice\n@Password=" + Scramble("pw") + "\n\n";
  VRefPtr<VConfig> config = LoadText(std::string(cryptoSign) + Scramble(clear));
  VString value;
  ASSERT_TRUE(config->GetValue("SIP", "User", value));
  EXPECT_EQ(Str(value), "alice");
  ASSERT_TRUE(config->GetValue("SIP", "@Password", value));
  EXPECT_EQ(Str(value), "pw");
  ASSERT_TRUE(config->SetValue("SIP", "User", "bob"));
  ASSERT_TRUE(config->Save());

  std::string saved = ReadFile(path_);
  ASSERT_EQ(saved.rfind(cryptoSign, 0), 0u);
  EXPECT_EQ(saved.find("bob"), std::string::npos);
  std::string expected = ";note\n\n[SIP]\nUser=bob\n@Password=" + Scramble("pw") + "\n\n";
  EXPECT_EQ(Unscramble(saved.substr(6)), expected);
  VRefPtr<VConfig> again = LoadText(saved);
  ASSERT_TRUE(again->GetValue("SIP", "User", value));
  EXPECT_EQ(Str(value), "bob");
}

TEST_F(ConfigTest, MarkerAloneOrUnreadableScrambledText) {
  // The marker alone is not scrambled content: plain text without entries.
  VRefPtr<VConfig> marker = LoadText("@enc01");
  EXPECT_EQ(marker->GetKeyCount(), 0);
  marker->SetValue("S", "k", "v");
  ASSERT_TRUE(marker->Save());
  EXPECT_EQ(ReadFile(path_), "[S]\nk=v\n\n");

  // Scrambled content that cannot be read loads as an empty store that stays scrambled.
  bool loaded = false;
  VRefPtr<VConfig> broken = LoadText("@enc01abc=def", &loaded);
  EXPECT_TRUE(loaded);
  EXPECT_EQ(broken->GetKeyCount(), 0);
  ASSERT_TRUE(broken->Save());
  EXPECT_EQ(ReadFile(path_), "@enc01");
  broken->SetValue("S", "k", "v");
  ASSERT_TRUE(broken->Save());
  std::string saved = ReadFile(path_);
  ASSERT_EQ(saved.rfind("@enc01", 0), 0u);
  EXPECT_EQ(Unscramble(saved.substr(6)), "[S]\nk=v\n\n");
}

TEST_F(ConfigTest, TriplesFillTheStoreAndKeepTheFile) {
  VRefPtr<VConfig> config = MakeConfig();
  config->SetFileName(path_.c_str());
  ASSERT_TRUE(config->SetValue("Old", "k", "v"));
  const std::string scrambled = Scramble("secret");
  const char* table[][3] = {
      {"SIP", "HomeDomain", "ims.example"},
      {"SIP", "@Password", scrambled.c_str()},
      {"", "k", "v"},
      {"SIP", nullptr, "v"},
      {"SIP", "k", nullptr},
      {"LOGGER", "Level", " DEBUG "},
      {"SIP", "homedomain", "replaced.example"},
  };
  ASSERT_TRUE(config->Load(table, 7));
  EXPECT_STREQ(config->GetFileName(), path_.c_str());
  EXPECT_EQ(config->GetKeyCount(), 2);
  EXPECT_EQ(config->GetValueCount("Old"), 0);
  VString value;
  ASSERT_TRUE(config->GetValue("SIP", "@Password", value));
  EXPECT_EQ(Str(value), "secret");
  ASSERT_TRUE(config->GetValue("LOGGER", "Level", value));
  EXPECT_EQ(Str(value), "DEBUG");
  ASSERT_TRUE(config->Save());
  EXPECT_EQ(ReadFile(path_), "[SIP]\nHomeDomain=replaced.example\n@Password=" + scrambled +
                                 "\n\n[LOGGER]\nLevel=DEBUG\n\n");
  EXPECT_FALSE(config->Load(nullptr, 1));
}

TEST_F(ConfigTest, AutoSaveWritesEveryChangeButLoadingNever) {
  VRefPtr<VConfig> config = MakeConfig();
  config->SetFileName(path_.c_str());
  config->SetAutoSave(true);
  ASSERT_TRUE(config->SetValue("S", "a", "1"));
  EXPECT_EQ(ReadFile(path_), "[S]\na=1\n\n");
  ASSERT_TRUE(config->DeleteValue("S", "a"));
  EXPECT_EQ(ReadFile(path_), "[S]\n\n");
  EXPECT_EQ(config->AddKeyName("T"), 1);
  EXPECT_EQ(ReadFile(path_), "[S]\n\n[T]\n\n");
  EXPECT_TRUE(config->AddKeyComment("T", "quiet"));  // no save
  EXPECT_EQ(ReadFile(path_), "[S]\n\n[T]\n\n");

  WriteFile(path_, "[F]\nk=v\n");
  ASSERT_TRUE(config->Load());  // Clear saves the old store first, the load switches it off
  EXPECT_FALSE(config->IsAutoSave());
  EXPECT_EQ(ReadFile(path_), "[S]\n\n[T]\n;quiet\n\n");
  EXPECT_EQ(config->GetKeyCount(), 2);

  config->SetAutoSave(true);
  ASSERT_TRUE(config->SetValue("U", "x", "y"));
  config.SafeRelease();  // the last change is saved once more on the way out
  EXPECT_EQ(ReadFile(path_), "[S]\n\n[T]\n;quiet\n\n[U]\nx=y\n\n");
}

TEST_F(ConfigTest, SavedFileIsReadableByItsOwnerOnly) {
  WriteFile(path_, "[S]\nk=old\n");
  ASSERT_EQ(chmod(path_.c_str(), 0644), 0);
  VRefPtr<VConfig> config = LoadText(ReadFile(path_));
  ASSERT_EQ(chmod(path_.c_str(), 0644), 0);
  ASSERT_TRUE(config->SetValue("S", "@Password", "x"));
  ASSERT_TRUE(config->Save());
  struct stat st;
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(FilesIn(dir_), std::vector<std::string>{"tovra.ini"});
}

// A file-size limit makes the writes fail as a full disk would, also for root.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_;
  sighandler_t oldHandler_;
};

TEST_F(ConfigTest, FailedWriteKeepsTheOldFile) {
  const std::string old = "[SIP]\nUser=alice\n";
  VRefPtr<VConfig> config = LoadText(old);
  ASSERT_TRUE(config->SetValue("SIP", "Long", std::string(4096, 'x').c_str()));
  {
    FileSizeLimit limit(64);
    EXPECT_FALSE(config->Save());
  }
  EXPECT_EQ(LinesContaining("TsZIDAZIZ", "Config file " + path_ + " write fail").size(), 1u);
  EXPECT_EQ(ReadFile(path_), old);
  EXPECT_EQ(FilesIn(dir_), std::vector<std::string>{"tovra.ini"});
  // The store is unchanged and the next save goes through.
  ASSERT_TRUE(config->Save());
  EXPECT_NE(ReadFile(path_).find("Long=xxxx"), std::string::npos);
}

TEST_F(ConfigTest, SaveThatCannotReplaceTheFileFails) {
  VRefPtr<VConfig> config = MakeConfig();
  ASSERT_TRUE(config->SetValue("S", "k", "v"));
  config->SetFileName((dir_ + "/missing/tovra.ini").c_str());
  EXPECT_FALSE(config->Save());
  EXPECT_EQ(LinesContaining("TsZIDAZIZ", "create fail").size(), 1u);

  // A folder in the file's place is neither replaced nor left with a stray file beside it.
  ASSERT_EQ(mkdir(path_.c_str(), 0700), 0);
  config->SetFileName(path_.c_str());
  EXPECT_FALSE(config->Save());
  EXPECT_EQ(LinesContaining("TsZIDAZIZ", "Config file " + path_ + " replace fail").size(), 1u);
  EXPECT_TRUE(fs::is_directory(path_));
  EXPECT_EQ(FilesIn(dir_), std::vector<std::string>{"tovra.ini"});
}

std::string RunPython(const std::string& script, const std::string& arg) {
  std::string scriptPath = arg + ".py";
  WriteFile(scriptPath, script);
  std::string command = "python3 " + scriptPath + " " + arg;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return "<python3 did not start>";
  std::string out;
  char buffer[512];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  int status = pclose(p);
  if (status != 0) out += "<python3 exit status " + std::to_string(status) + ">";
  return out;
}

TEST_F(ConfigTest, SavedFileIsReadByPythonConfigparser) {
  VRefPtr<VConfig> config = MakeConfig();
  config->SetFileName(path_.c_str());
  config->AddHeaderComment(" written by the store");
  ASSERT_TRUE(config->SetValue("SIP", "HomeDomain", "ims.example.com"));
  ASSERT_TRUE(config->SetValue("SIP", "Uri", "sip:alice@ims.example.com;transport=tcp"));
  ASSERT_TRUE(config->AddKeyComment("SIP", " a comment"));
  ASSERT_TRUE(config->SetValue("SIP", "Expr", "a=b"));
  ASSERT_TRUE(config->SetValue("SIP", "Empty", ""));
  ASSERT_TRUE(config->SetValue("LOGGER", "Level", "DEBUG"));
  ASSERT_TRUE(config->SetValue("LOGGER", "LogLength", 4096));
  ASSERT_TRUE(config->Save());

  const std::string script =
      "import configparser, sys\n"
      "c = configparser.ConfigParser(interpolation=None, strict=True)\n"
      "c.optionxform = str\n"
      "with open(sys.argv[1] + '.ini') as f:\n"
      "    c.read_file(f)\n"
      "for s in c.sections():\n"
      "    for k, v in c.items(s):\n"
      "        print(s + '|' + k + '|' + v)\n";
  fs::copy_file(path_, dir_ + "/check.ini");
  EXPECT_EQ(RunPython(script, dir_ + "/check"),
            "SIP|HomeDomain|ims.example.com\n"
            "SIP|Uri|sip:alice@ims.example.com;transport=tcp\n"
            "SIP|Expr|a=b\n"
            "SIP|Empty|\n"
            "LOGGER|Level|DEBUG\n"
            "LOGGER|LogLength|4096\n");
}

TEST_F(ConfigTest, FileWrittenByPythonConfigparserLoads) {
  const std::string script =
      "import configparser, sys\n"
      "c = configparser.ConfigParser(interpolation=None)\n"
      "c.optionxform = str\n"
      "c['SIP'] = {'HomeDomain': 'ims.example.com', 'Registrar': 'sip:ims.example.com'}\n"
      "c['CONFIG'] = {'AUTOSAVE': '0'}\n"
      "with open(sys.argv[1] + '.ini', 'w') as f:\n"
      "    c.write(f)\n";
  ASSERT_EQ(RunPython(script, dir_ + "/tovra"), "");
  VRefPtr<VConfig> config = MakeConfig();
  config->SetFileName(path_.c_str());
  ASSERT_TRUE(config->Load());
  VString value;
  ASSERT_TRUE(config->GetValue("SIP", "Registrar", value));
  EXPECT_EQ(Str(value), "sip:ims.example.com");
  ASSERT_TRUE(config->GetValue("CONFIG", "AUTOSAVE", value));
  EXPECT_EQ(Str(value), "0");
  EXPECT_EQ(config->GetKeyCount(), 2);
}

TEST_F(ConfigTest, PlaceholdersTakeThePublicUriAndItsDisplayPart) {
  struct {
    const char* uri;
    const char* value;
    const char* replaced;
  } cases[] = {
      {"sip:alice@ims.example", "<|PublicUri|>", "<sip:alice@ims.example>"},
      {"sip:alice@ims.example", "\"|DisplayName|\" <|PublicUri|>",
       "\"alice\" <sip:alice@ims.example>"},
      {"tel:+4912345", "|DisplayName|/|DisplayName|", "+4912345/+4912345"},
      {"bob@ims.example", "|DisplayName|", "bob"},
      {"@ims.example", "|DisplayName|", "@ims.example"},
      {"", "<|PublicUri|>", "<|PublicUri|>"},
      {"sip:alice@ims.example", "no placeholder", "no placeholder"},
  };
  for (const auto& c : cases) {
    VRefPtr<VConfig> config = MakeConfig();
    ASSERT_TRUE(config->SetValue("S", "k", c.value));
    config->SetPublicUri(c.uri);
    VString out;
    ASSERT_TRUE(config->GetReplaceValue("S", "k", out));
    EXPECT_EQ(Str(out), c.replaced) << c.uri << " " << c.value;
    ASSERT_TRUE(config->GetValue("S", "k", out));
    EXPECT_EQ(Str(out), c.value);
  }
  VRefPtr<VConfig> config = MakeConfig();
  VString out("keep");
  EXPECT_FALSE(config->GetReplaceValue("S", "missing", out));
  EXPECT_EQ(Str(out), "keep");
}

TEST_F(ConfigTest, DumpMasksSecretValues) {
  VRefPtr<VConfig> config = MakeConfig();
  ASSERT_TRUE(config->SetValue("SIP", "User", "alice"));
  ASSERT_TRUE(config->SetValue("SIP", "@Pin", "1234"));
  ASSERT_TRUE(config->SetValue("SIP", "UserPassWord", "hunter2"));
  qxplatform::LogCaptureClear();
  config->DumpConfig();
  EXPECT_EQ(LinesContaining("TsZIDAZIZ", "Enter VConfig::DumpConfig()").size(), 1u);
  EXPECT_EQ(LinesContaining("TsZIDAZIZ", "Section = SIP, Key = User, Value = alice").size(), 1u);
  EXPECT_EQ(LinesContaining("TsZIDAZIZ", "Section = SIP, Key = @Pin, Value = ").size(), 1u);
  EXPECT_EQ(LinesContaining("TsZIDAZIZ", "1234").size(), 0u);
  EXPECT_EQ(LinesContaining("TsZIDAZIZ", "hunter2").size(), 0u);
  EXPECT_EQ(LinesContaining("TsZIDAZIZ", "Leave VConfig::DumpConfig()").size(), 1u);
}

TEST_F(ConfigTest, ProviderIsReadOnceForTheProcess) {
  VRefPtr<VConfig> config = MakeConfig();
  EXPECT_FALSE(config->IsProvider(nullptr));
  EXPECT_EQ(LinesContaining("TsZIDAZIZ", "<Bad Param> (provider), ret:0(0x0)").size(), 1u);
  EXPECT_FALSE(config->IsProvider("Acme"));  // nothing configured yet: read again next time
  ASSERT_TRUE(config->SetValue("SERVICE", "PROVIDER", "Acme"));
  EXPECT_TRUE(config->IsProvider("ACME"));
  EXPECT_FALSE(config->IsProvider("Other"));
  ASSERT_TRUE(config->SetValue("SERVICE", "PROVIDER", "Other"));
  EXPECT_TRUE(config->IsProvider("acme"));
}

TEST_F(ConfigTest, StoreMayBeSharedBetweenThreads) {
  VRefPtr<VConfig> config = MakeConfig();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&config, t] {
      std::string section = "T" + std::to_string(t);
      for (int i = 0; i < 100; ++i) {
        config->SetValue(section.c_str(), ("k" + std::to_string(i)).c_str(), i);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(config->GetKeyCount(), 4);
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(config->GetValueCount(("T" + std::to_string(t)).c_str()), 100);
  }
}

TEST_F(ConfigTest, FactoryMakesIndependentStoresBesideTheProgramOne) {
  IBaseApi* factory = IBaseApi::GetBaseFactory();
  EXPECT_EQ(factory->GetConfig(), factory->GetConfig());
  VRefPtr<VConfig> own = MakeConfig();
  EXPECT_NE(static_cast<IVConfig*>(own.Get()), factory->GetConfig());
  EXPECT_FALSE(factory->CreateConfig(nullptr));
  EXPECT_EQ(LinesContaining("TsZIDAZIZ", "CreateConfig, config is NULL").size(), 1u);
}

}  // namespace
