// One header parameter (";name" or ";name=value" after From, To, Contact, Via, Route, Event,
// Content-Type values), named from the parameter name table or kept as text. Made by
// IKorvaneFactory::CreateSipParam (or the parser); used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_ISIPPARAM_H
#define KORVANEAPI_ISIPPARAM_H

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"

class ISipTag;

class ISipParam : public IRef {
 public:
  // Parameter numbers: positions in the parameter name table (looked up ignoring case).
  enum Param : int {
    PARAM_UNKNOWN = -1,
    PARAM_BOUNDARY = 0,
    PARAM_BRANCH = 1,
    PARAM_CHARSET = 2,
    PARAM_COMP = 3,
    PARAM_DESCRIPTION = 4,
    PARAM_DOMAIN = 5,
    PARAM_DURATION = 6,
    PARAM_ENCODING = 7,
    PARAM_EXPIRES = 8,
    PARAM_HANDLING = 9,
    PARAM_KEY = 10,
    PARAM_MADDR = 11,
    PARAM_PURPOSE = 12,
    PARAM_Q = 13,
    PARAM_REASON = 14,
    PARAM_RECEIVED = 15,
    PARAM_RETRY_AFTER = 16,
    PARAM_RPORT = 17,
    PARAM_TAG = 18,
    PARAM_TTL = 19,
  };

  virtual int c_enum() const = 0;
  // Name and value both equal, letter case significant.
  virtual bool IsEqual(char const* name, char const* value) const = 0;
  virtual bool IsEqualName(ISipParam* other) const = 0;
  virtual bool IsEqualName(VString name) const = 0;
  // ";name" and "=value" when the value is not empty; the characters written.
  virtual int Encode(char* buffer) const = 0;
  virtual int Encode(VString& text) const = 0;
  // A new tag from the value.
  virtual bool GetTag(ISipTag** tag) const = 0;
  virtual void SetName(int param) = 0;
  virtual void SetName(VString name) = 0;
  virtual VString GetName() const = 0;
  virtual void SetValue(VString value) = 0;
  virtual VString GetValue() const = 0;
};

// The callback through which a header takes its own parameters out of a parameter list while
// the list parses. Implemented by the header classes; called on the parsing thread.
class IParamArrayEvent {
 public:
  // True when the callee took the parameter (the list does not keep it).
  virtual bool OnNewParam(int context, ISipParam* param) = 0;

 protected:
  IParamArrayEvent() = default;
  IParamArrayEvent(const IParamArrayEvent&) = default;
  IParamArrayEvent& operator=(const IParamArrayEvent&) = default;
  ~IParamArrayEvent() = default;
};

#endif
