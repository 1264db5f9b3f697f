// A message for the count benchmarks by the name given on their command line: typ-invite,
// typ-200, typ-register or typ-401 (the typical messages), else a file's bytes.
#ifndef QX_BENCH_KORVANEAPI_MESSAGEBYNAME_H
#define QX_BENCH_KORVANEAPI_MESSAGEBYNAME_H

#include <fstream>
#include <sstream>
#include <string>

#include "TypicalMessages.h"

namespace korvanebench {

// False (text empty) when the file cannot be read.
inline bool MessageByName(const std::string& name, std::string* text) {
  if (name == "typ-invite") {
    *text = Invite();
  } else if (name == "typ-200") {
    *text = Ok();
  } else if (name == "typ-register") {
    *text = Register();
  } else if (name == "typ-401") {
    *text = Unauthorized();
  } else {
    text->clear();
    std::ifstream in(name, std::ios::binary);
    if (!in) return false;
    std::stringstream bytes;
    bytes << in.rdbuf();
    *text = bytes.str();
  }
  return true;
}

}  // namespace korvanebench

#endif
