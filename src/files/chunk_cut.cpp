// Cutting files into content-defined chunks (the gear hash and its cut rule),
// reading a file in pieces for it, and the chunks' names.
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "files/chunks.h"
#include "platform/plat_files.h"

// Measured on a generated release and its update (docs/PERFORMANCE.md, "Choosing
// the chunk sizes"): the bytes an update needs grow with the chunk size, the index
// and the number of requests shrink with it.
const chunk_params kChunkParams = {4 * 1024, 16 * 1024, 64 * 1024};

int chunk_params_valid(const chunk_params& p) {
  const bool power_of_two = p.avg_size && (p.avg_size & (p.avg_size - 1)) == 0;
  return p.min_size >= 64 && p.min_size < p.avg_size && p.avg_size < p.max_size && p.max_size <= kChunkMaxLimit &&
         power_of_two;
}

// The gear table: splitmix64 from a fixed seed, so that it is the same on every
// machine and in every build. Part of the format (see the header).
static constexpr uint64_t splitmix64(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

static constexpr std::array<uint64_t, 256> make_gear() {
  std::array<uint64_t, 256> g{};
  uint64_t state = 0x56616E7472656C31ULL;
  for (size_t i = 0; i < 256; i++) g[i] = splitmix64(state);
  return g;
}

static constexpr std::array<uint64_t, 256> kGear = make_gear();

static int log2_of(uint32_t power_of_two) {
  int bits = 0;
  while ((1u << bits) < power_of_two) bits++;
  return bits;
}

// The top `bits` bits: they depend on the last 64 bytes hashed, the low ones on
// only the last few.
static uint64_t top_mask(int bits) { return bits <= 0 ? 0 : ~0ULL << (64 - bits); }

size_t chunk_cut(const chunk_params& p, const unsigned char* data, size_t size) {
  if (size <= p.min_size) return size;
  const size_t end = size < p.max_size ? size : p.max_size;
  const size_t normal = p.avg_size < end ? p.avg_size : end;
  const int bits = log2_of(p.avg_size);
  const uint64_t strict = top_mask(bits + 2), loose = top_mask(bits - 2);
  uint64_t h = 0;
  size_t i = p.min_size;
  for (; i < normal; i++) {
    h = (h << 1) + kGear[data[i]];
    if ((h & strict) == 0) return i + 1;
  }
  for (; i < end; i++) {
    h = (h << 1) + kGear[data[i]];
    if ((h & loose) == 0) return i + 1;
  }
  return end;
}

int chunk_walk_file(const std::string& path, const chunk_params& p, const chunk_visitor& visit) {
  const size_t room = p.max_size * (size_t)2 > (4u << 20) ? p.max_size * (size_t)2 : (4u << 20);
  std::unique_ptr<unsigned char[]> buf(new (std::nothrow) unsigned char[room]);
  intptr_t file = -1;
  if (!buf || PLAT_open_read(path, &file) != 0) return 20006;
  // Closed however the walk ends, a visitor's exception included.
  struct closer {
    intptr_t f;
    ~closer() { PLAT_close(f); }
  } close_at_end{file};
  size_t start = 0, held = 0;  // the bytes not yet cut: buf[start, start + held)
  uint64_t offset = 0;
  bool at_end = false;
  int result = 0;
  while (result == 0) {
    // A cut needs max_size bytes ahead of it, or the end of the file.
    while (!at_end && held < p.max_size) {
      if (start + held == room) {
        memmove(buf.get(), buf.get() + start, held);
        start = 0;
      }
      const int64_t n = PLAT_read(file, buf.get() + start + held, room - start - held, 0);
      if (n < 0) {
        result = 20006;
        break;
      }
      if (n == 0) at_end = true;
      held += (size_t)n;
    }
    if (result || held == 0) break;
    const size_t len = chunk_cut(p, buf.get() + start, held);
    result = visit(offset, buf.get() + start, len);
    offset += len;
    start += len;
    held -= len;
  }
  return result;
}

// ---------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------

bool chunk_hash::operator==(const chunk_hash& o) const { return memcmp(bytes, o.bytes, sizeof bytes) == 0; }
bool chunk_hash::operator<(const chunk_hash& o) const { return memcmp(bytes, o.bytes, sizeof bytes) < 0; }

size_t chunk_hash_key::operator()(const chunk_hash& h) const {
  size_t v = 0;
  memcpy(&v, h.bytes, sizeof v);  // the bytes of a SHA-256 are as good as any mix of them
  return v;
}

std::string chunk_hash_hex(const chunk_hash& h) {
  static const char digits[] = "0123456789abcdef";
  std::string s(64, '0');
  for (size_t i = 0; i < 32; i++) {
    s[2 * i] = digits[h.bytes[i] >> 4];
    s[2 * i + 1] = digits[h.bytes[i] & 15];
  }
  return s;
}

static int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

int chunk_hash_from_hex(const char* text, size_t len, chunk_hash* out) {
  if (len != 64) return 0;
  chunk_hash h;
  for (size_t i = 0; i < 32; i++) {
    const int hi = hex_digit(text[2 * i]), lo = hex_digit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return 0;
    h.bytes[i] = (unsigned char)(hi << 4 | lo);
  }
  *out = h;
  return 1;
}

const char* const kChunkStoreFolder = "chunks";

std::string chunk_store_path(const chunk_hash& h) {
  const std::string hex = chunk_hash_hex(h);
  return std::string(kChunkStoreFolder) + "/" + hex.substr(0, 2) + "/" + hex + ".zst";
}
