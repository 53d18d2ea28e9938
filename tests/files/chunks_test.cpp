// Content-defined chunks: cuts that cover a file within the size bounds, edits
// that move only the cuts next to them, packing and the refusal of damaged packed
// chunks, and SHA-256 names checked against sha256sum.
#include <gtest/gtest.h>

#include <set>
#include <zstd.h>

#include "files/chunks.h"
#include "files/sha256.h"
#include "support/fs_helpers.h"

namespace {

const chunk_params kSmall = {256, 1024, 4096};  // small sizes: many chunks from little data

// Bytes with structure, as product files have: runs, counters and noise.
std::string structured_bytes(size_t n, unsigned seed) {
  const std::string noise = random_bytes(n, seed);
  std::string s;
  s.reserve(n);
  for (size_t i = 0; s.size() < n; i++) {
    const unsigned char kind = (unsigned char)noise[i % n] % 3;
    if (kind == 0) s.append(1 + (unsigned char)noise[(i * 7) % n] % 50, 'a' + (char)(i % 26));
    else if (kind == 1) s += "record " + std::to_string(i) + ";";
    else s.append(noise, (i * 13) % (n - 64), 64);  // n is far above 64 here
  }
  s.resize(n);
  return s;
}

std::vector<chunk_ref> chunks_of(const std::string& path, const chunk_params& p) {
  std::vector<chunk_ref> out;
  EXPECT_EQ(chunk_list_file(path, p, &out), 0) << path;
  return out;
}

std::string hex_of(const std::string& bytes) {
  return chunk_hash_hex(chunk_hash_of((const unsigned char*)bytes.data(), bytes.size()));
}

}  // namespace

TEST(Chunks, CutsCoverTheFileWithinTheBounds) {
  struct {
    const char* what;
    std::string bytes;
    chunk_params p;
  } cases[] = {
      {"empty", "", kSmall},
      {"one byte", "x", kSmall},
      {"just below the minimum", random_bytes(255, 1), kSmall},
      {"the minimum", random_bytes(256, 2), kSmall},
      {"the maximum", random_bytes(4096, 3), kSmall},
      {"random", random_bytes(300000, 4), kSmall},
      {"structured", structured_bytes(300000, 5), kSmall},
      // No cut ever found: every chunk is max_size long.
      {"zeros", std::string(50000, '\0'), kSmall},
      // More than the walk's buffer holds, with the store's own sizes.
      {"large", random_bytes(9 << 20, 6), kChunkParams},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_file(dir / "f", c.bytes);
    std::string joined;
    uint64_t next = 0;
    std::vector<size_t> lengths;
    const int err = chunk_walk_file(dir / "f", c.p, [&](uint64_t offset, const unsigned char* b, size_t n) {
      EXPECT_EQ(offset, next) << c.what;
      joined.append((const char*)b, n);
      next += n;
      lengths.push_back(n);
      return 0;
    });
    EXPECT_EQ(err, 0) << c.what;
    EXPECT_TRUE(joined == c.bytes) << c.what;
    for (size_t i = 0; i < lengths.size(); i++) {
      EXPECT_LE(lengths[i], c.p.max_size) << c.what;
      if (i + 1 < lengths.size()) {
        EXPECT_GE(lengths[i], c.p.min_size) << c.what << " chunk " << i;
      }
    }
    if (c.bytes.size() > c.p.max_size * 20) {
      // The sizes aim at the average: not all at the bounds.
      const double mean = (double)c.bytes.size() / (double)lengths.size();
      if (c.bytes.find_first_not_of('\0') != std::string::npos) {
        EXPECT_GT(mean, c.p.avg_size * 0.6) << c.what;
        EXPECT_LT(mean, c.p.avg_size * 1.8) << c.what;
      } else {
        EXPECT_EQ(lengths[0], c.p.max_size);
      }
    }
  }
  // A walk stops at the visitor's word, and a missing file is an error.
  TempDir dir;
  write_file(dir / "f", random_bytes(20000, 7));
  int calls = 0;
  EXPECT_EQ(chunk_walk_file(dir / "f", kSmall, [&](uint64_t, const unsigned char*, size_t) { return ++calls == 2 ? 42 : 0; }), 42);
  EXPECT_EQ(calls, 2);
  std::vector<chunk_ref> none;
  EXPECT_EQ(chunk_list_file(dir / "missing", kSmall, &none), 20006);
}

