// The test certificate authority: openssl req and openssl x509 in a temporary folder.
#include "support/test_ca.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "support/fs_helpers.h"

TestCA::TestCA() : dir_(new TempDir) {
  const std::string d = dir_->path();
  const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2";
  // A leaf certificate for `names` (subjectAltName entries) signed by the authority.
  auto leaf = [&](const std::string& name, const std::string& cn, const std::string& names) {
    write_file(d + name + ".ext", "basicConstraints=CA:FALSE\nsubjectAltName=" + names + "\n");
    return "openssl req" + key + " -keyout " + d + name + ".key -out " + d + name + ".csr -subj /CN=" + cn +
           " && openssl x509 -req -in " + d + name + ".csr -CA " + d + "ca.pem -CAkey " + d + "ca.key" +
           " -CAcreateserial -days 2 -out " + d + name + ".pem -extfile " + d + name + ".ext";
  };
  const std::string cmd =
      "set -e; openssl req -x509" + key + " -keyout " + d + "ca.key -out " + d + "ca.pem" +
      " -subj '/CN=Vantrel Test CA' -addext basicConstraints=critical,CA:TRUE" +
      " -addext keyUsage=critical,keyCertSign,cRLSign; " + leaf("localhost", "localhost", "DNS:localhost,IP:127.0.0.1") +
      "; " + leaf("other", "other.invalid", "DNS:other.invalid") + "; openssl req -x509" + key + " -keyout " + d +
      "self.key -out " + d + "self.pem -subj /CN=localhost -addext subjectAltName=DNS:localhost";
  std::string out;
  ok_ = run_command("(" + cmd + ") 2>&1", &out) == 0;
  if (!ok_) std::cerr << "TestCA: openssl failed:\n" << out;
}

TestCA::~TestCA() {}

const TestCA& TestCA::shared() {
  static TestCA* ca = [] {
    TestCA* made = new TestCA;  // lives as long as the process: its files are read until the end
    // putenv keeps the text it is given: it must outlive every later getenv.
    if (made->ok()) putenv(strdup(("SSL_CERT_FILE=" + made->ca_file()).c_str()));
    return made;
  }();
  return *ca;
}

std::string TestCA::ca_file() const { return dir_->path() + "ca.pem"; }
nginx_tls TestCA::localhost() const { return {dir_->path() + "localhost.pem", dir_->path() + "localhost.key"}; }
nginx_tls TestCA::other_host() const { return {dir_->path() + "other.pem", dir_->path() + "other.key"}; }
nginx_tls TestCA::self_signed() const { return {dir_->path() + "self.pem", dir_->path() + "self.key"}; }
