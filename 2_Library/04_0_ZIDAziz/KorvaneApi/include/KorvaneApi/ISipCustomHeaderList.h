// Every header of a message that has no typed value, as name and value text in arrival order;
// looked up by header number or by name. Made by IKorvaneFactory::CreateSipCustomHeaderList
// (a message holds one); used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_ISIPCUSTOMHEADERLIST_H
#define KORVANEAPI_ISIPCUSTOMHEADERLIST_H

#include <stdint.h>

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"

class ISipParser;
class ISipHeader;

class ISipCustomHeaderList : public IRef {
 public:
  virtual bool CreateCopy(ISipCustomHeaderList** copy) = 0;
  // One "Name: value\r\n" line per entry; the characters written.
  virtual int Encode(char* buffer) = 0;
  virtual bool SetHeader(int header, const char* value) = 0;
  virtual bool SetHeader(int header, int value) = 0;
  virtual bool SetHeader(const char* name, const char* value) = 0;
  virtual bool SetHeader(const char* name, int value) = 0;
  // The rest of the line as the value; an empty value is dropped.
  virtual bool put_Header(ISipHeader* header, ISipParser* parser) = 0;
  // Expires and User-Agent are kept once (a new one replaces the old).
  virtual bool put_Header(ISipHeader* header, VString value) = 0;
  virtual bool get_Header(int header, uint32_t* value) = 0;
  virtual bool get_Header(int header, VString& value) = 0;
  virtual unsigned int get_HeaderSize(int header) = 0;
  virtual bool get_Header(int header, unsigned int index, VString& value) = 0;
  // By name text, letter case significant.
  virtual bool get_HeaderEx(const char* name, VString& value) = 0;
  virtual bool get_HeaderEx(unsigned int index, VString& name, VString& value) = 0;
  virtual unsigned int get_HeaderCount() = 0;
};

#endif
