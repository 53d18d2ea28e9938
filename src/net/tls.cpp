// TLS over the platform's non-blocking sockets. OpenSSL talks to the socket
// through a BIO of our own that calls PLAT_socket_send / PLAT_socket_recv, so
// the platform layer stays the only code that touches sockets and a broken
// connection keeps the program's socket codes.
//
// Sections: [context] the shared SSL_CTX and the BIO, [connect] tunnel and
// handshake, [data] reading and writing.
#include "net/tls.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <string>
#include <vector>

#include "platform/plat_net.h"

// ---------------------------------------------------------------- [context]

static int bio_write(BIO* b, const char* data, int len) {
  tls_socket* t = (tls_socket*)BIO_get_data(b);
  BIO_clear_retry_flags(b);
  int code = 0;
  const long n = PLAT_socket_send(t->mWinSocket, data, len, &code);
  if (n >= 0) return (int)n;
  if (code == PLAT_NET_WOULDBLOCK) {
    t->mWantsSend = 1;
    BIO_set_retry_write(b);
  } else {
    t->mIoError = code;
  }
  return -1;
}

static int bio_read(BIO* b, char* buffer, int len) {
  tls_socket* t = (tls_socket*)BIO_get_data(b);
  BIO_clear_retry_flags(b);
  int code = 0;
  const long n = PLAT_socket_recv(t->mWinSocket, buffer, len, &code);
  if (n > 0) return (int)n;
  if (n == 0) {
    t->mReceivedRelease = true;
    return 0;
  }
  if (code == PLAT_NET_WOULDBLOCK) {
    t->mWantsSend = 0;
    BIO_set_retry_read(b);
  } else {
    t->mIoError = code;
  }
  return -1;
}

static long bio_ctrl(BIO*, int cmd, long, void*) { return cmd == BIO_CTRL_FLUSH ? 1 : 0; }

static int bio_create(BIO* b) {
  BIO_set_init(b, 1);
  return 1;
}

// The context every connection shares, made at the first use; null when
// OpenSSL could not make it (then s_context_problem says why).
static SSL_CTX* s_context = nullptr;
static BIO_METHOD* s_bio_method = nullptr;
static std::string s_context_problem;

static SSL_CTX* context() {
  static bool tried = false;
  if (tried) return s_context;
  tried = true;
  s_bio_method = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "vantrel socket");
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (!s_bio_method || !ctx || !BIO_meth_set_write(s_bio_method, bio_write) ||
      !BIO_meth_set_read(s_bio_method, bio_read) || !BIO_meth_set_ctrl(s_bio_method, bio_ctrl) ||
      !BIO_meth_set_create(s_bio_method, bio_create)) {
    s_context_problem = "OpenSSL could not be set up";
    SSL_CTX_free(ctx);
    return nullptr;
  }
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  // The system's store as OpenSSL finds it ($SSL_CERT_FILE, $SSL_CERT_DIR, its
  // own folder), then any roots the system keeps elsewhere (Windows).
  SSL_CTX_set_default_verify_paths(ctx);
  std::vector<std::string> roots;
  PLAT_system_root_certificates(&roots);
  X509_STORE* store = SSL_CTX_get_cert_store(ctx);
  for (const std::string& der : roots) {
    const unsigned char* p = (const unsigned char*)der.data();
    X509* cert = d2i_X509(nullptr, &p, (long)der.size());
    if (!cert) continue;
    X509_STORE_add_cert(store, cert);
    X509_free(cert);
  }
  ERR_clear_error();  // a duplicate root is no problem
  // A server that closes without its close notice ends the stream like one that
  // sends it: the body's length tells whether anything is missing.
  SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF | SSL_OP_NO_COMPRESSION);
  // The request buffer may move between retries of a send (the caller erases
  // what was taken), and a send may take part of what is offered.
  SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  // Whole records and what follows them in one receive instead of two per record.
  SSL_CTX_set_read_ahead(ctx, 1);
  SSL_CTX_set_default_read_buffer_len(ctx, 64 * 1024);
  s_context = ctx;
  return s_context;
}

int tls_available() { return context() != nullptr; }

// The text of OpenSSL's earliest queued error, or `fallback`.
static std::string openssl_reason(const char* fallback) {
  const unsigned long e = ERR_peek_error();
  ERR_clear_error();
  if (e == 0) return fallback;
  const char* reason = ERR_reason_error_string(e);
  return reason ? reason : fallback;
}

