// A reg-info document (RFC 3680) as the registration event watcher reads it, and what the
// watcher tells its listeners. Data objects are made by the register factory with one
// reference for the caller. Stack thread.
#ifndef REGISTERAPI_REGINFO_H
#define REGISTERAPI_REGINFO_H

#include <stdint.h>

#include "BaseApi/IRef.h"
#include "BaseApi/VListener.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"

class ISipContents;
class ISipHeaders;

class RegInfoContact : public IRef {
 public:
  VString id;
  VString state;
  VString event;
  int32_t expires = -1;
  int32_t retryAfter = -1;
  int32_t durationRegistered = 0;
  VString q;
  VString callid;
  VString cseq;
  VString uri;
  VString displayName;
  Vector<VString> unknownParams;
};

class RegInfoRegistration : public IRef {
 public:
  VString aor;
  VString id;
  VString state;
  Vector<VRefPtr<RegInfoContact> > contacts;
};

class RegInfo : public IRef {
 public:
  int32_t version = 0;
  VString state;
  Vector<VRefPtr<RegInfoRegistration> > registrations;
};

class IRegInfoWatcherListener : public VListener {
 public:
  virtual void OnRegInfoStarted() = 0;
  virtual void OnRegInfoStopped() = 0;
  // info is valid during the call only.
  virtual void OnRegInfoNotify(const RegInfo* info, ISipHeaders* headers,
                               ISipContents* contents) = 0;
  virtual void OnRegInfoExpired() = 0;
  virtual void OnRegInfoError(int code, ISipHeaders* headers, ISipContents* contents) = 0;
  virtual void OnRegInfoErrorNotify(int code) = 0;
};

#endif
