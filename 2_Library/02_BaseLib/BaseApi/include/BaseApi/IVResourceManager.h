// Counts of live objects by name, for leak monitoring: classes that want their instances
// counted hold a VResource member. The singleton is IBaseApi::GetResourceManager(); it belongs
// to the pumping thread, whose timer walk runs the periodic report.
#ifndef BASEAPI_IVRESOURCEMANAGER_H
#define BASEAPI_IVRESOURCEMANAGER_H

#include <stdint.h>

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"

class IVResourceManager : public IRef {
 public:
  // The memory line and one line per counted name, to the log.
  virtual void Enumeration() = 0;
  // The same report as one line: "MEM: ...;name=count;...".
  virtual void Enumeration(VString& text) = 0;
  // Live objects of the name; 0 for an unknown name, -1 for the empty one.
  virtual int GetCount(const VString& name) = 0;
  // Reports now and then every interval ms (more than 1000) until stopped.
  virtual bool StartAutoEnumeration(uint32_t interval) = 0;
  virtual bool StopAutoEnumeration() = 0;
};

#endif
