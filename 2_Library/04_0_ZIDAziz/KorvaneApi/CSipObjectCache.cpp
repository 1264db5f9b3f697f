/*
 * Turns a name into a new SIP value object: each Create method passes Make a factory member
 * function and a setter, and Make checks the slot, creates, then names. Two calls with the same
 * name ask the factory twice.
 */
#include "CSipObjectCache.h"

#include "BaseApi/VString.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipHeader.h"
#include "KorvaneApi/ISipMethod.h"
#include "KorvaneApi/ISipToken.h"
#include "KorvaneApi/ISipTransport.h"
#include "KorvaneApi/IUriScheme.h"

namespace {

// One new object of the factory's kind, named by set, into out (null when the factory
// fails); the caller owns the creation reference.
template <class T, class Set>
bool Make(bool (IKorvaneFactory::*create)(T**), void** out, Set set) {
  // Refused before the factory runs, since an object made here would have no owner to release it.
  if (!out) return false;
  T* object = nullptr;
  bool made = (IKorvaneFactory::GetKorvaneFactory()->*create)(&object);
  *out = made ? object : nullptr;
  // Stops before set, which would call through a null object; the caller's slot is already null.
  if (!made) return false;
  set(object);
  return true;
}

}  // namespace

bool CSipObjectCache::CreateSipMethod(const char* name, void** method) {
  return Make(&IKorvaneFactory::CreateSipMethod, method,
              [name](ISipMethod* m) { m->put_Name(name); });
}

bool CSipObjectCache::CreateSipHeader(const char* name, void** header) {
  return Make(&IKorvaneFactory::CreateSipHeader, header,
              [name](ISipHeader* h) { h->put_Name(name); });
}

bool CSipObjectCache::CreateSipToken(const char* text, void** token) {
  return Make(&IKorvaneFactory::CreateSipToken, token,
              [text](ISipToken* t) { t->put_Name(VString(text)); });
}

bool CSipObjectCache::CreateUriScheme(const char* name, void** scheme) {
  return Make(&IKorvaneFactory::CreateUriScheme, scheme,
              [name](IUriScheme* s) { s->put_Name(name); });
}

// The untyped slot receives an ISipTransport pointer, so a caller must cast it back to exactly
// that type.
bool CSipObjectCache::CreateSipTransport(const char* name, void** transport) {
  return Make(&IKorvaneFactory::CreateSipTransport, transport,
              [name](ISipTransport* t) { t->put_Value(name); });
}
