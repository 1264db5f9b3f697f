// The presence texts exchanged with the operator's presence service: NOTIFY bodies (an XPIDF
// document, or backslash-separated status records one per line) read into buddies, and the
// status record the client publishes. Both are scanned as plain text, not parsed as XML.
// Stateless singleton from GetPsParser; IMS pumping thread.
#ifndef PSENGINEMVOIP_PSPARSER_H
#define PSENGINEMVOIP_PSPARSER_H

#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"
#include "PsEnginemVoIP/Buddy.h"

class PsParser {
 public:
  static PsParser* GetPsParser();

  // Appends the buddies found (the vector is not cleared); always true.
  bool ParseXpidf(VString contents, Vector<Buddy>& buddies);

  // "uri\contact\code\\": the code of the status word ("0" for a word not published).
  static VString MakeStatusRecord(const VString& publicUri, const VString& contact,
                                  const VString& status);
  // "1".."7" for the published words (any case), else "0".
  static const char* StatusCode(const char* word);
  // The word of a received code; an unknown code is kept as it is.
  static VString StatusWord(const VString& code);
};

#endif
