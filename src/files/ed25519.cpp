// Ed25519 through OpenSSL's EVP interface (one-shot signing: PureEdDSA takes the
// whole message and no digest), and the key texts.
#include "files/ed25519.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace {
struct pkey_free {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct md_ctx_free {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
typedef std::unique_ptr<EVP_PKEY, pkey_free> pkey_ptr;
typedef std::unique_ptr<EVP_MD_CTX, md_ctx_free> md_ctx_ptr;
}  // namespace

static const size_t kKeyBytes = 32, kSignatureBytes = 64;

static pkey_ptr private_key(const std::string& seed) {
  if (seed.size() != kKeyBytes) return pkey_ptr();
  return pkey_ptr(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, (const unsigned char*)seed.data(), seed.size()));
}

static int raw_public(EVP_PKEY* key, std::string* pub) {
  unsigned char buf[kKeyBytes];
  size_t len = sizeof buf;
  if (!key || EVP_PKEY_get_raw_public_key(key, buf, &len) != 1 || len != kKeyBytes) return 0;
  pub->assign((const char*)buf, len);
  return 1;
}

int ed25519_generate(std::string* seed, std::string* pub) {
  EVP_PKEY* made = nullptr;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  const int ok = ctx && EVP_PKEY_keygen_init(ctx) == 1 && EVP_PKEY_keygen(ctx, &made) == 1;
  EVP_PKEY_CTX_free(ctx);
  pkey_ptr key(made);
  if (!ok) return 0;
  unsigned char buf[kKeyBytes];
  size_t len = sizeof buf;
  if (EVP_PKEY_get_raw_private_key(key.get(), buf, &len) != 1 || len != kKeyBytes) return 0;
  seed->assign((const char*)buf, len);
  OPENSSL_cleanse(buf, sizeof buf);
  return raw_public(key.get(), pub);
}

int ed25519_public_of(const std::string& seed, std::string* pub) { return raw_public(private_key(seed).get(), pub); }

int ed25519_sign(const std::string& seed, const std::string& message, std::string* signature) {
  pkey_ptr key = private_key(seed);
  md_ctx_ptr ctx(EVP_MD_CTX_new());
  if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return 0;
  unsigned char sig[kSignatureBytes];
  size_t len = sizeof sig;
  if (EVP_DigestSign(ctx.get(), sig, &len, (const unsigned char*)message.data(), message.size()) != 1 ||
      len != kSignatureBytes)
    return 0;
  signature->assign((const char*)sig, len);
  return 1;
}

int ed25519_verify(const std::string& pub, const std::string& message, const std::string& signature) {
  if (pub.size() != kKeyBytes || signature.size() != kSignatureBytes) return 0;
  pkey_ptr key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, (const unsigned char*)pub.data(), pub.size()));
  md_ctx_ptr ctx(EVP_MD_CTX_new());
  if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    ERR_clear_error();
    return 0;
  }
  const int ok = EVP_DigestVerify(ctx.get(), (const unsigned char*)signature.data(), signature.size(),
                                  (const unsigned char*)message.data(), message.size()) == 1;
  ERR_clear_error();
  return ok;
}

std::string ed25519_private_pem(const std::string& seed) {
  pkey_ptr key = private_key(seed);
  BIO* mem = BIO_new(BIO_s_mem());
  std::string out;
  if (key && mem && PEM_write_bio_PrivateKey(mem, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1) {
    char* data = nullptr;
    const long n = BIO_get_mem_data(mem, &data);
    if (n > 0) out.assign(data, (size_t)n);
  }
  BIO_free(mem);
  return out;
}

int ed25519_read_private_pem(const std::string& pem, std::string* seed) {
  BIO* mem = BIO_new_mem_buf(pem.data(), (int)pem.size());
  pkey_ptr key(mem ? PEM_read_bio_PrivateKey(mem, nullptr, nullptr, nullptr) : nullptr);
  BIO_free(mem);
  ERR_clear_error();
  if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return 0;
  unsigned char buf[kKeyBytes];
  size_t len = sizeof buf;
  if (EVP_PKEY_get_raw_private_key(key.get(), buf, &len) != 1 || len != kKeyBytes) return 0;
  seed->assign((const char*)buf, len);
  OPENSSL_cleanse(buf, sizeof buf);
  return 1;
}

std::string hex_of(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

static int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int bytes_of_hex(const std::string& hex, std::string* bytes) {
  if (hex.size() % 2) return 0;
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = hex_value(hex[i]), lo = hex_value(hex[i + 1]);
    if (hi < 0 || lo < 0) return 0;
    out += (char)(hi * 16 + lo);
  }
  *bytes = out;
  return 1;
}

std::string ed25519_public_text(const std::string& pub) { return "ed25519 " + hex_of(pub) + "\n"; }

int ed25519_parse_public_text(const std::string& text, std::string* pub) {
  size_t b = text.find_first_not_of(" \t\r\n"), e = text.find_last_not_of(" \t\r\n");
  if (b == std::string::npos) return 0;
  std::string t = text.substr(b, e - b + 1);
  if (t.compare(0, 8, "ed25519 ") == 0) {
    const size_t k = t.find_first_not_of(' ', 8);
    t = k == std::string::npos ? std::string() : t.substr(k);
  }
  std::string bytes;
  if (t.size() != kKeyBytes * 2 || !bytes_of_hex(t, &bytes)) return 0;
  *pub = bytes;
  return 1;
}

std::string ed25519_key_id(const std::string& pub) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(pub.data(), pub.size(), md, &len, EVP_sha256(), nullptr) != 1 || len < 8) return std::string();
  return hex_of(std::string((const char*)md, 8));
}
