// Helpers for tests that talk to real peers on loopback: free ports, starting and stopping a
// peer process, and waiting for it to listen.
#ifndef QX_TESTS_SUPPORT_TESTPEERS_H
#define QX_TESTS_SUPPORT_TESTPEERS_H

#include <sys/socket.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace qxtest {

// An even port on 127.0.0.1, free for TCP and UDP together with the odd port after it, that no
// other test process is handed while this one runs. It lies below the kernel's ephemeral range,
// so no port-0 bind or outgoing connection elsewhere can take it before the caller binds it.
// The port serves both transports; udp only matters when no lock folder can be made.
int FreeLoopbackPort(bool udp);

// The first of `ports` ports (at most 32) on 127.0.0.1, from an even one, all free for UDP now
// and handed to no other test process while this one runs, or -1: for a port range given to
// the code under test. Below the kernel's ephemeral range too.
int FreeLoopbackBlock(int ports);

// Binds the IPv4 UDP socket fd to 127.0.0.1 at a port of FreeLoopbackPort, below the kernel's
// ephemeral range, where other programs' datagrams sent to the host's ports (RTP among them)
// do not land; at a port of the system's choice when that bind fails. The port, or 0.
int BindLoopbackUdp(int fd);

// A plain UDP socket on 127.0.0.1:port, bound without address sharing as another program
// would hold the port, or -1 with errno set.
int HoldLoopbackUdp(int port);
// As HoldLoopbackUdp, on every IPv4 address (anyAddress) and/or letting other sockets share the
// port (SO_REUSEADDR, shared), as programs that bind so would.
int HoldUdp(int port, bool anyAddress, bool shared);

// A child process running argv, stopped (SIGTERM, then SIGKILL) when the object goes.
class PeerProcess {
 public:
  PeerProcess() = default;
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // Starts argv[0] found on PATH; its output goes to logPath (or /dev/null when empty).
  bool Start(const std::vector<std::string>& argv, const std::string& logPath = "");
  void Stop();
  bool Running();
  pid_t Pid() const { return pid_; }
  // Waits for the process to end by itself; returns its exit status, or -1 on time-out.
  int Wait(int timeoutMs);

 private:
  pid_t pid_ = -1;
};

// Whether a datagram (udp) or connection from this address came from this process: a loopback
// address and a port one of the process's own sockets holds. Test peers read only what the
// stack under test (or another peer of the test) sends; other programs' datagrams, RTP among
// them, may reach any port.
bool FromThisProcess(const sockaddr* from, socklen_t length, bool udp);

// True once something accepts TCP connections on 127.0.0.1:port, within timeoutMs.
bool WaitForTcpListen(int port, int timeoutMs);
// True when a program of this name is on PATH.
bool HaveProgram(const std::string& name);
// The source tree (QX_SOURCE_DIR, set by CTest).
std::string SourceDir();

}  // namespace qxtest

#endif
