// The Via values of a message; index 0 ("Last") is the topmost, the first in the text. Made
// by IKorvaneFactory::CreateSipViaList (a message holds one); used on the thread that pumps
// the SIP stack.
#ifndef KORVANEAPI_ISIPVIALIST_H
#define KORVANEAPI_ISIPVIALIST_H

#include "BaseApi/IRef.h"

class ISipParser;
class ISipVia;

class ISipViaList : public IRef {
 public:
  // A new list holding the same Via objects.
  virtual bool CreateCopy(ISipViaList** copy) = 0;
  virtual bool Parse(ISipParser* parser) = 0;
  // One "Via: " line with every value; the characters written.
  virtual int Encode(char* buffer) = 0;
  virtual bool RemoveLastVia() = 0;
  virtual bool ScanViaLoop(ISipVia* via) = 0;
  // Appends at the bottom.
  virtual bool put_Via(ISipVia* via) = 0;
  // Inserts on top (index 0).
  virtual bool put_LastVia(ISipVia* via) = 0;
  virtual bool get_LastVia(ISipVia** via) = 0;
  virtual bool get_ViaAt(unsigned int index, ISipVia** via) = 0;
  virtual unsigned int GetSize() = 0;
};

#endif
