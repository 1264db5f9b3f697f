// A member that counts its holder as one live object of the given name with the resource
// manager (IVResourceManager.h) from construction to destruction. Made and destroyed on the
// pumping thread.
#ifndef BASEAPI_VRESOURCE_H
#define BASEAPI_VRESOURCE_H

#include "BaseApi/VString.h"

class VResource {
 public:
  explicit VResource(const VString& name);
  // A copy is one more live object of the same name.
  VResource(const VResource& other);
  // Each object stays counted under its own name.
  VResource& operator=(const VResource&) { return *this; }
  virtual ~VResource();

 private:
  VString _name;
};

#endif
