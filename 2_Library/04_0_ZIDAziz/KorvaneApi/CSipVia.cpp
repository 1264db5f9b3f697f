#include "CSipVia.h"
#include "KorvaneStage.h"

#include <ctype.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/RefObjImpl.h"
#include "BaseApi/VNew.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipParser.h"
#include "CSipParser.h"
#include "KorvaneLog.h"
#include "KorvaneText.h"
#include "KorvaneAddress.h"
#include "KorvanePut.h"
#include "SipValueText.h"
#include "sappend.h"

namespace {

const char kBranchCookie[] = "z9hG4bK";
// Cookie, dot and at most 22 digits, with the terminator.
const int kBranchBufferSize = korvane::kViaBranchTextSize;
const int kBranchMaxLength = 23;
const int kBranchDefaultLength = 8;

IKorvaneFactory* Factory() { return IKorvaneFactory::GetKorvaneFactory(); }


// The decimal value of an rport parameter; 0 (no port) for none or one that is no port.
unsigned short RportPort(ISipParam* rport) {
  VString value = rport->GetValue();
  const char* p = value.GetConstData();
  uint32_t port = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    port = port * 10u + static_cast<uint32_t>(*p - '0');
    if (port > 0xFFFFu) return 0;
  }
  return static_cast<unsigned short>(port);
}

// A new address object holding a copy of from.
bool CopyAddress(IVSockAddr* from, IVSockAddr** to) {
  if (!IBaseApi::GetBaseFactory()->CreateSockAddr(to, from->GetInetVersion())) {
    K_LOG(ERR, "CreateSockAddr() fail!");
    return false;
  }
  if (!from->Copy(*to)) {
    K_LOG(ERR, "pAddress->Copy() fail!");
    (*to)->Release();
    *to = nullptr;
    return false;
  }
  return true;
}

}  // namespace

unsigned short CSipVia::DefaultPort(int transport) {
  return transport == ISipTransport::TLS ? 5061 : 5060;
}

int CSipVia::TransportNumber() { return m_transport ? m_transport->c_enum() : -1; }

bool CSipVia::Parse(ISipParser* parser) {
  if (!parser) {
    K_LOG(ERR, "<Bad Param> (%s)", "parser");
    return false;
  }
  VRefPtr<ISipToken> name;
  if (!parser->get_Token(&name)) {
    K_LOG(ERR, "Fail to get protocol name.");
    return false;
  }
  m_protocolName.Attach(name.Detach());  // moved, not counted twice
  if (!parser->ExpectSeparator('/')) {
    K_LOG(ERR, "Fail to find '/' next protocol name.");
    return false;
  }
  VRefPtr<ISipToken> version;
  if (!parser->get_Token(&version)) {
    K_LOG(ERR, "Fail to get protocol version.");
    return false;
  }
  m_protocolVersion.Attach(version.Detach());
  if (!parser->ExpectSeparator('/')) {
    K_LOG(ERR, "Fail to find '/' next protocol version.");
    return false;
  }
  VRefPtr<ISipTransport> transport;
  if (!parser->get_SipTransport(&transport)) {
    K_LOG(ERR, "Fail to get transport.");
    return false;
  }
  m_transport.Attach(transport.Detach());
  bool read = false;
  if (CSipParser* own = CSipParser::Own(parser)) {
    read = own->ReadHostAddress(_pAddress.Defer(), true);
    if (!read) _pAddress = nullptr;
  } else {
    VRefPtr<IVSockAddr> sentBy;
    read = parser->get_SipAddress(&sentBy, true);
    _pAddress = sentBy;
  }
  if (!read) {
    K_LOG(WARN, "Fail to get sip address.");
    return false;
  }
  if (parser->ExpectSeparator(';')) {
    VRefPtr<ISipParamList> params;
    if (!Factory()->CreateSipParamList(&params)) return false;
    m_params.Attach(params.Detach());
    m_params->Parse(parser, this, 0);
  }
  parser->get_Comment(nullptr);
  return true;
}

