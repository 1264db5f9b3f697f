// Base of every listener interface: registers itself with the listener registry for its whole
// life and carries the 64-bit identifier that callers store instead of the pointer. Listeners
// may be made and destroyed on any thread.
#ifndef BASEAPI_VLISTENER_H
#define BASEAPI_VLISTENER_H

#include <stdint.h>

class VListener {
 public:
  VListener();
  // A copy is a new listener with its own identifier.
  VListener(const VListener& other);
  VListener& operator=(const VListener&) { return *this; }
  virtual ~VListener();
  // Given at construction, never 0 for a registered listener, never reused.
  virtual uint64_t GetID() const { return m_id; }

 private:
  uint64_t m_id;
};

#endif
