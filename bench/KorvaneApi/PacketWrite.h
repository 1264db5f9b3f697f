// One packet for a parsed message, as the transports get it: CreateRequestPacket(nullptr, ...)
// for a request, CreateResponsePacket for a response, the packet released again.
#ifndef QX_BENCH_KORVANEAPI_PACKETWRITE_H
#define QX_BENCH_KORVANEAPI_PACKETWRITE_H

#include "BaseApi/VRefPtr.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "KorvaneApi/ISipMessage.h"
#include "KorvaneApi/ISipPacket.h"

namespace korvanebench {

// False when no packet was made.
inline bool WritePacket(ISipMessage* message) {
  VRefPtr<ISipPacket> packet;
  VRefPtr<IKorvaneRequest> request;
  if (message->get_Request(&request)) return request->CreateRequestPacket(nullptr, &packet);
  VRefPtr<IKorvaneResponse> response;
  return message->get_Response(&response) && response->CreateResponsePacket(&packet);
}

}  // namespace korvanebench

#endif
