// The alternative-service element of the IM CN subsystem XML body (application/3gpp-ims+xml,
// 3GPP TS 24.229 7.6) of the last response that carried one. The IMS engine owns the one
// document and lends it out; Stack thread only.
#ifndef REGISTERENGINEPROVIDER_IALTERNATIVESERVICEDOCUMENT_H
#define REGISTERENGINEPROVIDER_IALTERNATIVESERVICEDOCUMENT_H

class IAlternativeServiceDocument {
 public:
  // Each text, or null when it is empty; valid until the next parse or the document's end.
  virtual const char* GetXml() = 0;
  virtual const char* GetType() = 0;
  virtual const char* GetAction() = 0;
  virtual const char* GetReason() = 0;
  virtual ~IAlternativeServiceDocument() = default;
};

#endif
