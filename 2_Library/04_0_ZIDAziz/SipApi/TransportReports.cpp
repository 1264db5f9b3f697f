#include "TransportReports.h"

#include <string.h>

#include "BaseApi/VRefPtr.h"
#include "BaseApi/VRepeatedLine.h"
#include "BaseApi/VSdpLogText.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "KorvaneApi/ISipMessage.h"
#include "SipLog.h"
#include "SipTransportListeners.h"

void ReportQueueEvent(ITransceiverListener* listener, TransportReport kind, ISipID* id,
                      ISipMessage* message, bool isRequest) {
  if (!listener) {
    SIP_LOG(WARN, "ITransceiverListener is NULL");
    return;
  }
  if (!message) return;
  if (isRequest) {
    VRefPtr<IKorvaneRequest> request;
    if (!message->get_Request(&request)) return;
    if (kind == REPORT_TIMEOUT) {
      listener->OnTimeoutRequest(id, request.Get());
    } else {
      listener->OnSendErrRequest(id, request.Get());
    }
    return;
  }
  VRefPtr<IKorvaneResponse> response;
  if (!message->get_Response(&response)) return;
  if (kind == REPORT_TIMEOUT) {
    listener->OnTimeoutReliableResponse(id, response.Get());
  } else {
    listener->OnSendErrReliableResponse(id, response.Get());
  }
}

void TraceWire(const char* title, const char* data, int length) {
  IVLogger* logger = ::V_ProcessLogger();
  logger->SetDbgInfo(SIP_MODULE, __func__, __FILE__, __LINE__);
  // The whole message, a NUL in it too: the parser takes what follows it, so the trace shows it.
  int textLength = data && length > 0 ? length : 0;
  VString shown = WithoutSdpSecrets(data ? data : "", textLength);
  logger->RAW(1, kWireMask, title, shown.GetConstData(), shown.GetLength(), 0, 0, 0);
}

const char* UnparsedSummary(const char* transport) {
  if (transport && strcmp(transport, "TLS") == 0) {
    return "Couldn't parse received messages (TLS), dropped";
  }
  if (transport && strcmp(transport, "TCP") == 0) {
    return "Couldn't parse received messages (TCP), dropped";
  }
  return "Couldn't parse received messages (UDP), dropped";
}

void ReportUnparsed(VRepeatedLine& line, const char* transport, uint32_t size,
                    const VString& address, int port) {
  VString unsaid;
  if (!line.Take(&unsaid)) return;
  SIP_LOG(INFO, "Couldn't parse a received message of %u bytes from %s:%d (%s), dropped%s", size,
          address.GetConstData(), port, transport, unsaid.GetConstData());
}
