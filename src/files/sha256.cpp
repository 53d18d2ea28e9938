// SHA-256 over libcrypto's one-shot digest call.
#include "files/sha256.h"

#include <cstring>
#include <openssl/evp.h>

int sha256_digest(const void* data, size_t size, unsigned char out[32]) {
  static const unsigned char kNothing = 0;
  unsigned int len = 0;
  if (EVP_Digest(size ? data : &kNothing, size, out, &len, EVP_sha256(), nullptr) == 1 && len == 32) return 1;
  memset(out, 0, 32);
  return 0;
}
