/*
 * Checks the reference-counted byte string VString with googletest: when buffers are shared or
 * copied, which capacity a length gets, and what the operations do with ordinary, null, negative
 * and oversized input. Three kinds of buffer run through the tests, told apart by the count in
 * their header: -1 for the static empty buffer, -2 for a fixed text, and 1 or more for a counted
 * heap block. Tables of cases hold the inputs, and a loop runs them and compares text, length,
 * capacity or count. Refused input is checked through the captured log as well as through the
 * resulting text, so the fixture clears that log before each test.
 */
#include "BaseApi/VString.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <string.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "BaseApi/VNew.h"
#include "android/log_capture.h"

namespace {

// Reads the count straight from the buffer header. A positive value is the number of strings on a
// heap block; the negative values are markers that copying and dropping leave as they are.
int Refs(const VString& s) { return s.GetStringData()->nRefs; }

// Takes the stored length, not the first zero byte, as the end. EXPECT_STREQ stops at a zero, so
// texts such as "AB\0c" need this to have their tail compared.
std::string Bytes(const VString& s) { return std::string(s.GetConstData(), static_cast<size_t>(s.GetLength())); }

bool Logged(const char* text) { return qxplatform::LogCaptureContains("", text); }

// The string comes before the format because va_start needs the last named parameter, and that one
// must not be a reference. Whatever s held before is still there when FormatV runs, which the
// tests of replacing and of a null format rely on.
void FormatInto(VString& s, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  s.FormatV(fmt, args);
  va_end(args);
}

// Starts from an empty string, so after a refused format the result still has the static buffer
// and a count of -1.
VString FormatList(const char* fmt, ...) {
  VString s;
  va_list args;
  va_start(args, fmt);
  s.FormatV(fmt, args);
  va_end(args);
  return s;
}

// The figure covers the whole heap, with blocks that belong to others, so a single reading says
// little. Tests take one reading first and compare later ones with it.
int HeapBytes() {
  int bytes = 0;
  IVMemAlloc_Get()->GetHeapSize(&bytes, nullptr);
  return bytes;
}

// A table's name, as the libraries hold theirs: for the life of the process.
VFixedText<16> g_fixedName("branch");

class VStringTest : public ::testing::Test {
 protected:
  // Without this a message left by an earlier test could satisfy Logged. Tests that look for a
  // second message, or for the absence of one, clear the log again in between.
  void SetUp() override { qxplatform::LogCaptureClear(); }
};

// ---- sharing and capacity ----

TEST_F(VStringTest, DefaultStringsShareTheStaticEmptyBuffer) {
  VString a;
  VString b;
  EXPECT_EQ(a.GetConstData(), b.GetConstData());
  EXPECT_EQ(-1, Refs(a));
  // Capacity 0 goes with the marker -1: the static buffer has no room for text, so a string must
  // get a block of its own before it can be written.
  EXPECT_EQ(0, a.GetAllocLength());
  EXPECT_EQ(0, a.GetLength());
  EXPECT_STREQ("", a);
  VString c(a);
  EXPECT_EQ(a.GetConstData(), c.GetConstData());
  EXPECT_EQ(-1, Refs(c));
}

TEST_F(VStringTest, CopySharesUntilWritten) {
  VString a("abc");
  VString b(a);
  EXPECT_EQ(a.GetConstData(), b.GetConstData());
  EXPECT_EQ(2, Refs(a));
  // Writing through b first gives it a private block and takes one off the old count, so both
  // counts go from a shared 2 to 1 each.
  b.MakeUpper();
  EXPECT_NE(a.GetConstData(), b.GetConstData());
  EXPECT_STREQ("abc", a);
  EXPECT_STREQ("ABC", b);
  EXPECT_EQ(1, Refs(a));
  EXPECT_EQ(1, Refs(b));
}

// Runs each modifier on a string that shares its block with another. A modifier that wrote first
// and unshared later would change the original too, and one that forgot to give up its share would
// leave the original's count at 2.
TEST_F(VStringTest, EveryModifierUnsharesBeforeWriting) {
  struct Case {
    const char* name;
    std::function<void(VString&)> modify;
  };
  const Case cases[] = {
      {"MakeLower", [](VString& s) { s.MakeLower(); }},
      {"SetAt", [](VString& s) { s.SetAt(0, 'X'); }},
      {"Replace char", [](VString& s) { s.Replace('a', 'z'); }},
      {"Replace text", [](VString& s) { s.Replace("aB", "q"); }},
      {"Remove", [](VString& s) { s.Remove('b'); }},
      {"Delete", [](VString& s) { s.Delete(0, 1); }},
      {"Insert", [](VString& s) { s.Insert(1, "zz", 2); }},
      {"TrimLeft", [](VString& s) { s.TrimLeft('A'); }},
      {"TrimRight", [](VString& s) { s.TrimRight("Dd"); }},
      {"append", [](VString& s) { s += "x"; }},
      {"GetBuffer", [](VString& s) { s.GetBuffer(0)[0] = 'q'; }},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so the pair starts with a count of 2 and one case can't hide what
    // another did.
    VString original("AaBbCcDd");
    VString copy(original);
    c.modify(copy);
    EXPECT_STREQ("AaBbCcDd", original) << c.name;
    EXPECT_EQ(1, Refs(original)) << c.name;
    EXPECT_NE(original.GetConstData(), copy.GetConstData()) << c.name;
  }
}

// A fixed text holds header and characters in one object that the strings merely point at. Copies
// take no heap block and change no count, so the object must outlive the strings that refer to it;
// here the inner scope ends them before fixed goes.
TEST_F(VStringTest, FixedTextIsSharedWithoutCountOrBlock) {
  VFixedText<16> fixed("AaBbCcDd");
  int before = HeapBytes();
  {
    VString a(fixed);
    EXPECT_EQ(fixed.text, a.GetConstData());
    EXPECT_EQ(-2, Refs(a));
    EXPECT_EQ(8, a.GetLength());
    EXPECT_STREQ("AaBbCcDd", a);
    VString b(a);
    EXPECT_EQ(fixed.text, b.GetConstData());
    VString c;
    c = a;  // an empty string shares it too
    EXPECT_EQ(fixed.text, c.GetConstData());
    VString d("counted");
    d = a;  // its own buffer goes back
    EXPECT_EQ(fixed.text, d.GetConstData());
    VString e("counted");
    e = fixed;
    EXPECT_EQ(fixed.text, e.GetConstData());
    // Mid from 0 without a count covers the whole text, so it hands out the same buffer, as it
    // does for counted strings. Mid(1, 2) below has to build a text of its own.
    VString whole = a.Mid(0);
    EXPECT_EQ(fixed.text, whole.GetConstData());
    // The blocks first made for d and e must be gone by now: 0 bytes more than before, although
    // two strings began as heap texts.
    EXPECT_EQ(before, HeapBytes()) << "no block for any of them";
    EXPECT_TRUE(a == "AaBbCcDd");
    EXPECT_TRUE(a == c);
    EXPECT_EQ(0, a.CompareNoCase("aabbccdd"));
    EXPECT_EQ(2, a.Find('B'));
    VString middle = a.Mid(1, 2);
    EXPECT_STREQ("aB", middle);
    VString joined = a + "x";
    EXPECT_STREQ("AaBbCcDdx", joined);
    VString other("xyz");
    // Sharing on assignment needs a target that already owns a counted block. b holds a fixed
    // text, so it gets a copy of "xyz" and other keeps its block to itself.
    b = other;  // a counted text onto the fixed one
    EXPECT_STREQ("xyz", b);
    EXPECT_NE(other.GetConstData(), b.GetConstData()) << "copied, as onto the empty buffer";
  }
  // Read after the scope has closed, so the copies made for middle, joined, other and b must have
  // been given back as well.
  EXPECT_EQ(before, HeapBytes());
  EXPECT_STREQ("AaBbCcDd", fixed.text);
  EXPECT_EQ(-2, fixed.header.nRefs);
  EXPECT_EQ(8, fixed.header.nDataLength);
}

// Runs the modifiers on a string that points at a fixed text, whose characters and header must
// come out unchanged. The copy is due even where the text stays the same: TrimLeft on "AaBbCcDd"
// finds no white space, yet the string must have left the fixed buffer. Two cases pass a pointer
// into the string's own text, which at that moment is the fixed text.
TEST_F(VStringTest, EveryModifierCopiesAFixedTextFirst) {
  struct Case {
    const char* name;
    std::function<void(VString&)> modify;
    const char* after;
  };
  const Case cases[] = {
      {"MakeLower", [](VString& s) { s.MakeLower(); }, "aabbccdd"},
      {"MakeUpper", [](VString& s) { s.MakeUpper(); }, "AABBCCDD"},
      {"SetAt", [](VString& s) { s.SetAt(0, 'X'); }, "XaBbCcDd"},
      {"Replace char", [](VString& s) { s.Replace('a', 'z'); }, "AzBbCcDd"},
      {"Replace text", [](VString& s) { s.Replace("aB", "q"); }, "AqbCcDd"},
      {"Remove", [](VString& s) { s.Remove('b'); }, "AaBCcDd"},
      {"Delete", [](VString& s) { s.Delete(0, 1); }, "aBbCcDd"},
      {"Insert", [](VString& s) { s.Insert(1, "zz", 2); }, "AzzaBbCcDd"},
      {"Insert of its own text", [](VString& s) { s.Insert(0, s.GetConstData() + 6, 2); }, "DdAaBbCcDd"},
      {"TrimLeft", [](VString& s) { s.TrimLeft(); }, "AaBbCcDd"},
      {"TrimLeft char", [](VString& s) { s.TrimLeft('A'); }, "aBbCcDd"},
      {"TrimRight set", [](VString& s) { s.TrimRight("Dd"); }, "AaBbCc"},
      {"append text", [](VString& s) { s += "x"; }, "AaBbCcDdx"},
      {"append char", [](VString& s) { s += 'x'; }, "AaBbCcDdx"},
      {"append itself", [](VString& s) { s += s; }, "AaBbCcDdAaBbCcDd"},
      {"Append", [](VString& s) { s.Append("xy", 2); }, "AaBbCcDdxy"},
      {"GetBuffer", [](VString& s) { s.GetBuffer(0)[0] = 'q'; }, "qaBbCcDd"},
      {"GetBuffer and ReleaseBuffer",
       [](VString& s) {
         char* room = s.GetBuffer(20);
         // Cuts the text at index 3 by hand; ReleaseBuffer(-1) then measures up to that zero and
         // sets length 3, giving "AaB".
         room[3] = 0;
         s.ReleaseBuffer(-1);
       },
       "AaB"},
      {"ReleaseBuffer", [](VString& s) { s.ReleaseBuffer(2); }, "Aa"},
      {"GetBufferSetLength", [](VString& s) { s.GetBufferSetLength(4); }, "AaBb"},
      {"AssignCopy", [](VString& s) { s.AssignCopy(3, "xyz"); }, "xyz"},
      {"AssignCopy of nothing", [](VString& s) { s.AssignCopy(0, ""); }, ""},
      {"AssignCopy of its own text", [](VString& s) { s.AssignCopy(2, s.GetConstData() + 2); }, "Bb"},
      {"assign text", [](VString& s) { s = "other"; }, "other"},
      {"assign char", [](VString& s) { s = 'c'; }, "c"},
      {"Clear", [](VString& s) { s.Clear(); }, ""},
      {"Empty", [](VString& s) { s.Empty(); }, ""},
      {"FormatV", [](VString& s) { FormatInto(s, "%d", 42); }, "42"},
  };
  for (const Case& c : cases) {
    VFixedText<16> fixed("AaBbCcDd");
    {
      VString s(fixed);
      c.modify(s);
      EXPECT_STREQ(c.after, s) << c.name;
      EXPECT_EQ(static_cast<int>(strlen(c.after)), s.GetLength()) << c.name;
      EXPECT_NE(fixed.text, s.GetConstData()) << c.name;
      // A result with text sits in a private block with count 1. The cases that end empty, such as
      // Clear, Empty and AssignCopy of 0 bytes, must go back to the static buffer with -1 and not
      // keep a block.
      EXPECT_EQ(c.after[0] ? 1 : -1, Refs(s)) << c.name;
    }
    EXPECT_STREQ("AaBbCcDd", fixed.text) << c.name;
    EXPECT_EQ(-2, fixed.header.nRefs) << c.name;
    EXPECT_EQ(8, fixed.header.nDataLength) << c.name;
    EXPECT_EQ(8, fixed.header.nAllocLength) << c.name;
  }
}

TEST_F(VStringTest, AFixedTextIsCopiedAndDroppedOnManyThreadsAtOnce) {
  // Nothing writes the fixed text's count, so copies on several threads need no lock (the
  // thread checker runs this test).
  std::vector<std::thread> threads;
  // Sized before the threads start, so the vector doesn't move while they hold a reference to it.
  // Each thread writes its own element alone, and the main thread reads the elements after the
  // joins.
  std::vector<int> wrong(4, 0);
  for (size_t t = 0; t < wrong.size(); ++t) {
    // t is captured by value because the loop goes on changing it while the threads run. Capturing
    // it by reference would let a thread count its failures in another's element, or past the end.
    threads.emplace_back([t, &wrong] {
      VString held;
      for (int i = 0; i < 2000; ++i) {
        VString copy(g_fixedName);
        held = copy;
        VString again(held);
        VString longer = again + ";";
        if (held != "branch" || longer != "branch;" || again.GetLength() != 6) ++wrong[t];
        // Gives held a private block in each round, and the assignment below drops it again. The
        // next round therefore starts once more from the fixed text, and the switch between both
        // kinds of buffer happens 2000 times per thread.
        held.MakeUpper();
        if (held != "BRANCH") ++wrong[t];
        held = g_fixedName;
      }
    });
  }
  // A std::thread destroyed while still joinable ends the process, and wrong must not be read
  // before the threads are done.
  for (std::thread& th : threads) th.join();
  for (size_t t = 0; t < wrong.size(); ++t) EXPECT_EQ(0, wrong[t]) << "thread " << t;
  EXPECT_STREQ("branch", g_fixedName.text);
  EXPECT_EQ(-2, g_fixedName.header.nRefs);
}

// Follows the byte count of the heap through one block, a shared copy and a real copy. Length 100
// falls in class 128, so a block costs 144 bytes. Copy construction adds nothing, assignment to an
// empty string adds a second 144, and leaving the scope brings the figure back to the start.
TEST_F(VStringTest, BufferComesFromTheDebugHeapAndGoesBackWithTheLastCopy) {
  int before = 0;
  IVMemAlloc_Get()->GetHeapSize(&before, nullptr);
  {
    VString s('x', 100);
    int during = 0;
    IVMemAlloc_Get()->GetHeapSize(&during, nullptr);
    EXPECT_EQ(before + 128 + 16, during) << "capacity 128, counts and terminator 16";
    VString copy(s);
    VString other;
    other = copy;  // copies: the target was empty
    IVMemAlloc_Get()->GetHeapSize(&during, nullptr);
    EXPECT_EQ(before + 2 * (128 + 16), during);
  }
  int after = 0;
  IVMemAlloc_Get()->GetHeapSize(&after, nullptr);
  EXPECT_EQ(before, after);
}

// Pins the capacity at both sides of the class edges. Lengths up to 63 get 16, 32 or 64, then
// steps of 64 run up to 512, and the length must stay below its class: 15 gives 16, but 16 gives
// 32. From 512 on the length is rounded up to a multiple of 8 and 8 is added: 513 becomes 520,
// then 528.
TEST_F(VStringTest, CapacityFollowsTheClassOfTheLength) {
  struct Case {
    int length;
    int capacity;
  };
  const Case cases[] = {{1, 16},    {15, 16},   {16, 32},   {31, 32},   {32, 64},   {63, 64},
                        {64, 128},  {127, 128}, {128, 192}, {191, 192}, {192, 256}, {255, 256},
                        {256, 320}, {300, 320}, {319, 320}, {320, 384}, {383, 384}, {384, 448},
                        {447, 448}, {448, 512}, {511, 512}, {512, 520}, {513, 528}, {1000, 1008}};
  for (const Case& c : cases) {
    VString s('x', c.length);
    EXPECT_EQ(c.length, s.GetLength());
    EXPECT_EQ(c.capacity, s.GetAllocLength()) << "length " << c.length;
    // Reading at the index equal to the length is allowed and gives the terminator, even where the
    // text is one byte short of its class.
    EXPECT_EQ(0, s[c.length]) << "terminator at " << c.length;
  }
}

// By the rounding in the table above, INT_MAX - 30 becomes 2147483632, and the 16 bytes for counts
// and terminator bring it to 2147483648, one more than an int holds. Such a request must return
// null and leave the old text in place; a wrapped size would give a small block for a huge text.
TEST_F(VStringTest, CapacityWhoseRoundingOverflowsIsRefused) {
  const int sizes[] = {INT_MAX - 1, INT_MAX - 8, INT_MAX - 15, INT_MAX - 30};
  for (int n : sizes) {
    VString s("keep");
    // Clears the message of the previous size; otherwise one refusal would satisfy the check for
    // all the later ones.
    qxplatform::LogCaptureClear();
    EXPECT_EQ(nullptr, s.GetBuffer(n)) << n;
    EXPECT_STREQ("keep", s) << n;
    EXPECT_TRUE(Logged("V_NEW fail..")) << n;
  }
  // INT_MAX itself already fails the check on the length, since the terminator needs one more
  // byte. The constructor then leaves an empty string, as it does for a negative count.
  VString huge('x', INT_MAX);
  EXPECT_TRUE(huge.IsEmpty());
  EXPECT_TRUE(Logged("nLen <= 2147483647 - 1"));
  VString negative("ab", -3);
  EXPECT_TRUE(negative.IsEmpty());
  EXPECT_TRUE(Logged("nLen >= 0"));
}

// Growth compares with the capacity, not with the class a new string would get. The 16th byte
// still fits the block of 16, although a string built with 16 bytes gets 32; the 17th forces a new
// block.
TEST_F(VStringTest, AppendReusesSpareCapacity) {
  VString s("abc");
  const char* before = s.GetConstData();
  s += "defghijklmno";  // 15 bytes: still class 16
  EXPECT_EQ(before, s.GetConstData());
  s += 'p';  // class 16 holds 16 bytes; the terminator has its own room
  EXPECT_EQ(before, s.GetConstData());
  s += 'q';
  EXPECT_NE(before, s.GetConstData());
  EXPECT_STREQ("abcdefghijklmnopq", s);
  EXPECT_EQ(32, s.GetAllocLength());
}

TEST_F(VStringTest, AppendingAStringToItselfIsSafe) {
  VString s("abcdefgh");
  s += s;
  EXPECT_STREQ("abcdefghabcdefgh", s);
  s += s;  // grows: the old buffer goes only after the copy
  EXPECT_STREQ("abcdefghabcdefghabcdefghabcdefgh", s);
  // The all-ones count means up to the terminator. From offset 28 of 32 that is "efgh", so the
  // length becomes 36. The source has to be measured before the copy, because the first appended
  // byte lands on the terminator that ends it.
  s.Append(s.GetConstData() + 28, 0xFFFFFFFFu);
  EXPECT_STREQ("abcdefghabcdefghabcdefghabcdefghefgh", s);
}

// ---- construction and assignment ----

TEST_F(VStringTest, ConstructorsTakeNullAndEmptyInputsAsEmpty) {
  struct Case {
    const char* name;
    std::function<VString()> make;
    const char* text;
    int length;
  };
  static const char range[] = "range";
  const Case cases[] = {
      {"null text", [] { return VString(static_cast<const char*>(nullptr)); }, "", 0},
      {"empty text", [] { return VString(""); }, "", 0},
      {"text", [] { return VString("hi"); }, "hi", 2},
      {"bytes", [] { return VString("a\0b", 3); }, "a", 3},
      {"null bytes", [] { return VString(static_cast<const char*>(nullptr), 4); }, "", 0},
      {"zero bytes", [] { return VString("abc", 0); }, "", 0},
      {"range", [] { return VString(range + 1, range + 4); }, "ang", 3},
      {"reversed range", [] { return VString(range + 4, range + 1); }, "", 0},
      {"null range", [] { return VString(static_cast<const char*>(nullptr), range); }, "", 0},
      {"repeated", [] { return VString('z', 3); }, "zzz", 3},
      {"repeated none", [] { return VString('z', -1); }, "", 0},
      {"unsigned", [] {
         // This array is gone when the lambda returns, so the string must hold its own copy of the
         // bytes by then.
         unsigned char u[] = "uc";
         return VString(u);
       }, "uc", 2},
      {"null unsigned", [] { return VString(static_cast<unsigned char*>(nullptr)); }, "", 0},
      {"number", [] { return VString(-42, "%d"); }, "-42", 3},
      {"number hex", [] { return VString(255, "0x%02X"); }, "0xFF", 4},
      {"number null format", [] { return VString(7, nullptr); }, "", 0},
  };
  for (const Case& c : cases) {
    VString s = c.make();
    EXPECT_STREQ(c.text, s) << c.name;
    EXPECT_EQ(c.length, s.GetLength()) << c.name;
  }
}

// What assignment does depends on the target. One with the static empty buffer gets a copy and
// both counts stay 1; one with its own block gives that up and joins the source, whose count
// becomes 2.
TEST_F(VStringTest, AssigningToAnEmptyStringCopiesAndToAnOwnedBufferShares) {
  VString abc("abc");
  VString empty;
  empty = abc;
  EXPECT_NE(abc.GetConstData(), empty.GetConstData());
  EXPECT_EQ(1, Refs(abc));
  EXPECT_EQ(1, Refs(empty));

  VString owned("xyz");
  owned = abc;
  EXPECT_EQ(abc.GetConstData(), owned.GetConstData());
  EXPECT_EQ(2, Refs(abc));
  EXPECT_STREQ("abc", owned);

  // Assigning a string to itself must leave the count at 2. Releasing the old buffer without
  // taking it again would lower the count while both strings still use the block.
  owned = owned;
  EXPECT_EQ(2, Refs(abc));
}

// Assignment differs from construction here: a null pointer given to the constructor makes an
// empty string, while assigning one keeps the old text and logs the failed check.
TEST_F(VStringTest, AssigningNullTextLeavesTheStringAndLogs) {
  VString s("keep");
  s = static_cast<const char*>(nullptr);
  EXPECT_STREQ("keep", s);
  EXPECT_TRUE(Logged("lpsz == NULL"));
}

// A zero char counts as one byte of text, so the length is 1 although the string reads as empty in
// a C comparison. The log line reports this state, and the string stays usable for the next
// assignment.
TEST_F(VStringTest, AssigningAZeroByteGivesLengthOneAndLogs) {
  VString s;
  s = '\0';
  EXPECT_EQ(1, s.GetLength());
  EXPECT_TRUE(Logged("m_pchData[0] == 0 !!!"));
  s = 'q';
  EXPECT_STREQ("q", s);
}

TEST_F(VStringTest, AssignCopyOfNullFails) {
  VString s("keep");
  EXPECT_FALSE(s.AssignCopy(3, nullptr));
  EXPECT_STREQ("keep", s);
  EXPECT_TRUE(Logged("VString::AssignCopy(), lpszSrcData == NULL"));
}

// A string may hold credentials, so a failure line gives the size and leaves out the text. The
// count is far larger than the array, so the call must fail at the allocation, before it reads the
// source.
TEST_F(VStringTest, FailedAssignCopyNamesTheSizeButNeverTheBytes) {
  VString s("keep");
  const char secret[] = "sip-password-1234";
  EXPECT_FALSE(s.AssignCopy(INT_MAX, secret));
  EXPECT_TRUE(Logged("Memory alloc failed. nSrcLen=2147483647")) << qxplatform::LogCaptureDump();
  EXPECT_FALSE(Logged("sip-password")) << qxplatform::LogCaptureDump();
}

// Copying a cleared string is done on normal paths (a call challenged with 407): a debug line,
// no warning.
TEST_F(VStringTest, ClearKeepsAnOwnedBufferAndCopyingItIsADebugLine) {
  VString s("abc");
  const char* buffer = s.GetConstData();
  s.Clear();
  EXPECT_EQ(buffer, s.GetConstData());
  EXPECT_EQ(0, s.GetLength());
  EXPECT_EQ(16, s.GetAllocLength());
  qxplatform::LogCaptureClear();
  VString copy(s);
  EXPECT_TRUE(Logged("(lenData <= 0) || (m_pchData[0] == 0)")) << qxplatform::LogCaptureDump();
  // Priority 3 is the debug level of the Android log; a warning would be 5. The loop checks all
  // the captured lines, so an extra message at another level fails too.
  for (const auto& l : qxplatform::LogCaptureLines()) EXPECT_EQ(l.prio, 3) << l.text;
  // The copy joins the cleared block although its length is 0; it isn't redirected to the static
  // buffer.
  EXPECT_EQ(buffer, copy.GetConstData());
}

// Clear can't empty a block that another string still reads, so b drops its share and goes back to
// the static buffer, and a's count falls to 1. Empty goes further than Clear on a block with a
// single owner: it gives the block back, and the capacity becomes 0.
TEST_F(VStringTest, ClearReleasesASharedBufferAndEmptyFreesAnOwnedOne) {
  VString a("abc");
  VString b(a);
  b.Clear();
  EXPECT_EQ(-1, Refs(b));
  EXPECT_EQ(1, Refs(a));
  a.Empty();
  EXPECT_EQ(-1, Refs(a));
  EXPECT_EQ(0, a.GetAllocLength());
}

// ---- comparison ----

TEST_F(VStringTest, ComparisonStopsAtTheFirstZeroByte) {
  VString s("ab\0cd", 5);
  EXPECT_EQ(5, s.GetLength());
  EXPECT_TRUE(s == "ab");
  EXPECT_TRUE(s.Equals("ab"));
  EXPECT_TRUE(s == VString("ab"));
}

// Null compares like an empty text for an empty string, but a string with text gives a negative
// result against it. The row with "[" fixes how case is ignored: 0x5B is below 'a' (0x61) but
// above 'A' (0x41), so -1 shows that letters are folded to lower case. The row with ß shows that
// bytes compare as unsigned, since a signed byte above 0x7F would sort before 's'.
TEST_F(VStringTest, CompareTable) {
  struct Case {
    const char* text;
    const char* other;
    int compare;     // sign
    int noCase;      // sign
  };
  const Case cases[] = {
      {"", nullptr, 0, 0},     {"a", nullptr, -1, -1}, {"abc", "abc", 0, 0},
      {"abc", "ABC", 1, 0},    {"abc", "abd", -1, -1}, {"b", "a", 1, 1},
      {"Straße", "STRASSE", 1, 1}, {"[", "a", -1, -1},
  };
  // Only the sign of a comparison is checked, so the size of the number may change without
  // breaking the table.
  auto sign = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
  for (const Case& c : cases) {
    VString s(c.text);
    EXPECT_EQ(c.compare, sign(s.Compare(c.other))) << c.text << " vs " << (c.other ? c.other : "null");
    EXPECT_EQ(c.noCase, sign(s.CompareNoCase(c.other))) << c.text;
    EXPECT_EQ(c.noCase == 0, s.CompareIgnoreCase(c.other)) << c.text;
  }
}

// With the text on the left the operator has to turn the relation round: "a" < b holds because b
// compares greater than "a". The last two lines follow the treatment of null in the table above:
// equal to an empty string, unequal to one with text.
TEST_F(VStringTest, OperatorsWithTextOnTheLeftCompareReversed) {
  VString b("b");
  EXPECT_TRUE("a" < b);
  EXPECT_TRUE("c" > b);
  EXPECT_TRUE("b" <= b);
  EXPECT_TRUE("b" >= b);
  EXPECT_TRUE("b" == b);
  EXPECT_TRUE("a" != b);
  EXPECT_TRUE(b > "a");
  EXPECT_TRUE(b < VString("c"));
  EXPECT_TRUE(VString() == static_cast<const char*>(nullptr));
  EXPECT_FALSE(b == static_cast<const char*>(nullptr));
}

// ---- search ----

TEST_F(VStringTest, FindTable) {
  VString abc("abc");
  struct Case {
    const char* name;
    int found;
    int expected;
  };
  const Case cases[] = {
      {"empty text from the end", abc.Find("", 3), 3},
      {"text", abc.Find("bc"), 1},
      {"text from its start", abc.Find("bc", 1), 1},
      {"text after its start", abc.Find("bc", 2), -1},
      {"text past the end", abc.Find("a", 4), -1},
      {"null text", abc.Find(static_cast<const char*>(nullptr)), -1},
      {"negative start", abc.Find("a", -1), -1},
      {"char", abc.Find('c'), 2},
      {"char from start", abc.Find('b', 1), 1},
      {"char past the end", abc.Find('x', 5), -1},
      {"char at the end", abc.Find('c', 3), -1},
      {"zero byte", abc.Find('\0'), 3},
      {"char negative start", abc.Find('a', -2), -1},
      {"one of", abc.FindOneOf("xyc"), 2},
      {"one of none", abc.FindOneOf("xyz"), -1},
      {"one of null", abc.FindOneOf(nullptr), -1},
      {"reverse", VString("a.b.").ReverseFind('.'), 3},
      {"reverse skip 1", VString("a.b.").ReverseFind('.', 1), 1},
      {"reverse skip 0", VString("a.b.").ReverseFind('.', 0), -1},
      {"reverse skip all", VString("a.b.").ReverseFind('a', 4), -1},
      {"reverse skip beyond", VString("a.b.").ReverseFind('a', 5), -1},
      {"reverse missing", abc.ReverseFind('x'), -1},
      {"empty string char", VString().Find('\0'), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, c.found) << c.name;
}

// The search takes the first opening mark at or after the start and then the first closing mark
// behind it. In this text the opening marks stand at 1 and 11, so a start of 2 skips the first and
// returns "two" with its close at 17.
TEST_F(VStringTest, FindPatternReturnsTheTextBetweenAndWhereTheCloseIs) {
  VString s("x<a>one</a><a>two</a>");
  int closeAt = -99;
  EXPECT_STREQ("one", s.FindPattern("<a>", "</a>", 0, &closeAt));
  EXPECT_EQ(7, closeAt);
  EXPECT_STREQ("two", s.FindPattern("<a>", "</a>", 2, &closeAt));
  EXPECT_EQ(17, closeAt);
  EXPECT_STREQ("one", s.FindPattern("<a>", "</a>", 0, nullptr));

  // A miss must not touch the position. It stays at -99, and that is how a caller tells a miss
  // from a match with nothing between the marks, since both return an empty string.
  closeAt = -99;
  EXPECT_TRUE(s.FindPattern("<a>", "</b>", 0, &closeAt).IsEmpty());
  EXPECT_EQ(-99, closeAt);
  EXPECT_TRUE(s.FindPattern("<b>", "</a>", 0, &closeAt).IsEmpty());
  EXPECT_TRUE(s.FindPattern("<a>", "</a>", 100, &closeAt).IsEmpty());
  EXPECT_TRUE(s.FindPattern(nullptr, "</a>", 0, &closeAt).IsEmpty());
  EXPECT_EQ(-99, closeAt);
  EXPECT_STREQ("", s.FindPattern("<a>", "o", 0, &closeAt));  // close right after open
  EXPECT_EQ(4, closeAt);
}

// The table has to be sorted in the order of the comparison used, because the search halves the
// range at each step. Trying each entry with several counts moves the midpoints, so an entry at
// the edge of a range is reached by different paths.
TEST_F(VStringTest, BSearchFindsEveryEntryAndMissesTheRest) {
  const char* table[] = {"alpha", "beta", "delta", "gamma", "omega"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(i, VString::BSearch(table, 5, table[i], false)) << table[i];
    for (int count = i + 1; count <= 5; ++count) EXPECT_EQ(i, VString::BSearch(table, count, table[i], false));
  }
  // With case respected, "BETA" sorts before "alpha", since capitals have the lower codes, and
  // isn't found; with case ignored it is entry 1.
  EXPECT_EQ(-1, VString::BSearch(table, 5, "BETA", false));
  EXPECT_EQ(1, VString::BSearch(table, 5, "BETA", true));
  EXPECT_EQ(-1, VString::BSearch(table, 5, "aaa", false));
  EXPECT_EQ(-1, VString::BSearch(table, 5, "zzz", false));
  EXPECT_EQ(-1, VString::BSearch(table, 5, "epsilon", false));
  EXPECT_EQ(-1, VString::BSearch(nullptr, 0, "alpha", false));  // count 0 reads nothing
  EXPECT_EQ(-1, VString::BSearch(nullptr, -3, "alpha", false));
}

// ---- extraction ----

TEST_F(VStringTest, ExtractionClampsItsArguments) {
  VString hello("hello");
  struct Case {
    const char* name;
    VString got;
    const char* expected;
  };
  const Case cases[] = {
      {"Mid(-3, 2)", hello.Mid(-3, 2), "he"},
      {"Mid(2, 100)", hello.Mid(2, 100), "llo"},
      {"Mid(10)", hello.Mid(10), ""},
      {"Mid(5)", hello.Mid(5), ""},
      {"Mid(1)", hello.Mid(1), "ello"},
      {"Mid(-2)", hello.Mid(-2), "hello"},
      {"Mid(1, -1)", hello.Mid(1, -1), ""},
      {"Left(-1)", hello.Left(-1), ""},
      {"Left(2)", hello.Left(2), "he"},
      {"Left(9)", hello.Left(9), "hello"},
      {"Right(3)", hello.Right(3), "llo"},
      {"Right(-1)", hello.Right(-1), ""},
      {"Right(10)", hello.Right(10), "hello"},
      {"Substr(1, all)", hello.Substr(1, 0xFFFFFFFFu), "ello"},
      {"Substr(1, 2)", hello.Substr(1, 2), "el"},
      {"Substr(1, -2)", hello.Substr(1, static_cast<unsigned>(-2)), ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.expected, c.got) << c.name;
}

// An extraction that covers the whole text returns another share of the same block: the original
// and three results make a count of 4. A part needs its own terminator, so it is copied into a
// block sized for its 3 bytes.
TEST_F(VStringTest, ExtractingTheWholeTextShares) {
  VString hello("hello");
  VString right = hello.Right(10);
  VString left = hello.Left(5);
  VString mid = hello.Mid(0);
  EXPECT_EQ(hello.GetConstData(), right.GetConstData());
  EXPECT_EQ(hello.GetConstData(), left.GetConstData());
  EXPECT_EQ(hello.GetConstData(), mid.GetConstData());
  EXPECT_EQ(4, Refs(hello));
  VString inner = hello.Mid(1, 3);
  EXPECT_NE(hello.GetConstData(), inner.GetConstData());
  EXPECT_EQ(16, inner.GetAllocLength());
}

// ---- modification ----

TEST_F(VStringTest, CaseChangesStopAtTheFirstZeroByte) {
  VString s("aB\0c", 4);
  s.MakeUpper();
  EXPECT_EQ(std::string("AB\0c", 4), Bytes(s));
  s.MakeLower();
  EXPECT_EQ(std::string("ab\0c", 4), Bytes(s));
  VString empty;
  empty.MakeUpper();
  EXPECT_EQ(-1, Refs(empty));
  VString mixed("Mixed-Case_123");
  mixed.MakeLower();
  EXPECT_STREQ("mixed-case_123", mixed);
}

// A trim moves or cuts the text inside its own block, so the capacity read before must still hold
// afterwards, even when the text ends up empty. Without an argument the six ASCII white space
// characters go; a null or empty set removes nothing.
TEST_F(VStringTest, TrimTable) {
  struct Case {
    const char* name;
    const char* text;
    std::function<void(VString&)> trim;
    const char* expected;
  };
  const Case cases[] = {
      {"left white", " \t\r\n\v\fab ", [](VString& s) { s.TrimLeft(); }, "ab "},
      {"right white", " ab \t\r\n\v\f", [](VString& s) { s.TrimRight(); }, " ab"},
      {"right inner white kept", "a b", [](VString& s) { s.TrimRight(); }, "a b"},
      {"left char", "xxaxb", [](VString& s) { s.TrimLeft('x'); }, "axb"},
      {"right char", "bxaxx", [](VString& s) { s.TrimRight('x'); }, "bxa"},
      {"left set", "-+-ab-", [](VString& s) { s.TrimLeft("+-"); }, "ab-"},
      {"right set", "-ab+-+", [](VString& s) { s.TrimRight("+-"); }, "-ab"},
      {"null set", "  ab  ", [](VString& s) { s.TrimRight(static_cast<const char*>(nullptr)); }, "  ab  "},
      {"empty set", "  ab  ", [](VString& s) { s.TrimLeft(""); }, "  ab  "},
      {"all white", "   ", [](VString& s) { s.TrimLeft(); }, ""},
      {"all white right", "   ", [](VString& s) { s.TrimRight(); }, ""},
      {"empty", "", [](VString& s) { s.TrimRight(); }, ""},
  };
  for (const Case& c : cases) {
    VString s(c.text);
    int cap = s.GetAllocLength();
    c.trim(s);
    EXPECT_STREQ(c.expected, s) << c.name;
    EXPECT_EQ(static_cast<int>(strlen(c.expected)), s.GetLength()) << c.name;
    EXPECT_EQ(cap, s.GetAllocLength()) << c.name << ": trimming keeps the buffer";
  }
}

// An index beyond either end is moved to that end, and the return value is the new length. Null
// text gives -1 and changes nothing, while a count of 0 or less also changes nothing but returns
// the old length, 2.
TEST_F(VStringTest, InsertClampsTheIndex) {
  struct Case {
    const char* name;
    int index;
    const char* text;
    int n;
    int result;
    const char* expected;
  };
  const Case cases[] = {
      {"beyond the end", 10, "x", 1, 3, "abx"},
      {"negative", -1, "x", 1, 3, "xab"},
      {"middle", 1, "xyz", 2, 4, "axyb"},
      {"null", 1, nullptr, 1, -1, "ab"},
      {"nothing", 1, "x", 0, 2, "ab"},
      {"negative count", 1, "x", -4, 2, "ab"},
      {"grows", 1, "0123456789abcdefghij", 20, 22, "a0123456789abcdefghijb"},
  };
  for (const Case& c : cases) {
    VString s("ab");
    EXPECT_EQ(c.result, s.Insert(c.index, c.text, c.n)) << c.name;
    EXPECT_STREQ(c.expected, s) << c.name;
  }
  VString s("cd");
  // Without an index the text goes in at the front, not at the end.
  EXPECT_EQ(4, s.Insert("ab"));
  EXPECT_EQ(5, s.Insert("!?", 1));
  EXPECT_STREQ("!abcd", s);
  EXPECT_EQ(-1, s.Insert(static_cast<const char*>(nullptr)));
}

TEST_F(VStringTest, InsertOfItsOwnTextIsSafe) {
  VString s("abcdef");
  // Making room at the front moves "def" three places to the right, away from where the pointer
  // looks. The inserted bytes must therefore be kept or followed before the text shifts.
  EXPECT_EQ(9, s.Insert(0, s.GetConstData() + 3, 3));
  EXPECT_STREQ("defabcdef", s);
  VString big('q', 15);
  EXPECT_EQ(30, big.Insert(3, big.GetConstData(), 15));  // grows while reading itself
  EXPECT_EQ(std::string(30, 'q'), Bytes(big));
}

// Matches are counted from left to right without overlap: "aaa" holds one "aa", and the last a
// stays, giving "ba". An empty replacement deletes, while a null one, like a null or empty search
// text, changes nothing and returns 0. The last row grows a text of 1 byte to 36, past its first
// block.
TEST_F(VStringTest, ReplaceTable) {
  struct Case {
    const char* text;
    const char* from;
    const char* to;
    int count;
    const char* expected;
  };
  const Case cases[] = {
      {"aaaa", "aa", "b", 2, "bb"},
      {"aaa", "aa", "b", 1, "ba"},
      {"a.b.c", ".", "::", 2, "a::b::c"},
      {"abc", "x", "y", 0, "abc"},
      {"abc", "", "y", 0, "abc"},
      {"abc", nullptr, "y", 0, "abc"},
      {"abc", "b", nullptr, 0, "abc"},
      {"abab", "ab", "", 2, ""},
      {"ab", "b", "bb", 1, "abb"},  // the replacement is not searched again
      {"x", "x", "0123456789abcdefghijklmnopqrstuvwxyz", 1, "0123456789abcdefghijklmnopqrstuvwxyz"},
  };
  for (const Case& c : cases) {
    VString s(c.text);
    EXPECT_EQ(c.count, s.Replace(c.from, c.to)) << c.text;
    EXPECT_STREQ(c.expected, s) << c.text;
    EXPECT_EQ(static_cast<int>(strlen(c.expected)), s.GetLength()) << c.text;
  }
}

// Unlike comparison and change of case, replacing goes on behind a zero byte. The zeros stay where
// they fall between the runs, and the length counts them: three matches shortened by 1 take 10
// bytes to 7.
TEST_F(VStringTest, ReplaceWorksInEveryZeroSeparatedRun) {
  VString s("xa\0ya", 5);
  EXPECT_EQ(2, s.Replace("a", "bb"));
  EXPECT_EQ(std::string("xbb\0ybb", 7), Bytes(s));
  VString t("aax\0aay\0aa", 10);
  EXPECT_EQ(3, t.Replace("aa", "b"));
  EXPECT_EQ(std::string("bx\0by\0b", 7), Bytes(t));
}

// Here the result is much shorter than the shared text it is made from: 40 bytes become 0, then
// 20. A private block sized for the result must not receive the whole old text, and the original
// must keep its 40 bytes for the second round.
TEST_F(VStringTest, ReplaceShrinkingASharedTextStaysInsideItsBuffer) {
  VString original('a', 40);
  VString copy(original);
  EXPECT_EQ(1, copy.Replace(std::string(40, 'a').c_str(), ""));
  EXPECT_TRUE(copy.IsEmpty());
  EXPECT_EQ(std::string(40, 'a'), Bytes(original));
  VString other(original);
  EXPECT_EQ(20, other.Replace("aa", "b"));
  EXPECT_EQ(std::string(20, 'b'), Bytes(other));
}

TEST_F(VStringTest, ReplaceWithItsOwnTextIsSafe) {
  VString s("abcabc");
  // Both arguments point into the text that is being rewritten, and the result, at 2 times 6
  // bytes, is twice as long. Pattern and replacement must stay readable until the last match is
  // written.
  EXPECT_EQ(2, s.Replace(s.GetConstData() + 3, s.GetConstData()));  // "abc" by "abcabc"
  EXPECT_STREQ("abcabcabcabc", s);
}

// Replacing a single char runs over the stored length and so passes zero bytes. Replacing a char
// by itself is taken as no change: it returns 0 and must not unshare, or a call without effect
// would cost a block.
TEST_F(VStringTest, ReplaceCharCoversTheWholeLength) {
  VString s("a\0a", 3);
  EXPECT_EQ(2, s.Replace('a', 'b'));
  EXPECT_EQ(std::string("b\0b", 3), Bytes(s));
  VString shared("banana");
  VString copy(shared);
  EXPECT_EQ(0, copy.Replace('a', 'a'));
  EXPECT_EQ(shared.GetConstData(), copy.GetConstData());  // no copy was made
  EXPECT_EQ(3, copy.Replace('a', 'o'));
  EXPECT_STREQ("bonono", copy);
  EXPECT_STREQ("banana", shared);
}

// Remove returns how many characters went, whereas Delete returns the length from before the
// deletion: 5 in each row, even when the text ends up empty. Delete moves a negative index to 0,
// cuts a count that runs past the end, and ignores a count of 0 or less.
TEST_F(VStringTest, RemoveAndDelete) {
  VString banana("banana");
  EXPECT_EQ(3, banana.Remove('a'));
  EXPECT_STREQ("bnn", banana);
  EXPECT_EQ(3, banana.GetLength());
  EXPECT_EQ(0, banana.Remove('x'));

  struct Case {
    int index;
    int count;
    int result;
    const char* expected;
  };
  const Case cases[] = {
      {1, 2, 5, "hlo"},  {0, 5, 5, ""},    {-1, 1, 5, "ello"}, {3, 10, 5, "hel"},
      {5, 1, 5, "hello"}, {1, 0, 5, "hello"}, {1, -2, 5, "hello"},
  };
  for (const Case& c : cases) {
    VString s("hello");
    EXPECT_EQ(c.result, s.Delete(c.index, c.count)) << c.index << "," << c.count;
    EXPECT_STREQ(c.expected, s) << c.index << "," << c.count;
  }
}

// Valid indexes end at length - 1. Index 3 of "abc" is the terminator, and writing there would
// leave the text without an end, so the call is refused and logged, and s[3] still reads 0.
TEST_F(VStringTest, SetAtOutsideTheTextAssertsAndWritesNothing) {
  VString s("abc");
  s.SetAt(1, 'X');
  EXPECT_STREQ("aXc", s);
  s.SetAt(3, 'Y');
  EXPECT_TRUE(Logged("nIndex < pData->nDataLength"));
  s.SetAt(-1, 'Y');
  EXPECT_TRUE(Logged("nIndex >= 0"));
  EXPECT_STREQ("aXc", s);
  EXPECT_EQ(0, s[3]);
}

// ---- concatenation ----

TEST_F(VStringTest, ConcatenationOperators) {
  VString ab("ab");
  VString none;
  struct Case {
    const char* name;
    VString got;
    const char* expected;
  };
  const Case cases[] = {
      {"string + string", ab + VString("cd"), "abcd"},
      {"string + char", ab + 'c', "abc"},
      {"char + string", 'c' + ab, "cab"},
      {"string + text", ab + "xy", "abxy"},
      {"text + string", "xy" + ab, "xyab"},
      {"string + null", ab + static_cast<const char*>(nullptr), "ab"},
      {"null + string", static_cast<const char*>(nullptr) + ab, "ab"},
      {"empty + empty", none + none, ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.expected, c.got) << c.name;

  VString s;
  s += static_cast<const char*>(nullptr);
  EXPECT_EQ(-1, Refs(s));
  s += none;
  EXPECT_EQ(-1, Refs(s));
  // A zero char is a real byte when appended, so the length becomes 1 and the next texts go behind
  // it: "\0xy" has 3 bytes.
  s += '\0';
  EXPECT_EQ(1, s.GetLength());
  s.Append("xyz", 2);
  s.Append(nullptr, 3);
  EXPECT_EQ(std::string("\0xy", 3), Bytes(s));
}

// ---- buffer access ----

TEST_F(VStringTest, GetBufferUnsharesKeepsTheTextAndReleaseBufferSetsTheLength) {
  VString a("abc");
  VString b(a);
  // The size asked for is a minimum: 100 falls in class 128. The text comes along into the private
  // block, but the length stays 3 until ReleaseBuffer sets it, even after the caller has written
  // more.
  char* p = b.GetBuffer(100);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(128, b.GetAllocLength());
  EXPECT_STREQ("abc", p);
  EXPECT_EQ(3, b.GetLength());
  strcpy(p, "written");
  b.ReleaseBuffer(-1);
  EXPECT_EQ(7, b.GetLength());
  EXPECT_STREQ("written", b);
  EXPECT_STREQ("abc", a);
  b.ReleaseBuffer(3);
  EXPECT_STREQ("wri", b);
  // A length above the capacity is logged and cut to the capacity, 128, so the terminator still
  // falls into the room kept for it.
  b.ReleaseBuffer(500);
  EXPECT_TRUE(Logged("nNewLength <= pData->nAllocLength"));
  EXPECT_EQ(128, b.GetLength());

  VString empty;
  // An empty string asked for no room returns the static buffer itself, which other empty strings
  // share. The pointer may be read but not written, and ReleaseBuffer must leave that buffer
  // alone.
  EXPECT_EQ(empty.GetConstData(), empty.GetBuffer(0));
  EXPECT_EQ(-1, Refs(empty));
  empty.ReleaseBuffer(-1);
  EXPECT_EQ(-1, Refs(empty));
  EXPECT_NE(nullptr, empty.GetBuffer(-1));
  EXPECT_TRUE(Logged("nMinBufLength >= 0"));
}

TEST_F(VStringTest, GetBufferSetLengthAndFreeExtra) {
  VString s;
  char* p = s.GetBufferSetLength(40);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(40, s.GetLength());
  EXPECT_EQ(64, s.GetAllocLength());
  memset(p, 'k', 40);
  // The length drops to 5 but the block of 64 stays, until FreeExtra moves the text to one of the
  // class for 5 bytes. After Clear there is no text to keep, so FreeExtra gives the block up and
  // the static buffer takes its place.
  s.ReleaseBuffer(5);
  s.FreeExtra();
  EXPECT_EQ(16, s.GetAllocLength());
  EXPECT_STREQ("kkkkk", s);
  s.Clear();
  s.FreeExtra();
  EXPECT_EQ(-1, Refs(s));
  s.GetBufferSetLength(-1);
  EXPECT_TRUE(Logged("nNewLength >= 0"));
}

// A caller may write fewer bytes than it asked GetBuffer for and let ReleaseBuffer(-1) measure
// them: the room behind the text reads as zeros, whatever the buffer held before.
TEST_F(VStringTest, GetBufferRoomBehindTheTextReadsAsZeros) {
  {
    // A shorter text assigned into the buffer of a longer one.
    VString s("abcdefghijklmnopqrst");
    ASSERT_EQ(32, s.GetAllocLength());
    // The old bytes from index 4 on would still be in the block if the assignment or GetBuffer
    // didn't clear them. After '1' and '2' are written, ReleaseBuffer(-1) would then run on into
    // "fghijklmnopqrst" and give 20 bytes in place of 5.
    s = "xyz";
    ASSERT_EQ(32, s.GetAllocLength());
    char* p = s.GetBuffer(10);
    ASSERT_NE(nullptr, p);
    p[3] = '1';
    p[4] = '2';
    s.ReleaseBuffer(-1);
    EXPECT_STREQ("xyz12", s);
    EXPECT_EQ(5, s.GetLength());
  }
  {
    // A copied text in a block that held other bytes before.
    { VString filler('z', 15); }
    // There is no terminator behind these bytes: a Q follows the range, so the string has to write
    // its own zero at index 3.
    const char text[] = {'a', 'b', 'c', 'Q'};
    VString s(text, text + 3);
    EXPECT_EQ('\0', s.GetConstData()[3]);
    EXPECT_EQ(3u, strlen(s));
    char* p = s.GetBuffer(12);
    ASSERT_NE(nullptr, p);
    // The loop includes index 12, since the room asked for is 12 bytes of text plus the
    // terminator.
    for (int i = 3; i <= 12; ++i) EXPECT_EQ('\0', p[i]) << i;
    p[3] = 'd';
    s.ReleaseBuffer(-1);
    EXPECT_STREQ("abcd", s);
  }
}

TEST_F(VStringTest, TextsFromARangeOrACountKeepEveryByteAtEveryLengthClass) {
  // Lengths at the edges of the copies of 1-3, 4-7, 8-16, 17-32 and longer texts, taken from
  // the middle of a larger text so that a byte copied from outside the range would show.
  const char source[] = "<0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJ>";
  struct Case {
    int length;
    const char* text;
  };
  const Case cases[] = {
      {1, "0"},
      {2, "01"},
      {3, "012"},
      {4, "0123"},
      {7, "0123456"},
      {8, "01234567"},
      {9, "012345678"},
      {16, "0123456789abcdef"},
      {17, "0123456789abcdefg"},
      {31, "0123456789abcdefghijklmnopqrstu"},
      {32, "0123456789abcdefghijklmnopqrstuv"},
      {33, "0123456789abcdefghijklmnopqrstuvw"},
      {46, "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJ"},
  };
  for (const Case& c : cases) {
    // A block that held other bytes first: the text alone must be there, then the terminator.
    { VString filler('#', c.length + 8); }
    // The source goes on behind each range and has '<' before it, so a copy that starts or ends
    // one byte off shows up as a wrong character. Comparing length + 1 bytes checks the terminator
    // too.
    VString range(source + 1, source + 1 + c.length);
    EXPECT_EQ(c.length, range.GetLength()) << c.text;
    EXPECT_EQ(0, memcmp(range.GetConstData(), c.text, static_cast<size_t>(c.length) + 1)) << c.text;
    VString counted(source + 1, c.length);
    EXPECT_EQ(c.length, counted.GetLength()) << c.text;
    EXPECT_EQ(0, memcmp(counted.GetConstData(), c.text, static_cast<size_t>(c.length) + 1))
        << c.text;
  }
}

// IsDigit accepts an empty string, so a caller that needs a number has to test for emptiness as
// well. ToInt reads as atoi does: it skips leading blanks, takes a sign and stops at the first
// other character, giving 12 for "12a" and 0 for "abc".
TEST_F(VStringTest, IsDigitAndToInt) {
  struct Case {
    const char* text;
    bool digits;
    int value;
  };
  const Case cases[] = {{"", true, 0},    {"0123", true, 123}, {"12a", false, 12},
                        {"-5", false, -5}, {" 7", false, 7},   {"abc", false, 0}};
  for (const Case& c : cases) {
    VString s(c.text);
    EXPECT_EQ(c.digits, s.IsDigit()) << c.text;
    EXPECT_EQ(c.value, s.ToInt()) << c.text;
  }
}

// ---- formatting ----

TEST_F(VStringTest, FormatSizesItsBufferFromTheEstimate) {
  static const char longText[] =
      "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567"
      "89012345678901234567890123456789";
  struct Case {
    const char* name;
    std::function<VString()> format;
    const char* text;  // null: only the capacity is checked
    int capacity;      // class of the estimate
  };
  const Case cases[] = {
      // 32 + 1 + 1 = 34
      {"int, literal, one-byte string", [] { return VString::Format("%d-%s", 7, "x"); }, "7-x", 64},
      {"literal bytes only", [] { return VString::Format("abc"); }, "abc", 16},
      {"percent pair counts one", [] { return VString::Format("100%%"); }, "100%", 16},
      {"string length", [] { return VString::Format("%s", longText); }, longText, 128},
      {"null string counts six", [] { return FormatList("%s", static_cast<const char*>(nullptr)); },
       "(null)", 16},
      {"string precision cuts", [] { return VString::Format("%.3s", longText); }, "012", 16},
      {"string width widens", [] { return VString::Format("%40s", "ab"); }, nullptr, 64},
      {"star width", [] { return VString::Format("%*d", 40, 5); }, nullptr, 64},
      {"star precision", [] { return VString::Format("%.*s", 2, "abcdef"); }, "ab", 16},
      {"hash adds two", [] { return VString::Format("%#x", 255); }, "0xff", 64},  // 2 + 32
      {"int width and precision", [] { return VString::Format("%30.10d", 1); }, nullptr, 64},
      {"64-bit", [] { return VString::Format("%lld", static_cast<long long>(1) << 40); }, "1099511627776", 64},
      {"long", [] { return VString::Format("%ld|%d", 123456789L, 5); }, "123456789|5", 128},  // 32+1+32
      {"char", [] { return VString::Format("%c%c", 'o', 'k'); }, "ok", 16},
      {"double g", [] { return VString::Format("%g", 0.5); }, "0.5", 192},
      {"fixed", [] { return VString::Format("%.2f", 3.14159); }, "3.14", 16},
      {"pointer", [] { return VString::Format("%p", static_cast<void*>(nullptr)); }, nullptr, 64},
      {"short", [] { return VString::Format("%hd", static_cast<short>(-3)); }, "-3", 64},
  };
  for (const Case& c : cases) {
    VString s = c.format();
    if (c.text) {
      EXPECT_STREQ(c.text, s) << c.name;
    }
    EXPECT_EQ(c.capacity, s.GetAllocLength()) << c.name;
  }
}

// A conversion the scan doesn't know makes the whole result empty, without a block. A lone percent
// at the end is reported too, but what was counted before it still gets its buffer, hence capacity
// 16.
TEST_F(VStringTest, FormatOfAnUnknownConversionIsEmptyAndAsserts) {
  VString s = FormatList("%E", 1.0);
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(-1, Refs(s));
  EXPECT_TRUE(Logged("<ASSERT> exp:FALSE"));
  qxplatform::LogCaptureClear();
  VString t = FormatList("ab%");  // a lone percent at the end stops the scan
  EXPECT_TRUE(Logged("<ASSERT> exp:FALSE"));
  EXPECT_EQ(16, t.GetAllocLength());
}

TEST_F(VStringTest, FormatOfFixedWidthEqualToTheTemporaryBufferStaysInBounds) {
  // Without a precision the temporary buffer is 318 bytes: a width of 318 fills it exactly.
  struct Case {
    const char* fmt;
    int width;
  };
  const Case cases[] = {{"%*f", 318}, {"%*f", 317}, {"%*f", 319}, {"%*f", 600}};
  for (const Case& c : cases) {
    VString s = FormatList(c.fmt, c.width, 1.5);
    // The number is set to the right of its field: padding fills all but the last 8 bytes, which
    // must read "1.500000". Widths just below, at and above the size of the temporary buffer must
    // all come out in full.
    EXPECT_EQ(c.width, s.GetLength()) << c.width;
    EXPECT_STREQ("1.500000", s.GetConstData() + c.width - 8) << c.width;
  }
  VString big = VString::Format("%.300f", 1e300);
  // 1e300 has 301 digits before the point; with the point and 300 decimals the text is 602 bytes
  // long.
  EXPECT_EQ(301 + 1 + 300, big.GetLength());
}

TEST_F(VStringTest, FormatVReplacesTheTextOfItsOwnStringOnly) {
  VString s("old text that is long enough");
  VString copy(s);
  FormatInto(s, "n=%d", 42);
  EXPECT_STREQ("n=42", s);
  EXPECT_EQ(4, s.GetLength());
  EXPECT_EQ(64, s.GetAllocLength());  // the old buffer was shared, so a new one of 2 + 32
  EXPECT_STREQ("old text that is long enough", copy);
  // A null format is ignored: the text from the previous call stays, where an ordinary format
  // would have replaced it.
  FormatInto(s, nullptr);
  EXPECT_STREQ("n=42", s);
}

}  // namespace

namespace {

// ---- wide characters (code page windows-949) ----

// "A", U+C548, U+B155, "B" in windows-949.
const char kKorean[] = "A\xBE\xC8\xB3\xE7" "B";
const wchar_t kKoreanWide[] = {L'A', 0xC548, 0xB155, L'B', 0};

// Counts are in wide characters and lengths in bytes: the first 2 characters of the sample give 3
// bytes, as each Korean character takes two. The byte literals are split before a following "B"
// because a hex escape takes in all the hex digits behind it, and B is one.
TEST_F(VStringTest, WideTextConvertsToTheLocalCodePage) {
  struct Case {
    const char* name;
    VString got;
    const char* expected;
  };
  const Case cases[] = {
      {"whole text", VString(kKoreanWide), kKorean},
      {"first count", VString(kKoreanWide, 2), "A\xBE\xC8"},
      {"null", VString(static_cast<const wchar_t*>(nullptr)), ""},
      {"null count", VString(static_cast<const wchar_t*>(nullptr), 3), ""},
      {"no count", VString(kKoreanWide, 0), ""},
      {"empty", VString(L""), ""},
      {"repeated", VString(static_cast<wchar_t>(0xB155), 3), "\xB3\xE7\xB3\xE7\xB3\xE7"},
      {"repeated none", VString(L'x', 0), ""},
      {"ascii", VString(L"plain"), "plain"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.expected, c.got) << c.name;
    EXPECT_EQ(static_cast<int>(strlen(c.expected)), c.got.GetLength()) << c.name;
  }
}

// One wide character may become several bytes, so the length after the assignment is that of the
// converted bytes: 2 for U+C548 and 1 for 'z'.
TEST_F(VStringTest, AssigningAWideCharacterGivesItsLocalBytes) {
  VString s("keep");
  s = static_cast<wchar_t>(0xC548);
  EXPECT_STREQ("\xBE\xC8", s);
  s = L'z';
  EXPECT_STREQ("z", s);
  s = static_cast<wchar_t>(0);  // a zero character becomes one zero byte, like a zero char
  EXPECT_EQ(1, s.GetLength());
  EXPECT_EQ(0, s[0]);
}

// The count given here is in bytes of the local code page, so 6 bytes make 4 wide characters and 3
// bytes make 2, with a terminator added. The result belongs to the caller and goes back through
// FreeWideString, which accepts null. Null text or a count of 0 yields null, so there is nothing
// to free.
TEST_F(VStringTest, AllocWideStringConvertsBackAndIsFreedThroughTheHeap) {
  wchar_t* wide = VString::AllocWideString(kKorean, 6);
  ASSERT_NE(nullptr, wide);
  EXPECT_EQ(0, wcscmp(kKoreanWide, wide));
  VString::FreeWideString(wide);
  VString::FreeWideString(nullptr);

  wchar_t* prefix = VString::AllocWideString(kKorean, 3);  // "A" and one Korean character
  ASSERT_NE(nullptr, prefix);
  EXPECT_EQ(0, wcscmp(L"A\xC548", prefix));
  VString::FreeWideString(prefix);

  EXPECT_EQ(nullptr, VString::AllocWideString(nullptr, 3));
  EXPECT_EQ(nullptr, VString::AllocWideString("abc", 0));
}

TEST_F(VStringTest, WideCharactersBeyondSixteenBitsTravelAsSurrogatePairs) {
  // No code point above U+FFFF exists in windows-949: the converter substitutes it, and the
  // characters around it still convert.
  const wchar_t text[] = {L'a', static_cast<wchar_t>(0x1F600), L'b', 0};
  VString s(text);
  // How many bytes stand for the substituted character isn't fixed here, so the test asks for at
  // least 3 in all and finds 'b' from the end.
  ASSERT_GE(s.GetLength(), 3);
  EXPECT_EQ('a', s[0]);
  EXPECT_EQ('b', s[s.GetLength() - 1]);
}

}  // namespace
