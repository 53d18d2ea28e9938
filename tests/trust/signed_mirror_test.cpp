// Signed mirrors and HTTPS end to end: releases and server lists made and signed
// by vantrel-publish, served by a real nginx (over TLS with a certificate
// authority made for the test), installed by the headless program holding the
// public key. Every refusal ends the run with status 1 before the destination
// exists, and names the check that failed.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>

#include "installer/state.h"
#include "support/fs_helpers.h"
#include "support/nginx_fixture.h"
#include "support/test_ca.h"

namespace {
const std::string kBin = std::string(VANTREL_BUILD_DIR) + "/vantrel-installer";
const std::string kPublish = std::string(VANTREL_BUILD_DIR) + "/vantrel-publish";

class SignedMirror : public testing::Test {
 protected:
  TempDir work, mirror, home;
  std::unique_ptr<NginxServer> server;
  std::string dest, key;

  void SetUp() override {
    dest = work / "dest/Sim/";
    key = work / "vendor.key";
    server = std::make_unique<NginxServer>(mirror.path());
    ASSERT_TRUE(server->ok());
    ASSERT_EQ(0, publish("keygen --out " + shell_quote(key)));
  }
  // Runs vantrel-publish; `env` goes before it (SOURCE_DATE_EPOCH=...).
  int publish(const std::string& args, const std::string& env = "") {
    std::string out;
    const int rc = run_command(env + " " + kPublish + " " + args + " 2>&1", &out);
    EXPECT_EQ(0, rc) << out;
    return rc;
  }
  // A product folder holding `files` (path -> bytes), published as release `name`.
  void release(const std::string& name, const std::map<std::string, std::string>& files, const std::string& extra = "",
               const std::string& env = "") {
    const std::string product = work / ("product-" + name + "/Vantrel/");
    for (const auto& f : files) {
      make_dirs(product + f.first.substr(0, f.first.rfind('/') + 1));
      write_file(product + f.first, f.second);
    }
    publish("release --product " + shell_quote(product) + " --name " + shell_quote(name) + " --out " +
                shell_quote(mirror.path()) + " --folder /m/ --sign " + shell_quote(key) + " " + extra,
            env);
  }
  void server_list(const std::string& final_name, const std::string& host, const std::string& sign_with = "") {
    publish("serverlist --final " + shell_quote(final_name) + " --server " + host + " /m/ Mirror --out " +
            shell_quote(mirror / "serverlist.txt") + " --sign " + shell_quote(sign_with.empty() ? key : sign_with));
  }
  int install(const std::string& options, std::string* out, const std::string& list_host = "",
              const std::string& env = "") {
    make_dirs(home / "tmp");
    const std::string e = "HOME=" + shell_quote(home.path()) + " TMPDIR=" + shell_quote(home / "tmp") +
                          " XDG_CONFIG_HOME=" + shell_quote(home / "config") + " " + env + " ";
    return run_command(e + kBin + " --headless --accept_licence --server_list=" +
                           (list_host.empty() ? server->host() : list_host) + " --trusted_key=" +
                           shell_quote(key + ".pub") + " " + options + " " + shell_quote(dest) + " </dev/null 2>&1",
                       out);
  }
  std::string installed_serial() {
    state_file s;
    state_read(state_path_for(dest), &s);
    return s.serial;
  }
  std::string sig_field(const std::string& sig_path, const std::string& key_word) {
    const std::string text = read_file(sig_path);
    const size_t at = text.find("\n" + key_word + " ") + key_word.size() + 2;
    return text.substr(at, text.find('\n', at) - at);
  }
};

const std::map<std::string, std::string> kFiles1 = {{"Resources/a.txt", "first release\n"},
                                                    {"bin/tool", random_bytes(40000, 1)}};
const std::map<std::string, std::string> kFiles2 = {{"Resources/a.txt", "second release\n"},
                                                    {"bin/tool", random_bytes(40000, 2)}};

TEST_F(SignedMirror, SignedReleasesInstallAndTheFolderRemembersTheSerial) {
  release("R1", kFiles1);
  server_list("R1", server->host());
  std::string out;
  ASSERT_EQ(0, install("", &out)) << out;
  EXPECT_EQ("first release\n", read_file(dest + "Resources/a.txt"));
  EXPECT_EQ(sig_field(mirror / "m/R1/directory.txt.sig", "SERIAL"), installed_serial());

  release("R2", kFiles2, "--previous " + shell_quote(mirror / "m/R1/directory.txt.zip"));
  server_list("R2", server->host());
  ASSERT_EQ(0, install("", &out)) << out;
  EXPECT_EQ("second release\n", read_file(dest + "Resources/a.txt"));
  EXPECT_EQ(sig_field(mirror / "m/R2/directory.txt.sig", "SERIAL"), installed_serial());
  EXPECT_LT(std::stoll(sig_field(mirror / "m/R1/directory.txt.sig", "SERIAL")),
            std::stoll(installed_serial()));
}

TEST_F(SignedMirror, RollbackIsRefusedUnlessAllowed) {
  // R1 signed forty days ago (and renewed now), R2 signed now.
  const std::string then = "SOURCE_DATE_EPOCH=" + std::to_string((long long)time(nullptr) - 40 * 86400);
  release("R1", kFiles1, "", then);
  publish("resign --release " + shell_quote(mirror / "m/R1") + " --sign " + shell_quote(key));
  release("R2", kFiles2);
  server_list("R2", server->host());
  std::string out;
  ASSERT_EQ(0, install("", &out)) << out;

  server_list("R1", server->host());  // a list naming the older release, properly signed
  EXPECT_EQ(1, install("", &out)) << out;
  EXPECT_NE(std::string::npos, out.find("It is older (serial")) << out;
  EXPECT_EQ("second release\n", read_file(dest + "Resources/a.txt")) << "nothing was changed";

  ASSERT_EQ(0, install("--allow_downgrade --modified=overwrite", &out)) << out;
  EXPECT_EQ("first release\n", read_file(dest + "Resources/a.txt"));
  EXPECT_EQ(sig_field(mirror / "m/R1/directory.txt.sig", "SERIAL"), installed_serial());
}

// Each way a mirror can fail the checks: the run ends with status 1, names the
// failed check, and the destination is never made.
TEST_F(SignedMirror, RefusedMirrorsTouchNothing) {
  TempDir other;
  const std::string other_key = other / "other.key";
  publish("keygen --out " + shell_quote(other_key));
  const std::string then = "SOURCE_DATE_EPOCH=" + std::to_string((long long)time(nullptr) - 40 * 86400);
  const struct {
    const char* what;
    std::function<void()> make;
    const char* message;
  } cases[] = {
      {"a directory changed after signing: one MD5 replaced and its archive swapped",
       [&] {
         release("R1", kFiles1);
         server_list("R1", server->host());
         const std::string d = mirror / "m/R1/";
         ASSERT_EQ(0, run_command("cd " + shell_quote(d) + " && unzip -q directory.txt.zip && rm directory.txt.zip"));
         const std::string evil = "#!/bin/sh\necho not the vendor's tool\n";
         write_file(work / "tool", evil);
         std::string text = read_file(d + "directory.txt");
         const std::string old_md5 = md5sum_of(work / "product-R1/Vantrel/bin/tool");
         text.replace(text.find(old_md5), 32, md5sum_of(work / "tool"));
         write_file(d + "directory.txt", text);
         ASSERT_EQ(0, run_command("cd " + shell_quote(d) + " && zip -q directory.txt.zip directory.txt && rm "
                                  "directory.txt && rm Vantrel/bin/tool.zip && cd " + shell_quote(work.path()) +
                                  " && zip -q " + shell_quote(d + "Vantrel/bin/tool.zip") + " tool"));
       },
       "directory did not pass the security checks"},
      {"a directory without its signature",
       [&] {
         release("R1", kFiles1);
         server_list("R1", server->host());
         remove((mirror / "m/R1/directory.txt.sig").c_str());
       },
       "It has no signature (/m/R1/directory.txt.sig answered 404)"},
      {"an expired directory signature",
       [&] {
         release("R1", kFiles1, "", then);
         server_list("R1", server->host());
       },
       "Its signature expired on"},
      {"a directory signed for another release",
       [&] {
         release("R1", kFiles1);
         release("R2", kFiles2);
         for (const char* f : {"directory.txt.zip", "directory.txt.sig"})
           write_file(mirror / ("m/R2/" + std::string(f)), read_file(mirror / ("m/R1/" + std::string(f))));
         server_list("R2", server->host());
       },
       "It is signed for the release \"R1\", but the server list names \"R2\""},
      {"a server list pointing at another mirror, without a signature",
       [&] {
         release("R1", kFiles1);
         server_list("R1", "127.0.0.1:9");
         remove((mirror / "serverlist.txt.sig").c_str());
       },
       "server list did not pass the security checks"},
      {"a server list pointing at another mirror, signed by another key",
       [&] {
         release("R1", kFiles1);
         server_list("R1", "127.0.0.1:9", other_key);
       },
       "signed by a key I do not know"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    run_command("rm -rf " + shell_quote(mirror / "m") + " " + shell_quote(work / "product-R1") + " " +
                shell_quote(work / "product-R2"));
    c.make();
    std::string out;
    EXPECT_EQ(1, install("", &out)) << out;
    EXPECT_NE(std::string::npos, out.find(c.message)) << out;
    EXPECT_NE(std::string::npos, out.find("Nothing in your folder has been created, downloaded or deleted.")) << out;
    EXPECT_FALSE(file_exists(work / "dest")) << "the destination was not made";
  }
  // The same mirror, left as published, installs.
  run_command("rm -rf " + shell_quote(mirror / "m") + " " + shell_quote(work / "product-R1"));
  release("R1", kFiles1);
  server_list("R1", server->host());
  std::string out;
  EXPECT_EQ(0, install("", &out)) << out;
}

// Over HTTPS: the server list and the mirror on nginx with TLS, the test's
// authority trusted through SSL_CERT_FILE.
TEST_F(SignedMirror, HttpsInstallAndRefusedCertificates) {
  const TestCA& ca = TestCA::shared();
  ASSERT_TRUE(ca.ok());
  const std::string trust_ca = "SSL_CERT_FILE=" + shell_quote(ca.ca_file());
  NginxServer good(mirror.path(), ca.localhost());
  ASSERT_TRUE(good.ok());
  release("R1", kFiles1);
  server_list("R1", good.host());
  std::string out;
  ASSERT_EQ(0, install("", &out, good.host(), trust_ca)) << out;
  EXPECT_EQ("first release\n", read_file(dest + "Resources/a.txt"));
  run_command("rm -rf " + shell_quote(work / "dest"));

  NginxServer other_host(mirror.path(), ca.other_host()), self_signed(mirror.path(), ca.self_signed());
  ASSERT_TRUE(other_host.ok());
  ASSERT_TRUE(self_signed.ok());
  const struct {
    const char* what;
    std::string list_host, mirror_host;
    const char* reason;
  } cases[] = {
      {"the mirror's certificate is for another host", good.host(), other_host.host(), "hostname mismatch"},
      {"the server list's host has a self-signed certificate", self_signed.host(), good.host(),
       "self-signed certificate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server_list("R1", c.mirror_host);
    EXPECT_EQ(1, install("", &out, c.list_host, trust_ca)) << out;
    EXPECT_NE(std::string::npos, out.find("I could not make a secure connection to")) << out;
    EXPECT_NE(std::string::npos, out.find("the certificate of localhost is not trusted")) << out;
    EXPECT_NE(std::string::npos, out.find(c.reason)) << out;
    EXPECT_FALSE(file_exists(work / "dest")) << "the destination was not made";
  }
}

}  // namespace

namespace {

// keygen never overwrites a key, and the private key is its owner's alone.
TEST_F(SignedMirror, KeygenNeverOverwritesAKey) {
  const std::string before = read_file(key), before_pub = read_file(key + ".pub");
  std::string out;
  EXPECT_EQ(1, run_command(kPublish + " keygen --out " + shell_quote(key) + " 2>&1", &out));
  EXPECT_NE(std::string::npos, out.find("exists already")) << out;
  EXPECT_EQ(before, read_file(key));
  EXPECT_EQ(before_pub, read_file(key + ".pub"));
  EXPECT_EQ(0, run_command("test \"$(stat -c %a " + shell_quote(key) + ")\" = 600"));
  // Only the public file left from an earlier key: nothing is written either.
  remove(key.c_str());
  EXPECT_EQ(1, run_command(kPublish + " keygen --out " + shell_quote(key) + " 2>/dev/null"));
  EXPECT_FALSE(file_exists(key));
  EXPECT_EQ(before_pub, read_file(key + ".pub"));
}

// A key file asked for that cannot be read stops the run: it is never quietly
// left out (which would let unsigned mirrors through).
TEST_F(SignedMirror, AnUnreadableTrustedKeyStopsTheRun) {
  release("R1", kFiles1);
  server_list("R1", server->host());
  write_file(work / "broken.pub", "ed25519 not-a-key\n");
  for (const std::string& file : {work / "missing.pub", work / "broken.pub"}) {
    SCOPED_TRACE(file);
    std::string out;
    EXPECT_EQ(1, install("--trusted_key=" + shell_quote(file), &out)) << out;
    EXPECT_NE(std::string::npos, out.find("I cannot read the signing key you asked me to trust.")) << out;
    EXPECT_FALSE(file_exists(work / "dest"));
  }
}

}  // namespace
