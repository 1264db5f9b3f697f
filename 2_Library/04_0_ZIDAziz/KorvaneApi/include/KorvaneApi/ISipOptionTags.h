// The option-tag headers Require, Proxy-Require, Supported and Unsupported: ordered lists of
// option tags written as one header line. Made by the factory's CreateSipRequire,
// CreateSipProxyRequire, CreateSipSupported, CreateSipUnsupported; the SIP stack's thread.
#ifndef KORVANEAPI_ISIPOPTIONTAGS_H
#define KORVANEAPI_ISIPOPTIONTAGS_H

#include "BaseApi/IRef.h"

class ISipParser;
class ISipToken;

// Parse never fails; Encode writes the whole line ("Require: a, b\r\n").
class ISipRequire : public IRef {
 public:
  virtual bool Parse(ISipParser* parser) = 0;
  virtual int Encode(char* buffer) = 0;
  virtual bool put_Option(ISipToken* option) = 0;
  virtual bool put_Option(const char* option) = 0;
};

class ISipProxyRequire : public IRef {
 public:
  virtual bool Parse(ISipParser* parser) = 0;
  virtual int Encode(char* buffer) = 0;
  virtual bool put_Option(ISipToken* option) = 0;
};

class ISipUnsupported : public IRef {
 public:
  virtual bool Parse(ISipParser* parser) = 0;
  virtual int Encode(char* buffer) = 0;
  virtual bool put_Option(ISipToken* option) = 0;
};

class ISipSupported : public IRef {
 public:
  virtual bool Parse(ISipParser* parser) = 0;
  virtual int Encode(char* buffer) = 0;
  // The Unsupported answer to a request's Require (only for an empty Supported value).
  virtual bool CreateUnsupported(ISipRequire* require, ISipUnsupported** unsupported) = 0;
  virtual bool put_Option(ISipToken* option) = 0;
  virtual bool put_Option(const char* option) = 0;
};

#endif
