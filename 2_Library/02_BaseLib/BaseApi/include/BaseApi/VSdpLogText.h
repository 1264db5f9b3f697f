// SIP and SDP text as a log may show it: the secrets an SDP carries and the digest values of
// credentials are left out, everything else stays. No state; any thread.
#ifndef BASEAPI_VSDPLOGTEXT_H
#define BASEAPI_VSDPLOGTEXT_H

class VString;

// The length bytes of text (a whole SIP message or an SDP body) with the value of every
// "a=ice-pwd:" (RFC 8839) and "a=kice-pwd:" attribute left out up to its line end, and on an
// "a=crypto:" line the key and salt of every "inline:" key (RFC 4568), its lifetime and MKI kept.
// In an Authorization or Proxy-Authorization header (its folded lines too) the values of the
// "response" and "cnonce" parameters are left out. Line ends (CRLF or LF) stay as they are; a
// last line without one is treated alike.
VString WithoutSdpSecrets(const char* text, int length);
VString WithoutSdpSecrets(const VString& text);

#endif
