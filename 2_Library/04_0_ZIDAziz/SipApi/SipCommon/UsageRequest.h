// What the usages share in putting a usage-level request or body into a stack message.
// Stack thread only.
#ifndef SIPAPI_USAGEREQUEST_H
#define SIPAPI_USAGEREQUEST_H

#include "BaseApi/VRefPtr.h"
#include "NonInviteClientTransaction.h"
#include "SipApi/ISipContents.h"
#include "SipApi/ISipRequest.h"

class IKorvaneRequest;
class IKorvaneResponse;
class SipDialog;

namespace UsageRequest {

// A new client transaction on dialog with the request made from source: its method,
// Request-URI and headers, and its body when withBody. False after the log line; nict is
// set as soon as it exists, so the caller can let it go.
bool Build(SipDialog* dialog, ISipRequest* source, bool withBody,
           VRefPtr<NonInviteClientTransaction>& nict, VRefPtr<IKorvaneRequest>& request);

// A body of non-zero length goes into the message; false ("KorvaneCreateContent Fail") when
// it cannot be converted.
bool PutBody(ISipContents* contents, IKorvaneRequest* message);
bool PutBody(ISipContents* contents, IKorvaneResponse* message);

// A body of non-zero length names its type and subtype; false ("type or subtype is not set")
// when it does not. No body is fine.
bool BodyTypeIsSet(ISipContents* contents);

}  // namespace UsageRequest

#endif
