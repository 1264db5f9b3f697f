// The other parameters of a URI, in insertion order, each name at most once. Made by
// IKorvaneFactory::CreateSipUriParamList; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_ISIPURIPARAMLIST_H
#define KORVANEAPI_ISIPURIPARAMLIST_H

#include "BaseApi/IRef.h"

class ISipUriParam;

class ISipUriParamList : public IRef {
 public:
  virtual int Encode(char* buffer) = 0;
  virtual bool FindElement(const char* name, ISipUriParam** param) = 0;
  virtual bool FindElement(int param, ISipUriParam** value) = 0;
  virtual bool HasElement(const char* name, const char* value) = 0;
  // Replaces an equal parameter, which thus moves to the end.
  virtual void put_UriParam(ISipUriParam* param) = 0;
  virtual void put_UriParam(int param, const char* value) = 0;
  virtual int GetParamCount() = 0;
  // Borrowed; null beyond the end.
  virtual ISipUriParam* get_UriParam(unsigned int index) = 0;
  virtual void RemoveParam(const char* name) = 0;
  // By parameter number.
  virtual void RemoveParam(int param) = 0;
  // By position.
  virtual void RemoveParam(unsigned int index) = 0;
};

#endif
