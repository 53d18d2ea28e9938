// SHA-256, through OpenSSL's libcrypto: the name of every chunk in the chunk store
// and the check of every chunk read back from it. One function, so that every
// caller (publisher, installer, tests) hashes the same way.
#pragma once
#include <cstddef>

// The 32 digest bytes of `size` bytes at `data` into `out`. Returns 1, or 0 when
// the library fails (it has no memory); `out` is then left zeroed. Safe on any
// thread; `data` may be null when `size` is 0.
int sha256_digest(const void* data, size_t size, unsigned char out[32]);
