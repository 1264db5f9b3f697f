// The concrete SDP objects behind the interfaces of ISdp.h, and the lexical reader their
// Decode operations share.
#ifndef SDPAPI_SDPOBJECTS_H
#define SDPAPI_SDPOBJECTS_H

#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"
#include "SdpApi/ISdp.h"

// Readers over a text and an index into it; the position equal to the length reads as NUL.
class SdpParser {
 public:
  static void SkipSPHT(VString& text, unsigned int* index);
  static bool Expect(VString& text, unsigned int* index, const char* expect);
  static bool ParseField(VString& text, unsigned int* index, char* field);
  // Saturates at 2147483647.
  static bool ParseNumber(VString& text, unsigned int* index, unsigned long* number);
  static bool ParseAddress(VString& text, unsigned int* index, IVSockAddr* address);
  static bool ParseByteString(VString& text, unsigned int* index, VString& value);
  // CR LF, a bare LF, or the end of the text.
  static bool ParseLineEnd(VString& text, unsigned int* index);
  // Nothing but line ends from index on.
  static bool AtTextEnd(VString& text, unsigned int index);

  static char At(const VString& text, unsigned int index);
  static bool IsLetter(char c);
  static bool IsDigit(char c);
  static bool IsTokenChar(char c);  // user name and format token
  static bool IsAttrNameChar(char c);
  // The run of characters of a class from index, into value; false when empty.
  static bool ParseRun(VString& text, unsigned int* index, bool (*first)(char), bool (*rest)(char),
                       VString& value);
};

class SdpOrigin : public ISdpOrigin {
 public:
  SdpOrigin() : _sessionId(0), _version(0) {}
  const char* GetUserName() override { return _userName; }
  void SetUserName(const char* userName) override;
  unsigned long GetSessionId() override { return _sessionId; }
  void SetSessionId(unsigned long sessionId) override { _sessionId = static_cast<uint32_t>(sessionId); }
  unsigned long GetVersion() override { return _version; }
  void SetVersion(unsigned long version) override { _version = static_cast<uint32_t>(version); }
  IVSockAddr* GetAddress() override { return _address.Get(); }
  void SetAddress(IVSockAddr* address) override;
  bool Copy(ISdpOrigin* origin) override;
  bool Encode(VString& text) override;
  bool Decode(VString& text, unsigned int* index) override;

 private:
  VString _userName;
  uint32_t _sessionId;
  uint32_t _version;
  VRefPtr<IVSockAddr> _address;
};

class SdpConnection : public ISdpConnection {
 public:
  SdpConnection() : _ttl(0), _numberOfAddresses(1) {}
  bool CreateHold(ISdpConnection** hold) override;
  IVSockAddr* GetAddress() override { return _address.Get(); }
  void SetAddress(IVSockAddr* address) override { _address = address; }
  unsigned char GetTtl() override { return _ttl; }
  void SetTtl(unsigned char ttl) override { _ttl = ttl; }
  unsigned long GetNumberOfAddresses() override { return _numberOfAddresses; }
  void SetNumberOfAddresses(unsigned long count) override {
    _numberOfAddresses = static_cast<uint32_t>(count);
  }
  bool Copy(ISdpConnection* pConnection) override;
  bool Encode(VString& text) override;
  bool Decode(VString& text, unsigned int* index) override;

 private:
  VRefPtr<IVSockAddr> _address;
  uint8_t _ttl;
  uint32_t _numberOfAddresses;
};

class SdpAttribute : public ISdpAttribute {
 public:
  const char* GetName() override { return _name; }
  void SetName(const char* name) override;
  const char* GetValue() override { return _value; }
  void SetValue(const char* value) override;
  bool Copy(ISdpAttribute* attribute) override;
  bool Encode(VString& text) override;
  bool Decode(VString& text, unsigned int* index) override;

 private:
  VString _name;
  VString _value;
};

