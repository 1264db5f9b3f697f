// The scheme of a URI: a number of the scheme table (ignoring case) or -1 with the name kept
// as given. Made by IKorvaneFactory::CreateUriScheme, the parser or the URI reader; used on
// the thread that pumps the SIP stack.
#ifndef KORVANEAPI_IURISCHEME_H
#define KORVANEAPI_IURISCHEME_H

#include "BaseApi/IRef.h"

class IVMD5;

class IUriScheme : public IRef {
 public:
  enum Scheme : int {
    SCHEME_UNKNOWN = -1,
    HTTP = 0,
    IM = 1,
    MAILTO = 2,
    PRES = 3,
    SIP = 4,
    SIPS = 5,
    TEL = 6,
  };

  virtual char const* c_str() = 0;
  virtual int c_enum() = 0;
  virtual void MD5Update(IVMD5* md5) = 0;
  virtual bool IsEqual(IUriScheme* other) = 0;
  virtual void put_Name(const char* name) = 0;
  // 0 to 6.
  virtual void put_Name(int scheme) = 0;
};

#endif
