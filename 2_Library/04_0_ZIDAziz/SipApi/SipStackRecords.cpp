// What the stack keeps besides its dialogs: the common headers of outgoing messages, the
// sending listener, and the last received request and response of each method with the last
// alternative-service document.
#include "BaseApi/VRefPtr.h"
#include "KorvaneApi/IContentType.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "KorvaneApi/ISipContent.h"
#include "KorvaneApi/ISipMethod.h"
#include "KorvaneApi/ISipMultipartContent.h"
#include "KorvaneApi/ISipParam.h"
#include "KorvaneApi/ISipParamList.h"
#include "SipApi/ISipMessageSendingListener.h"
#include "SipApi/ISipRequest.h"
#include "SipLog.h"
#include "SipStack.h"
#include "SipUtil.h"

namespace {

// The method number of a method name; -1 for a name the message library does not know.
int MethodNumber(const char* name) {
  VRefPtr<ISipMethod> method;
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipMethod(&method) || method.IsNull()) {
    return -1;
  }
  method->put_Name(name);
  return method->c_enum();
}

// The copy of the last message of the method (of any method when null), made now if it was
// not made yet; a message that cannot be copied leaves the copy made before.
template <class Received, class Copy>
Copy* LastOf(Vector<SipStack::LastReceived<Received, Copy> >& list, const char* method,
             bool (*copyOf)(Received*, Copy**), const char* failure) {
  SipStack::LastReceived<Received, Copy>* entry = nullptr;
  if (!method) {
    if (!list.Empty()) entry = &list[list.Size() - 1];
  } else {
    int number = MethodNumber(method);
    for (uint32_t i = 0; i < list.Size() && !entry; ++i) {
      if (list[i].method == number) entry = &list[i];
    }
  }
  if (!entry) return nullptr;
  if (!entry->received.IsNull()) {
    VRefPtr<Copy> copy;
    if (copyOf(entry->received.Get(), &copy) && !copy.IsNull()) {
      entry->copy = copy;
    } else {
      SIP_LOG(ERR, "%s", failure);
    }
    entry->received = nullptr;
  }
  return entry->copy.Get();
}

template <class Received, class Copy>
void Keep(Vector<SipStack::LastReceived<Received, Copy> >& list, ISipMethod* method,
          Received* message) {
  SipStack::LastReceived<Received, Copy> entry{method ? method->c_enum() : -1,
                                              VRefPtr<Received>(message), VRefPtr<Copy>()};
  for (uint32_t i = 0; i < list.Size(); ++i) {
    if (list[i].method == entry.method) {
      entry.copy = list[i].copy;
      list.RemoveAt(i);
      break;
    }
  }
  list.PushBack(entry);
}

bool IsType(IContentType* type, const char* main, const char* sub) {
  return type->get_Type().CompareNoCase(main) == 0 && type->get_SubType().CompareNoCase(sub) == 0;
}

// The boundary parameter of a multipart type, without the quotes RFC 2046 allows around it.
VString Boundary(IContentType* type) {
  ISipParamList* params = type->get_ParamList();
  ISipParam* param = params ? params->FindElement("boundary") : nullptr;
  VString value = param ? param->GetValue() : VString();
  if (value.GetLength() >= 2 && value.GetConstData()[0] == '"' &&
      value.GetConstData()[value.GetLength() - 1] == '"') {
    value = value.Mid(1, value.GetLength() - 2);
  }
  return value;
}

}  // namespace

void SipStack::AddCommonHeader(Vector<CommonHeader>& headers, const VString& name,
                               const VString& value) {
  if (name.IsEmpty()) {
    SIP_LOG(ERR, "name is empty");
    return;
  }
  for (uint32_t i = 0; i < headers.Size(); ++i) {
    if (headers[i].name == name && headers[i].value == value) return;
  }
  headers.PushBack(CommonHeader{name, value});
}

void SipStack::RemoveCommonHeader(Vector<CommonHeader>& headers, const VString& name) {
  if (name.IsEmpty()) {
    SIP_LOG(ERR, "name is empty");
    return;
  }
  for (uint32_t i = 0; i < headers.Size(); ++i) {
    if (headers[i].name == name) {
      headers.RemoveAt(i);
      return;
    }
  }
}

