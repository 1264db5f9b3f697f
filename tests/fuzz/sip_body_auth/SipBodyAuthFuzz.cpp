// Arbitrary bytes as a multipart body (split, then its parts written again and split once
// more) and as the value of each header this group reads; every value that parses is written
// again, and a challenge that parses yields a credential whose response is computed (by the
// message library's credential and by the authentication context). The
// multipart reader gets an exact-size copy without a NUL behind it, so a read at its end is
// caught. Everything made is released, and the debug heap must be back at its starting total.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "AuthApi/IAuthFactory.h"
#include "AuthApi/IAuthInfo.h"
#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVLogger.h"
#include "BaseApi/VNew.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "KorvaneApi/IContentType.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/IRefList.h"
#include "KorvaneApi/ISipAuthenticate.h"
#include "KorvaneApi/ISipAuthorization.h"
#include "KorvaneApi/ISipCallInfo.h"
#include "KorvaneApi/ISipContent.h"
#include "KorvaneApi/ISipCredential.h"
#include "KorvaneApi/ISipDate.h"
#include "KorvaneApi/ISipEvent.h"
#include "KorvaneApi/ISipMultipartContent.h"
#include "KorvaneApi/ISipOptionTags.h"
#include "KorvaneApi/ISipParser.h"
#include "KorvaneApi/ISipWarning.h"
#include "android/log_capture.h"

