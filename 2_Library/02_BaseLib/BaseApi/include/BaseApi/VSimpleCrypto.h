// The reversible scrambler of protected configuration content: "@enc01" (cryptoSign) followed
// by the text Encrypt gives. It is no cipher: data of 8 bytes or more is only Base64-encoded,
// and shorter data is bit-rotated under a fixed table. Callers make one on the stack; any
// thread, objects share nothing.
#ifndef BASEAPI_VSIMPLECRYPTO_H
#define BASEAPI_VSIMPLECRYPTO_H

class IVStream;
class VString;

// The marker in front of scrambled content: "@enc01".
extern const char* const cryptoSign;

class VSimpleCrypto {
 public:
  static constexpr int kKeyLength = 7;

  // Takes the mask table from the environment variable QX_ENC01_MASK (14 hexadecimal digits)
  // when it holds a table under which BitDecrypt undoes BitEncrypt; otherwise the built-in one.
  VSimpleCrypto();
  virtual ~VSimpleCrypto() = default;

  // The 7-byte mask table.
  virtual const char* GetKey();
  // Zeroes the table and copies in the first min(length, 7) bytes; false for a null key.
  virtual bool SetKey(const unsigned char* key, int length);
  // Appends to out the Base64 text of the scrambled bytes; length -1 takes data as a
  // NUL-terminated text. False for null data, a length of 0 or below -1, or an empty text.
  virtual bool Encrypt(const unsigned char* data, int length, VString& out);
  // Base64-decodes text into out (appending) and unscrambles the stream's whole content;
  // false, the stream cleared, on malformed text.
  virtual bool Decrypt(const char* text, IVStream* out);
  // The bit step in place; only data of 1 to 7 bytes changes.
  virtual void BitEncrypt(unsigned char* buffer, int length);
  virtual void BitDecrypt(unsigned char* buffer, int length);

 private:
  unsigned char m_key[kKeyLength];
};

#endif
