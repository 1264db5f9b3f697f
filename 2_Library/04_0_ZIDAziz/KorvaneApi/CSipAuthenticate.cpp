#include "CSipAuthenticate.h"
#include "KorvaneCreate.h"
#include "KorvanePut.h"
#include "KorvaneStage.h"

#include <string.h>

#include <typeinfo>

#include "BaseApi/RefObjImpl.h"
#include "BaseApi/VString.h"
#include "CAuthenticateChallenge.h"
#include "CSipAuthScheme.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipAuthorization.h"
#include "KorvaneApi/ISipCredential.h"
#include "KorvaneApi/ISipParser.h"
#include "KorvaneLog.h"
#include "KorvaneType.h"

namespace {

// The challenge's text at buffer + at: a challenge of this library keeps only the parameters
// of the table, so their text follows from number and value.
int PutChallenge(char* buffer, int at, IAuthenticateChallenge* challenge) {
  // Mostly the factory's kind: known by its type record, without a cast search.
  CAuthenticateChallenge* own =
      korvane::SameType(typeid(*challenge), typeid(VRefObject<CAuthenticateChallenge>))
          ? static_cast<CAuthenticateChallenge*>(challenge)
          : dynamic_cast<CAuthenticateChallenge*>(challenge);
  if (own) return own->Put(buffer, at);
  VRefPtr<ISipAuthParam> slots[CSipAuthParam::PARAM_SIZE];
  for (int i = 0; i < CSipAuthParam::PARAM_SIZE; ++i) challenge->get_Param(i, &slots[i]);
  return CSipAuthParam::PutSlots(buffer, at, slots, false);
}

}  // namespace

bool CSipAuthenticate::CreateAuthorization(ISipAuthorization** authorization) {
  // Like the factory, a create operation neither reads nor releases what *authorization held.
  if (!CheckOutArg(authorization)) return false;
  if (m_pChallenge.IsNull()) return false;
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipAuthorization(authorization)) return false;
  (*authorization)->put_Scheme(m_pScheme.Get());
  VRefPtr<ISipCredential> credential;
  // On failure the caller gets the new authorization with its empty credential to release.
  if (!m_pChallenge->CreateSipCredential(&credential)) return false;
  (*authorization)->put_Credential(credential.Get());
  return true;
}

bool CSipAuthenticate::Parse(ISipParser* parser) {
  if (!parser) return false;
  VRefPtr<ISipAuthScheme> scheme;
  if (!parser->get_SipAuthScheme(&scheme) || scheme.IsNull()) return false;
  m_pScheme = scheme;
  if (scheme->c_enum() != ISipAuthScheme::DIGEST) {
    // A peer may offer another scheme beside Digest (RFC 7235 4.1): passed over, no error.
    K_LOG(INFO, "CSipAuthenticate::Parse(): not implemented scheme %d\n", scheme->c_enum());
    return false;
  }
  // The factory's kind, made and read without its look-up and virtual calls.
  VRefObject<CAuthenticateChallenge>* challenge = KORVANE_NEW(CAuthenticateChallenge);
  if (!challenge) return false;
  challenge->CAuthenticateChallenge::Parse(parser);
  m_pChallenge.Attach(challenge);
  return true;
}

int CSipAuthenticate::Encode(char* buffer) {
  // One cursor for the scheme and its space; the challenge counts from where they end.
  korvane::Cursor out(buffer);
  if (ISipAuthScheme* scheme = m_pScheme.Get()) {
    // The library's own scheme is read where it holds its name, without the call and strlen.
    if (korvane::SameType(typeid(*scheme), typeid(VRefObject<CSipAuthScheme>))) {
      const VString& name = static_cast<const CSipAuthScheme*>(scheme)->Name();
      out.Text(name.GetConstData(), static_cast<size_t>(name.GetLength()));
    } else {
      out.CText(scheme->c_str());
    }
  }
  out.Char(' ');
  if (!m_pChallenge.IsNull()) out.Add(PutChallenge(out.Here(), 0, m_pChallenge.Get()));
  return out.Finish();
}

bool CSipAuthenticate::get_Scheme(int* scheme) {
  if (!scheme || m_pScheme.IsNull()) return false;
  *scheme = m_pScheme->c_enum();
  return true;
}

bool CSipAuthenticate::get_AuthenticateChallenge(IAuthenticateChallenge** challenge) {
  if (!EnsureOutArgValid(challenge)) return false;
  if (m_pChallenge.IsNull()) return false;
  *challenge = m_pChallenge.Get();
  (*challenge)->AddRef();
  return true;
}
