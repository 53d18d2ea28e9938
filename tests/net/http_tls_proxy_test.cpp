// The HTTP client over TLS through a proxy: the tunnel is asked for with CONNECT
// (a relay of the test's own plays the proxy, as nginx cannot) and the
// certificate is checked for the server's name. Linux only: the relay uses BSD
// sockets directly.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "net/http.h"
#include "net_test_util.h"
#include "support/nginx_fixture.h"
#include "support/test_ca.h"

namespace {

// A proxy for one CONNECT: reads the request, connects to `target_port` on
// loopback, answers 200 and relays bytes both ways until either side closes.
class ConnectProxy {
 public:
  explicit ConnectProxy(int target_port) : target_port_(target_port) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    bind(listener_, (sockaddr*)&a, sizeof a);
    listen(listener_, 1);
    getsockname(listener_, (sockaddr*)&a, &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~ConnectProxy() {
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }
  int port() const { return port_; }
  std::string request;  // what the client sent before the tunnel opened

 private:
  static sockaddr_in loopback(int port) {
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((unsigned short)port);
    return a;
  }
  void serve() {
    const int client = accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    char buf[65536];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = recv(client, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, (size_t)n);
    }
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(target_port_);
    if (connect(server, (sockaddr*)&a, sizeof a) == 0) {
      const std::string ok = "HTTP/1.1 200 Connection established\r\n\r\n";
      send(client, ok.data(), ok.size(), MSG_NOSIGNAL);
      pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      for (bool open = true; open && poll(fds, 2, 10000) > 0;) {
        for (int i = 0; i < 2 && open; i++) {
          if (!fds[i].revents) continue;
          const ssize_t n = recv(fds[i].fd, buf, sizeof buf, 0);
          open = n > 0 && send(fds[1 - i].fd, buf, (size_t)n, MSG_NOSIGNAL) == n;
        }
      }
    }
    close(server);
    close(client);
  }
  int target_port_, port_ = 0, listener_ = -1;
  std::thread thread_;
};

// Through a proxy, an https:// server is reached through the proxy's tunnel,
// with the certificate checked for the server's own name.
class HttpTlsProxy : public NetTest {};

TEST_F(HttpTlsProxy, ThroughAProxyTheConnectionIsTunnelled) {
  const TestCA& ca = TestCA::shared();
  ASSERT_TRUE(ca.ok());
  TempDir root;
  write_file(root / "small.txt", "over TLS\n");
  NginxServer srv(root.path(), ca.localhost());
  ASSERT_TRUE(srv.ok());
  ConnectProxy proxy(srv.port());
  http.ProxyHost = "127.0.0.1";
  http.ProxyPort_int = proxy.port();
  const int result = run(2, srv.host(), "/small.txt", dir / "small.txt");
  http.ProxyHost.clear();
  http.ProxyPort_int = 0;
  ASSERT_EQ(1, result) << log_text();
  EXPECT_EQ("over TLS\n", read_file(dir / "small.txt"));
  const std::string target = "localhost:" + std::to_string(srv.port());
  EXPECT_EQ("CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n\r\n", proxy.request);
}

}  // namespace
