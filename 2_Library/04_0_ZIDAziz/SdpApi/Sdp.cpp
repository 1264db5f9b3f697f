// The session description: session-level lines, answer, hold and copy.
#include "SdpLog.h"
#include "SdpObjects.h"

bool Sdp::PreCreate() {
  return ISdpFactory::GetSdpFactory()->CreateSdpMediaCollection(&_mediaCollection);
}

bool Sdp::CreateAnswer(IVSockAddr* addr, ISdpMedia* local, ISdp** answer) {
  SDP_CHECK_RET(answer != nullptr, "answer != NULL", answer, false);
  if (!ISdpFactory::GetSdpFactory()->CreateSdp(addr, answer)) return false;
  for (unsigned i = 0; i < _mediaCollection->GetMediaCount(); ++i) {
    ISdpMedia* offered = _mediaCollection->GetMedia(i);
    if (offered == nullptr) continue;
    ISdpMedia* media = nullptr;
    if (offered->CreateAnswer(local, &media)) (*answer)->AddMedia(media);
    if (media != nullptr) media->Release();
  }
  return true;
}

bool Sdp::CreateHold(ISdp** hold) {
  SDP_CHECK_RET(hold != nullptr, "hold != NULL", hold, false);
  if (!ISdpFactory::GetSdpFactory()->CreateSdp(hold)) return false;
  ISdp* out = *hold;
  SDP_LOG(DBG, "hold description: origin shared");
  if (!_origin.IsNull()) out->SetOrigin(_origin.Get());
  out->SetStartTime(_startTime);
  out->SetStopTime(_stopTime);
  if (!_connection.IsNull()) {
    ISdpConnection* connection = nullptr;
    if (_connection->CreateHold(&connection)) {
      SDP_LOG(DBG, "hold description: connection on hold");
      out->SetConnection(connection);
      connection->Release();
    }
  }
  for (unsigned i = 0; i < _mediaCollection->GetMediaCount(); ++i) {
    out->AddMedia(_mediaCollection->GetMedia(i));
  }
  SDP_LOG(DBG, "hold description: %u media", _mediaCollection->GetMediaCount());
  return true;
}

void Sdp::SetOrigin(ISdpOrigin* origin) {
  SDP_CHECK(origin != nullptr, "origin != NULL", origin);
  _origin = origin;
}

void Sdp::SetUri(const char* uri) {
  SDP_CHECK(uri != nullptr, "uri != NULL", uri);
  _uri = uri;
}

void Sdp::SetConnection(IVSockAddr* addr) {
  VRefPtr<ISdpConnection> connection;
  if (!ISdpFactory::GetSdpFactory()->CreateSdpConnection(&connection)) {
    SDP_LOG(ERR, "Sdp Error : connection is NULL");
    return;
  }
  connection->SetAddress(addr);
  _connection = connection.Get();
}

void Sdp::AddBandwidth(const char* bandwidth) {
  SDP_CHECK(bandwidth != nullptr, "bandwidth != NULL", bandwidth);
  _bandwidths.PushBack(VString(bandwidth));
}

void Sdp::AddMedia(ISdpMedia* media) {
  SDP_CHECK(media != nullptr, "media != NULL", media);
  _mediaCollection->AddMedia(media);
}

ISdpMedia* Sdp::FindMatchedMedia(ISdpMedia* offer, VString& reason) {
  SDP_CHECK_RET(offer != nullptr, "offer != NULL", offer, static_cast<ISdpMedia*>(nullptr));
  return _mediaCollection->FindMatchedMedia(offer, reason);
}

IVSockAddr* Sdp::GetMediaAddress(ISdpMedia* media) {
  SDP_CHECK_RET(media != nullptr, "media != NULL", media, static_cast<IVSockAddr*>(nullptr));
  ISdpConnection* connection = media->GetConnection();
  if (connection == nullptr) connection = _connection.Get();
  if (connection == nullptr) {
    SDP_LOG(ERR, "Not Exist SDP Connection Data!");
    return nullptr;
  }
  if (connection->GetAddress() == nullptr) {
    SDP_LOG(ERR, "Not Exist SDP Connection Address!");
    return nullptr;
  }
  return connection->GetAddress();
}

void Sdp::AddAttribute(ISdpAttribute* attr) {
  SDP_CHECK(attr != nullptr, "attr != NULL", attr);
  _attributes.PushBack(VRefPtr<ISdpAttribute>(attr));
}

void Sdp::AddAttribute(const char* name, const char* value) {
  SDP_CHECK(name != nullptr, "name != NULL", name);
  SDP_CHECK(value != nullptr, "value != NULL", value);
  ISdpAttribute* attribute = nullptr;
  if (!ISdpFactory::GetSdpFactory()->CreateSdpAttribute(name, value, &attribute)) {
    SDP_LOG(ERR, "Sdp Error : pAttr is NULL");
    return;
  }
  _attributes.PushBack(VRefPtr<ISdpAttribute>(attribute, true));
}

