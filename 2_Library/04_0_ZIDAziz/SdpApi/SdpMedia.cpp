// Media sections and the ordered collection of them.
#include "SdpLog.h"
#include "SdpObjects.h"

namespace {

const char* const kDirections[] = {"sendrecv", "sendonly", "recvonly", "inactive"};

// ASCII letters without case (attribute names are tokens), without a copy of either text.
bool SameNoCase(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b;
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(*a);
    unsigned char y = static_cast<unsigned char>(*b);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
    if (x == '\0') return true;
  }
}

bool IsMediaTypeFirst(char c) { return SdpParser::IsLetter(c) || SdpParser::IsDigit(c); }
bool IsMediaTypeChar(char c) { return IsMediaTypeFirst(c) || c == '-'; }
bool IsTransportChar(char c) { return IsMediaTypeFirst(c) || c == '-' || c == '/'; }

}  // namespace

void SdpMedia::SetMediaType(const char* type) {
  SDP_CHECK(type != nullptr, "mediaType != NULL", type);
  _mediaType = type;
}

void SdpMedia::SetTransport(const char* transport) {
  SDP_CHECK(transport != nullptr, "transport != NULL", transport);
  _transport = transport;
}

void SdpMedia::AddFmt(const char* fmt) {
  SDP_CHECK(fmt != nullptr, "fmt != NULL", fmt);
  _fmts.PushBack(VString(fmt));
}

void SdpMedia::SetFmts(unsigned int count, const char** fmts) {
  SDP_CHECK(fmts != nullptr, "fmts != NULL", fmts);
  _fmts.Clear();
  for (unsigned int i = 0; i < count; ++i) AddFmt(fmts[i]);
}

void SdpMedia::SetTitle(const char* title) {
  SDP_CHECK(title != nullptr, "title != NULL", title);
  _title = title;
}

void SdpMedia::SetConnection(ISdpConnection* connection) {
  SDP_CHECK(connection != nullptr, "connection != NULL", connection);
  _connection = connection;
}

void SdpMedia::AddBandwidth(const char* bandwidth) {
  SDP_CHECK(bandwidth != nullptr, "bandwidth != NULL", bandwidth);
  _bandwidths.PushBack(VString(bandwidth));
}

void SdpMedia::SetEncryption(const char* key) {
  SDP_CHECK(key != nullptr, "encryption != NULL", key);
  _encryption = key;
}

bool SdpMedia::HasAttribute(const char* name) { return FindAttribute(name, 0) >= 0; }

bool SdpMedia::IsHeldSending() { return HasAttribute("recvonly") || HasAttribute("inactive"); }

bool SdpMedia::IsHeldRecving() { return HasAttribute("sendonly") || HasAttribute("inactive"); }

void SdpMedia::RemoveDirections() {
  for (const char* direction : kDirections) RemoveAttribute(direction);
}

void SdpMedia::SetHeldSending(bool held) {
  bool heldRecving = IsHeldRecving();
  RemoveDirections();
  if (heldRecving) {
    AddAttribute(held ? "inactive" : "sendonly", "");
  } else if (held) {
    AddAttribute("recvonly", "");
  }
}

void SdpMedia::SetHeldRecving(bool held) {
  bool heldSending = IsHeldSending();
  RemoveDirections();
  if (heldSending) {
    AddAttribute(held ? "inactive" : "recvonly", "");
  } else if (held) {
    AddAttribute("sendonly", "");
  }
}

unsigned SdpMedia::GetAttributeCountByName(const char* name) {
  SDP_CHECK_RET(name != nullptr, "name != NULL", name, 0u);
  unsigned count = 0;
  for (uint32_t i = 0; i < _attributes.Size(); ++i) {
    if (SameNoCase(_attributes[i]->GetName(), name)) ++count;
  }
  return count;
}

void SdpMedia::AddAttribute(ISdpAttribute* attribute) {
  SDP_CHECK(attribute != nullptr, "attribute != NULL", attribute);
  _attributes.PushBack(VRefPtr<ISdpAttribute>(attribute));
}

