// The resource records a DNS response is read into: the shared part (owner, type, class, TTL,
// RDATA stream) and one class per kind. Made by NetUtilFactory::CreateDnsResourceRecord.
#ifndef NETUTILAPI_DNSRESOURCERECORD_H
#define NETUTILAPI_DNSRESOURCERECORD_H

#include <stdint.h>

#include "BaseApi/IVStream.h"
#include "BaseApi/VRefPtr.h"
#include "NetUtilApi/IDnsResourceRecord.h"

class DnsResourceRecord : public virtual IDnsResourceRecord {
 public:
  DnsResourceRecord() = default;
  ~DnsResourceRecord() override = default;

  VString GetName() override { return _name; }
  DnsType GetType() override { return static_cast<DnsType>(_type); }
  int GetClass() override { return static_cast<int>(_class); }
  uint32_t GetTtl() override { return _ttl; }
  IVStream* GetRdata() override { return _rdata.Get(); }

  // One record at position of the message; position moves past it. 0, 9, or 11.
  int Decode(unsigned char* message, unsigned int length, unsigned char*& position);
  // Owner, type, class and TTL of source, and its very RDATA stream.
  void Copy(IDnsResourceRecord* source);
  // A copy kept by a cache may live no longer than the answer it came with.
  void SetTtl(uint32_t ttl) { _ttl = ttl; }

 protected:
  unsigned int RdataSize() { return _rdata.IsNull() ? 0 : _rdata->GetDataSize(); }
  unsigned char* RdataBytes() { return _rdata.IsNull() ? nullptr : _rdata->GetBasePtr(); }

  VString _name;
  uint32_t _type = 0;
  uint32_t _class = 0;
  uint32_t _ttl = 0;
  VRefPtr<IVStream> _rdata;
};

class DnsResourceRecordA : public IDnsResourceRecordA, public DnsResourceRecord {
 public:
  uint32_t GetAddress() override { return _address; }
  VString GetAddressString() override;
  int DecodeByType();

 private:
  uint32_t _address = 0;
};

class DnsResourceRecordAAAA : public IDnsResourceRecordAAAA, public DnsResourceRecord {
 public:
  const unsigned char* GetAddress() override { return _address; }
  VString GetAddressString() override;
  int DecodeByType();

 private:
  unsigned char _address[16] = {};
};

class DnsResourceRecordSRV : public IDnsResourceRecordSRV, public DnsResourceRecord {
 public:
  uint16_t GetPriority() override { return _priority; }
  uint16_t GetWeight() override { return _weight; }
  uint16_t GetPort() override { return _port; }
  VString GetTarget() override { return _target; }
  int DecodeByType();

 private:
  uint16_t _priority = 0;
  uint16_t _weight = 0;
  uint16_t _port = 0;
  VString _target;
};

class DnsResourceRecordNAPTR : public IDnsResourceRecordNAPTR, public DnsResourceRecord {
 public:
  uint16_t GetOrder() override { return _order; }
  uint16_t GetPreference() override { return _preference; }
  VString GetFlags() override { return _flags; }
  VString GetService() override { return _service; }
  VString GetRegExp() override { return _regexp; }
  VString GetReplacement() override { return _replacement; }
  int DecodeByType();

 private:
  uint16_t _order = 0;
  uint16_t _preference = 0;
  VString _flags;
  VString _service;
  VString _regexp;
  VString _replacement;
};

class DnsResourceRecordCNAME : public IDnsResourceRecordCNAME, public DnsResourceRecord {
 public:
  VString GetCname() override { return _cname; }
  // Called right after Decode (position just past the RDATA): the name at the RDATA read
  // against the whole message; 9 unless it takes exactly RDLENGTH bytes.
  int DecodeForCname(unsigned char* message, unsigned int length, unsigned char*& position);

 private:
  VString _cname;
};

class DnsResourceRecordOthers : public IDnsResourceRecordOthers, public DnsResourceRecord {
 public:
  ~DnsResourceRecordOthers() override;
  const unsigned char* GetRawData() override { return _raw; }
  int DecodeByType();

 private:
  unsigned char* _raw = nullptr;
};

#endif
