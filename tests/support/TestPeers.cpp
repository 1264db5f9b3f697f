#include "TestPeers.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace qxtest {

namespace {

// Ports are handed out in blocks; a block belongs to the process holding its lock file (flock,
// released when the process ends), so test processes running in parallel never share a port.
constexpr int kBlockPorts = 32;
constexpr int kLowestPort = 20000;

bool Bindable(int port, int type) {
  int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

bool PairFree(int port) {
  for (int p : {port, port + 1}) {
    if (!Bindable(p, SOCK_STREAM) || !Bindable(p, SOCK_DGRAM)) return false;
  }
  return true;
}

// [first, end): the ports below the ephemeral range (a port-0 bind or a connect takes those).
void PortRange(int* first, int* end) {
  int lo = 32768;
  int hi = 60999;
  if (FILE* f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
    if (std::fscanf(f, "%d %d", &lo, &hi) != 2) lo = 32768, hi = 60999;
    std::fclose(f);
  }
  if (lo - kLowestPort >= 4 * kBlockPorts) {
    *first = kLowestPort;
    *end = lo;
  } else {  // an unusual range: above it instead
    *first = hi + 1 + (hi + 1) % 2;
    *end = 65535;
  }
}

std::string LockFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/qx-test-ports";
  mkdir(dir.c_str(), 0777);
  chmod(dir.c_str(), 0777);  // shared by every user's test runs
  return dir;
}

class PortBlocks {
 public:
  int Next() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int claims = 0; claims < 4; ++claims) {
      if (next_ < 0 && !Claim()) break;
      while (next_ + 1 < blockEnd_) {
        const int p = next_;
        next_ += 2;
        if (PairFree(p)) return p;
      }
      next_ = -1;  // used up: another block
    }
    return -1;
  }

  int Block(int ports) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ports < 1 || ports > kBlockPorts) return -1;
    for (int claims = 0; claims < 4; ++claims) {
      if (!Claim()) break;
      const int start = next_;
      next_ = -1;  // the whole block is the caller's: Next() claims another
      bool free = true;
      for (int p = start; p < start + ports && free; ++p) free = Bindable(p, SOCK_DGRAM);
      if (free) return start;
    }
    return -1;
  }

 private:
  bool Claim() {
    if (first_ == 0) {
      PortRange(&first_, &end_);
      folder_ = LockFolder();
      // Processes start their search at different blocks, so a block just given up by an
      // ended process (its TCP ports maybe in TIME_WAIT) is not the next one taken.
      cursor_ = static_cast<int>(getpid());
    }
    const int blocks = (end_ - first_) / kBlockPorts;
    for (int tries = 0; tries < blocks; ++tries) {
      const int start = first_ + ((cursor_++ % blocks + blocks) % blocks) * kBlockPorts;
      const std::string path = folder_ + "/" + std::to_string(start);
      int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      if (fd < 0) continue;
      if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        continue;
      }
      fchmod(fd, 0666);
      // The descriptor stays open: the block is ours until the process ends.
      next_ = start;
      blockEnd_ = start + kBlockPorts;
      return true;
    }
    return false;
  }

  std::mutex mutex_;
  int first_ = 0;
  int end_ = 0;
  int cursor_ = 0;
  int next_ = -1;
  int blockEnd_ = 0;
  std::string folder_;
};

PortBlocks& Blocks() {
  static PortBlocks* blocks = new PortBlocks;  // never destroyed: threads may ask until exit
  return *blocks;
}

}  // namespace

int FreeLoopbackBlock(int ports) { return Blocks().Block(ports); }

int HoldLoopbackUdp(int port) { return HoldUdp(port, false, false); }

int HoldUdp(int port, bool anyAddress, bool shared) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(anyAddress ? INADDR_ANY : INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const int one = 1;
  if ((shared && setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) ||
      bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    const int e = errno;
    close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

int BindLoopbackUdp(int fd) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int claimed = FreeLoopbackPort(true);
  a.sin_port = htons(static_cast<uint16_t>(claimed > 0 ? claimed : 0));
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    a.sin_port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 0;
  }
  socklen_t length = sizeof a;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) return 0;
  return ntohs(a.sin_port);
}

