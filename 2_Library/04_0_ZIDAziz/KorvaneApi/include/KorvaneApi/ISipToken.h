// A token of a header value that the library recognises in some places (media types, the
// SIP version, event packages, option tags); any other word is kept as text with number -1.
// Made by IKorvaneFactory::CreateSipToken or CreateInstance; used on the SIP stack's thread.
#ifndef KORVANEAPI_ISIPTOKEN_H
#define KORVANEAPI_ISIPTOKEN_H

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"

class ISipParser;

class ISipToken : public IRef {
 public:
  // Token numbers: positions in the token table.
  enum Token : int {
    TOKEN_UNKNOWN = -1,
    VERSION_2_0 = 0,  // "2.0"
    ACTIVE = 1,
    APPLICATION = 2,
    CPIM_PIDF_XML = 3,
    GROUP_EVENT = 4,
    HTML = 5,
    MESSAGE = 6,
    MIXED = 7,
    MULTIPART = 8,
    PENDING = 9,
    PRESENCE = 10,
    PTT_SIDF_XML = 11,
    PTT_VIDF_XML = 12,
    REFER = 13,
    RELATED = 14,
    SDP = 15,
    SIP = 16,  // "SIP", upper case
    SIPFRAG = 17,
    TERMINATED = 18,
    TEXT = 19,
    VND_POC_GROUP_EVENTS_XML = 20,
    X_PTTS = 21,
  };

  // An empty token (text "", number -1).
  static bool CreateInstance(ISipToken** token);
  // A token set from the text.
  static bool CreateInstance(VString text, ISipToken** token);
  // A token set from the table number.
  static bool CreateInstance(ISipToken::Token token, ISipToken** out);

  virtual char const* c_str() = 0;
  virtual int c_enum() = 0;
  // True when the number equals token (a word outside the table never does).
  virtual bool IsEqual(ISipToken::Token token) = 0;
  // Writes the text, NUL-terminated; the characters written. The caller provides the room.
  virtual int Encode(char* buffer) = 0;
  // Not supported: tokens are read with the parser's get_Token operations.
  virtual bool Parse(ISipParser* parser) = 0;
  // Looked up with letter case significant ("sdp" and "SIP" are in the table, "SDP" is not).
  virtual void put_Name(VString name) = 0;
  virtual void put_Name(ISipToken::Token token) = 0;
};

#endif
