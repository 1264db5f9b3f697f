// The conference-information document (RFC 4575) of one conference: each NOTIFY body decoded
// into the same object, which keeps the state built from earlier bodies. IMS pumping thread.
#ifndef CONFERENCEINFOAPI_ICONFERENCEINFO_H
#define CONFERENCEINFOAPI_ICONFERENCEINFO_H

#include "BaseApi/IRef.h"

class IConferenceInfo : public IRef {
 public:
  virtual bool Decode(const char* text) = 0;
  // Logs the state.
  virtual void ToPrint() = 0;
};

#endif
