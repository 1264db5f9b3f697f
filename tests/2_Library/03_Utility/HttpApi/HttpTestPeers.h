// Real HTTP servers for the client's tests, started on 127.0.0.1 on free ports and stopped with
// the object: lighttpd with a configuration of its own (static files, a digest-protected
// folder for a user of the test's own, a streaming CGI whose answers go out chunked, optional
// TLS with a certificate authority made by the test), and Python's http.server with a handler
// that sends files chunked. Files live in a folder of the test's own.
#ifndef QX_TESTS_HTTPAPI_HTTPTESTPEERS_H
#define QX_TESTS_HTTPAPI_HTTPTESTPEERS_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "TestPeers.h"

namespace httptest {

inline int Run(const std::string& command, std::string* output = nullptr) {
  FILE* pipe = popen(("(" + command + ") 2>&1").c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    if (output) output->append(buffer, n);
  }
  return pclose(pipe);
}

inline bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

// Deterministic bytes of every value (a linear congruential sequence), so a truncated or
// shifted body never matches by chance.
inline std::string PatternBytes(size_t size, uint32_t seed) {
  std::string s(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<char>(x >> 16);
  }
  return s;
}

// A file of size pattern bytes, written in blocks.
inline bool WritePatternFile(const std::string& path, size_t size, uint32_t seed) {
  std::ofstream f(path, std::ios::binary);
  const size_t block = 1 << 20;
  for (size_t done = 0; done < size; done += block) {
    size_t n = size - done < block ? size - done : block;
    std::string b = PatternBytes(n, seed + static_cast<uint32_t>(done / block));
    f.write(b.data(), static_cast<std::streamsize>(n));
  }
  return static_cast<bool>(f);
}

inline std::string Sha256OfFile(const std::string& path) {
  std::string out;
  Run("sha256sum '" + path + "'", &out);
  return out.substr(0, 64);
}

// The text the streaming CGI writes, for comparison.
inline std::string CgiLines(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

class TestFolder {
 public:
  explicit TestFolder(const std::string& tag) {
    static int serial = 0;
    char cwd[4096];
    path_ = std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/" + tag + "_" +
            std::to_string(getpid()) + "_" + std::to_string(++serial);
    mkdir(path_.c_str(), 0700);
  }
  ~TestFolder() { Run("rm -rf '" + path_ + "'"); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

class Lighttpd {
 public:
  Lighttpd() : folder_("lighttpd") {}
  // Makes the files and starts the server; with tls also a CA, a certificate for "localhost"
  // and 127.0.0.1 signed by it, and a TLS port.
  bool Start(bool tls = false) {
    if (!qxtest::HaveProgram("lighttpd")) return false;
    const std::string dir = folder_.Path();
    root_ = dir + "/root";
    mkdir(root_.c_str(), 0700);
    mkdir((root_ + "/protected").c_str(), 0700);
    mkdir((root_ + "/sha-first").c_str(), 0700);
    mkdir((root_ + "/dir").c_str(), 0700);
    mkdir((dir + "/upload").c_str(), 0700);
    WriteFile(root_ + "/index.html", "hello\n");
    WriteFile(root_ + "/empty.bin", "");
    WriteFile(root_ + "/protected/secret.txt", "only for alice\n");
    WriteFile(root_ + "/sha-first/secret.txt", "md5 for alice\n");
    // An interim 103 (RFC 8297) before the final answer, and a 400 with a body of its own.
    WriteFile(root_ + "/hints.py",
              "import sys\n"
              "sys.stdout.write('Status: 103 Early Hints\\r\\nLink: </style.css>; rel=preload\\r\\n\\r\\n')\n"
              "sys.stdout.flush()\n"
              "sys.stdout.write('Status: 200 OK\\r\\nContent-Type: text/plain\\r\\nContent-Length: 5\\r\\n\\r\\nhello')\n");
    WriteFile(root_ + "/bad.py",
              "import sys\n"
              "sys.stdout.write('Status: 400 Bad Request\\r\\nContent-Type: text/plain\\r\\n"
              "Content-Length: 11\\r\\n\\r\\nbad request')\n");
    Run("cp '" + qxtest::SourceDir() + "/tests/2_Library/03_Utility/HttpApi/form_cgi.py' '" +
        root_ + "/protected/form.py'");
    // Copies the file named by the query in 64 KiB blocks, flushing each: sent chunked.
    WriteFile(root_ + "/stream.py",
              "import os, sys\n"
              "sys.stdout.write('Content-Type: application/octet-stream\\r\\n\\r\\n')\n"
              "sys.stdout.flush()\n"
              "with open(os.environ['QUERY_STRING'], 'rb') as f:\n"
              "    while True:\n"
              "        b = f.read(65536)\n"
              "        if not b: break\n"
              "        sys.stdout.buffer.write(b)\n"
              "        sys.stdout.buffer.flush()\n");
    WriteFile(root_ + "/lines.py",
              "import os, sys, time\n"
              "n = int(os.environ.get('QUERY_STRING') or '2000')\n"
              "sys.stdout.write('Content-Type: text/plain\\r\\n\\r\\n')\n"
              "sys.stdout.flush()\n"
              "time.sleep(0.3)  # still running when lighttpd answers: it chunks\n"
              "for i in range(n):\n"
              "    sys.stdout.write('line %d\\n' % i)\n"
              "    if i % 97 == 0: sys.stdout.flush()\n");
    // The digest user of the test: alice / wonderland in realm quorvix (htdigest form).
    std::string line;
    if (Run("python3 -c \"import hashlib;print('alice:quorvix:'+hashlib.md5(b'alice:quorvix:"
            "wonderland').hexdigest(),end='')\"",
            &line) != 0) {
      return false;
    }
    WriteFile(dir + "/htdigest", line + "\n");
    port_ = qxtest::FreeLoopbackPort(false);
    std::string conf =
        "server.document-root = \"" + root_ + "\"\n"
        "server.bind = \"127.0.0.1\"\n"
        "server.port = " + std::to_string(port_) + "\n"
        "server.errorlog = \"" + dir + "/error.log\"\n"
        "server.upload-dirs = ( \"" + dir + "/upload\" )\n"
        "server.stream-response-body = 2\n"
        "server.stream-request-body = 2\n"
        "server.modules = ( \"mod_auth\", \"mod_authn_file\", \"mod_cgi\"" +
        std::string(tls ? ", \"mod_openssl\"" : "") + " )\n"
        "index-file.names = ( \"index.html\" )\n"
        "mimetype.assign = ( \".html\" => \"text/html\", \".txt\" => \"text/plain\", "
        "\".bin\" => \"application/octet-stream\" )\n"
        "auth.backend = \"htdigest\"\n"
        "auth.backend.htdigest.userfile = \"" + dir + "/htdigest\"\n"
        "auth.require = ( \"/protected/\" => ( \"method\" => \"digest\", \"realm\" => "
        "\"quorvix\", \"require\" => \"valid-user\" ),\n"
        // Two challenges, SHA-256 first, MD5 second (RFC 7616 3.7).
        "  \"/sha-first/\" => ( \"method\" => \"digest\", \"realm\" => \"quorvix\", "
        "\"require\" => \"valid-user\", \"algorithm\" => \"SHA-256|MD5\" ) )\n"
        "cgi.assign = ( \".py\" => \"/usr/bin/python3\" )\n";
    if (tls) {
      if (!MakeCertificates()) return false;
      tlsPort_ = qxtest::FreeLoopbackPort(false);
      // Without SNI the server shows a certificate for another name; "localhost" as SNI
      // selects the one for localhost.
      conf += "$SERVER[\"socket\"] == \"127.0.0.1:" + std::to_string(tlsPort_) +
              "\" {\n  ssl.engine = \"enable\"\n  ssl.pemfile = \"" + dir +
              "/wrong.pem\"\n  $HTTP[\"host\"] == \"localhost\" {\n    ssl.pemfile = \"" +
              dir + "/server.pem\"\n  }\n}\n";
    }
    WriteFile(dir + "/lighttpd.conf", conf);
    if (!process_.Start({"lighttpd", "-D", "-f", dir + "/lighttpd.conf"}, dir + "/stdout.log")) {
      return false;
    }
    if (!qxtest::WaitForTcpListen(port_, 5000)) return false;
    return !tls || qxtest::WaitForTcpListen(tlsPort_, 5000);
  }

  int Port() const { return port_; }
  int TlsPort() const { return tlsPort_; }
  const std::string& Root() const { return root_; }
  std::string CaFile() const { return folder_.Path() + "/ca.pem"; }
  std::string Log() const {
    std::string s;
    Run("cat '" + folder_.Path() + "/error.log' '" + folder_.Path() + "/stdout.log'", &s);
    return s;
  }

 private:
  bool MakeCertificates() {
    const std::string d = folder_.Path();
    std::string out;
    std::string cmd =
        "cd '" + d + "' && "
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 "
        "-subj '/CN=Quorvix Test CA' && "
        "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr "
        "-subj '/CN=localhost' && "
        "printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\n' > "
        "ext.cnf && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
        "-out server.crt -days 2 -extfile ext.cnf && cat server.crt server.key > server.pem && "
        "openssl req -newkey rsa:2048 -nodes -keyout wrong.key -out wrong.csr "
        "-subj '/CN=wrong.invalid' && "
        "printf 'subjectAltName=DNS:wrong.invalid\\nbasicConstraints=CA:FALSE\\n' > wext.cnf && "
        "openssl x509 -req -in wrong.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
        "-out wrong.crt -days 2 -extfile wext.cnf && cat wrong.crt wrong.key > wrong.pem";
    return Run(cmd, &out) == 0;
  }

  TestFolder folder_;
  qxtest::PeerProcess process_;
  std::string root_;
  int port_ = 0;
  int tlsPort_ = 0;
};

// Python's http.server answering every GET with the named file of its folder, chunked in
// chunks of growing size (1, 4, 13, ...), and Connection: close.
class PythonChunkedServer {
 public:
  PythonChunkedServer() : folder_("pyhttp") {}
  bool Start() {
    const std::string dir = folder_.Path();
    WriteFile(dir + "/server.py",
              "import http.server, os, sys\n"
              "class H(http.server.BaseHTTPRequestHandler):\n"
              "    protocol_version = 'HTTP/1.1'\n"
              "    def do_GET(self):\n"
              "        data = open(os.path.join(sys.argv[2], self.path.lstrip('/')), 'rb').read()\n"
              "        self.send_response(200)\n"
              "        self.send_header('Transfer-Encoding', 'chunked')\n"
              "        self.send_header('Connection', 'close')\n"
              "        self.end_headers()\n"
              "        i, n = 0, 1\n"
              "        while i < len(data):\n"
              "            c = data[i:i + n]\n"
              "            self.wfile.write(b'%x\\r\\n' % len(c) + c + b'\\r\\n')\n"
              "            i += n\n"
              "            n = n * 3 + 1\n"
              "        self.wfile.write(b'0\\r\\n\\r\\n')\n"
              "    def log_message(self, *args):\n"
              "        pass\n"
              "http.server.HTTPServer(('127.0.0.1', int(sys.argv[1])), H).serve_forever()\n");
    port_ = qxtest::FreeLoopbackPort(false);
    if (!process_.Start({"python3", dir + "/server.py", std::to_string(port_), dir},
                        dir + "/log")) {
      return false;
    }
    return qxtest::WaitForTcpListen(port_, 5000);
  }
  int Port() const { return port_; }
  std::string Folder() const { return folder_.Path(); }

 private:
  TestFolder folder_;
  qxtest::PeerProcess process_;
  int port_ = 0;
};

// A Python server of the test's own that answers by path: closes without answering
// (/close-early), never answers (/silent), sends half of a Content-Length body (/truncated) or
// of a chunked one (/truncated-chunked), ends a body without length by closing in order
// (/until-close) or by a reset (/until-reset), sends a long head in three slices
// (/long-head), or acts as a proxy asking for digest credentials (/proxy: 407, then checks
// Proxy-Authorization by RFC 2617 for user alice, password wonderland, realm proxy).
class MisbehavingServer {
 public:
  MisbehavingServer() : folder_("badhttp") {}
  bool Start() {
    const std::string dir = folder_.Path();
    port_ = qxtest::FreeLoopbackPort(false);
    std::string script = qxtest::SourceDir() + "/tests/2_Library/03_Utility/HttpApi/misbehaving_server.py";
    if (!process_.Start({"python3", script, std::to_string(port_)}, dir + "/log")) {
      return false;
    }
    return qxtest::WaitForTcpListen(port_, 5000);
  }
  int Port() const { return port_; }
  // The body the until-close paths send.
  static std::string Body() {
    std::string b;
    for (int r = 0; r < 40; ++r) {
      for (int i = 0; i < 256; ++i) b += static_cast<char>(i);
    }
    return b;
  }

 private:
  TestFolder folder_;
  qxtest::PeerProcess process_;
  int port_ = 0;
};

// Sends text over a new TCP connection to 127.0.0.1:port and reads until the server closes.
inline std::string RawExchange(int port, const std::string& text) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string got;
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
      send(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size())) {
    char buffer[65536];
    for (;;) {
      pollfd p = {fd, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) break;
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
  }
  close(fd);
  return got;
}

}  // namespace httptest

#endif