TEST(Chunks, EditsChangeOnlyTheChunksAroundThem) {
  TempDir dir;
  for (bool structured : {false, true}) {
    const std::string old = structured ? structured_bytes(3000000, 11) : random_bytes(3000000, 12);
    std::string now = old;
    // Changed in place, inserted and appended; the edits' spans in the new file.
    now.replace(500000, 300, random_bytes(300, 13));
    now.insert(1500000, random_bytes(70000, 14));
    now += random_bytes(20000, 15);
    const std::vector<std::pair<uint64_t, uint64_t>> edits = {
        {500000, 500300}, {1500000, 1570000}, {now.size() - 20000, now.size()}};
    write_file(dir / "old", old);
    write_file(dir / "new", now);
    const std::vector<chunk_ref> before = chunks_of(dir / "old", kChunkParams), after = chunks_of(dir / "new", kChunkParams);

    std::set<std::string> held;
    for (const chunk_ref& r : before) held.insert(chunk_hash_hex(r.hash));
    // Every chunk the old copy lacks lies at an edit or within two chunks after it
    // (where the cuts fall back into step); all others are shared.
    uint64_t missing_bytes = 0;
    size_t missing = 0;
    for (const chunk_ref& r : after) {
      if (held.count(chunk_hash_hex(r.hash))) continue;
      missing++;
      missing_bytes += r.length;
      bool near = false;
      for (const auto& e : edits)
        near = near || (r.offset + r.length > e.first && r.offset < e.second + 2 * kChunkParams.max_size);
      EXPECT_TRUE(near) << "chunk at " << r.offset << " (structured " << structured << ")";
    }
    EXPECT_LE(missing_bytes, 70000 + 20000 + 300 + 3 * 3 * (uint64_t)kChunkParams.max_size);
    EXPECT_GE(missing, 3u);  // each edit costs a chunk
  }
}

TEST(Chunks, PackedChunksUnpackOnlyToWhatTheirNameSays) {
  const std::string bytes = structured_bytes(40000, 21);
  std::string packed;
  ASSERT_EQ(chunk_pack((const unsigned char*)bytes.data(), bytes.size(), &packed), 1);
  EXPECT_LT(packed.size(), bytes.size());
  EXPECT_LE(packed.size(), chunk_packed_bound(bytes.size()));
  const chunk_hash name = chunk_hash_of((const unsigned char*)bytes.data(), bytes.size());

  std::string out(bytes.size(), '\0');
  unsigned char* o = (unsigned char*)&out[0];
  ASSERT_EQ(chunk_unpack_checked((const unsigned char*)packed.data(), packed.size(), name, o, out.size()), 0);
  EXPECT_TRUE(out == bytes);

  // Frames the store never holds: without a recorded size, two of them, and a skippable one.
  std::string unsized(ZSTD_compressBound(bytes.size()), '\0');
  {
    ZSTD_CCtx* c = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, 0);
    unsized.resize(ZSTD_compress2(c, &unsized[0], unsized.size(), bytes.data(), bytes.size()));
    ZSTD_freeCCtx(c);
  }
  std::string half_a, half_b;
  chunk_pack((const unsigned char*)bytes.data(), 20000, &half_a);
  chunk_pack((const unsigned char*)bytes.data() + 20000, 20000, &half_b);
  const std::string skippable = std::string("\x50\x2a\x4d\x18\x04\x00\x00\x00", 8) + "abcd";
  std::string flipped = packed;
  flipped[flipped.size() / 2] ^= 0x20;

  struct {
    const char* what;
    std::string packed;
    size_t length;
  } bad[] = {
      {"nothing", "", bytes.size()},
      {"garbage", "not a zstd frame at all", bytes.size()},
      {"cut short", packed.substr(0, packed.size() - 5), bytes.size()},
      {"a byte after the frame", packed + "x", bytes.size()},
      {"a length the frame does not record", packed, bytes.size() - 1},
      {"a longer length", packed, bytes.size() + 1},
      {"no recorded size", unsized, bytes.size()},
      {"two frames", half_a + half_b, bytes.size()},
      {"a skippable frame", skippable, 4},
      {"damaged inside", flipped, bytes.size()},
  };
  for (const auto& c : bad) {
    // One byte of room past the length: nothing may land there.
    std::string room(c.length + 1, '\x5a');
    const int err = chunk_unpack_checked((const unsigned char*)c.packed.data(), c.packed.size(), name,
                                         (unsigned char*)&room[0], c.length);
    EXPECT_EQ(err, 20040) << c.what;
    EXPECT_EQ(room.back(), '\x5a') << c.what;
  }
  // The right bytes under another name are refused too.
  chunk_hash other = name;
  other.bytes[31] ^= 1;
  EXPECT_EQ(chunk_unpack_checked((const unsigned char*)packed.data(), packed.size(), other, o, out.size()), 20040);
}

TEST(Chunks, NamesAreSha256AsSha256sumPrintsIt) {
  EXPECT_EQ(hex_of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex_of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  TempDir dir;
  const std::string bytes = random_bytes(100000, 31);
  write_file(dir / "f", bytes);
  std::string sum;
  ASSERT_EQ(run_command("sha256sum " + shell_quote(dir / "f"), &sum), 0);
  const std::string hex = hex_of(bytes);
  EXPECT_EQ(sum.substr(0, 64), hex);

  chunk_hash h;
  ASSERT_EQ(chunk_hash_from_hex(hex.data(), hex.size(), &h), 1);
  EXPECT_EQ(chunk_hash_hex(h), hex);
  EXPECT_EQ(chunk_store_path(h), "chunks/" + hex.substr(0, 2) + "/" + hex + ".zst");
  for (const std::string& text : {hex.substr(1), hex + "0", std::string(64, 'g'), std::string(64, 'A'), "F" + hex.substr(1)}) {
    chunk_hash untouched = h;
    EXPECT_EQ(chunk_hash_from_hex(text.data(), text.size(), &untouched), 0) << text;
    EXPECT_TRUE(untouched == h);
  }
}