int Sdp::FindAttribute(const char* name) {
  SDP_CHECK_RET(name != nullptr, "name != NULL", name, -1);
  for (uint32_t i = 0; i < _attributes.Size(); ++i) {
    if (VString(_attributes[i]->GetName()).CompareNoCase(name) == 0) return static_cast<int>(i);
  }
  return -1;
}

bool Sdp::IsHold() {
  if (_connection.IsNull() || _connection->GetAddress() == nullptr) {
    SDP_LOG(ERR, "Sdp Error : _connection is NULL");
    return false;
  }
  if (_mediaCollection.IsNull() || _mediaCollection->GetMediaCount() == 0) {
    SDP_LOG(ERR, "Sdp Error : _mediaCollection is NULL");
    return false;
  }
  for (unsigned i = 0; i < _mediaCollection->GetMediaCount(); ++i) {
    if (_mediaCollection->GetMedia(i)->IsHeldRecving()) return true;
  }
  return !_connection->GetAddress()->IsValidIP();
}

// The offer's media are looked up among this (local) description's media: true when one of
// them has nothing here to match it.
bool Sdp::IsValidOffer(ISdp* offer) {
  SDP_CHECK_RET(offer != nullptr, "sdp != NULL", offer, false);
  ISdpMediaCollection* offered = offer->GetMediaCollection();
  if (offered == nullptr) {
    SDP_LOG(ERR, "Sdp Error : Sdp Media Collection is NULL");
    return false;
  }
  VString reason;
  for (unsigned i = 0; i < offered->GetMediaCount(); ++i) {
    if (!_mediaCollection->Match(offered->GetMedia(i), reason)) return true;
  }
  return false;
}

bool Sdp::Copy(ISdp* destSdp) {
  SDP_CHECK_RET(destSdp != nullptr, "destSdp != NULL", destSdp, false);
  ISdpFactory* factory = ISdpFactory::GetSdpFactory();
  destSdp->SetProtocolVersion(_protocolVersion);
  // A description without origin copies without one.
  if (!_origin.IsNull()) {
    VRefPtr<ISdpOrigin> origin;
    if (!factory->CreateSdpOrigin(&origin)) {
      SDP_LOG(ERR, "Sdp Error : origin is NULL");
      return false;
    }
    if (!_origin->Copy(origin.Get())) return false;
    destSdp->SetOrigin(origin.Get());
  }
  destSdp->SetUri(_uri);
  if (!_connection.IsNull()) {
    VRefPtr<ISdpConnection> connection;
    if (!factory->CreateSdpConnection(&connection)) {
      SDP_LOG(ERR, "Sdp Error : conn is NULL");
      return false;
    }
    if (!_connection->Copy(connection.Get())) return false;
    destSdp->SetConnection(connection.Get());
  }
  for (uint32_t i = 0; i < _bandwidths.Size(); ++i) destSdp->AddBandwidth(_bandwidths[i]);
  destSdp->SetStartTime(_startTime);
  destSdp->SetStopTime(_stopTime);
  for (uint32_t i = 0; i < _attributes.Size(); ++i) {
    VRefPtr<ISdpAttribute> attribute;
    if (!factory->CreateSdpAttribute(&attribute)) {
      SDP_LOG(ERR, "Sdp Error : attr is NULL");
      return false;
    }
    _attributes[i]->Copy(attribute.Get());
    destSdp->AddAttribute(attribute.Get());
  }
  if (!_mediaCollection.IsNull()) {
    VRefPtr<ISdpMediaCollection> collection;
    if (!factory->CreateSdpMediaCollection(&collection)) {
      SDP_LOG(ERR, "Sdp Error : coll is NULL");
      return false;
    }
    if (!_mediaCollection->Copy(collection.Get())) return false;
    for (unsigned i = 0; i < collection->GetMediaCount(); ++i) {
      destSdp->AddMedia(collection->GetMedia(i));
    }
  }
  return true;
}

// An empty "s=" is read (RFC 8866 section 5.3 robustness) and written back as "-".
bool Sdp::CheckMandatory() {
  return !_origin.IsNull() && !_mediaCollection.IsNull() && _mediaCollection->GetMediaCount() > 0;
}

namespace {

void AppendLine(VString& out, const char* field, const VString& value) {
  out += field;
  out += value;
  out += "\r\n";
}

}  // namespace

bool Sdp::Encode(VString& text) {
  if (_mediaCollection.IsNull()) {
    SDP_LOG(ERR, "Sdp Error : _mediaCollection is NULL");
    return false;
  }
  VString out = VString::Format("v=%u\r\n", _protocolVersion);
  VString line;
  if (!_origin.IsNull() && _origin->Encode(line)) out += line;
  AppendLine(out, "s=", _sessionName.IsEmpty() ? VString("-") : _sessionName);
  if (!_information.IsEmpty()) AppendLine(out, "i=", _information);
  if (!_uri.IsEmpty()) AppendLine(out, "u=", _uri);
  if (!_email.IsEmpty()) AppendLine(out, "e=", _email);
  if (!_phone.IsEmpty()) AppendLine(out, "p=", _phone);
  line = "";
  if (!_connection.IsNull() && _connection->Encode(line)) out += line;
  for (uint32_t i = 0; i < _bandwidths.Size(); ++i) AppendLine(out, "b=", _bandwidths[i]);
  out += VString::Format("t=%u %u\r\n", _startTime, _stopTime);
  for (uint32_t i = 0; i < _attributes.Size(); ++i) {
    VString attribute;
    if (_attributes[i]->Encode(attribute)) out += attribute;
  }
  _mediaCollection->Encode(out);
  text = out;
  return true;
}

