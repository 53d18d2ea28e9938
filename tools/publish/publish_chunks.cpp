// The chunk store beside the release writer: cuts each product file, packs the
// chunks the store lacks into a private staging folder, and moves them into the
// store once the whole release is ready. A chunk already in the store is checked
// (unpacked and hashed) before a release lists it; a damaged one is packed anew.
#include <cstdio>
#include <filesystem>
#include <memory>

#include "files/md5.h"
#include "platform/plat_files.h"
#include "publish/publish.h"

namespace fs = std::filesystem;

// 1 when the store's file for `h` holds the chunk: `length` bytes named `h`. Sets
// *packed to the file's size.
static int store_holds(const std::string& path, const chunk_hash& h, uint32_t length, uint32_t* packed) {
  const int64_t size = PLAT_file_size(path);
  if (size <= 0 || (uint64_t)size > chunk_packed_bound(length)) return 0;
  std::string bytes((size_t)size, '\0');
  std::unique_ptr<FILE, int (*)(FILE*)> f(fopen(path.c_str(), "rb"), fclose);
  if (!f || fread(&bytes[0], 1, bytes.size(), f.get()) != bytes.size()) return 0;
  std::unique_ptr<unsigned char[]> out(new unsigned char[length]);
  if (chunk_unpack_checked((const unsigned char*)bytes.data(), bytes.size(), h, out.get(), length) != 0) return 0;
  *packed = (uint32_t)size;
  return 1;
}

static void write_whole(const std::string& path, const std::string& bytes) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(fopen(path.c_str(), "wb"), fclose);
  bool ok = f && fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
  ok = f && fclose(f.release()) == 0 && ok;
  if (!ok) {
    PLAT_delete_file(path);
    throw publish_error(path + ": writing the chunk failed (is the disk full?)");
  }
}

void chunk_stage_file(chunk_stage& s, const std::string& source, const std::string& want_md5, chunk_file* out,
                      const std::atomic<int>* stop) {
  MD5_CTX md5;
  MD5Init(&md5);
  out->chunks.clear();
  std::string packed;
  const int err = chunk_walk_file(source, kChunkParams, [&](uint64_t offset, const unsigned char* bytes, size_t n) {
    if ((stop && *stop) || publish_stop) return 1;
    MD5UpdateWide(&md5, bytes, (unsigned long)n);
    chunk_ref r;
    r.hash = chunk_hash_of(bytes, n);
    r.offset = offset;
    r.length = (uint32_t)n;
    out->chunks.push_back(r);
    {
      std::lock_guard<std::mutex> hold(s.lock);
      // Claimed by this run: one thread looks at it, the others only list it.
      if (!s.chunks.emplace(r.hash, chunk_stage::entry()).second) return 0;
    }
    chunk_stage::entry e;
    if (!store_holds(s.server_folder + chunk_store_path(r.hash), r.hash, r.length, &e.packed)) {
      if (!chunk_pack(bytes, n, &packed)) throw publish_error(source + ": a chunk could not be compressed");
      write_whole(s.staging + chunk_hash_hex(r.hash), packed);
      e.packed = (uint32_t)packed.size();
      e.staged = true;
    }
    std::lock_guard<std::mutex> hold(s.lock);
    s.chunks[r.hash] = e;
    return 0;
  });
  if (err == 1) throw publish_error("interrupted");
  if (err) throw publish_error(source + ": cannot read the file");
  MD5Final(&md5);
  if (MD5_signature(md5.digest) != want_md5) throw publish_error(source + ": the file changed while it was being published");
}

void chunk_stage_sizes(const chunk_stage& s, chunk_file* f) {
  for (chunk_ref& r : f->chunks) r.packed = s.chunks.at(r.hash).packed;
}

void chunk_stage_commit(chunk_stage& s) {
  std::error_code ec;
  for (const auto& c : s.chunks) {
    if (!c.second.staged) continue;
    if (publish_stop) throw publish_error("interrupted; nothing was published");
    const std::string to = s.server_folder + chunk_store_path(c.first);
    const std::string from = s.staging + chunk_hash_hex(c.first);
    fs::create_directories(fs::path(to).parent_path(), ec);
    if (ec) throw publish_error(fs::path(to).parent_path().string() + ": cannot create the folder (" + ec.message() + ")");
    // A file there now is either damaged (it failed the check) or was put there by
    // another publisher meanwhile, with the same bytes: either way ours may replace it.
    const int err = PLAT_replace_file(from, to);
    if (err) throw publish_error(to + ": cannot put the chunk in the store (" + PLAT_error_text(err) + ")");
    s.added++;
    s.added_bytes += c.second.packed;
  }
}