class SdpMedia : public ISdpMedia {
 public:
  SdpMedia() : _port(0), _numberOfPorts(1) {}
  bool CreateAnswer(ISdpMedia* local, ISdpMedia** answer) override;
  bool CreateHold(ISdpMedia** hold) override;
  const char* GetMediaType() override { return _mediaType; }
  void SetMediaType(const char* type) override;
  unsigned short GetPort() override { return _port; }
  void SetPort(unsigned short port) override { _port = port; }
  uint32_t GetNumberOfPorts() override { return _numberOfPorts; }
  void SetNumberOfPorts(unsigned int count) override { _numberOfPorts = count; }
  const char* GetTransport() override { return _transport; }
  void SetTransport(const char* transport) override;
  unsigned GetFmtCount() override { return _fmts.Size(); }
  void AddFmt(const char* fmt) override;
  const char* GetFmt(unsigned int index) override { return _fmts[index]; }
  void SetFmts(unsigned int count, const char** fmts) override;
  const char* GetTitle() override { return _title; }
  void SetTitle(const char* title) override;
  ISdpConnection* GetConnection() override { return _connection.Get(); }
  void SetConnection(ISdpConnection* connection) override;
  unsigned GetBandwidthCount() override { return _bandwidths.Size(); }
  void AddBandwidth(const char* bandwidth) override;
  const char* GetBandwidth(unsigned int index) override { return _bandwidths[index]; }
  const char* GetEncryption() override { return _encryption; }
  void SetEncryption(const char* key) override;
  bool IsHeldSending() override;
  void SetHeldSending(bool held) override;
  bool IsHeldRecving() override;
  void SetHeldRecving(bool held) override;
  unsigned GetAttributeCount() override { return _attributes.Size(); }
  unsigned GetAttributeCountByName(const char* name) override;
  void AddAttribute(ISdpAttribute* attribute) override;
  void AddAttribute(const char* name, const char* value) override;
  void RemoveAttribute(const char* name) override;
  void RemoveAllAttribute() override;
  ISdpAttribute* GetAttribute(unsigned int index) override { return _attributes[index].Get(); }
  ISdpAttribute* GetAttribute(const char* name, unsigned int n) override;
  int FindAttribute(const char* name, unsigned int n) override;
  bool Match(ISdpMedia* media, VString& reason) override;
  bool Copy(ISdpMedia* target) override;
  bool Encode(VString& text) override;
  bool Decode(VString& text, unsigned int* index) override;

  bool EqualTypeAndTransport(ISdpMedia* media);

 private:
  bool HasAttribute(const char* name);
  void RemoveDirections();
  bool ParseMediaType(VString& text, unsigned int* index);
  bool ParseTransport(VString& text, unsigned int* index);
  bool ParseFmt(VString& text, unsigned int* index);

  VString _mediaType;
  uint16_t _port;
  uint32_t _numberOfPorts;
  VString _transport;
  Vector<VString> _fmts;
  VString _title;
  VRefPtr<ISdpConnection> _connection;
  Vector<VString> _bandwidths;
  VString _encryption;
  Vector<VRefPtr<ISdpAttribute> > _attributes;
  // The last attribute FindAttribute found: the n-th of its name, at its index.
  struct Found {
    VString name;
    unsigned int n = 0;
    uint32_t at = 0;
    bool valid = false;
  } _found;
};

class SdpMediaCollection : public ISdpMediaCollection {
 public:
  unsigned GetMediaCount() override { return _media.Size(); }
  void AddMedia(ISdpMedia* media) override;
  bool RemoveMedia(const char* mediaType) override;
  ISdpMedia* GetMedia(unsigned int index) override { return _media[index].Get(); }
  void ReplaceMedia(unsigned int index, ISdpMedia* media) override;
  bool Match(ISdpMedia* offer, VString& reason) override;
  ISdpMedia* FindMatchedMedia(ISdpMedia* offer, VString& reason) override;
  bool Copy(ISdpMediaCollection* target) override;
  bool Encode(VString& text) override;
  bool Decode(VString& text, unsigned int* index) override;

 private:
  Vector<VRefPtr<ISdpMedia> > _media;
};