void SipStack::AddCommonRequestHeaders(VString name, VString value) {
  AddCommonHeader(_commonRequestHeaders, name, value);
}

void SipStack::AddCommonResponseHeaders(VString name, VString value) {
  AddCommonHeader(_commonResponseHeaders, name, value);
}

void SipStack::RemoveCommonRequestHeader(VString name) {
  RemoveCommonHeader(_commonRequestHeaders, name);
}

void SipStack::RemoveCommonResponseHeader(VString name) {
  RemoveCommonHeader(_commonResponseHeaders, name);
}

ISipRequest* SipStack::GetLastReceivedRequest(const char* method) {
  bool (*copyOf)(IKorvaneRequest*, ISipRequest**) = &SipUtil::ToISipRequest;
  return LastOf(_lastReceivedRequests, method, copyOf, "ToISipRequest Fail");
}

ISipResponse* SipStack::GetLastReceivedResponse(const char* method) {
  bool (*copyOf)(IKorvaneResponse*, ISipResponse**) = &SipUtil::ToISipResponse;
  return LastOf(_lastReceivedResponses, method, copyOf, "ToISipResponse Fail");
}

void SipStack::SetLastReceivedRequest(IKorvaneRequest* request) {
  if (!request) {
    V_LOG_BAD_PARAM_VALUE_RET(SIP_MODULE, 1, SIP_SUBMASK, "request != NULL", request, 0);
    return;
  }
  // Refused now, as a copy made at once would be: the record made before stays.
  if (!SipUtil::IsCopyableRequest(request)) {
    SIP_LOG(ERR, "ToISipRequest Fail");
    return;
  }
  Keep(_lastReceivedRequests, request->get_SipMethod(), request);
}

void SipStack::SetLastReceivedResponse(IKorvaneResponse* response) {
  if (!response) {
    V_LOG_BAD_PARAM_VALUE_RET(SIP_MODULE, 1, SIP_SUBMASK, "response != NULL", response, 0);
    return;
  }
  Keep(_lastReceivedResponses, response->get_SipMethod(), response);
  VRefPtr<ISipContent> content;
  if (!response->get_Content(&content) || content.IsNull()) return;
  unsigned int length = 0;
  if (!content->get_Length(&length) || length == 0) {
    SIP_LOG(INFO, "Content is not null but content length is 0");
    return;
  }
  VRefPtr<IContentType> type;
  if (!content->get_ContentType(&type) || type.IsNull()) {
    SIP_LOG(WARN, "Fail to Get Content Type!!");
    return;
  }
  if (IsType(type.Get(), "application", "3gpp-ims+xml") ||
      IsType(type.Get(), "application", "pidf+xml")) {
    _alternativeServiceDoc = content->get_Body();
    return;
  }
  if (!IsType(type.Get(), "multipart", "mixed")) return;
  // A received body arrives whole: split it at its boundary to look at its parts.
  VRefPtr<ISipMultipartContent> parts;
  if (ISipMultipartContent* multipart = dynamic_cast<ISipMultipartContent*>(content.Get())) {
    parts = multipart;
  } else {
    VString boundary = Boundary(type.Get());
    VString body = content->get_Body();
    if (boundary.IsEmpty() ||
        !IKorvaneFactory::GetKorvaneFactory()->CreateSipMultipartContent(&parts) ||
        parts.IsNull() || !parts->SetBoundary(boundary.GetConstData())) {
      SIP_LOG(WARN, "Fail to Get Content Type!!");
      return;
    }
    parts->SplitContents(body.GetConstData(), static_cast<unsigned int>(body.GetLength()));
  }
  unsigned int count = parts->GetContentCount();
  for (unsigned int i = 0; i < count; ++i) {
    ISipContent* part = parts->GetContent(i);
    if (!part) {
      SIP_LOG(ERR, "Multipart content has empty sub content at %d", static_cast<int>(i));
      continue;
    }
    VRefPtr<IContentType> partType;
    if (!part->get_ContentType(&partType) || partType.IsNull()) {
      SIP_LOG(WARN, "Fail to Get Content Type!!");
      continue;
    }
    if (IsType(partType.Get(), "application", "3gpp-ims+xml")) {
      _alternativeServiceDoc = part->get_Body();
    }
  }
}