int CSipVia::EncodeDigestBranch(char* at) {
  VKorvaneConfig* config = Factory()->GetConfig();
  int length = config->viaBranchLength;
  if (length < 1 || length > kBranchMaxLength) length = kBranchDefaultLength;
  int n = sappend(at, kBranchCookie);
  if (config->viaBranchDot) n += sappend(at + n, ".");
  // A digest never fed gives no fold: its digits stay zero.
  uint32_t fold = 0;
  m_branchDigest->Encode(&fold);
  unsigned char bytes[4];
  memcpy(bytes, &fold, sizeof bytes);
  for (int i = 0; i < length / 2; ++i) {
    n += snprintf(at + n, 3, "%02x", static_cast<unsigned>(bytes[i % 4]));
  }
  return n;
}

int CSipVia::Encode(char* buffer) {
  if (korvane::Writable(buffer, 1)) buffer[0] = '\0';
  korvane::Cursor out(buffer);
  WriteTo(out);
  return out.Count();
}

bool CSipVia::IsEqual(ISipVia* other) {
  CSipVia* via = dynamic_cast<CSipVia*>(other);
  if (!via || !m_transport || !via->m_transport) return false;
  if (!m_transport->IsEqual(via->m_transport.Get())) return false;
  if (!_pAddress || !via->_pAddress) return false;
  return _pAddress->IsEqual(via->_pAddress.Get());
}

bool CSipVia::CreateCopy(ISipVia** copy) {
  if (!EnsureOutArgValid(copy)) return false;
  VRefPtr<ISipVia> via;
  if (!Factory()->CreateSipVia(&via)) return false;
  via->put_SentProtocol(m_protocolName.Get(), m_protocolVersion.Get());
  via->put_SentTransport(m_transport.Get());
  via->put_SentBy(_pAddress.Get());
  // The rules decide again; over TCP or TLS the received address becomes the connection.
  if (m_received) via->put_Received(m_received.Get());
  if (!m_branch.IsEmpty()) {
    via->put_Branch(m_branch);
  } else if (m_branchDigest) {
    via->put_Branch(m_branchDigest.Get());
  }
  via->put_ParamList(m_params.Get());
  if (m_rport) via->SetRport(true);
  *copy = via.Detach();
  return true;
}

bool CSipVia::get_SentTransport(int* transport) {
  if (!transport || !m_transport) return false;
  *transport = m_transport->c_enum();
  return true;
}

IVSockAddr* CSipVia::ReturnSource(unsigned short* port) {
  int transport = TransportNumber();
  IVSockAddr* chosen = nullptr;
  bool portFromRport = false;
  unsigned short given = 0;
  switch (transport) {
    case ISipTransport::TCP:
    case ISipTransport::TLS:
      chosen = m_received ? m_received.Get() : _pAddress.Get();
      break;
    case ISipTransport::UDP:
      if (m_maddr) {
        chosen = m_maddr.Get();
      } else if (m_received) {
        chosen = m_received.Get();
        ISipParam* rport = m_params ? m_params->FindElement("rport") : nullptr;
        if (rport) {
          given = RportPort(rport);
          portFromRport = true;
        }
      } else {
        chosen = _pAddress.Get();
      }
      break;
    default:
      // Another transport (SCTP, WS, WSS ...) answers as a connection does: to the source
      // the request came from, else to the sent-by.
      if (m_transport) chosen = m_received ? m_received.Get() : _pAddress.Get();
      break;
  }
  if (!chosen) return nullptr;
  if (!portFromRport) given = chosen->GetPort();
  *port = given != 0 ? given : DefaultPort(transport);
  return chosen;
}

bool CSipVia::get_ReturnAddress(IVSockAddr** address) {
  if (!EnsureOutArgValid(address)) return false;
  unsigned short port = 0;
  IVSockAddr* chosen = ReturnSource(&port);
  if (!chosen) return false;
  // The Via keeps what it received: the defaults go into a new object.
  if (!CopyAddress(chosen, address)) return false;
  (*address)->SetPort(port);
  return true;
}

bool CSipVia::get_ReceivedAddress(IVSockAddr** address) {
  if (!EnsureOutArgValid(address)) return false;
  if (!m_received) return false;
  *address = m_received.Get();
  (*address)->AddRef();
  return true;
}

