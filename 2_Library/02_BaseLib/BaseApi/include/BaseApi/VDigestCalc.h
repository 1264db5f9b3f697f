// HTTP digest (RFC 2617) helpers of SIP authentication, over an IVMD5 the caller supplies
// (from IBaseApi::CreateMD5). Each clears the MD5 first and leaves it holding its last digest.
// No state of their own; the caller's thread.
#ifndef BASEAPI_VDIGESTCALC_H
#define BASEAPI_VDIGESTCALC_H

class IVMD5;
class VString;

// hex = 32 lower-case hex characters of the 16 binary bytes, then a NUL (33 bytes).
void CvtHex(const char* binary, char* hex);

// ha1 = H(username ":" realm ":" password), the password being passwordLength bytes (binary
// for AKA); for "md5-sess" (any case) ha1 = H(that hex ":" nonce ":" cnonce).
void DigestCalcHA1(IVMD5* md5, const char* algorithm, const char* userName, const char* realm,
                   const char* password, int passwordLength, const char* nonce,
                   const char* cnonce, VString& ha1);

// response = H(ha1 ":" nonce ":" nc ":" cnonce ":" qop ":" HA2), or H(ha1 ":" nonce ":" HA2)
// when qop is empty; HA2 = H(method ":" uri [":" entityHash for "auth-int"]). ha1 and
// entityHash are hex texts of which at most 32 characters are used.
void DigestCalcResponse(IVMD5* md5, const char* ha1, const char* nonce, const char* nonceCount,
                        const char* cnonce, const char* qop, const char* method,
                        const char* digestUri, const char* entityHash, VString& response);

// out = H(second ":" first).
void DigestCalcResponseSimple(IVMD5* md5, const char* first, const char* second, VString& out);

#endif