static bool is_address(const std::string& host) {
  int dots = 0;
  for (char c : host) {
    if (c == '.')
      dots++;
    else if (c < '0' || c > '9')
      return false;
  }
  return dots == 3;
}

// ---------------------------------------------------------------- [connect]

tls_socket::tls_socket(const std::string& host, unsigned short port, bool tunnel)
    : PCSBSocket(0, false), mHost(host), mPort(port), mTunnel(tunnel) {
  if (mSocketStatus == pcsbstatus_Error) return;
  SSL_CTX* ctx = context();
  if (!ctx) {
    fail(TLS_ERR_HANDSHAKE, s_context_problem);
    return;
  }
  mSsl = SSL_new(ctx);
  BIO* bio = mSsl ? BIO_new(s_bio_method) : nullptr;
  if (!bio) {
    fail(TLS_ERR_HANDSHAKE, "OpenSSL could not make a connection");
    return;
  }
  BIO_set_data(bio, this);
  SSL_set_bio(mSsl, bio, bio);
  if (is_address(host)) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(mSsl), host.c_str());
  } else {
    SSL_set_tlsext_host_name(mSsl, host.c_str());
    SSL_set1_host(mSsl, host.c_str());
  }
  if (tunnel) {
    const std::string target = host + ":" + std::to_string(port);
    mTunnelOut = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n\r\n";
  }
}

tls_socket::~tls_socket() { SSL_free(mSsl); }

void tls_socket::fail(int code, const std::string& detail) {
  mSocketStatus = pcsbstatus_Error;
  mSocketError = code;
  mDetail = detail;
}

// The proxy's answer is read a byte at a time: whatever follows its header
// belongs to the TLS stream, which the server only starts after our hello.
void tls_socket::step_tunnel() {
  if (mPhase == k_tunnel_send) {
    mWantsSend = 1;
    const long n = PCSBSocket::http_WriteData(mTunnelOut.data(), (long)mTunnelOut.size());
    if (n > 0) mTunnelOut.erase(0, (size_t)n);
    if (mTunnelOut.empty()) mPhase = k_tunnel_read;
    if (n < 0 || mPhase != k_tunnel_read) return;
  }
  mWantsSend = 0;
  char c;
  long n;
  while ((n = PCSBSocket::ReadData(&c, 1)) == 1) {
    mTunnelIn += c;
    if (mTunnelIn.size() > 16384) {
      fail(TLS_ERR_TUNNEL, "the proxy's answer to CONNECT has no end");
      return;
    }
    if (mTunnelIn.size() >= 4 && mTunnelIn.compare(mTunnelIn.size() - 4, 4, "\r\n\r\n") == 0) {
      const std::string status = mTunnelIn.substr(0, mTunnelIn.find("\r\n"));
      if (status.size() < 12 || status.compare(0, 5, "HTTP/") != 0 || status[9] != '2') {
        fail(TLS_ERR_TUNNEL, "the proxy answered \"" + status + "\" to CONNECT " + mHost + ":" +
                                 std::to_string(mPort));
        return;
      }
      mPhase = k_handshake;
      step_handshake();
      return;
    }
  }
  if (n == 0 && ReceivedRelease()) fail(TLS_ERR_TUNNEL, "the proxy closed the connection instead of opening a tunnel");
}

void tls_socket::step_handshake() {
  ERR_clear_error();
  const int rc = SSL_connect(mSsl);
  if (rc == 1) {
    mPhase = k_open;
    mSocketStatus = pcsbstatus_Connected;
    return;
  }
  const int e = SSL_get_error(mSsl, rc);
  if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
    mWantsSend = e == SSL_ERROR_WANT_WRITE;
    return;
  }
  const long verify = SSL_get_verify_result(mSsl);
  if (verify != X509_V_OK) {
    fail(TLS_ERR_CERTIFICATE, "the certificate of " + mHost + " is not trusted: " +
                                  X509_verify_cert_error_string(verify));
    ERR_clear_error();
    return;
  }
  if (mIoError != 0 || (mReceivedRelease && ERR_peek_error() == 0)) {
    // The connection broke during the handshake: as for a plain connection.
    const int code = mIoError != 0 ? mIoError : PLAT_NET_CONNRESET;
    ERR_clear_error();
    if (code == PLAT_NET_CONNRESET || code == PLAT_NET_CONNABORTED || code == PLAT_NET_NOTCONN ||
        code == PLAT_NET_TIMEDOUT) {
      mSocketStatus = pcsbstatus_Disconnected;
      mSocketError = code;
      mDetail = "the server closed the connection during the TLS handshake";
    } else {
      fail(code, "");
    }
    return;
  }
  fail(TLS_ERR_HANDSHAKE, "the TLS handshake with " + mHost + " failed: " + openssl_reason("unknown reason"));
}

