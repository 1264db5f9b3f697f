// One parameter of a Digest challenge or credential: a number of the authentication
// parameter table (looked up ignoring case) or a name kept as text, and an unquoted value.
// Made by IKorvaneFactory::CreateSipAuthParam; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_CSIPAUTHPARAM_H
#define KORVANEAPI_CSIPAUTHPARAM_H

#include <stdint.h>
#include <string.h>

#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "KorvaneText.h"
#include "KorvaneApi/ISipAuthParam.h"

class ISipParser;

class CSipAuthParam : public ISipAuthParam {
 public:
  static constexpr int PARAM_SIZE = 12;
  // Parameter names by number.
  static const char* const m_Table[PARAM_SIZE];

  // The written form of one parameter: name, then "=" and the value (quoted but for the
  // algorithm and nc), the value left out when empty except for nonce and response.
  // token: the value goes out bare whatever its number (a credential's qop).
  static VString Text(int number, const VString& name, const VString& value, bool token = false);

  // The comma-separated parameters of a challenge or credential into one slot per number: the
  // first of a name wins, names outside the table are dropped.
  static void ParseSlots(ISipParser* parser, VRefPtr<ISipAuthParam> (&slots)[PARAM_SIZE]);
  // The table number of the name [name, name + length) in any letter case, or AUTH_UNKNOWN.
  static int Number(const char* name, size_t length);
  // The parameters present, in number order, joined by ","; an empty opaque is left out when
  // skipEmptyOpaque.
  static VString SlotsText(const VRefPtr<ISipAuthParam> (&slots)[PARAM_SIZE], bool skipEmptyOpaque);
  // The same two texts written at buffer + at (only counted at a null buffer), no string made;
  // the characters they take.
  static int PutText(char* buffer, int at, int number, const char* name, int nameLength,
                     const VString& value, bool token = false);
  // kept: per number, the value of a parameter whose slot holds no object (data null: none).
  struct SlotText {
    const char* data;
    int length;
  };
  static int PutSlots(char* buffer, int at, const VRefPtr<ISipAuthParam> (&slots)[PARAM_SIZE],
                      bool skipEmptyOpaque, const SlotText* kept = nullptr);
  // A challenge's text when every value it holds is kept as text: bit per number in kept,
  // each value at room + offsets[number], lengths[number] bytes. The same text as PutSlots.
  static int PutKept(char* buffer, int at, unsigned kept, const char* room,
                     const uint8_t* offsets, const uint8_t* lengths);

  CSipAuthParam() = default;
  ~CSipAuthParam() override = default;

  int Encode(char* buffer) override;
  int c_enum() override;
  bool IsEqual(ISipAuthParam* other) override;
  bool IsEqual(int param) override;
  VString GetValue() const override;
  void put_Name(char const* name) override;
  void put_Name(int param) override;
  void put_Value(char const* value) override;
  void put_Value(IVMD5* digest) override;

  // The value a parameter of this very class holds, read in place (the caller checked the class).
  static const VString& OwnValue(const ISipAuthParam* param) {
    return static_cast<const CSipAuthParam*>(param)->m_value;
  }
  // The name as written (the table's spelling for a known parameter).
  const VString& GetName() const { return m_name; }
  // put_Value for text the parser made on this thread: shared, not copied.
  void ShareValue(const VString& value) { korvane::ShareText(m_value, value); }
  // put_Value for the text [begin, end) the parser read, up to a NUL in it as put_Value
  // takes it; one copy.
  void SetValueText(const char* begin, const char* end) {
    const void* nul = memchr(begin, '\0', static_cast<size_t>(end - begin));
    korvane::SetText(m_value, begin, nul ? static_cast<const char*>(nul) : end);
  }

 private:
  int m_number = AUTH_UNKNOWN;
  VString m_name;
  VString m_value;
};

#endif