namespace {

IKorvaneFactory* Factory() { return IKorvaneFactory::GetKorvaneFactory(); }

int HeapLive() {
  int total = 0;
  IVMemAlloc_Get()->GetHeapSize(&total, nullptr);
  return total;
}

void Check(bool ok) {
  if (!ok) abort();
}

// A heap block of exactly the text's bytes, nothing behind them: a read past the text is caught.
struct Exact {
  explicit Exact(const std::vector<char>& text) : bytes(new char[text.size()]) {
    if (!text.empty()) memcpy(bytes.get(), text.data(), text.size());
  }
  std::unique_ptr<char[]> bytes;
};

// Reads one value of the kind from the text and writes it into room far larger than any
// value the text can give.
template <class T>
void ReadAndWrite(bool (IKorvaneFactory::*create)(T**), const std::vector<char>& text) {
  VRefPtr<T> value;
  Check((Factory()->*create)(&value));
  Exact copy(text);
  VRefPtr<ISipParser> parser;
  Check(Factory()->CreateSipParser(&parser));
  parser->put_Buffer(copy.bytes.get(), static_cast<unsigned>(text.size()), true);
  if (!value->Parse(parser.Get())) return;
  std::vector<char> out(8 * text.size() + 4096);
  int n = value->Encode(out.data());
  Check(n >= 0 && static_cast<size_t>(n) < out.size() && out[static_cast<size_t>(n)] == '\0');
}

void Challenge(const std::vector<char>& text) {
  VRefPtr<ISipAuthenticate> challenge;
  Check(Factory()->CreateSipAuthenticate(&challenge));
  Exact copy(text);
  VRefPtr<ISipParser> parser;
  Check(Factory()->CreateSipParser(&parser));
  parser->put_Buffer(copy.bytes.get(), static_cast<unsigned>(text.size()), true);
  if (!challenge->Parse(parser.Get())) return;
  std::vector<char> out(8 * text.size() + 4096);
  int n = challenge->Encode(out.data());
  Check(n == challenge->Encode(nullptr));
  VRefPtr<ISipAuthorization> authorization;
  if (!challenge->CreateAuthorization(&authorization)) return;
  VRefPtr<ISipCredential> credential;
  Check(authorization->get_Credential(&credential));
  credential->put_Username("user");
  credential->put_Password("secret");
  credential->CreateRESPONSE();
  authorization->Encode(out.data());
}

// The text as a challenge to the authentication context: one it takes is answered with a qop
// of "auth" or "auth-int" or none (RFC 7616 section 3.4), never other challenge text, and
// its Authorization is written.
void AuthContext(const std::vector<char>& text) {
  IAuthInfo* made = nullptr;
  Check(IAuthFactory::GetAuthFactory()->CreateAuthInfo(&made) && made);
  VRefPtr<IAuthInfo> info(made, true);
  std::string value(text.begin(), text.end());
  if (!info->DecodeAuthentication("WWW-Authenticate", value.c_str())) return;
  unsigned char body[] = "b";
  if (!info->MakeAuthorization("sip:a@example.com", "REGISTER", "user", "secret", 6, "c0ffee",
                               body, 1, false)) {
    return;
  }
  const VString& qop = info->GetAuthorization()->qop;
  Check(qop.IsEmpty() || qop.Equals("auth") || qop.Equals("auth-int"));
  VString name;
  VString written;
  Check(info->EncodeAuthorization(name, written));
}

void Multipart(const uint8_t* data, size_t size) {
  VRefPtr<ISipMultipartContent> reader;
  Check(Factory()->CreateSipMultipartContent(&reader));
  // Exactly the bytes, nothing behind them.
  char* exact = static_cast<char*>(malloc(size ? size : 1));
  Check(exact != nullptr);
  if (size) memcpy(exact, data, size);
  unsigned int parts = reader->SplitContents(exact, static_cast<unsigned int>(size));
  free(exact);
  Check(parts == reader->GetContentCount());
  // The parts written again, and that text read once more.
  VRefPtr<ISipMultipartContent> writer;
  Check(Factory()->CreateSipMultipartContent(&writer));
  for (unsigned int i = 0; i < parts; ++i) writer->Insert(reader->GetContent(i));
  VString body = writer->get_Body();
  unsigned int length = 0;
  writer->get_Length(&length);
  Check(length == static_cast<unsigned int>(body.GetLength()));
  VRefPtr<ISipMultipartContent> again;
  Check(Factory()->CreateSipMultipartContent(&again));
  Check(again->SplitContents(body.GetConstData(), length) <= parts);
}

void Exercise(const uint8_t* data, size_t size) {
  Multipart(data, size);
  std::vector<char> text(data, data + size);
  Challenge(text);
  AuthContext(text);
  ReadAndWrite(&IKorvaneFactory::CreateSipAuthorization, text);
  ReadAndWrite(&IKorvaneFactory::CreateContentType, text);
  ReadAndWrite(&IKorvaneFactory::CreateContentTypeList, text);
  ReadAndWrite(&IKorvaneFactory::CreateSipWarningList, text);
  ReadAndWrite(&IKorvaneFactory::CreateSipTokenList, text);
  ReadAndWrite(&IKorvaneFactory::CreateSipSupported, text);
  ReadAndWrite(&IKorvaneFactory::CreateSipEvent, text);
  ReadAndWrite(&IKorvaneFactory::CreateSipDate, text);
  ReadAndWrite(&IKorvaneFactory::CreateSipCallInfo, text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Lines are still formatted but go nowhere; assertion lines are kept off standard error.
  IBaseApi::GetBaseFactory()->GetLogger()->SetOutput(V_LOG_OUTPUT_LISTENER);
  qxplatform::LogSetEcho(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The one-time allocations (logger buffer, factory, name table indexes) happen first.
  static const int baseline = [] {
    static const char warm[] =
        "--++\r\nContent-Length: 1\r\nContent-Type: a/b\r\n\r\nx\r\n--++--\r\n";
    Exercise(reinterpret_cast<const uint8_t*>(warm), sizeof warm - 1);
    static const char digest[] = "Digest realm=\"r\",nonce=\"n\",qop=\"auth\",algorithm=MD5-sess";
    Exercise(reinterpret_cast<const uint8_t*>(digest), sizeof digest - 1);
    qxplatform::LogCaptureClear();
    return HeapLive();
  }();
  Exercise(data, size);
  Check(HeapLive() == baseline);
  // Captured assertion lines would pile up as allocations the fuzzer takes for leaks.
  qxplatform::LogCaptureClear();
  return 0;
}
