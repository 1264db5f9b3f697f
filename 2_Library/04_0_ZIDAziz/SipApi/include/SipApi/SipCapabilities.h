// What this stack accepts, as the Allow, Accept and Supported of an answer to OPTIONS (RFC 3261
// 11.2) and the Allow of a 405 (20.5): the same inside a dialog and outside one. Constants;
// any thread.
#ifndef SIPAPI_SIPCAPABILITIES_H
#define SIPAPI_SIPCAPABILITIES_H

namespace sip_capabilities {

inline constexpr char kAllow[] =
    "INVITE, ACK, CANCEL, BYE, PRACK, UPDATE, REFER, MESSAGE, OPTIONS, INFO, NOTIFY";
inline constexpr char kAccept[] = "application/sdp";
inline constexpr char kSupported[] = "100rel, timer";

}  // namespace sip_capabilities

#endif
