#include "DnsResourceRecord.h"

#include <arpa/inet.h>
#include <string.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/VNew.h"
#include "DnsClient.h"

namespace {

uint16_t Be16(const unsigned char* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

uint32_t Be32(const unsigned char* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// The labels of bytes [0, length) as dotted text; false when they do not end there.
bool LabelsToText(const unsigned char* labels, unsigned int length, VString& text) {
  if (length == 0 || length > DnsClient::kNameBufferSize) return false;
  unsigned char buffer[DnsClient::kNameBufferSize];
  memcpy(buffer, labels, length);
  if (!DnsClient::ChangeToDottedNameFormat(buffer, buffer, length)) return false;
  text = VString(reinterpret_cast<const char*>(buffer));
  return true;
}

}  // namespace

int DnsResourceRecord::Decode(unsigned char* message, unsigned int length,
                              unsigned char*& position) {
  unsigned char name[DnsClient::kNameBufferSize];
  int count = 0;
  if (!DnsClient::ReadName(position, message, length, &count, name)) return DNS_ERR_MALFORMED;
  unsigned char* p = position + count;
  const unsigned char* end = message + length;
  if (end - p < 10) return DNS_ERR_MALFORMED;
  _name = VString(reinterpret_cast<const char*>(name));
  _type = Be16(p);
  _class = Be16(p + 2);
  // A TTL with the top bit set is read as 0 (RFC 2181 8): kept for no time at all.
  _ttl = Be32(p + 4);
  if (_ttl & 0x80000000u) _ttl = 0;
  uint16_t rdlength = Be16(p + 8);
  p += 10;
  if (rdlength > end - p) return DNS_ERR_MALFORMED;
  if (_rdata.IsNull() && (!IBaseApi::GetBaseFactory()->CreateStream(&_rdata) || _rdata.IsNull())) {
    return DNS_ERR_MEMORY;
  }
  _rdata->Clear();
  if (rdlength > 0 && _rdata->Write(p, rdlength) != rdlength) return DNS_ERR_MEMORY;
  position = p + rdlength;
  return DNS_ERR_NONE;
}

void DnsResourceRecord::Copy(IDnsResourceRecord* source) {
  if (!source) return;
  _name = source->GetName();
  _type = static_cast<uint32_t>(source->GetType());
  _class = static_cast<uint32_t>(source->GetClass());
  _ttl = source->GetTtl();
  _rdata = source->GetRdata();
}

VString DnsResourceRecordA::GetAddressString() {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &_address, text, sizeof text);
  return VString(text);
}

int DnsResourceRecordA::DecodeByType() {
  if (RdataSize() != 4) return DNS_ERR_MALFORMED;
  memcpy(&_address, RdataBytes(), 4);
  return DNS_ERR_NONE;
}

VString DnsResourceRecordAAAA::GetAddressString() {
  char text[INET6_ADDRSTRLEN] = {};
  inet_ntop(AF_INET6, _address, text, sizeof text);
  return VString(text);
}

int DnsResourceRecordAAAA::DecodeByType() {
  if (RdataSize() != 16) return DNS_ERR_MALFORMED;
  memcpy(_address, RdataBytes(), 16);
  return DNS_ERR_NONE;
}

int DnsResourceRecordSRV::DecodeByType() {
  unsigned int size = RdataSize();
  const unsigned char* d = RdataBytes();
  if (size < 7) return DNS_ERR_MALFORMED;
  _priority = Be16(d);
  _weight = Be16(d + 2);
  _port = Be16(d + 4);
  // RFC 2782: the target is not compressed, so it is read from the RDATA alone.
  return LabelsToText(d + 6, size - 6, _target) ? DNS_ERR_NONE : DNS_ERR_MALFORMED;
}

int DnsResourceRecordNAPTR::DecodeByType() {
  unsigned int size = RdataSize();
  const unsigned char* d = RdataBytes();
  if (size < 4) return DNS_ERR_MALFORMED;
  _order = Be16(d);
  _preference = Be16(d + 2);
  unsigned int at = 4;
  VString* strings[3] = {&_flags, &_service, &_regexp};
  for (VString* s : strings) {
    if (at >= size) return DNS_ERR_MALFORMED;
    unsigned int n = d[at];
    if (n > size - at - 1) return DNS_ERR_MALFORMED;
    *s = VString(reinterpret_cast<const char*>(d + at + 1), static_cast<int>(n));
    at += 1 + n;
  }
  // RFC 3403: the replacement is not compressed either.
  if (at >= size) return DNS_ERR_MALFORMED;
  return LabelsToText(d + at, size - at, _replacement) ? DNS_ERR_NONE : DNS_ERR_MALFORMED;
}

int DnsResourceRecordCNAME::DecodeForCname(unsigned char* message, unsigned int length,
                                           unsigned char*& position) {
  unsigned int rdlength = RdataSize();
  if (static_cast<unsigned int>(position - message) < rdlength) return DNS_ERR_MALFORMED;
  unsigned char* start = position - rdlength;
  unsigned char name[DnsClient::kNameBufferSize];
  int count = 0;
  if (rdlength == 0 || !DnsClient::ReadName(start, message, length, &count, name) ||
      static_cast<unsigned int>(count) != rdlength) {
    return DNS_ERR_MALFORMED;
  }
  _cname = VString(reinterpret_cast<const char*>(name));
  position = start + count;
  return DNS_ERR_NONE;
}

DnsResourceRecordOthers::~DnsResourceRecordOthers() {
  if (_raw) V_FreeDbg(_raw, __FILE__, __LINE__);
}

int DnsResourceRecordOthers::DecodeByType() {
  if (_rdata.IsNull()) return DNS_ERR_MALFORMED;
  if (_raw) V_FreeDbg(_raw, __FILE__, __LINE__);
  _raw = nullptr;
  unsigned int size = RdataSize();
  // One byte at least, so that an empty RDATA still has a block of its own.
  _raw = static_cast<unsigned char*>(V_AllocDbg(size ? size : 1, __FILE__, __LINE__));
  if (!_raw) return DNS_ERR_MEMORY;
  if (size) memcpy(_raw, RdataBytes(), size);
  return DNS_ERR_NONE;
}
