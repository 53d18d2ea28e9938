// A certificate authority made at test time with the openssl program, and the
// server certificates the TLS tests need: one it signed for this machine's
// loopback names, one it signed for another host, and a self-signed one. The
// files live in a temporary folder of the object's own.
#pragma once
#include <memory>
#include <string>

#include "support/nginx_conf.h"

class TempDir;

class TestCA {
 public:
  // Makes the authority and the certificates (EC P-256 keys, valid two days). On
  // failure ok() is false and openssl's output is on standard error.
  TestCA();
  ~TestCA();
  // One authority for the whole test process, made at the first call, whose
  // certificate SSL_CERT_FILE then names: OpenSSL reads the store once per
  // process, so every TLS test of a process must trust the same authority.
  static const TestCA& shared();
  bool ok() const { return ok_; }
  std::string ca_file() const;    // the authority's certificate (for SSL_CERT_FILE)
  nginx_tls localhost() const;    // signed by the authority for "localhost" and 127.0.0.1
  nginx_tls other_host() const;   // signed by the authority for "other.invalid" only
  nginx_tls self_signed() const;  // for "localhost", signed by its own key

 private:
  std::unique_ptr<TempDir> dir_;
  bool ok_ = false;
};
