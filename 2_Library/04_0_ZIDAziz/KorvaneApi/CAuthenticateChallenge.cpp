#include "CAuthenticateChallenge.h"
#include "KorvaneStage.h"

#include <string.h>
#include <strings.h>

#include "BaseApi/RefObjImpl.h"
#include "CSipParser.h"
#include "KorvaneCreate.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipCredential.h"
#include "KorvaneApi/ISipParser.h"
#include "KorvaneLog.h"
#include "QH_SecureRandom.h"

namespace {

enum Qop { QOP_NONE, QOP_AUTH, QOP_AUTH_INT };

// RFC 7616 section 3.4: the qop answered is one of the offered qop-values (a comma-separated
// list, each compared whole without case) that we support, auth before auth-int; NONE for an
// offer naming no value, answered the RFC 2069 way. False when values are offered and none is
// ours: such a challenge is not answerable.
bool ChooseQop(const VString& offered, Qop* chosen) {
  *chosen = QOP_NONE;
  const char* p = offered.GetConstData();
  const char* end = p + offered.GetLength();
  bool any = false;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (p < end) {
    const char* comma = static_cast<const char*>(memchr(p, ',', static_cast<size_t>(end - p)));
    const char* stop = comma ? comma : end;
    const char* start = p;
    p = comma ? comma + 1 : end;
    while (start < stop && space(*start)) ++start;
    while (stop > start && space(stop[-1])) --stop;
    size_t length = static_cast<size_t>(stop - start);
    if (length == 0) continue;
    any = true;
    if (length == 4 && strncasecmp(start, "auth", 4) == 0) {
      *chosen = QOP_AUTH;
    } else if (length == 8 && strncasecmp(start, "auth-int", 8) == 0 && *chosen != QOP_AUTH) {
      *chosen = QOP_AUTH_INT;
    }
  }
  return !any || *chosen != QOP_NONE;
}

// 32 lower-case hexadecimal digits from the secure generator; empty when it fails.
VString NewCnonce() {
  char text[33];
  if (QH_SecureHex(text, 32) != 0) return VString();
  return VString(text);
}

// A parameter of the table as the parser makes it: number and value [begin, end).
VRefObject<CSipAuthParam>* MakeParam(int number, const char* begin, const char* end) {
  VRefObject<CSipAuthParam>* made = KORVANE_NEW(CSipAuthParam);
  if (!made) return nullptr;
  made->CSipAuthParam::put_Name(number);
  if (begin != end) made->SetValueText(begin, end);
  return made;
}

}  // namespace

bool CAuthenticateChallenge::CreateParam(int param, ISipAuthParam** out) {
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipAuthParam(out)) return false;
  (*out)->put_Name(param);
  return true;
}

bool CAuthenticateChallenge::CreateSipCredential(ISipCredential** credential) {
  // Like the factory, a create operation neither reads nor releases what *credential held.
  if (!CheckOutArg(credential)) return false;
  VRefPtr<ISipCredential> made;
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipCredential(&made)) return false;
  const int shared[] = {ISipAuthParam::AUTH_REALM, ISipAuthParam::AUTH_NONCE,
                        ISipAuthParam::AUTH_OPAQUE, ISipAuthParam::AUTH_ALGORITHM};
  for (int number : shared) {
    if (ISipAuthParam* param = Slot(number)) made->put_Param(param);
  }
  if (ISipAuthParam* offered = Slot(ISipAuthParam::AUTH_QOP)) {
    Qop qop = QOP_NONE;
    if (!ChooseQop(offered->GetValue(), &qop)) {
      // As the authentication context refuses it: the caller may answer another challenge.
      K_LOG(INFO, "%s", "No supported qop offered");
      return false;
    }
    if (qop != QOP_NONE) {
      VString cnonce = NewCnonce();
      if (cnonce.IsEmpty()) {
        K_LOG(ERR, "QH_SecureRandom() fail");
        return false;
      }
      VRefPtr<ISipAuthParam> qopParam;
      VRefPtr<ISipAuthParam> cnonceParam;
      VRefPtr<ISipAuthParam> ncParam;
      if (!CreateParam(ISipAuthParam::AUTH_QOP, &qopParam) ||
          !CreateParam(ISipAuthParam::AUTH_CNONCE, &cnonceParam) ||
          !CreateParam(ISipAuthParam::AUTH_NC, &ncParam)) {
        return false;
      }
      qopParam->put_Value(qop == QOP_AUTH ? "auth" : "auth-int");
      cnonceParam->put_Value(cnonce.GetConstData());
      ncParam->put_Value("00000001");
      made->put_Param(qopParam.Get());
      made->put_Param(cnonceParam.Get());
      made->put_Param(ncParam.Get());
    }
  }
  *credential = made.Detach();
  return true;
}

