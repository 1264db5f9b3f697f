// The typed header lists a message keeps by list number (Accept, Allow-Events, the two
// authenticate headers, Warning): each holds its elements in order. Made by the factory's
// Create*List operations; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_IREFLIST_H
#define KORVANEAPI_IREFLIST_H

#include "BaseApi/IRef.h"

class ISipParser;
class IContentType;
class ISipToken;
class ISipAuthenticate;
class ISipWarning;

class IRefList : public IRef {
 public:
  // The elements joined by "," without header name or line end; the characters written.
  virtual int Encode(char* buffer) = 0;
  virtual bool Parse(ISipParser* parser) = 0;
  // Writes the count; true when it is not 0.
  virtual bool get_Count(unsigned int* count) = 0;
};

// Each CreateCopy gives a new list holding the same element objects.
class IContentTypeList : public IRefList {
 public:
  virtual bool CreateCopy(IContentTypeList** copy) = 0;
  virtual bool put_Element(IContentType* element) = 0;
  virtual bool get_Element(unsigned int index, IContentType** element) = 0;
};

class ISipTokenList : public IRefList {
 public:
  virtual bool CreateCopy(ISipTokenList** copy) = 0;
  virtual bool put_Element(ISipToken* element) = 0;
  virtual bool get_Element(unsigned int index, ISipToken** element) = 0;
};

class ISipAuthenticateList : public IRefList {
 public:
  virtual bool CreateCopy(ISipAuthenticateList** copy) = 0;
  virtual bool put_Element(ISipAuthenticate* element) = 0;
  virtual bool get_Element(unsigned int index, ISipAuthenticate** element) = 0;
};

class ISipWarningList : public IRefList {
 public:
  virtual bool CreateCopy(ISipWarningList** copy) = 0;
  virtual bool put_Element(ISipWarning* element) = 0;
  virtual bool get_Element(unsigned int index, ISipWarning** element) = 0;
};

#endif
