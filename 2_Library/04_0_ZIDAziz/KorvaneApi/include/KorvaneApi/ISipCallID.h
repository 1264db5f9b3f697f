// A Call-ID: a local text and an optional global text (after "@"). New values are made by
// the SIP stack; this holds, parses, writes, compares and hashes them. Made by
// IKorvaneFactory::CreateSipCallID; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_ISIPCALLID_H
#define KORVANEAPI_ISIPCALLID_H

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"

class IVMD5;
class ISipParser;

class ISipCallID : public IRef {
 public:
  virtual bool Parse(ISipParser* parser) = 0;
  // The whole line "Call-ID: ...\r\n"; with a null buffer, the length it would take.
  virtual int Encode(char* buffer) = 0;
  // Local and global texts equal, letter case significant.
  virtual bool IsEqual(ISipCallID* other) = 0;
  virtual void MD5Update(IVMD5* md5) = 0;
  virtual void SetLocal(VString local) = 0;
  virtual VString GetLocal() const = 0;
  virtual void SetGlobal(VString global) = 0;
  virtual VString GetGlobal() const = 0;
};

#endif
