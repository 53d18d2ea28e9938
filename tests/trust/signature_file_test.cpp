// The signature file's reader (a table of malformed files), its writer's round
// trip, the installer's checks of a signed file, and Ed25519 keys and signatures
// read by the openssl program as any other tool would.
#include <gtest/gtest.h>

#include "files/ed25519.h"
#include "installer/signature_file.h"
#include "installer/trust.h"
#include "support/fs_helpers.h"

namespace {

signature_file sample() {
  signature_file s;
  s.key_id = "0123456789abcdef";
  s.file = "directory.txt.zip";
  s.name = "Vantrel 12.00";
  s.serial = 1700000000;
  s.expires = 1800000000;
  s.signature = std::string(64, '\x5a');
  return s;
}

TEST(SignatureFile, WriterAndReaderAgree) {
  const signature_file s = sample();
  const std::string text = signature_file_text(s);
  signature_file back;
  std::string problem = "stale";
  ASSERT_EQ(1, signature_read(text, &back, &problem)) << problem;
  EXPECT_EQ("", problem);
  EXPECT_EQ(s.key_id, back.key_id);
  EXPECT_EQ(s.file, back.file);
  EXPECT_EQ(s.name, back.name);
  EXPECT_EQ(s.serial, back.serial);
  EXPECT_EQ(s.expires, back.expires);
  EXPECT_EQ(s.signature, back.signature);
  EXPECT_EQ(text, signature_file_text(back)) << "the signed lines come out byte for byte as read";
}

TEST(SignatureFile, MalformedFilesAreRefusedWithTheirProblem) {
  const std::string good = signature_file_text(sample());
  auto with_line = [&](const std::string& key, const std::string& line) {
    const size_t at = good.find("\n" + key + " ") + 1;
    return good.substr(0, at) + line + good.substr(good.find('\n', at));
  };
  const struct {
    const char* what;
    std::string text;
    const char* problem;
  } cases[] = {
      {"empty", "", "empty"},
      {"another format", "VANTREL-SIGNATURE 2" + good.substr(good.find('\n')), "first line"},
      {"cut short", good.substr(0, good.find("SERIAL")), "missing"},
      {"no final line end", good.substr(0, good.size() - 1), "missing"},
      {"carriage returns", with_line("KEY", "KEY 0123456789abcdef\r"), "carriage return"},
      {"lines in another order", with_line("KEY", "FILE x"), "KEY"},
      {"a line too many", good + "EXTRA 1\n", "follow"},
      {"short key id", with_line("KEY", "KEY 0123"), "key id"},
      {"upper-case key id", with_line("KEY", "KEY 0123456789ABCDEF"), "key id"},
      {"empty file name", with_line("FILE", "FILE "), "file name"},
      {"file name with a folder", with_line("FILE", "FILE ../directory.txt.zip"), "file name"},
      {"empty release name", with_line("NAME", "NAME "), "release name"},
      {"control character in the name", with_line("NAME", std::string("NAME a\x01") + "b"), "release name"},
      {"negative serial", with_line("SERIAL", "SERIAL -1"), "serial"},
      {"serial with a leading zero", with_line("SERIAL", "SERIAL 017"), "serial"},
      {"serial too large", with_line("SERIAL", "SERIAL 9223372036854775808"), "serial"},
      {"expiry not a number", with_line("EXPIRES", "EXPIRES soon"), "expiry"},
      {"signature too short", with_line("SIGNATURE", "SIGNATURE abcd"), "signature"},
      {"signature not hex", with_line("SIGNATURE", "SIGNATURE " + std::string(128, 'g')), "signature"},
      {"too large", good + std::string(5000, 'x'), "too large"},
      {"a NUL byte", with_line("NAME", std::string("NAME a\0b", 8)), "release name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    signature_file out = sample();
    out.name = "untouched";
    std::string problem;
    EXPECT_EQ(0, signature_read(c.text, &out, &problem));
    EXPECT_NE(std::string::npos, problem.find(c.problem)) << problem;
    EXPECT_EQ("untouched", out.name) << "a refused file fills nothing";
  }
}

// A key pair held by the installer, and files signed with it.
class TrustChecks : public testing::Test {
 protected:
  std::string seed, pub;
  void SetUp() override {
    ASSERT_EQ(1, ed25519_generate(&seed, &pub));
    trust = trust_class();
    trust.keys.push_back(pub);
  }
  std::string sign(signature_file s, const std::string& bytes, const std::string& with_seed = "") {
    s.key_id = ed25519_key_id(with_seed.empty() ? pub : public_of(with_seed));
    EXPECT_EQ(1, ed25519_sign(with_seed.empty() ? seed : with_seed, signature_message(s, bytes), &s.signature));
    return signature_file_text(s);
  }
  static std::string public_of(const std::string& s) {
    std::string p;
    ed25519_public_of(s, &p);
    return p;
  }
};

TEST_F(TrustChecks, EachFailedCheckIsNamed) {
  const std::string bytes = "PK\x03\x04 the directory's archive";
  std::string other_seed, other_pub;
  ASSERT_EQ(1, ed25519_generate(&other_seed, &other_pub));
  const std::string good = sign(sample(), bytes);
  std::string flipped = good;
  flipped[flipped.size() - 2] = flipped[flipped.size() - 2] == '0' ? '1' : '0';
  signature_file for_list = sample();
  for_list.file = "serverlist.txt";
  const struct {
    const char* what;
    std::string sig, bytes;
    int64_t now;
    const char* failure;  // "" passes
  } cases[] = {
      {"valid", good, bytes, 1750000000, ""},
      {"valid until its last second", good, bytes, 1800000000, ""},
      {"expired", good, bytes, 1800000001, "expired on 2027-01-15 08:00 UTC"},
      {"content changed", good, bytes + " ", 1750000000, "changed after it was signed"},
      {"signature changed", flipped, bytes, 1750000000, "changed after it was signed"},
      {"another key", sign(sample(), bytes, other_seed), bytes, 1750000000, "key I do not know"},
      {"for the server list", sign(for_list, bytes), bytes, 1750000000, "another file (serverlist.txt)"},
      {"malformed", "garbage", bytes, 1750000000, "malformed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    signature_file out;
    const std::string why = trust_check(c.sig, c.bytes, "directory.txt.zip", c.now, &out);
    if (*c.failure == 0) {
      EXPECT_EQ("", why);
      EXPECT_EQ(1700000000, out.serial);
    } else {
      EXPECT_NE(std::string::npos, why.find(c.failure)) << why;
    }
  }
}

TEST(TrustRules, ReleaseNameAndRollback) {
  signature_file s = sample();
  EXPECT_EQ("", trust_name_problem(s, "Vantrel 12.00"));
  EXPECT_NE(std::string::npos, trust_name_problem(s, "Vantrel 12.01").find("signed for the release \"Vantrel 12.00\""));
  const struct {
    int64_t serial;
    const char* installed;
    int allow;
    bool refused;
  } cases[] = {
      {5, "", 0, false},   {5, "5", 0, false}, {6, "5", 0, false}, {4, "5", 0, true},
      {4, "5", 1, false},  {4, "x5", 0, false} /* not a serial of ours: unknown */,
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.serial) + " over " + c.installed);
    const std::string why = trust_rollback_problem(c.serial, c.installed, c.allow);
    EXPECT_EQ(c.refused, !why.empty()) << why;
    if (c.refused) {
      EXPECT_NE(std::string::npos, why.find("--allow_downgrade")) << why;
    }
  }
}

TEST(TrustRules, BuiltInKeyLists) {
  const std::string a(64, 'a'), b = "0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef";
  const struct {
    std::string text;
    size_t keys;
    std::string unread;
  } cases[] = {
      {"", 0, ""},
      {a, 1, ""},
      {a + "," + b, 2, ""},
      {"  " + a + " ,\t" + b + "\n", 2, ""},
      {a + " ed25519", 1, "ed25519"},
      {a.substr(1) + " " + b, 1, a.substr(1)},  // one digit short: named
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> keys;
    const std::string unread = trust_parse_key_list(c.text, &keys);
    EXPECT_EQ(c.keys, keys.size());
    for (const std::string& k : keys) EXPECT_EQ(32u, k.size());
    EXPECT_EQ(c.unread, unread);
  }
}

// The key files are what OpenSSL's own tool reads, and our signatures verify there.
TEST(Ed25519, KeysAndSignaturesAgreeWithTheOpensslProgram) {
  TempDir dir;
  std::string seed, pub;
  ASSERT_EQ(1, ed25519_generate(&seed, &pub));
  write_file(dir / "key.pem", ed25519_private_pem(seed));
  std::string der_hex;
  ASSERT_EQ(0, run_command("openssl pkey -in " + dir / "key.pem" + " -pubout -outform DER | od -An -tx1 | tr -d ' \\n'",
                           &der_hex));
  EXPECT_EQ(hex_of(pub), der_hex.substr(der_hex.size() - 64)) << "the public key OpenSSL derives";
  std::string back;
  ASSERT_EQ(1, ed25519_read_private_pem(read_file(dir / "key.pem"), &back));
  EXPECT_EQ(seed, back);

  const std::string message = "a message\nof two lines";
  std::string sig;
  ASSERT_EQ(1, ed25519_sign(seed, message, &sig));
  write_file(dir / "msg", message);
  write_file(dir / "sig", sig);
  ASSERT_EQ(0, run_command("openssl pkey -in " + dir / "key.pem" + " -pubout -out " + dir / "pub.pem"));
  std::string out;
  EXPECT_EQ(0, run_command("openssl pkeyutl -verify -pubin -inkey " + dir / "pub.pem" + " -rawin -in " + dir / "msg" +
                               " -sigfile " + dir / "sig" + " 2>&1",
                           &out))
      << out;
  EXPECT_EQ(1, ed25519_verify(pub, message, sig));
  EXPECT_EQ(0, ed25519_verify(pub, message + ".", sig));

  std::string parsed;
  EXPECT_EQ(1, ed25519_parse_public_text(ed25519_public_text(pub), &parsed));
  EXPECT_EQ(pub, parsed);
  EXPECT_EQ(1, ed25519_parse_public_text("  " + hex_of(pub) + "\r\n", &parsed));
  EXPECT_EQ(0, ed25519_parse_public_text("ed25519 " + hex_of(pub).substr(2), &parsed));
  EXPECT_EQ(0, ed25519_parse_public_text("rsa " + hex_of(pub), &parsed));
}

}  // namespace