void SdpMedia::AddAttribute(const char* name, const char* value) {
  SDP_CHECK(name != nullptr, "name != NULL", name);
  SDP_CHECK(value != nullptr, "value != NULL", value);
  ISdpAttribute* attribute = nullptr;
  if (!ISdpFactory::GetSdpFactory()->CreateSdpAttribute(name, value, &attribute)) {
    SDP_LOG(ERR, "Sdp Media Error : pAttr is NULL");
    return;
  }
  _attributes.PushBack(VRefPtr<ISdpAttribute>(attribute, true));
}

void SdpMedia::RemoveAllAttribute() {
  _attributes.Clear();
  _found.valid = false;
}

void SdpMedia::RemoveAttribute(const char* name) {
  SDP_CHECK(name != nullptr, "name != NULL", name);
  _found.valid = false;
  for (uint32_t i = 0; i < _attributes.Size();) {
    if (SameNoCase(_attributes[i]->GetName(), name)) {
      _attributes.RemoveAt(i);
    } else {
      ++i;
    }
  }
}

ISdpAttribute* SdpMedia::GetAttribute(const char* name, unsigned int n) {
  SDP_CHECK_RET(name != nullptr, "name != NULL", name, static_cast<ISdpAttribute*>(nullptr));
  int at = FindAttribute(name, n);
  return at < 0 ? nullptr : _attributes[static_cast<uint32_t>(at)].Get();
}

