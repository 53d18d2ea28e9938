// Content-defined chunks of product files: where a file is cut, how a chunk is
// packed for the chunk store and checked when it comes back, and where the store
// keeps it. The publisher cuts every product file and stores each chunk once under
// its SHA-256; the installer cuts its local copy of a file with the same
// parameters, so that both sides agree on every chunk away from an edit, and
// fetches only the chunks it lacks. The index that lists a release's chunks is
// installer/chunk_index.h.
//
// The cut: a gear hash (h = 2h + G[byte], G a fixed table of 256 pseudo-random
// 64-bit values) runs over a chunk from its min_size-th byte on; the chunk ends
// after the first byte at which the hash's top log2(avg_size) + 2 bits are all
// zero while the chunk is shorter than avg_size, or its top log2(avg_size) - 2
// bits from there on, and after max_size bytes at the latest. Since the hash
// forgets a byte 64 bytes later, a cut depends only on the bytes just before it,
// so an edit moves only the cuts next to it. The table and the rule belong to the
// index's format version: changing either cuts every file differently.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct chunk_params {
  uint32_t min_size = 0;  // no cut before this many bytes (the last chunk of a file may be shorter)
  uint32_t avg_size = 0;  // the size cuts aim at: a power of two
  uint32_t max_size = 0;  // a cut here at the latest
};

// The parameters the publisher cuts with (chosen by measurement, docs/PERFORMANCE.md).
extern const chunk_params kChunkParams;
// The largest max_size an index may ask for: what bounds the memory of a cut and
// of a chunk on its way.
const uint32_t kChunkMaxLimit = 8u << 20;
// 1 when `p` can be cut with: 64 <= min_size < avg_size < max_size <=
// kChunkMaxLimit, avg_size a power of two; else 0.
int chunk_params_valid(const chunk_params& p);

// The length of the chunk that starts at `data`: from 1 to min(size, max_size)
// (0 when size is 0). `size` must reach max_size unless these are a file's last
// bytes: then, without a cut, all of them are the last chunk. `p` must be valid.
size_t chunk_cut(const chunk_params& p, const unsigned char* data, size_t size);

// Called for each chunk of a file, in order: its first byte's offset in the file,
// its bytes (valid during the call only) and its length. Returns 0 to go on; any
// other value stops the walk, which returns it.
using chunk_visitor = std::function<int(uint64_t offset, const unsigned char* bytes, size_t length)>;
// Cuts the file at `path` (the system's path) from its start to its end, reading
// it in pieces through a buffer of max(4 MiB, 2 max_size) bytes, and calls `visit`
// for every chunk (never for an empty file). Returns 0 after the last chunk,
// 20006 when the file cannot be opened or read (or the buffer cannot be had), or
// the value that stopped the walk. `p` must be valid. Safe on any thread.
int chunk_walk_file(const std::string& path, const chunk_params& p, const chunk_visitor& visit);

// ---------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------

// A chunk's name: the SHA-256 of its bytes (unpacked).
struct chunk_hash {
  unsigned char bytes[32] = {};
  bool operator==(const chunk_hash& o) const;
  bool operator!=(const chunk_hash& o) const { return !(*this == o); }
  bool operator<(const chunk_hash& o) const;
};
// For unordered containers of chunk hashes.
struct chunk_hash_key {
  size_t operator()(const chunk_hash& h) const;
};
// The hash as 64 lower-case hexadecimal digits.
std::string chunk_hash_hex(const chunk_hash& h);
// Reads exactly 64 lower-case hexadecimal digits at `text` (`len` bytes there).
// Returns 1 with *out set, 0 for anything else (*out unchanged).
int chunk_hash_from_hex(const char* text, size_t len, chunk_hash* out);

// The chunk store's folder in the server folder (the folder that holds the
// releases, beside them).
extern const char* const kChunkStoreFolder;
// Where the store keeps a chunk, below the server folder: kChunkStoreFolder + "/"
// + its first two hex digits + "/" + its 64 hex digits + ".zst". The same text is
// its path on the mirror's disk below that folder and its address below the
// server folder's URL.
std::string chunk_store_path(const chunk_hash& h);

// One chunk of a file.
struct chunk_ref {
  chunk_hash hash;
  uint64_t offset = 0;  // its first byte's place in the file
  uint32_t length = 0;  // its bytes
  uint32_t packed = 0;  // bytes of its packed form in the store (0 where not known: a local copy's chunk)
};

// ---------------------------------------------------------------------------
// Packing (zstd)
// ---------------------------------------------------------------------------

// The compression level of packed chunks (chosen by measurement, docs/PERFORMANCE.md).
extern const int kChunkPackLevel;
// Packs a chunk's bytes for the store: one zstd frame that records its content
// size. Returns 1 with the frame in *out, 0 when the compressor fails (no memory).
// Safe on any thread (each thread keeps its own compressor).
int chunk_pack(const unsigned char* data, size_t size, std::string* out);
// The most bytes the packed form of a chunk of `length` bytes may have (zstd's
// own bound); the index reader refuses a larger packed size, so a fetch can be
// capped by it.
uint64_t chunk_packed_bound(uint64_t length);
// Unpacks a packed chunk into `out`, which has room for exactly `length` bytes.
// Returns 0 when `packed` is exactly one zstd frame that records `length` as its
// content size and unpacks to that many bytes; 20040 for anything else (other or
// more frames, bytes after the frame, damaged data, another size). Nothing is
// ever written past out + length. Safe on any thread and on any bytes.
int chunk_unpack(const unsigned char* packed, size_t packed_size, unsigned char* out, size_t length);

// ---------------------------------------------------------------------------
// Hashing (files/sha256.h)
// ---------------------------------------------------------------------------

// The SHA-256 of a chunk's bytes.
chunk_hash chunk_hash_of(const unsigned char* data, size_t size);
// chunk_unpack, then the check that the bytes are the chunk named `want`:
// 0 when they are, 20040 when anything is wrong.
int chunk_unpack_checked(const unsigned char* packed, size_t packed_size, const chunk_hash& want, unsigned char* out,
                         size_t length);
// Cuts the file at `path` with `p` (chunk_walk_file) and names every chunk: its
// hash, offset and length (packed 0), in file order, into *out (replaced). This is
// how the installer learns which chunks a local copy of a file already holds.
// Returns 0, or 20006 when the file cannot be read (*out then holds what was cut
// before the failure).
int chunk_list_file(const std::string& path, const chunk_params& p, std::vector<chunk_ref>* out);
