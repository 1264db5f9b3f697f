// The ordered parameter list of a header value; parsing offers each parameter to the owning
// header first. Made by IKorvaneFactory::CreateSipParamList; used on the thread that pumps
// the SIP stack.
#ifndef KORVANEAPI_ISIPPARAMLIST_H
#define KORVANEAPI_ISIPPARAMLIST_H

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"

class ISipParser;
class ISipParam;
class IParamArrayEvent;

class ISipParamList : public IRef {
 public:
  virtual int Encode(char* buffer) = 0;
  virtual int Encode(VString& text) = 0;
  // The caller has consumed the first ";"; always true.
  virtual bool Parse(ISipParser* parser, IParamArrayEvent* event, int context) = 0;
  virtual bool FindElement(char const* name, ISipParam** param) = 0;
  // Borrowed (no reference added), or null.
  virtual ISipParam* FindElement(char const* name) = 0;
  virtual bool HasElement(char const* name, char const* value) = 0;
  // An exact duplicate (name and value) moves to the end.
  virtual void put_Param(ISipParam* param) = 0;
  virtual void put_Param(int param, char const* value) = 0;
  virtual void put_Param(char const* name, char const* value) = 0;
  virtual unsigned int get_ParamCount() = 0;
  // Borrowed; null past the end.
  virtual ISipParam* get_Param(unsigned int index) = 0;
  virtual void remove_Param(char const* name) = 0;
  virtual void remove_Param(ISipParam* param) = 0;
  virtual void remove_Param(unsigned int index) = 0;
};

#endif
