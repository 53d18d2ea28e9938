// Packing chunks for the store and unpacking them again: one zstd frame per
// chunk, through Debian's libzstd. Each thread keeps its own compressor and
// decompressor, since making them costs more than packing a small chunk.
#include <memory>
#include <zstd.h>

#include "files/chunks.h"

// Measured per chunk against deflate and other zstd levels (docs/PERFORMANCE.md,
// "Packing the chunks").
const int kChunkPackLevel = 15;

static const int kErrBadChunk = 20040;

struct cctx_owner {
  ZSTD_CCtx* c = ZSTD_createCCtx();
  ~cctx_owner() { ZSTD_freeCCtx(c); }
};
struct dctx_owner {
  ZSTD_DCtx* d = ZSTD_createDCtx();
  ~dctx_owner() { ZSTD_freeDCtx(d); }
};

int chunk_pack(const unsigned char* data, size_t size, std::string* out) {
  thread_local cctx_owner ctx;
  if (!ctx.c) return 0;
  out->resize(ZSTD_compressBound(size));
  const size_t n = ZSTD_compressCCtx(ctx.c, &(*out)[0], out->size(), data, size, kChunkPackLevel);
  if (ZSTD_isError(n)) {
    out->clear();
    return 0;
  }
  out->resize(n);
  return 1;
}

uint64_t chunk_packed_bound(uint64_t length) {
  return length > kChunkMaxLimit ? 0 : (uint64_t)ZSTD_compressBound((size_t)length);
}

int chunk_unpack(const unsigned char* packed, size_t packed_size, unsigned char* out, size_t length) {
  thread_local dctx_owner ctx;
  if (!ctx.d) return kErrBadChunk;
  // One frame, all of the bytes, and the size the index promised, before any work.
  if (ZSTD_getFrameContentSize(packed, packed_size) != (unsigned long long)length) return kErrBadChunk;
  if (ZSTD_findFrameCompressedSize(packed, packed_size) != packed_size) return kErrBadChunk;
  const size_t n = ZSTD_decompressDCtx(ctx.d, out, length, packed, packed_size);
  if (ZSTD_isError(n) || n != length) return kErrBadChunk;
  return 0;
}
