// The status code value of a response and the table of standard reason phrases. Made by
// IKorvaneFactory::CreateSipStatusCode; the table is read-only and readable from any thread.
#ifndef KORVANEAPI_CSIPSTATUSCODE_H
#define KORVANEAPI_CSIPSTATUSCODE_H

#include "BaseApi/VString.h"
#include "KorvaneApi/ISipStatusCode.h"

class CSipStatusCode : public ISipStatusCode {
 public:
  // Writes the reason phrase of the code (its low 16 bits), NUL-terminated; its length.
  static int MakeReasonString(int code, char* buffer);

  CSipStatusCode() = default;
  ~CSipStatusCode() override = default;

  int Encode(char* buffer) override;
  int c_enum() override;
  void put_Code(int code) override;
  void put_Reason(char const* reason) override;
  void put_SubReason(char const* subReason) override;

 private:
  int m_code = 0;
  // A reason given that is the table's phrase of the code it was given with: that text (then
  // m_reason is empty), written as a given reason is.
  const char* m_tableReason = nullptr;
  VString m_reason;
  VString m_subReason;
};

#endif
