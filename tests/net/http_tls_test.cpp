// The HTTP client over TLS against a real nginx on loopback with a certificate
// authority made for the test (trusted through SSL_CERT_FILE, as any OpenSSL
// program trusts it): whole files and ranges on a kept connection, and each kind
// of refused certificate named in the result's reason.
#include <gtest/gtest.h>

#include "net/http.h"
#include "net/tls.h"
#include "net_test_util.h"
#include "support/nginx_fixture.h"
#include "support/test_ca.h"

namespace {

class HttpTls : public NetTest {
 protected:
  TempDir root;
  const TestCA& ca = TestCA::shared();
  void SetUp() override {
    NetTest::SetUp();
    ASSERT_TRUE(ca.ok());
    write_file(root / "big.bin", random_bytes(3 * 1024 * 1024 + 17, 7));
    write_file(root / "small.txt", "over TLS\n");
  }
};

TEST_F(HttpTls, WholeFilesAndRangesOnOneKeptConnection) {
  NginxServer srv(root.path(), ca.localhost());
  ASSERT_TRUE(srv.ok());
  http_request r;
  r.server = srv.host();
  r.keep_alive = true;
  r.file = "/big.bin";
  r.local = dir / "big.bin";
  const int before = http.connections_made;
  ASSERT_EQ(1, run(2, r)) << log_text();
  EXPECT_EQ(md5sum_of(root / "big.bin"), md5sum_of(dir / "big.bin"));

  r.file = "/small.txt";
  r.local = dir / "small.txt";
  ASSERT_EQ(1, run(2, r)) << log_text();
  EXPECT_EQ("over TLS\n", read_file(dir / "small.txt"));

  // The second half of the big file again, into a copy holding its first half.
  const std::string whole = read_file(root / "big.bin");
  write_file(dir / "half.bin", whole.substr(0, whole.size() / 2));
  r.file = "/big.bin";
  r.local = dir / "half.bin";
  r.range_from = (int64_t)(whole.size() / 2);
  r.expect_total = (int64_t)whole.size();
  ASSERT_EQ(1, run(2, r)) << log_text();
  EXPECT_EQ(206, http.last[2].status);
  EXPECT_EQ(md5sum_of(root / "big.bin"), md5sum_of(dir / "half.bin"));
  EXPECT_EQ(before + 1, http.connections_made) << "three requests, one TLS connection";
}

TEST_F(HttpTls, RefusedCertificatesFailWithTheirReason) {
  const struct {
    const char* name;
    nginx_tls cert;
    const char* reason;
  } cases[] = {
      {"another host's certificate", ca.other_host(), "hostname mismatch"},
      {"a self-signed certificate", ca.self_signed(), "self-signed certificate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NginxServer srv(root.path(), c.cert);
    ASSERT_TRUE(srv.ok());
    remove((dir / "small.txt").c_str());
    ASSERT_EQ(2, run(2, srv.host(), "/small.txt", dir / "small.txt"));
    EXPECT_EQ(TLS_ERR_CERTIFICATE, http.last[2].error);
    EXPECT_NE(std::string::npos, http.last[2].detail.find("certificate of localhost is not trusted")) << http.last[2].detail;
    EXPECT_NE(std::string::npos, http.last[2].detail.find(c.reason)) << http.last[2].detail;
    EXPECT_FALSE(file_exists(dir / "small.txt")) << "nothing of the answer was written";
    EXPECT_NE(std::string::npos, log_text().find("why        =" + http.last[2].detail)) << log_text();
  }
}

// A kept plain connection to host:port never carries an https:// request to the
// same host:port: that request makes a TLS connection of its own (which a plain
// server cannot answer).
TEST_F(HttpTls, KeptConnectionsAreKeyedByScheme) {
  NginxServer plain(root.path());
  ASSERT_TRUE(plain.ok());
  http_request r;
  r.server = plain.host();
  r.file = "/small.txt";
  r.local = dir / "small.txt";
  r.keep_alive = true;
  ASSERT_EQ(1, run(2, r));
  ASSERT_EQ(1, http.net_idle_count());
  r.server = "https://" + plain.host();
  ASSERT_EQ(2, run(2, r));
  EXPECT_EQ(TLS_ERR_HANDSHAKE, http.last[2].error);
  EXPECT_NE(std::string::npos, http.last[2].detail.find("TLS handshake with 127.0.0.1 failed")) << http.last[2].detail;
  EXPECT_EQ(1, http.net_idle_count()) << "the plain connection stays kept for plain requests";
}

TEST(HttpServerText, SchemesHostsAndPorts) {
  const struct {
    const char* text;
    bool ok, tls;
    const char* host;
    int port;
    const char* authority;
  } cases[] = {
      {"example.invalid", true, false, "example.invalid", 80, "example.invalid"},
      {"example.invalid:8080", true, false, "example.invalid", 8080, "example.invalid:8080"},
      {"https://example.invalid", true, true, "example.invalid", 443, "example.invalid"},
      {"HTTPS://example.invalid:8443", true, true, "example.invalid", 8443, "example.invalid:8443"},
      {"http://127.0.0.1:81", true, false, "127.0.0.1", 81, "127.0.0.1:81"},
      {"https://host:0", true, true, "host:0", 443, "host:0"},        // no port: part of the name
      {"https://host:99999", true, true, "host:99999", 443, "host:99999"},
      {"https://", false, true, "", 443, ""},
      {"https://a b", false, true, "a b", 443, "a b"},
      {"ftp://host", false, false, "ftp://host", 80, "ftp://host"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    http_server s;
    EXPECT_EQ(c.ok, http_parse_server(c.text, &s));
    EXPECT_EQ(c.tls, s.tls);
    EXPECT_EQ(c.host, s.host);
    EXPECT_EQ(c.port, s.port);
    EXPECT_EQ(c.authority, s.authority);
  }
}

}  // namespace