int FreeLoopbackPort(bool udp) {
  const int port = Blocks().Next();
  if (port > 0) return port;
  // No lock folder: a port the kernel picks, free a moment ago (racy, but better than none).
  int fd = socket(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int found = -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    found = ntohs(a.sin_port);
  }
  close(fd);
  return found;
}

PeerProcess::~PeerProcess() { Stop(); }

bool PeerProcess::Start(const std::vector<std::string>& argv, const std::string& logPath) {
  if (argv.empty() || pid_ > 0) return false;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    setpgid(0, 0);
    int out = open(logPath.empty() ? "/dev/null" : logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    if (in >= 0) dup2(in, 0);
    execvp(args[0], args.data());
    _exit(127);
  }
  pid_ = pid;
  return true;
}

bool PeerProcess::Running() {
  if (pid_ <= 0) return false;
  int st = 0;
  pid_t r = waitpid(pid_, &st, WNOHANG);
  if (r == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

int PeerProcess::Wait(int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (pid_ > 0) {
    int st = 0;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    if (std::chrono::steady_clock::now() > end) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

void PeerProcess::Stop() {
  if (pid_ <= 0) return;
  kill(-pid_, SIGTERM);
  kill(pid_, SIGTERM);
  if (Wait(2000) == -1 && pid_ > 0) {
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int st = 0;
    waitpid(pid_, &st, 0);
  }
  pid_ = -1;
}

bool WaitForTcpListen(int port, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    if (ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

namespace {

// The port a socket of this process is bound to, when it is one of the kind (UDP or TCP) on
// IPv4 or IPv6; 0 otherwise. Asked of the descriptor itself: /proc/net's tables are read in
// pieces and can miss a socket while other programs open and close theirs.
int BoundPort(int fd, bool udp) {
  int type = 0;
  socklen_t typeLength = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0) return 0;
  if (type != (udp ? SOCK_DGRAM : SOCK_STREAM)) return 0;
  sockaddr_storage a;
  socklen_t length = sizeof a;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) return 0;
  if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port);
  return 0;
}

// Whether one of this process's open sockets of the kind is bound to the port.
bool OwnSocketOnPort(int port, bool udp) {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return false;
  bool found = false;
  while (!found) {
    dirent* e = readdir(dir);
    if (!e) break;
    char* end = nullptr;
    const long fd = strtol(e->d_name, &end, 10);
    if (end == e->d_name || *end != '\0' || fd == dirfd(dir)) continue;
    found = BoundPort(static_cast<int>(fd), udp) == port;
  }
  closedir(dir);
  return found;
}

}  // namespace

bool FromThisProcess(const sockaddr* from, socklen_t length, bool udp) {
  int port = 0;
  if (from && from->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
    const sockaddr_in* a = reinterpret_cast<const sockaddr_in*>(from);
    if ((ntohl(a->sin_addr.s_addr) >> 24) != 127) return false;
    port = ntohs(a->sin_port);
  } else if (from && from->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
    const sockaddr_in6* a = reinterpret_cast<const sockaddr_in6*>(from);
    if (!IN6_IS_ADDR_LOOPBACK(&a->sin6_addr)) return false;
    port = ntohs(a->sin6_port);
  } else {
    return false;
  }
  return port != 0 && OwnSocketOnPort(port, udp);
}

bool HaveProgram(const std::string& name) {
  // Searched here rather than by a shell, so asking starts no program.
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  size_t from = 0;
  while (from <= dirs.size()) {
    size_t end = dirs.find(':', from);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(from, end - from);
    if (dir.empty()) dir = ".";
    if (access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    from = end + 1;
  }
  return false;
}

std::string SourceDir() {
  const char* d = std::getenv("QX_SOURCE_DIR");
  return d ? d : ".";
}

}  // namespace qxtest