class Sdp : public ISdp {
 public:
  Sdp() : _protocolVersion(0), _startTime(0), _stopTime(0) {}
  bool PreCreate() override;
  bool CreateAnswer(IVSockAddr* addr, ISdpMedia* local, ISdp** answer) override;
  bool CreateHold(ISdp** hold) override;
  unsigned long GetProtocolVersion() override { return _protocolVersion; }
  void SetProtocolVersion(unsigned long version) override {
    _protocolVersion = static_cast<uint32_t>(version);
  }
  ISdpOrigin* GetOrigin() override { return _origin.Get(); }
  void SetOrigin(ISdpOrigin* origin) override;
  const char* GetUri() override { return _uri; }
  void SetUri(const char* uri) override;
  ISdpConnection* GetConnection() override { return _connection.Get(); }
  void SetConnection(ISdpConnection* connection) override { _connection = connection; }
  void SetConnection(IVSockAddr* addr) override;
  unsigned GetBandwidthCount() override { return _bandwidths.Size(); }
  void AddBandwidth(const char* bandwidth) override;
  const char* GetBandwidth(unsigned int index) override { return _bandwidths[index]; }
  unsigned long GetStartTime() override { return _startTime; }
  void SetStartTime(unsigned long time) override { _startTime = static_cast<uint32_t>(time); }
  unsigned long GetStopTime() override { return _stopTime; }
  void SetStopTime(unsigned long time) override { _stopTime = static_cast<uint32_t>(time); }
  ISdpMediaCollection* GetMediaCollection() override { return _mediaCollection.Get(); }
  void AddMedia(ISdpMedia* media) override;
  ISdpMedia* FindMatchedMedia(ISdpMedia* offer, VString& reason) override;
  IVSockAddr* GetMediaAddress(ISdpMedia* media) override;
  unsigned GetAttributeCount() override { return _attributes.Size(); }
  void AddAttribute(ISdpAttribute* attr) override;
  void AddAttribute(const char* name, const char* value) override;
  bool RemoveAttribute(unsigned int index) override { return _attributes.RemoveAt(index); }
  const ISdpAttribute* GetAttribute(unsigned int index) const override {
    return _attributes[index].Get();
  }
  ISdpAttribute* GetAttribute(unsigned int index) override { return _attributes[index].Get(); }
  int FindAttribute(const char* name) override;
  const char* GetSessionName() override { return _sessionName; }
  bool IsHold() override;
  bool IsValidOffer(ISdp* offer) override;
  bool Copy(ISdp* destSdp) override;
  bool Encode(VString& text) override;
  bool Decode(VString text) override;

  bool CheckMandatory();

 private:
  uint32_t _protocolVersion;
  VRefPtr<ISdpOrigin> _origin;
  VString _sessionName;
  VString _information;
  VString _uri;
  VString _email;
  VString _phone;
  VRefPtr<ISdpConnection> _connection;
  Vector<VString> _bandwidths;
  uint32_t _startTime;
  uint32_t _stopTime;
  Vector<VRefPtr<ISdpAttribute> > _attributes;
  VRefPtr<ISdpMediaCollection> _mediaCollection;
};

class SdpFactory : public ISdpFactory {
 public:
  bool CreateSdp(ISdp** sdp) override;
  bool CreateSdp(IVSockAddr* addr, ISdp** sdp) override;
  bool CreateSdpOrigin(ISdpOrigin** sdpOrigin) override;
  bool CreateSdpConnection(ISdpConnection** sdpConnection) override;
  bool CreateSdpAttribute(ISdpAttribute** sdpAttribute) override;
  bool CreateSdpAttribute(const char* name, const char* value, ISdpAttribute** sdpAttribute) override;
  bool CreateSdpMedia(ISdpMedia** sdpMedia) override;
  bool CreateSdpMedia(const char* mediaType, const char* transport, ISdpMedia** sdpMedia) override;
  bool CreateSdpMediaCollection(ISdpMediaCollection** sdpMediaCollection) override;
};

// An address object of IP version 4 or 6 from the base factory; empty on failure.
VRefPtr<IVSockAddr> SdpNewAddress(int version);

#endif