bool CSipVia::get_ReceivedConnection(IVSockAddr** address) {
  if (!EnsureOutArgValid(address)) return false;
  int transport = TransportNumber();
  if (transport != ISipTransport::TCP && transport != ISipTransport::TLS) return false;
  if (!m_receivedConnection) return false;
  *address = m_receivedConnection.Get();
  (*address)->AddRef();
  return true;
}

VString CSipVia::get_Branch() {
  if (!m_branchDigest) return m_branch;
  char text[kBranchBufferSize];
  EncodeDigestBranch(text);
  return VString(text);
}

void CSipVia::put_SentProtocol(ISipToken* name, ISipToken* version) {
  m_protocolName = name;
  m_protocolVersion = version;
}

void CSipVia::put_SentTransport(ISipTransport* transport) { m_transport = transport; }

void CSipVia::put_SentTransport(int transport) {
  if (!m_transport) {
    VRefPtr<ISipTransport> made;
    if (!Factory()->CreateSipTransport(&made)) return;
    m_transport = made;
  }
  m_transport->put_Value(transport);
}

void CSipVia::put_SentBy(IVSockAddr* address) { _pAddress = address; }

bool CSipVia::get_SendBy(IVSockAddr** address) {
  if (!EnsureOutArgValid(address)) return false;
  if (!_pAddress) return false;
  *address = _pAddress.Get();
  (*address)->AddRef();
  return true;
}

bool CSipVia::put_Received(IVSockAddr* source) {
  if (!source) {
    K_LOG(ERR, "<Bad Param> (%s)", "source");
    return false;
  }
  K_ASSERT(_pAddress);
  if (!_pAddress) return false;
  switch (TransportNumber()) {
    case ISipTransport::TCP:
    case ISipTransport::TLS:
      m_receivedConnection = source;
      if (_pAddress->IsEqualNoPort(source)) return true;
      break;
    case ISipTransport::UDP:
      if (m_maddr && m_maddr->IsEqualNoPort(source)) return true;
      if (_pAddress->IsEqualNoPort(source)) return true;
      break;
    default:
      K_ASSERT(false);
      return false;
  }
  if (m_received) return false;
  VRefPtr<IVSockAddr> received;
  if (!CopyAddress(source, &received)) return false;
  received->SetPort(_pAddress->GetPort());
  m_received = received;
  return true;
}

void CSipVia::put_Branch(IVMD5* digest) {
  m_branchDigest = digest;
  m_branch.Clear();
}

void CSipVia::put_Branch(VString branch) {
  m_branch = branch;
  m_branchDigest = nullptr;
}

void CSipVia::put_ParamList(ISipParamList* list) { m_params = list; }

bool CSipVia::get_ParamList(ISipParamList** list) {
  if (!EnsureOutArgValid(list)) return false;
  if (!m_params) return false;
  *list = m_params.Get();
  (*list)->AddRef();
  return true;
}

void CSipVia::SetRport(bool rport) { m_rport = rport; }

bool CSipVia::IsRport() { return m_rport; }

bool CSipVia::OnNewParam(int /*context*/, ISipParam* param) {
  if (!param) return false;
  switch (param->c_enum()) {
    case ISipParam::PARAM_BRANCH:
      // The parsed value's own buffer (assigning to the empty branch would copy it).
      korvane::ShareText(m_branch, param->GetValue());
      m_branchDigest = nullptr;
      return true;
    case ISipParam::PARAM_RECEIVED:
    case ISipParam::PARAM_MADDR: {
      VRefPtr<IVSockAddr>& field =
          param->c_enum() == ISipParam::PARAM_RECEIVED ? m_received : m_maddr;
      VString value = param->GetValue();
      if (!field) {
        int version = IVSockAddr::CheckInetVersion(value) == 6 ? 6 : 4;
        VRefPtr<IVSockAddr> made;
        if (!IBaseApi::GetBaseFactory()->CreateSockAddr(&made, version)) return false;
        field = made;
      }
      field->SetAddress(value);
      if (_pAddress) field->SetPort(_pAddress->GetPort());
      return true;
    }
    default:
      return false;
  }
}
