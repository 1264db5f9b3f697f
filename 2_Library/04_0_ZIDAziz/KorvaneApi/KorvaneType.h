// Whether an object is of exactly one class (the writers' own-class checks). The record of the
// object's type is most often the very record asked for: one pointer comparison. Only another
// record (the same class's record of another image) is compared by name, out of line, so the
// name comparison's code no longer sits between the writers' hot lines. (Not marked cold: GCC
// then moved the code behind the checks, run for every value, into the cold parts.)
#ifndef KORVANEAPI_KORVANETYPE_H
#define KORVANEAPI_KORVANETYPE_H

#include <typeinfo>

namespace korvane {

[[gnu::noinline]] inline bool SameTypeByName(const std::type_info& a, const std::type_info& b) {
  return a == b;
}

// a == b, the same answer.
inline bool SameType(const std::type_info& a, const std::type_info& b) {
  return __builtin_expect(&a == &b, 1) || SameTypeByName(a, b);
}

}  // namespace korvane

#endif
