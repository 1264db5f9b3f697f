// The transport of a Via or of a URI's transport parameter: "tcp", "tls", "udp" in any letter
// case, or another name kept as text with number -1. Made by IKorvaneFactory::
// CreateSipTransport (or the parser); used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_ISIPTRANSPORT_H
#define KORVANEAPI_ISIPTRANSPORT_H

#include "BaseApi/IRef.h"

class ISipTransport : public IRef {
 public:
  enum Transport : int { TRANSPORT_UNKNOWN = -1, TCP = 0, TLS = 1, UDP = 2 };

  virtual char const* c_str() = 0;
  virtual int c_enum() = 0;
  // Same number (not -1), or two other transports whose names are equal ignoring case.
  virtual bool IsEqual(ISipTransport* other) = 0;
  virtual bool IsEqual(int transport) = 0;
  virtual void put_Value(char const* name) = 0;
  virtual void put_Value(int transport) = 0;
};

#endif