VString CAuthenticateChallenge::Text() const {
  return korvane::BuildText([&](char* at) { return Put(at, 0); });
}

int CAuthenticateChallenge::Put(char* buffer, int at) const {
  if (m_made == 0) return CSipAuthParam::PutKept(buffer, at, m_kept, m_room, m_at, m_length);
  if (m_kept == 0) return CSipAuthParam::PutSlots(buffer, at, m_arrList, false);
  CSipAuthParam::SlotText kept[CSipAuthParam::PARAM_SIZE];
  for (int i = 0; i < CSipAuthParam::PARAM_SIZE; ++i) {
    kept[i].data = Kept(i) ? m_room + m_at[i] : nullptr;
    kept[i].length = Kept(i) ? m_length[i] : 0;
  }
  return CSipAuthParam::PutSlots(buffer, at, m_arrList, false, kept);
}

ISipAuthParam* CAuthenticateChallenge::Slot(int param) const {
  if (Kept(param)) {
    VRefObject<CSipAuthParam>* made = MakeParam(param, m_room + m_at[param],
                                                m_room + m_at[param] + m_length[param]);
    if (!made) return nullptr;
    m_arrList[param].Attach(made);
    m_kept = static_cast<uint16_t>(m_kept & ~(1u << param));
    m_made = static_cast<uint16_t>(m_made | (1u << param));
  }
  return m_arrList[param].Get();
}

int CAuthenticateChallenge::Encode(char* buffer) {
  if (korvane::Writable(buffer, 1)) buffer[0] = '\0';
  return Put(buffer, 0);
}

bool CAuthenticateChallenge::Parse(ISipParser* parser) {
  CSipParser* own = CSipParser::Own(parser);
  if (!own) {
    CSipAuthParam::ParseSlots(parser, m_arrList);
    for (int i = 0; i < CSipAuthParam::PARAM_SIZE; ++i) {
      if (!m_arrList[i].IsNull()) m_made = static_cast<uint16_t>(m_made | (1u << i));
    }
    return true;
  }
  // As ParseSlots reads them (the first of a name wins, names outside the table are dropped),
  // the values that fit kept in the room, any other made into its object at once.
  for (;;) {
    CSipParser::AuthParamText read;
    if (!own->ReadAuthParam(&read)) break;
    int number = read.number;
    if (number >= 0 && number < CSipAuthParam::PARAM_SIZE && !Kept(number) &&
        m_arrList[number].IsNull()) {
      const char* begin = read.hasValue ? read.value : nullptr;
      const char* end = begin;
      if (begin) {
        // Up to a NUL in it, as put_Value takes it.
        const void* nul = memchr(begin, '\0', static_cast<size_t>(read.valueEnd - begin));
        end = nul ? static_cast<const char*>(nul) : read.valueEnd;
      }
      size_t length = static_cast<size_t>(end - begin);
      if (length <= static_cast<size_t>(kRoom - m_used)) {
        if (length > 0) memcpy(m_room + m_used, begin, length);
        m_at[number] = m_used;
        m_length[number] = static_cast<uint8_t>(length);
        m_used = static_cast<uint8_t>(m_used + length);
        m_kept = static_cast<uint16_t>(m_kept | (1u << number));
      } else {
        VRefObject<CSipAuthParam>* made = MakeParam(number, begin, end);
        if (!made) break;
        m_arrList[number].Attach(made);
        m_made = static_cast<uint16_t>(m_made | (1u << number));
      }
    }
    if (!own->Separator(',')) break;
  }
  return true;
}

bool CAuthenticateChallenge::get_Param(int param, ISipAuthParam** value) {
  if (!EnsureOutArgValid(value)) return false;
  if (param < 0 || param >= CSipAuthParam::PARAM_SIZE) return false;
  *value = Slot(param);
  if (!*value) return false;
  (*value)->AddRef();
  return true;
}