int SdpMedia::FindAttribute(const char* name, unsigned int n) {
  SDP_CHECK_RET(name != nullptr, "name != NULL", name, -1);
  unsigned int seen = 0;
  uint32_t from = 0;
  // Callers walk one name's attributes by number: the walk goes on from the last one found
  // instead of from the first attribute, so it is linear in the attributes.
  if (_found.valid && n >= _found.n && _found.at < _attributes.Size() &&
      SameNoCase(_found.name, name) && SameNoCase(_attributes[_found.at]->GetName(), name)) {
    if (n == _found.n) return static_cast<int>(_found.at);
    from = _found.at + 1;
    seen = _found.n + 1;
  }
  for (uint32_t i = from; i < _attributes.Size(); ++i) {
    if (!SameNoCase(_attributes[i]->GetName(), name)) continue;
    if (seen++ == n) {
      if (!_found.valid || !SameNoCase(_found.name, name)) _found.name = name;
      _found.n = n;
      _found.at = i;
      _found.valid = true;
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool SdpMedia::EqualTypeAndTransport(ISdpMedia* media) {
  SDP_CHECK_RET(media != nullptr, "media != NULL", media, false);
  return _mediaType.Compare(media->GetMediaType()) == 0 &&
         _transport.Compare(media->GetTransport()) == 0;
}

bool SdpMedia::Match(ISdpMedia* media, VString&) {
  SDP_CHECK_RET(media != nullptr, "media != NULL", media, false);
  return EqualTypeAndTransport(media);
}

bool SdpMedia::CreateAnswer(ISdpMedia* local, ISdpMedia** answer) {
  SDP_CHECK_RET(local != nullptr && answer != nullptr, "local != NULL", local, false);
  if (_transport.CompareNoCase("RTP/AVP") != 0 && _transport.CompareNoCase("TCP/MSRP") != 0 &&
      _transport.CompareNoCase("TCP/TLS/MSRP") != 0) {
    SDP_LOG(WARN, "ISdpMedia does not understand any other trasport than 'RTP/AVP' or 'TCP/MSRP'!");
    return false;
  }
  if (!ISdpFactory::GetSdpFactory()->CreateSdpMedia(answer)) return false;
  if (!EqualTypeAndTransport(local)) return false;
  ISdpMedia* out = *answer;
  out->SetMediaType(_mediaType);
  out->SetTransport(_transport);
  bool localHeldSending = local->IsHeldSending();  // recvonly or inactive
  bool localHeldRecving = local->IsHeldRecving();  // sendonly or inactive
  for (uint32_t i = 0; i < _attributes.Size(); ++i) {
    const char* name = _attributes[i]->GetName();
    if (SameNoCase(name, "sendonly")) {
      out->AddAttribute(localHeldRecving ? "inactive" : "recvonly", "");
    } else if (SameNoCase(name, "recvonly")) {
      out->AddAttribute(localHeldSending ? "inactive" : "sendonly", "");
    } else if (SameNoCase(name, "inactive")) {
      out->AddAttribute("inactive", "");
    }
  }
  for (uint32_t i = 0; i < _fmts.Size(); ++i) {
    for (unsigned j = 0; j < local->GetFmtCount(); ++j) {
      if (_fmts[i].CompareNoCase(local->GetFmt(j)) == 0) {
        out->AddFmt(_fmts[i]);
        return true;
      }
    }
  }
  return true;
}

bool SdpMedia::CreateHold(ISdpMedia** hold) {
  SDP_CHECK_RET(hold != nullptr, "hold != NULL", hold, false);
  if (!ISdpFactory::GetSdpFactory()->CreateSdpMedia(hold)) return false;
  ISdpMedia* out = *hold;
  out->SetMediaType(_mediaType);
  out->SetPort(_port);
  out->SetNumberOfPorts(_numberOfPorts);
  out->SetTransport(_transport);
  for (uint32_t i = 0; i < _bandwidths.Size(); ++i) out->AddBandwidth(_bandwidths[i]);
  if (!_title.IsEmpty()) out->SetTitle(_title);
  if (!_encryption.IsEmpty()) out->SetEncryption(_encryption);
  for (uint32_t i = 0; i < _fmts.Size(); ++i) out->AddFmt(_fmts[i]);
  for (uint32_t i = 0; i < _attributes.Size(); ++i) {
    if (SameNoCase(_attributes[i]->GetName(), "sendrecv")) {
      out->AddAttribute("sendonly", "");
    } else {
      out->AddAttribute(_attributes[i].Get());
    }
  }
  if (!_connection.IsNull()) {
    ISdpConnection* connection = nullptr;
    if (!_connection->CreateHold(&connection)) return false;
    out->SetConnection(connection);
    connection->Release();
  }
  return true;
}

bool SdpMedia::Copy(ISdpMedia* target) {
  SDP_CHECK_RET(target != nullptr, "media != NULL", target, false);
  ISdpFactory* factory = ISdpFactory::GetSdpFactory();
  target->SetMediaType(_mediaType);
  target->SetPort(_port);
  target->SetNumberOfPorts(_numberOfPorts);
  target->SetTransport(_transport);
  for (uint32_t i = 0; i < _fmts.Size(); ++i) target->AddFmt(_fmts[i]);
  target->SetTitle(_title);
  if (!_connection.IsNull()) {
    VRefPtr<ISdpConnection> connection;
    if (!factory->CreateSdpConnection(&connection)) {
      SDP_LOG(ERR, "Sdp Media Error : conn is NULL");
      return false;
    }
    if (!_connection->Copy(connection.Get())) return false;
    target->SetConnection(connection.Get());
  }
  for (uint32_t i = 0; i < _bandwidths.Size(); ++i) target->AddBandwidth(_bandwidths[i]);
  target->SetEncryption(_encryption);
  for (uint32_t i = 0; i < _attributes.Size(); ++i) {
    VRefPtr<ISdpAttribute> attribute;
    if (!factory->CreateSdpAttribute(&attribute)) {
      SDP_LOG(ERR, "Sdp Media Error : att is NULL");
      return false;
    }
    _attributes[i]->Copy(attribute.Get());
    target->AddAttribute(attribute.Get());
  }
  return true;
}

bool SdpMedia::Encode(VString& text) {
  VString out("m=");
  out += _mediaType;
  out += VString(static_cast<int>(_port), " %d ");
  out += _transport;
  for (uint32_t i = 0; i < _fmts.Size(); ++i) {
    out += " ";
    out += _fmts[i];
  }
  out += "\r\n";
  if (!_title.IsEmpty()) out += "i=" + _title + "\r\n";
  VString line;
  if (!_connection.IsNull() && _connection->Encode(line)) out += line;
  for (uint32_t i = 0; i < _bandwidths.Size(); ++i) out += "b=" + _bandwidths[i] + "\r\n";
  if (!_encryption.IsEmpty()) out += "k=" + _encryption + "\r\n";
  for (uint32_t i = 0; i < _attributes.Size(); ++i) {
    VString attribute;
    if (_attributes[i]->Encode(attribute)) out += attribute;
  }
  text = out;
  return true;
}

bool SdpMedia::ParseMediaType(VString& text, unsigned int* index) {
  return SdpParser::ParseRun(text, index, IsMediaTypeFirst, IsMediaTypeChar, _mediaType);
}

bool SdpMedia::ParseTransport(VString& text, unsigned int* index) {
  return SdpParser::ParseRun(text, index, IsMediaTypeFirst, IsTransportChar, _transport);
}

bool SdpMedia::ParseFmt(VString& text, unsigned int* index) {
  VString fmt;
  if (!SdpParser::ParseRun(text, index, SdpParser::IsTokenChar, SdpParser::IsTokenChar, fmt)) {
    return false;
  }
  _fmts.PushBack(fmt);
  return true;
}

bool SdpMedia::Decode(VString& text, unsigned int* index) {
  SDP_CHECK_RET(index != nullptr, "index != NULL", index, false);
  unsigned int start = *index;
  const char* error = nullptr;
  unsigned long number = 0;
  SdpParser::SkipSPHT(text, index);
  if (!ParseMediaType(text, index)) error = "SdpMedia Decode Error : missing Media Type";
  if (!error) {
    SdpParser::SkipSPHT(text, index);
    if (!SdpParser::ParseNumber(text, index, &number)) {
      error = "SdpMedia Decode Error : missing Port";
    } else if (number > 65535) {
      error = "SdpMedia Decode Error : Port out of range";
    } else {
      _port = static_cast<uint16_t>(number);
    }
  }
  if (!error) {
    SdpParser::SkipSPHT(text, index);
    if (SdpParser::Expect(text, index, "/")) {
      if (!SdpParser::ParseNumber(text, index, &number)) {
        error = "SdpMedia Decode Error : missing Number Of Ports";
      } else {
        _numberOfPorts = static_cast<uint32_t>(number);
        SdpParser::SkipSPHT(text, index);
      }
    }
  }
  if (!error && !ParseTransport(text, index)) error = "SdpMedia Decode Error : missing Transport";
  if (!error) {
    SdpParser::SkipSPHT(text, index);
    while (ParseFmt(text, index)) SdpParser::SkipSPHT(text, index);
    SdpParser::SkipSPHT(text, index);
    if (!SdpParser::ParseLineEnd(text, index)) error = "SdpMedia Decode Error : missing EOF";
  }
  char field = 0;
  while (!error) {
    unsigned int lineStart = *index;
    if (!SdpParser::ParseField(text, index, &field)) break;
    if (field == 'm') {
      *index = lineStart;
      break;
    }
    if (field == 'c') {
      if (!_connection.IsNull()) {
        error = "SdpMedia Decode Error : _connection is already exist";
        break;
      }
      VRefPtr<ISdpConnection> connection;
      if (!ISdpFactory::GetSdpFactory()->CreateSdpConnection(&connection)) {
        error = "SdpMedia Decode Error : connection is NULL";
      } else if (!connection->Decode(text, index)) {
        error = "SdpMedia Decode Error : missing c line";
      } else {
        _connection = connection.Get();
      }
    } else if (field == 'a') {
      VRefPtr<ISdpAttribute> attribute;
      if (!ISdpFactory::GetSdpFactory()->CreateSdpAttribute(&attribute)) {
        error = "SdpMedia Decode Error : attribute is NULL";
      } else if (!attribute->Decode(text, index)) {
        error = "SdpMedia Decode Error : missing a line";
      } else {
        _attributes.PushBack(attribute);
      }
    } else {
      VString value;
      SdpParser::SkipSPHT(text, index);
      if (!SdpParser::ParseByteString(text, index, value)) {
        error = "SdpMedia Decode Error : ParseByteString";
        break;
      }
      SdpParser::SkipSPHT(text, index);
      if (!SdpParser::ParseLineEnd(text, index)) {
        error = "SdpMedia Decode Error : missing EOF";
        break;
      }
      if (field == 'i') {
        _title = value;
      } else if (field == 'b') {
        _bandwidths.PushBack(value);
      } else if (field == 'k') {
        _encryption = value;
      }
    }
  }
  if (error) {
    SDP_LOG(DBG, "%s", error);  // the peer's text: whoever decodes it reports the refusal
    *index = start;
    return false;
  }
  return true;
}

// ---- collection

void SdpMediaCollection::AddMedia(ISdpMedia* media) {
  SDP_CHECK(media != nullptr, "media != NULL", media);
  _media.PushBack(VRefPtr<ISdpMedia>(media));
}

bool SdpMediaCollection::RemoveMedia(const char* mediaType) {
  SDP_CHECK_RET(mediaType != nullptr, "mediaType != NULL", mediaType, false);
  for (uint32_t i = 0; i < _media.Size(); ++i) {
    if (SameNoCase(_media[i]->GetMediaType(), mediaType)) return _media.RemoveAt(i);
  }
  return false;
}

void SdpMediaCollection::ReplaceMedia(unsigned int index, ISdpMedia* media) {
  SDP_CHECK(media != nullptr, "pMedia != NULL", media);
  _media[index] = media;
}

bool SdpMediaCollection::Match(ISdpMedia* offer, VString& reason) {
  SDP_CHECK_RET(offer != nullptr, "offer != NULL", offer, false);
  return FindMatchedMedia(offer, reason) != nullptr;
}

ISdpMedia* SdpMediaCollection::FindMatchedMedia(ISdpMedia* offer, VString& reason) {
  SDP_CHECK_RET(offer != nullptr, "offer != NULL", offer, static_cast<ISdpMedia*>(nullptr));
  for (uint32_t i = 0; i < _media.Size(); ++i) {
    if (_media[i]->Match(offer, reason)) return _media[i].Get();
  }
  return nullptr;
}

bool SdpMediaCollection::Copy(ISdpMediaCollection* target) {
  SDP_CHECK_RET(target != nullptr, "mediaCollection != NULL", target, false);
  for (uint32_t i = 0; i < _media.Size(); ++i) {
    VRefPtr<ISdpMedia> media;
    if (!ISdpFactory::GetSdpFactory()->CreateSdpMedia(&media)) {
      SDP_LOG(ERR, "SdpMediaCollection Error : tmpMedia is NULL");
      return false;
    }
    if (!_media[i]->Copy(media.Get())) return false;
    target->AddMedia(media.Get());
  }
  return true;
}

bool SdpMediaCollection::Encode(VString& text) {
  for (uint32_t i = 0; i < _media.Size(); ++i) {
    VString section;
    if (_media[i]->Encode(section)) text += section;
  }
  return true;
}

bool SdpMediaCollection::Decode(VString& text, unsigned int* index) {
  VRefPtr<ISdpMedia> media;
  if (!ISdpFactory::GetSdpFactory()->CreateSdpMedia(&media)) {
    SDP_LOG(ERR, "SdpMediaCollection Error : media is NULL");
    return false;
  }
  if (!media->Decode(text, index)) {
    SDP_LOG(DBG, "SdpMediaCollection Error : media Decode");
    return false;
  }
  _media.PushBack(media);
  return true;
}
