// The option tags of one Require, Proxy-Require, Supported or Unsupported value, in order.
// Held by value inside each option-tag header object; used on the thread that pumps the SIP
// stack.
#ifndef KORVANEAPI_COPTIONLIST_H
#define KORVANEAPI_COPTIONLIST_H

#include "BaseApi/VRefPtr.h"
#include "BaseApi/Vector.h"
#include "KorvaneApi/ISipToken.h"

class ISipParser;

class COptionList {
 public:
  COptionList() = default;
  virtual ~COptionList() = default;
  COptionList(const COptionList&) = delete;
  COptionList& operator=(const COptionList&) = delete;

  // Tokens separated by ","; the first place without a token ends the list. Always true.
  virtual bool Parse(ISipParser* parser);
  // The tags joined by ", " with a NUL; the characters written.
  virtual int Encode(char* buffer);
  virtual unsigned int size();
  virtual bool put_Option(ISipToken* option);
  // A new token named from the text; nothing is appended when none can be made.
  virtual bool put_Option(const char* option);
  virtual bool get_Option(unsigned int index, ISipToken** option);

 private:
  Vector<VRefPtr<ISipToken>> m_options;
};

#endif
