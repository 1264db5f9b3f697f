// The percent coder behind IBaseApi::GetURIParser. No state.
#ifndef BASEAPI_VURIPARSER_H
#define BASEAPI_VURIPARSER_H

#include "BaseApi/IVURIParser.h"
#include "BaseApi/VString.h"

class VURIParser : public IVURIParser {
 public:
  VURIParser() = default;
  ~VURIParser() override = default;
  VURIParser(const VURIParser&) = delete;
  VURIParser& operator=(const VURIParser&) = delete;

  bool Encode(const char* src, int length, VString& dest) override;
  bool Decode(const char* src, VString& dest) override;
};

#endif
