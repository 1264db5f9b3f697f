// The transport value and the transport table ("tcp", "tls", "udp", ignoring case). Made by
// IKorvaneFactory::CreateSipTransport; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_CSIPTRANSPORT_H
#define KORVANEAPI_CSIPTRANSPORT_H

#include <stddef.h>

#include "BaseApi/VString.h"
#include "KorvaneApi/ISipTransport.h"

class CSipTransport : public ISipTransport {
 public:
  static constexpr int TRANSPORT_SIZE = 3;
  static const char* const m_Table[TRANSPORT_SIZE];

  // True when text is a transport of the table (ignoring case); number receives it or -1.
  static bool Search(char const* text, int* number);
  // The same for the length characters at name (no NUL needed behind them): the number or -1.
  static int Number(const char* name, size_t length);

  CSipTransport() = default;
  ~CSipTransport() override = default;

  char const* c_str() override;
  int c_enum() override;
  bool IsEqual(ISipTransport* other) override;
  bool IsEqual(int transport) override;
  void put_Value(char const* name) override;
  void put_Value(int transport) override;
  // put_Value for a name [begin, end) known to be none of the table's: taken as it stands,
  // without a search.
  void SetOtherName(const char* begin, const char* end);
  // The number of a transport whose text is the table's (c_str() is m_Table[number]), else
  // TRANSPORT_UNKNOWN: for writers that know the class.
  int TableNumber() const { return m_tableName ? m_number : TRANSPORT_UNKNOWN; }

 private:
  int m_number = TRANSPORT_UNKNOWN;
  // The table's spelling of a known transport (no copy is made), else null and m_name.
  char const* m_tableName = nullptr;
  VString m_name;
};

#endif