bool Sdp::Decode(VString text) {
  if (_mediaCollection.IsNull()) {
    SDP_LOG(ERR, "Sdp Error : _mediaCollection is NULL");
    return false;
  }
  ISdpFactory* factory = ISdpFactory::GetSdpFactory();
  unsigned int index = 0;
  unsigned long number = 0;
  char field = 0;
  const char* error = nullptr;
  bool seenV = false;
  bool seenS = false;
  bool seenT = false;
  while (!error && SdpParser::ParseField(text, &index, &field)) {
    switch (field) {
      case 'v':
        seenV = true;
        SdpParser::SkipSPHT(text, &index);
        if (!SdpParser::ParseNumber(text, &index, &number)) {
          error = "Sdp Decode Error : Protocol Version!";
          break;
        }
        _protocolVersion = static_cast<uint32_t>(number);
        SdpParser::SkipSPHT(text, &index);
        if (!SdpParser::ParseLineEnd(text, &index)) error = "Sdp Decode Error : Missing EOF!";
        break;
      case 'o': {
        VRefPtr<ISdpOrigin> origin;
        if (!factory->CreateSdpOrigin(&origin)) {
          error = "Sdp Error : origin is NULL";
        } else if (!origin->Decode(text, &index)) {
          error = "Sdp Decode Error : missing origin!";
        } else {
          _origin = origin.Get();
        }
        break;
      }
      case 'c': {
        VRefPtr<ISdpConnection> connection;
        if (!_connection.IsNull()) {
          error = "Sdp Decode Error : _connection is already exist!";
        } else if (!factory->CreateSdpConnection(&connection)) {
          error = "Sdp Decode Error : connection is NULL";
        } else if (!connection->Decode(text, &index)) {
          error = "Sdp Decode Error : missing connection!";
        } else {
          _connection = connection.Get();
        }
        break;
      }
      case 't':
        seenT = true;
        SdpParser::SkipSPHT(text, &index);
        if (!SdpParser::ParseNumber(text, &index, &number)) {
          error = "Sdp Decode Error : startTime t number!";
          break;
        }
        _startTime = static_cast<uint32_t>(number);
        SdpParser::SkipSPHT(text, &index);
        if (!SdpParser::ParseNumber(text, &index, &number)) {
          error = "Sdp Decode Error : stopTime t number";
          break;
        }
        _stopTime = static_cast<uint32_t>(number);
        SdpParser::SkipSPHT(text, &index);
        if (!SdpParser::ParseLineEnd(text, &index)) error = "Sdp Decode Error : missing EOF";
        break;
      case 'a': {
        VRefPtr<ISdpAttribute> attribute;
        if (!factory->CreateSdpAttribute(&attribute)) {
          error = "Sdp Decode Error : attribute is NULL";
        } else if (!attribute->Decode(text, &index)) {
          error = "Sdp Decode Error : a line";
        } else {
          _attributes.PushBack(attribute);
        }
        break;
      }
      case 'm':
        if (!_mediaCollection->Decode(text, &index)) error = "Sdp Decode Error : m line";
        break;
      default: {
        VString value;
        if (field == 's') seenS = true;
        if (!SdpParser::ParseByteString(text, &index, value) && field != 's') {
          error = "Sdp Decode Error : Byte String fail!";
          break;
        }
        if (!SdpParser::ParseLineEnd(text, &index)) {
          error = "Sdp Decode Error : missing EOF";
          break;
        }
        if (field == 's') {
          _sessionName = value;
        } else if (field == 'i') {
          _information = value;
        } else if (field == 'u') {
          _uri = value;
        } else if (field == 'e') {
          _email = value;
        } else if (field == 'p') {
          _phone = value;
        } else if (field == 'b') {
          _bandwidths.PushBack(value);
        }
        break;
      }
    }
  }
  // A peer's unreadable description is its fault, not ours: the one who asked for the decode
  // reports the refusal, these lines say where.
  if (error) {
    SDP_LOG(DBG, "%s", error);
    return false;
  }
  // Every line is <type>=<value>: one that is not ends nothing silently. Empty lines at the
  // very end are taken as the body's padding.
  if (!SdpParser::AtTextEnd(text, index)) {
    SDP_LOG(DBG, "Sdp Decode Error : unreadable line at %u", index);
    return false;
  }
  const char* missing = !seenV              ? "v"
                        : _origin.IsNull()  ? "o"
                        : !seenS            ? "s"
                        : !seenT            ? "t"
                                            : nullptr;
  if (missing != nullptr) {
    SDP_LOG(DBG, "Sdp Decode Error : missing %s= line", missing);
    return false;
  }
  return CheckMandatory();
}