PCSB_Status tls_socket::GetStatus() {
  if (mSocketStatus == pcsbstatus_Error || mSocketStatus == pcsbstatus_Disconnected || mPhase == k_open)
    return mSocketStatus;
  if (mPhase == k_tcp) {
    if (PCSBSocket::GetStatus() != pcsbstatus_Connected) return mSocketStatus;
    mSocketStatus = pcsbstatus_Connecting;  // connected underneath; TLS is not ready yet
    mPhase = mTunnel ? k_tunnel_send : k_handshake;
  }
  if (mPhase == k_tunnel_send || mPhase == k_tunnel_read)
    step_tunnel();
  else
    step_handshake();
  return mSocketStatus;
}

int tls_socket::WaitsToSend() const { return mPhase == k_tcp || mWantsSend; }

int tls_socket::HasBuffered() const { return mSsl && mPhase == k_open && SSL_has_pending(mSsl); }

std::string tls_socket::FailureDetail() const { return mDetail; }

// ---------------------------------------------------------------- [data]

// A failed SSL_read or SSL_write: the status and code as a plain socket would
// have them, or a TLS failure.
void tls_socket::take_io_failure(int ssl_error, long* result) {
  if (ssl_error == SSL_ERROR_ZERO_RETURN) {
    mReceivedRelease = true;
    ERR_clear_error();
    return;
  }
  *result = -1;
  const int code = mIoError;
  if (code == 0 && ssl_error == SSL_ERROR_SYSCALL && mReceivedRelease) {
    *result = 0;
    ERR_clear_error();
    return;
  }
  if (code == PLAT_NET_CONNRESET || code == PLAT_NET_CONNABORTED || code == PLAT_NET_NOTCONN ||
      code == PLAT_NET_TIMEDOUT || code == PLAT_NET_SHUTDOWN) {
    ERR_clear_error();
    mSocketStatus = pcsbstatus_Disconnected;
    return;
  }
  if (code != 0) {
    ERR_clear_error();
    fail(code, "");
    return;
  }
  fail(TLS_ERR_HANDSHAKE, "the TLS connection with " + mHost + " broke: " + openssl_reason("protocol error"));
}

long tls_socket::ReadData(void* buffer, long size) {
  if (mPhase != k_open || mSocketStatus != pcsbstatus_Connected) return mSocketStatus == pcsbstatus_Error ? -1 : 0;
  // Records are at most 16 kB: several are taken, so that one call brings as
  // much as a plain socket's.
  long total = 0;
  while (total < size) {
    ERR_clear_error();
    const int n = SSL_read(mSsl, (char*)buffer + total, (int)(size - total > 1 << 30 ? 1 << 30 : size - total));
    if (n > 0) {
      total += n;
      continue;
    }
    const int e = SSL_get_error(mSsl, n);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) break;
    long result = 0;
    take_io_failure(e, &result);
    if (result < 0 && total == 0) return -1;
    break;
  }
  return total;
}

long tls_socket::http_WriteData(const void* data, long size) {
  if (mPhase != k_open || mSocketStatus != pcsbstatus_Connected) return mSocketStatus == pcsbstatus_Error ? -1 : 0;
  if (size <= 0) return 0;
  ERR_clear_error();
  const int n = SSL_write(mSsl, data, (int)(size > 1 << 30 ? 1 << 30 : size));
  if (n > 0) return n;
  const int e = SSL_get_error(mSsl, n);
  if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) return 0;
  long result = 0;
  take_io_failure(e, &result);
  return result < 0 ? -1 : 0;
}

void tls_socket::Disconnect() {
  if (mSsl && mPhase == k_open && mSocketStatus == pcsbstatus_Connected) {
    ERR_clear_error();
    SSL_shutdown(mSsl);  // the close notice goes out if the socket takes it; no wait for the answer
    ERR_clear_error();
  }
  PCSBSocket::Disconnect();
}
