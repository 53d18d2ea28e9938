// What needs a chunk's SHA-256: naming chunks, checking an unpacked chunk against
// its name, and listing the chunks a local file holds.
#include "files/chunks.h"
#include "files/sha256.h"

chunk_hash chunk_hash_of(const unsigned char* data, size_t size) {
  chunk_hash h;
  sha256_digest(data, size, h.bytes);
  return h;
}

int chunk_unpack_checked(const unsigned char* packed, size_t packed_size, const chunk_hash& want, unsigned char* out,
                         size_t length) {
  const int err = chunk_unpack(packed, packed_size, out, length);
  if (err) return err;
  return chunk_hash_of(out, length) == want ? 0 : 20040;
}

int chunk_list_file(const std::string& path, const chunk_params& p, std::vector<chunk_ref>* out) {
  out->clear();
  return chunk_walk_file(path, p, [out](uint64_t offset, const unsigned char* bytes, size_t length) {
    chunk_ref r;
    r.hash = chunk_hash_of(bytes, length);
    r.offset = offset;
    r.length = (uint32_t)length;
    out->push_back(r);
    return 0;
  });
}
