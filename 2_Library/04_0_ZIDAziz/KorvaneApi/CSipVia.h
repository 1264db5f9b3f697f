// One Via value with its branch, received, maddr and rport rules and the address a response
// goes to. Made by IKorvaneFactory::CreateSipVia; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_CSIPVIA_H
#define KORVANEAPI_CSIPVIA_H

#include "BaseApi/IVMD5.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "KorvaneApi/ISipParam.h"
#include "KorvaneApi/ISipParamList.h"
#include "KorvaneApi/ISipToken.h"
#include "KorvaneApi/ISipTransport.h"
#include "KorvaneApi/ISipVia.h"
#include "KorvaneHostport.h"

class CSipParser;

namespace korvane {
class Cursor;
}

// A branch for a new client transaction: the cookie, the dot when configured, then as many
// digits as the configured branch length asks for, every one from the secure generator (RFC
// 3261 8.1.1.7). False when the generator fails.
bool NewViaBranch(VString* out);

class CSipVia : public ISipVia, public IParamArrayEvent {
 public:
  // Port of a sent-by without one: 5061 over TLS, else 5060.
  static unsigned short DefaultPort(int transport);

  // Not defaulted: VRefObject's T() would first zero the whole object (some 400 bytes, for
  // every Via read); each member has its own initialiser, and the rooms of the short texts
  // are read only up to their lengths.
  CSipVia() {}
  ~CSipVia() override = default;

  bool Parse(ISipParser* parser) override;
  int Encode(char* buffer) override;
  // The same at a cursor. Inline, in SipValueText.h.
  void WriteTo(korvane::Cursor& out);
  // Its text followed by "," (the next Via of one line) reads back as it is: the last value
  // written ends at the ",". False where that is not known.
  bool EndsBeforeComma();
  bool IsEqual(ISipVia* other) override;
  bool CreateCopy(ISipVia** copy) override;
  bool get_SentTransport(int* transport) override;
  // A new address object; the Via itself is left as it is.
  bool get_ReturnAddress(IVSockAddr** address) override;
  bool get_ReceivedAddress(IVSockAddr** address) override;
  bool get_ReceivedConnection(IVSockAddr** address) override;
  VString get_Branch() override;
  void put_SentProtocol(ISipToken* name, ISipToken* version) override;
  void put_SentTransport(ISipTransport* transport) override;
  void put_SentTransport(int transport) override;
  void put_SentBy(IVSockAddr* address) override;
  bool get_SendBy(IVSockAddr** address) override;
  bool put_Received(IVSockAddr* source) override;
  void put_Branch(IVMD5* digest) override;
  void put_Branch(VString branch) override;
  void put_ParamList(ISipParamList* list) override;
  bool get_ParamList(ISipParamList** list) override;
  void SetRport(bool rport) override;
  bool IsRport() override;

  bool OnNewParam(int context, ISipParam* param) override;

  // What get_ReturnAddress copies (held by the Via) and the port the copy gets; null when
  // there is none.
  IVSockAddr* ReturnSource(unsigned short* port);
  // The parameter list, borrowed (no reference added); null when there is none. A parsed
  // list still to be made is made now.
  ISipParamList* ParamList() const {
    if (m_pendingParams != PendingParams::NONE) MakeParams();
    return m_params.Get();
  }
  // The parameters are still as read, the list not made: it would hold at most an rport.
  bool ParamsPending() const { return m_pendingParams != PendingParams::NONE; }

 private:
  // A new object (one reference) of a table's name number, or null; the first argument picks
  // the table.
  static ISipToken* NewTableObject(ISipToken*, int number);
  static ISipTransport* NewTableObject(ISipTransport*, int number);
  // The transport's number: the held object's, or the table number waiting for one; -1
  // without a transport.
  int TransportNumber() const;
  // An object of a table (a sent-protocol token, the transport), or for a parsed name of the
  // table only its number until the object is asked for: most parsed Vias are only written
  // again, and that is done from the table's text. Any other look at it makes the object, so
  // every answer is the one the object gives.
  template <class Interface>
  class TableObject {
   public:
    Interface* Get() const {
      if (!m_held && m_number >= 0) Make();
      return m_held.Get();
    }
    Interface* operator->() const { return Get(); }
    // An object is held or waits to be made.
    bool Has() const { return m_held || m_number >= 0; }
    TableObject& operator=(Interface* object) {
      m_held = object;
      m_number = -1;
      return *this;
    }
    void Attach(Interface* object) {
      m_held.Attach(object);
      m_number = -1;
    }
    // The object of the table's name number is made when first asked for.
    void Defer(int number) {
      m_held = nullptr;
      m_number = number;
    }
    // The table number held instead of an object, else -1.
    int Pending() const { return m_held ? -1 : m_number; }

   private:
    // The object of m_number (m_number stays when none could be made).
    void Make() const {
      if (Interface* made = NewTableObject(static_cast<Interface*>(nullptr), m_number)) {
        m_held.Attach(made);
        m_number = -1;
      }
    }

    mutable VRefPtr<Interface> m_held;
    mutable int m_number = -1;
  };
  // The usual sent protocol, "SIP/2.0/" and a transport of the table, LWS allowed around each
  // "/", read in one walk into table numbers, the cursor behind the transport, as
  // Parse's steps read it; false, nothing consumed, for any other text.
  bool TakeSentProtocol(CSipParser* own);
  // The parser's token object into token; false when no token stands at the cursor.
  static bool ReadToken(ISipParser* parser, TableObject<ISipToken>& token);
  // The branch from the digest ("z9hG4bK", the optional dot, the digits) into at; the
  // characters written.
  int EncodeDigestBranch(char* at);

  // Parse's parameters with the library's own parser (after the ";" behind the sent-by).
  void ReadOwnParams(CSipParser* own);
  // A received or maddr value [text, end) that is the dotted quad quad into field, which is
  // empty, with the sent-by's port; false when no address object could be made.
  bool SetQuadAddress(VRefPtr<IVSockAddr>& field, uint32_t quad, const char* text,
                      const char* end);
  // The received dotted quad quad, kept as such: the object (with the sent-by's port, as
  // SetQuadAddress gives it) is made when first asked for.
  void DeferReceived(uint32_t quad);

  // A parsed parameter list of one of the usual forms, not made yet: most Vias read are only
  // written again (their list from this), and a Via that parsed ";" has a list to answer.
  // RPORT_VALUE: an rport with the value m_rportValue.
  enum class PendingParams : unsigned char { NONE, EMPTY, RPORT, RPORT_VALUE };
  // The list of m_pendingParams (which stays when none could be made).
  void MakeParams() const;

  TableObject<ISipToken> m_protocolName;
  TableObject<ISipToken> m_protocolVersion;
  TableObject<ISipTransport> m_transport;
  // Sent-by; port 0 writes no port. A parsed one is made into an object when first asked for.
  korvane::PendingAddress _pAddress;
  mutable VRefPtr<ISipParamList> m_params;
  // A parsed dotted quad is made into an object when first asked for.
  korvane::PendingAddress m_received;
  VRefPtr<IVSockAddr> m_maddr;
  // In the object's room when it fits (most branches are short).
  korvane::ShortText<48> m_branch;
  VRefPtr<IVMD5> m_branchDigest;
  VRefPtr<IVSockAddr> m_receivedConnection;
  bool m_rport = false;
  // With m_params null: the list that ParamList makes (an empty one, or one holding an
  // "rport" without or with a value).
  mutable PendingParams m_pendingParams = PendingParams::NONE;
  korvane::ShortText<8> m_rportValue;
};

#endif
