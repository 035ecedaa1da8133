// The probe socket over Windows Sockets against listeners of the test's own in its private
// network (IPv4 and IPv6 loopback): the connection event arrives once, through the message loop
// and never inside Connect; a refused port and an abandoned attempt bring no event.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <string>
#include <vector>

#include "NetTestSupport.h"
#include "WinsockProbeSocket.h"

namespace hostorix {
namespace {

using namespace std::chrono_literals;
using nettest::PumpFor;
using nettest::PumpUntil;

// A listening TCP socket on a loopback address and a port the system picks.
class Listener {
 public:
  explicit Listener(int family, int backlog = 8) {
    socket_ = ::socket(family, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_storage address{};
    int size = 0;
    if (family == AF_INET6) {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
      in6->sin6_family = AF_INET6;
      in6->sin6_addr = in6addr_loopback;
      size = sizeof(sockaddr_in6);
    } else {
      auto* in = reinterpret_cast<sockaddr_in*>(&address);
      in->sin_family = AF_INET;
      in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      size = sizeof(sockaddr_in);
    }
    EXPECT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&address), size), 0);
    EXPECT_EQ(::listen(socket_, backlog), 0);
    EXPECT_EQ(::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size), 0);
    port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                     : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  }
  ~Listener() { closesocket(socket_); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  int port() const { return port_; }
  SOCKET socket() const { return socket_; }

 private:
  SOCKET socket_ = INVALID_SOCKET;
  int port_ = 0;
};

class WinsockProbeSocketTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WSADATA data{};
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  }
  static void TearDownTestSuite() { WSACleanup(); }

  WinsockProbeSocketTest() {
    connection_ = socket_.onConnect.Connect([this] { ++events_; });
  }

  // Connects and expects the one connection event through the message loop.
  void ExpectConnects(const std::string& host, int port) {
    events_ = 0;
    socket_.ResetLocalPort();
    socket_.Connect(host, port);
    EXPECT_EQ(events_, 0) << "never inside Connect";
    EXPECT_EQ(socket_.ConnectMs(), -1) << "not connected yet";
    ASSERT_TRUE(PumpUntil([&] { return events_ > 0; }, 10s)) << host << " " << port;
    EXPECT_GE(socket_.ConnectMs(), 0);
    PumpFor(300ms);
    EXPECT_EQ(events_, 1) << "once per attempt";
    socket_.Close();
  }

  WinsockProbeSocket socket_;
  int events_ = 0;
  zk::Connection connection_;
};

TEST_F(WinsockProbeSocketTest, ConnectsToListenersOverIpv4AndIpv6ByAddressAndName) {
  Listener v4(AF_INET);
  Listener v6(AF_INET6);
  ExpectConnects("127.0.0.1", v4.port());
  ExpectConnects("localhost", v4.port());
  ExpectConnects("::1", v6.port());
  // Every probe is a new attempt: the same listener once more.
  ExpectConnects("127.0.0.1", v4.port());
  EXPECT_EQ(socket_.Attempts(), 4u);
}

TEST_F(WinsockProbeSocketTest, ARefusedPortAnUnknownNameAndNoHostBringNoEvent) {
  for (const auto& [host, port] : std::vector<std::pair<std::string, int>>{
           {"127.0.0.1", 1}, {"host.invalid", 80}, {"", 80}, {"127.0.0.1", 0}}) {
    SCOPED_TRACE(host + ":" + std::to_string(port));
    socket_.Connect(host, port);
    ASSERT_TRUE(PumpUntil([&] { return !socket_.AttemptRunning(); }, 10s));
    PumpFor(200ms);
    EXPECT_EQ(events_, 0);
    EXPECT_EQ(socket_.ConnectMs(), -1);
  }
}

TEST_F(WinsockProbeSocketTest, CloseRightAfterTheConnectionWasMadeDropsItsEvent) {
  Listener v4(AF_INET);
  socket_.Connect("127.0.0.1", v4.port());
  // The attempt's thread connects and posts its word meanwhile; nobody takes it in.
  const auto limit = std::chrono::steady_clock::now() + 5s;
  while (socket_.AttemptRunning() && std::chrono::steady_clock::now() < limit) Sleep(10);
  ASSERT_FALSE(socket_.AttemptRunning());
  socket_.Close();
  PumpFor(500ms);
  EXPECT_EQ(events_, 0);
}

TEST_F(WinsockProbeSocketTest, CloseAbandonsAnAttemptThatWaitsSoThatNoEventComesLater) {
  // A listener whose queue is full and never accepts: a further connection attempt waits (its
  // handshake gets no answer).
  Listener full(AF_INET, 1);
  std::vector<SOCKET> fillers;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<u_short>(full.port()));
  for (int i = 0; i < 4; ++i) {
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    ::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to);
    fillers.push_back(s);
  }
  Sleep(300);
  socket_.Connect("127.0.0.1", full.port());
  PumpFor(1000ms);
  ASSERT_EQ(events_, 0) << "the queue is full";
  ASSERT_TRUE(socket_.AttemptRunning()) << "the attempt still waits";
  socket_.Close();
  EXPECT_FALSE(socket_.AttemptRunning());
  // The listener takes everything that waits now; the abandoned attempt brings nothing.
  u_long nonBlocking = 1;
  ioctlsocket(full.socket(), FIONBIO, &nonBlocking);
  for (int i = 0; i < 20; ++i) {
    SOCKET accepted = ::accept(full.socket(), nullptr, nullptr);
    if (accepted != INVALID_SOCKET) closesocket(accepted);
    PumpFor(50ms);
  }
  PumpFor(500ms);
  EXPECT_EQ(events_, 0);
  EXPECT_EQ(socket_.ConnectMs(), -1);
  for (SOCKET s : fillers) closesocket(s);
}

}  // namespace
}  // namespace hostorix
