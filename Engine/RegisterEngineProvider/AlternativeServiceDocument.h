// Reads an ims-3gpp document's alternative-service type, action and reason. Each parse reads
// its body afresh: what the body leaves out, or a body that cannot be read, reads as empty.
#ifndef REGISTERENGINEPROVIDER_ALTERNATIVESERVICEDOCUMENT_H
#define REGISTERENGINEPROVIDER_ALTERNATIVESERVICEDOCUMENT_H

#include "BaseApi/VString.h"
#include "RegisterEngineProvider/IAlternativeServiceDocument.h"

class AlternativeServiceDocument : public IAlternativeServiceDocument {
 public:
  const char* GetXml() override { return OrNull(_xml); }
  const char* GetType() override { return OrNull(_type); }
  const char* GetAction() override { return OrNull(_action); }
  const char* GetReason() override { return OrNull(_reason); }

  // True when text is an ims-3gpp document with an alternative-service element.
  bool Parse(VString text);

 private:
  static const char* OrNull(const VString& s) { return s.IsEmpty() ? nullptr : s.GetConstData(); }

  VString _xml;
  VString _type;
  VString _action;
  VString _reason;
};

#endif
