// Shared by the authentication tests: contexts made through the factory, a clean manager,
// hex helpers and log look-ups.
#ifndef QX_TESTS_AUTHAPI_AUTHTESTSUPPORT_H
#define QX_TESTS_AUTHAPI_AUTHTESTSUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AuthApi/IAuthFactory.h"
#include "AuthApi/IAuthInfo.h"
#include "AuthApi/IAuthManager.h"
#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VSimpleCrypto.h"
#include "BaseApi/VString.h"
#include "android/log_capture.h"

namespace authtest {

inline VRefPtr<IAuthInfo> NewInfo() {
  IAuthInfo* info = nullptr;
  EXPECT_TRUE(IAuthFactory::GetAuthFactory()->CreateAuthInfo(&info));
  return VRefPtr<IAuthInfo>(info, true);
}

inline IAuthManager* Manager() { return IAuthFactory::GetAuthFactory()->GetAuthManager(); }

// The deployment's OP as the configuration holds it: "@" entries arrive scrambled.
inline bool ConfigureOp(const char* hex) {
  VString scrambled;
  VSimpleCrypto crypto;
  if (!crypto.Encrypt(reinterpret_cast<const unsigned char*>(hex), -1, scrambled)) return false;
  return IBaseApi::GetBaseFactory()->GetConfig()->SetValue("REGISTER", "@AkaOp", scrambled);
}

// The process-wide manager back to its start: no credentials, random cnonces, no OP.
inline void ResetManager() {
  Manager()->SetUsername("");
  Manager()->SetPassword("");
  Manager()->SetCNonce("");
  IBaseApi::GetBaseFactory()->GetConfig()->DeleteValue("REGISTER", "@AkaOp");
}

inline std::string Str(const VString& s) {
  return std::string(s.GetConstData(), static_cast<size_t>(s.GetLength()));
}

inline std::vector<unsigned char> Bytes(const std::string& hex) {
  std::vector<unsigned char> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

inline std::string Hex(const unsigned char* bytes, size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < length; ++i) {
    s += kDigits[bytes[i] >> 4];
    s += kDigits[bytes[i] & 0x0f];
  }
  return s;
}

inline bool LogHas(const std::string& text) { return qxplatform::LogCaptureContains("", text); }

}  // namespace authtest

#endif
