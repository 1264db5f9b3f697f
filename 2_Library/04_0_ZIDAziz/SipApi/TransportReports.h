// One place where a transceiver tells the manager that a queued packet timed out or could not
// be sent: the request or the response view of its message, by the queue's request flag.
// Stack thread only.
#ifndef SIPAPI_TRANSPORTREPORTS_H
#define SIPAPI_TRANSPORTREPORTS_H

#include <stdint.h>

class ISipID;
class ISipMessage;
class ITransceiverListener;
class VRepeatedLine;
class VString;

enum TransportReport { REPORT_TIMEOUT, REPORT_SEND_ERROR };

// Without a listener: the warning "ITransceiverListener is NULL" and nothing else.
void ReportQueueEvent(ITransceiverListener* listener, TransportReport kind, ISipID* id,
                      ISipMessage* message, bool isRequest);

// The log sub-mask of the SIP wire traces (category 1).
const uint32_t kWireMask = 0x40000u;

// A wire trace (category 1, kWireMask): title, then the length bytes of the text, a NUL among
// them written out as the logger writes control bytes, SDP secrets masked. The caller has
// checked the trace passes.
void TraceWire(const char* title, const char* data, int length);

// The count line of ReportUnparsed's repeats of a transport ("UDP", "TCP" or "TLS") when no
// later one says it.
const char* UnparsedSummary(const char* transport);

// A received message the reader refused (transport "UDP", "TCP" or "TLS"): a stranger's bad
// input, not our error, so one information line, and a flood of them a line a while.
void ReportUnparsed(VRepeatedLine& line, const char* transport, uint32_t size,
                    const VString& address, int port);

#endif
