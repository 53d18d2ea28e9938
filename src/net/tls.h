// A TLS connection for the HTTP client: a PCSBSocket whose bytes pass through
// OpenSSL, made and driven without ever waiting, so that an "https://" server
// takes a transfer slot like any other. Connecting covers the TCP connection,
// the proxy's tunnel (CONNECT) when a proxy is set, and the handshake; only then
// does GetStatus say pcsbstatus_Connected. Main thread only.
#pragma once
#include <string>

#include "net/PCSBSocket.h"

struct ssl_st;

// Error codes of a failed TLS connection (mSocketError; texts in kErrMsgs).
enum {
  TLS_ERR_CERTIFICATE = 20020,  // the server's certificate is not trusted or not for this host
  TLS_ERR_HANDSHAKE = 20021,    // the secure connection could not be agreed (or broke its protocol)
  TLS_ERR_TUNNEL = 20022,       // the proxy did not open a tunnel to the server
};

class tls_socket : public PCSBSocket {
 public:
  // A connection to `host` (a name or a dotted quad; the certificate must name
  // it) at `port`. With `tunnel`, the TCP connection goes to a proxy, which is
  // asked to "CONNECT host:port" before the handshake. Connect() starts the TCP
  // connection as for a plain socket. The certificate chain is verified against
  // the system's store (OpenSSL's default paths, so SSL_CERT_FILE and
  // SSL_CERT_DIR work; on Windows the system's root store too) and must be valid
  // for `host`; the name goes out as SNI unless it is an address.
  tls_socket(const std::string& host, unsigned short port, bool tunnel);
  ~tls_socket() override;

  // pcsbstatus_Connecting until the handshake is done, then pcsbstatus_Connected.
  // A failure is pcsbstatus_Error with TLS_ERR_* (or the socket's code when the
  // connection itself broke) and FailureDetail() says why in words.
  PCSB_Status GetStatus() override;
  // Decrypted bytes, as many as are there up to `size`; 0 when none wait, and 0
  // with ReceivedRelease() once the server has closed (with or without its TLS
  // close notice: the caller knows from the length whether the body is whole).
  long ReadData(void* buffer, long size) override;
  // Encrypts and sends what the connection takes now; 0 when it would wait.
  long http_WriteData(const void* data, long size) override;
  // Sends the TLS close notice (without waiting for the server's) and shuts down
  // the sending direction.
  void Disconnect() override;
  int WaitsToSend() const override;
  int HasBuffered() const override;
  std::string FailureDetail() const override;

  // Internal to tls.cpp: the socket's last system code, and whether OpenSSL's
  // last call wanted to send.
  int mIoError = 0;
  int mWantsSend = 1;

 private:
  enum phase { k_tcp, k_tunnel_send, k_tunnel_read, k_handshake, k_open };
  void fail(int code, const std::string& detail);
  void step_tunnel();
  void step_handshake();
  void take_io_failure(int ssl_error, long* result);

  std::string mHost;
  unsigned short mPort;
  bool mTunnel;
  phase mPhase = k_tcp;
  ssl_st* mSsl = nullptr;
  std::string mTunnelOut, mTunnelIn;
  std::string mDetail;
};

// Whether TLS can be used in this program (OpenSSL set up its context). When it
// cannot, every tls_socket fails with TLS_ERR_HANDSHAKE and a detail saying so.
int tls_available();
