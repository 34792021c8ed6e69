/*
 * Drives the loopback listener from the other end with plain Winsock clients on 127.0.0.1. A test
 * opens a listener, connects a client to the port it reports and takes the server side through
 * accept_within, because accept itself may find nothing yet. Incoming bytes are then collected by
 * read_some, which alternates between waiting on the listener and reading the connection. Both
 * helpers give up after ten seconds, so a lost connection or byte becomes a test failure.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>

#include "platform/loopback.hpp"

namespace {

using namespace std::chrono_literals;
using platform::LoopbackConnection;
using platform::LoopbackListener;

// A plain Winsock client of the listener.
SOCKET connect_to(std::uint16_t port) {
  // There is no WSAStartup here, so Winsock must already be started in the process when this runs.
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  // A refused connection comes back as INVALID_SOCKET with nothing left to close; the
  // closed-listener test relies on that.
  if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

// Polls because accept returns at once: an error fails the test but polling goes on, an empty
// result means try again, and a connection is moved out to the caller.
LoopbackConnection accept_within(LoopbackListener& listener) {
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < end) {
    auto next = listener.accept();
    EXPECT_TRUE(next) << next.error().message;
    if (next && *next) return std::move(**next);
    std::this_thread::sleep_for(2ms);
  }
  ADD_FAILURE() << "no connection arrived";
  // ADD_FAILURE does not leave the function, and there is no connection to return here.
  std::abort();
}

TEST(Loopback, ListensOnAPortTheSystemChoseAndNeverWaitsInAccept) {
  auto listener = LoopbackListener::open();
  ASSERT_TRUE(listener) << listener.error().message;
  EXPECT_NE(listener->port(), 0);
  auto none = listener->accept();
  ASSERT_TRUE(none) << none.error().message;
  EXPECT_FALSE(*none);
}

// Reads what has arrived within the deadline, waiting on the listener.
std::string read_some(LoopbackListener& listener, LoopbackConnection& connection, std::size_t wanted) {
  std::string got;
  std::array<char, 64> buffer{};
  const LoopbackConnection* watched[] = {&connection};
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (got.size() < wanted && std::chrono::steady_clock::now() < end) {
    // A wait may end after its second with nothing to read, so the outer deadline decides when to
    // stop.
    EXPECT_TRUE(listener.wait(watched, 1s));
    auto n = connection.receive_waiting(buffer);
    EXPECT_TRUE(n) << n.error().message;
    if (!n) break;
    // A read has three good outcomes: no value means nothing yet and the loop goes on, 0 means the
    // peer closed, and a positive count is appended.
    if (*n && **n == 0) break;
    if (*n) got.append(buffer.data(), **n);
  }
  return got;
}

TEST(Loopback, ReadsTakeOnlyWhatHasArrivedAndSeeTheEnd) {
  auto listener = LoopbackListener::open();
  ASSERT_TRUE(listener);
  SOCKET client = connect_to(listener->port());
  ASSERT_NE(client, INVALID_SOCKET);
  auto connection = accept_within(*listener);

  std::array<char, 64> buffer{};
  auto nothing = connection.receive_waiting(buffer);
  ASSERT_TRUE(nothing) << nothing.error().message;
  EXPECT_FALSE(*nothing) << "no byte yet: nothing, without waiting";

  // The delay lets read_some start before any byte is there. "GET /callback" is 13 bytes, the same
  // count read_some is asked for.
  std::thread late([&] {
    std::this_thread::sleep_for(50ms);
    send(client, "GET /callback", 13, 0);
  });
  EXPECT_EQ(read_some(*listener, connection, 13), "GET /callback");
  late.join();

  ASSERT_TRUE(connection.send_all("HTTP/1.1 200 OK\r\n\r\n"));
  char reply[64] = {};
  EXPECT_GT(recv(client, reply, sizeof reply, 0), 0);
  closesocket(client);
  // The peer's close reads as 0 once the wait says something is there.
  const LoopbackConnection* watched[] = {&connection};
  // One wait may end before the close has arrived, so reads that find nothing are repeated; the
  // round limit keeps this from looping forever.
  for (int rounds = 0;; ++rounds) {
    ASSERT_LT(rounds, 1000);
    ASSERT_TRUE(listener->wait(watched, 1s));
    auto more = connection.receive_waiting(buffer);
    ASSERT_TRUE(more) << more.error().message;
    if (*more && **more == 0) break;
  }
}

TEST(Loopback, WaitReturnsForANewConnectionOrAfterTheLimit) {
  auto listener = LoopbackListener::open();
  ASSERT_TRUE(listener);
  const auto before = std::chrono::steady_clock::now();
  ASSERT_TRUE(listener->wait({}, 100ms));
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
  SOCKET client = connect_to(listener->port());
  // The system completes the client's connect before accept is called, so the connection is
  // already pending when this wait starts.
  ASSERT_TRUE(listener->wait({}, 10s));
  auto next = listener->accept();
  ASSERT_TRUE(next);
  EXPECT_TRUE(*next) << "the wait ended for the waiting connection";
  closesocket(client);
}

TEST(Loopback, ALargeAnswerWaitsForRoomInsteadOfFailing) {
  auto listener = LoopbackListener::open();
  ASSERT_TRUE(listener);
  SOCKET client = connect_to(listener->port());
  auto connection = accept_within(*listener);
  // 8 << 20 is 8,388,608 bytes, meant to exceed what the sockets buffer, so send_all depends on
  // the reader draining the other end meanwhile.
  const std::string big(8 << 20, 'x');
  std::size_t received = 0;
  std::thread reader([&] {
    char buffer[65536];
    int n;
    while (received < big.size() && (n = recv(client, buffer, sizeof buffer, 0)) > 0) received += n;
  });
  EXPECT_TRUE(connection.send_all(big));
  reader.join();
  EXPECT_EQ(received, big.size());
  closesocket(client);
}

TEST(Loopback, WritingToAPeerThatLeftIsAnErrorNotACrash) {
  auto listener = LoopbackListener::open();
  ASSERT_TRUE(listener);
  SOCKET client = connect_to(listener->port());
  auto connection = accept_within(*listener);
  // An abortive close: the next writes meet a reset.
  linger hard{1, 0};
  // Linger switched on with a zero timeout makes closesocket reset the connection instead of
  // closing it in order.
  setsockopt(client, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
  closesocket(client);
  const std::string block(64 * 1024, 'x');
  platform::Result<> sent;
  // The first writes may still succeed before the reset is noticed, hence up to 100 blocks of 64
  // KiB. A default Result counts as success, which lets the loop start.
  for (int i = 0; i < 100 && sent; ++i) sent = connection.send_all(block);
  ASSERT_FALSE(sent);
  // The open-ended prefix matches both 10053 (connection aborted) and 10054 (connection reset), as
  // either can be reported.
  EXPECT_NE(sent.error().message.find("(os error 100"), std::string::npos) << sent.error().message;
}

TEST(Loopback, AClosedListenerRefusesConnections) {
  auto listener = LoopbackListener::open();
  ASSERT_TRUE(listener);
  const auto port = listener->port();
  listener->close();
  EXPECT_EQ(connect_to(port), INVALID_SOCKET);
}

TEST(Loopback, NobodyElseCanBindThePortOnTopOfOurs) {
  auto listener = LoopbackListener::open();
  ASSERT_TRUE(listener);
  SOCKET other = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  BOOL reuse = TRUE;
  // On Windows this option can let a second socket bind a port already in use, so the bind below
  // fails only if the listener's socket rules out sharing.
  setsockopt(other, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(listener->port());
  EXPECT_NE(bind(other, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  closesocket(other);
}

}  // namespace
