// Fuzz target: the chunk index reader, on the bytes a mirror serves as
// "chunks.txt" (unpacked), and the unpacking of a chunk from the store. What the
// writer makes of an accepted index must read back to the same text (numbers may
// come with leading zeros, so not the input's own), with every file's chunks
// covering it in order within the cut's sizes; an unpacked chunk never
// reaches past its buffer (AddressSanitizer sees that) and only ever yields 0 or
// the damaged-chunk code.
#include <memory>

#include "files/chunks.h"
#include "fuzz_support.h"
#include "installer/chunk_index.h"

static void check_index(const uint8_t* data, size_t size) {
  chunk_index idx;
  std::string problem;
  if (!chunk_index_read((const char*)data, size, &idx, &problem)) {
    FUZZ_CHECK(!problem.empty(), "a refusal without its reason");
    return;
  }
  FUZZ_CHECK(chunk_params_valid(idx.params) == 1, "invalid cut parameters were taken");
  for (const chunk_file& f : idx.files) {
    uint64_t at = 0;
    for (size_t i = 0; i < f.chunks.size(); i++) {
      const chunk_ref& c = f.chunks[i];
      FUZZ_CHECK(c.offset == at, "a gap or an overlap in " + f.path);
      FUZZ_CHECK(c.length >= 1 && c.length <= idx.params.max_size, "a chunk outside the cut's sizes");
      FUZZ_CHECK(c.packed >= 1 && c.packed <= chunk_packed_bound(c.length), "a packed size past its bound");
      at += c.length;
    }
    FUZZ_CHECK(at == f.size, "the chunks of " + f.path + " do not make its size");
  }
  const std::string text = chunk_index_text(idx);
  chunk_index again;
  FUZZ_CHECK(chunk_index_read(text.data(), text.size(), &again, &problem) == 1,
             "the writer's text of an accepted index is refused: " + problem);
  FUZZ_CHECK(chunk_index_text(again) == text, "the writer's text does not read back to itself");
}

// The first two bytes give the chunk's length (up to 64 KiB); the rest is what
// the store sent for it.
static void check_unpack(const uint8_t* data, size_t size) {
  if (size < 2) return;
  const size_t length = 1 + ((size_t)data[0] << 8 | data[1]);
  std::unique_ptr<unsigned char[]> out(new unsigned char[length]);
  const int r = chunk_unpack(data + 2, size - 2, out.get(), length);
  FUZZ_CHECK(r == 0 || r == 20040, "chunk_unpack gave " + std::to_string(r));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check_index(data, size);
  check_unpack(data, size);
  return 0;
}
