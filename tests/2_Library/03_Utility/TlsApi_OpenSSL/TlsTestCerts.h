// A test CA and certificates made with the openssl command in a fresh temporary directory,
// removed again at the end: "localhost" (RSA, names localhost and 127.0.0.1, its key also
// kept encrypted under kKeyPassword) and "other.test" (EC), both issued by the CA.
#ifndef QX_TESTS_TLSAPI_TLSTESTCERTS_H
#define QX_TESTS_TLSAPI_TLSTESTCERTS_H

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tlstest {

class TestCerts {
 public:
  static constexpr const char* kKeyPassword = "quorvix-test-pass";

  TestCerts() {
    char pattern[] = "/tmp/qx_tlstest_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) return;
    dir_ = made;
    ok_ = Run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
              " -keyout " + Path("ca.key") + " -out " + Path("ca.pem") +
              " -days 2 -subj '/CN=Qx Test CA'"
              " -addext basicConstraints=critical,CA:TRUE"
              " -addext keyUsage=critical,keyCertSign,cRLSign") &&
          Issue("localhost", "-newkey rsa:2048", "DNS:localhost,IP:127.0.0.1") &&
          Issue("other", "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1", "DNS:other.test") &&
          Run(std::string("openssl pkey -in ") + Path("localhost.key") +
              " -aes256 -passout pass:" + kKeyPassword + " -out " + Path("localhost-enc.key"));
  }
  ~TestCerts() {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  TestCerts(const TestCerts&) = delete;
  TestCerts& operator=(const TestCerts&) = delete;

  bool Ok() const { return ok_; }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string Ca() const { return Path("ca.pem"); }
  std::string Cert(const std::string& who) const { return Path(who + ".pem"); }
  std::string Key(const std::string& who) const { return Path(who + ".key"); }
  std::string EncryptedKey() const { return Path("localhost-enc.key"); }

 private:
  static bool Run(const std::string& command) {
    return system((command + " >/dev/null 2>&1").c_str()) == 0;
  }
  bool Issue(const std::string& who, const std::string& keyArgs, const std::string& names) {
    std::ofstream(Path(who + ".ext")) << "subjectAltName=" << names
                                      << "\nbasicConstraints=CA:FALSE"
                                         "\nextendedKeyUsage=serverAuth,clientAuth\n";
    std::string cn = who == "other" ? "other.test" : who;
    return Run("openssl req " + keyArgs + " -nodes -keyout " + Key(who) + " -out " +
               Path(who + ".csr") + " -subj /CN=" + cn) &&
           Run("openssl x509 -req -in " + Path(who + ".csr") + " -CA " + Ca() + " -CAkey " +
               Path("ca.key") + " -CAcreateserial -days 2 -out " + Cert(who) + " -extfile " +
               Path(who + ".ext"));
  }

  std::string dir_;
  bool ok_ = false;
};

// The whole text of a file, empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

}  // namespace tlstest

#endif
