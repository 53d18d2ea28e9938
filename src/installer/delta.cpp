// Updates from the chunk store: the index, the plans of the files updated from
// chunks, the mirrors' stores, and the assembly of a new file on a worker.
// Sections: [index] [plan] [mirrors] [assembly].
#include "installer/delta.h"

#include <cstdio>
#include <memory>
#include <new>
#include <set>
#include <unordered_map>

#include "files/IO_UTILS.h"
#include "files/md5.h"
#include "installer/fetch.h"
#include "installer/main.h"
#include "installer/serverlist.h"
#include "installer/utils.h"
#include "platform/plat_files.h"
#include "shell/UTL_Debug.h"

int delta_off = 0;
std::map<int, delta_plan> delta_plans;
long delta_chunks_fetched = 0;
long delta_chunks_damaged = 0;

static chunk_index s_index;
static int s_index_held = 0;
static int s_store_missing[10] = {};

// ---------------------------------------------------------------- [index]

void delta_reset() {
  s_index = chunk_index();
  s_index_held = 0;
  delta_plans.clear();
  for (int& m : s_store_missing) m = 0;
}

int delta_take_index(const std::string& path, std::string* problem) {
  chunk_index idx;
  if (!chunk_index_read_file(path, &idx, problem)) return 0;
  s_index = std::move(idx);
  s_index_held = 1;
  return 1;
}

int delta_index_held() { return s_index_held; }

// ---------------------------------------------------------------- [plan]

static file_version_struct& current_of(int file) { return sim_info.files[(size_t)file].versions.back(); }

// Plans one file against the chunks of its old copy. `lent` names the chunks that
// files earlier in the list fetch, with the file and the offset that will hold
// them; the chunks this plan fetches join it. False when the plan is not worth it.
static bool plan_one(int file, const chunk_file& want, const std::vector<chunk_ref>& have,
                     std::unordered_map<chunk_hash, std::pair<int, uint64_t>, chunk_hash_key>& lent,
                     delta_plan* out) {
  std::unordered_map<chunk_hash, uint64_t, chunk_hash_key> held;  // in the old copy
  for (const chunk_ref& c : have) held.emplace(c.hash, c.offset);
  std::unordered_map<chunk_hash, uint64_t, chunk_hash_key> fetched;  // by this plan, at that offset of the partial
  delta_plan d;
  d.file = file;
  d.want = want;
  d.from.resize(want.chunks.size());
  std::set<int> lenders;
  for (size_t i = 0; i < want.chunks.size(); i++) {
    const chunk_ref& c = want.chunks[i];
    delta_source& src = d.from[i];
    auto h = held.find(c.hash);
    if (h != held.end()) {
      src.kind = DELTA_LOCAL;
      src.at = h->second;
      continue;
    }
    auto f = fetched.find(c.hash);
    if (f != fetched.end()) {
      src.kind = DELTA_FETCHED;
      src.at = f->second;
      continue;
    }
    auto l = lent.find(c.hash);
    if (l != lent.end()) {
      src.kind = DELTA_BORROWED;
      src.lender = l->second.first;
      src.at = l->second.second;
      lenders.insert(src.lender);
      continue;
    }
    src.kind = DELTA_FETCHED;
    src.at = d.fetch_bytes;
    fetched.emplace(c.hash, d.fetch_bytes);
    d.pieces.push_back(c.packed);
    d.piece_chunk.push_back(i);
    d.fetch_bytes += c.packed;
  }
  const file_version_struct& v = current_of(file);
  // Chunks that cost as much as the archive are not worth the assembly.
  if (d.fetch_bytes >= (uint64_t)archive_cap(v.down_kb)) return false;
  d.lenders.assign(lenders.begin(), lenders.end());
  for (size_t k = 0; k < d.piece_chunk.size(); k++) {
    const chunk_ref& c = want.chunks[d.piece_chunk[k]];
    lent.emplace(c.hash, std::make_pair(file, c.offset));
  }
  *out = std::move(d);
  return true;
}

void delta_plan_files(const std::function<void(int done, int count, const std::string& path)>& progress) {
  delta_plans.clear();
  if (!s_index_held || delta_off) return;
  std::vector<int> candidates;
  for (size_t i = 0; i < sim_info.files.size(); i++) {
    const file_version_struct& v = sim_info.files[i].versions.back();
    if (v.sig_want == "GONE" || v.on_disk || !os_type_wanted(v.os_type, stg.download_os)) continue;
    if (v.sig_have == "NONE" || v.sig_have.empty()) continue;
    const chunk_file* rec = chunk_index_find(s_index, v.path);
    // The directory's size bounds what an assembly may write, as it bounds an archive.
    if (!rec || rec->md5 != v.sig_want || rec->chunks.empty() || (int64_t)((rec->size + 999) / 1000) > v.disk_kb)
      continue;
    candidates.push_back((int)i);
  }
  std::unordered_map<chunk_hash, std::pair<int, uint64_t>, chunk_hash_key> lent;
  uint64_t saved = 0;
  for (size_t k = 0; k < candidates.size(); k++) {
    const int file = candidates[k];
    file_version_struct& v = current_of(file);
    const std::string path = disk_path_of(v);
    if (progress) progress((int)k, (int)candidates.size(), v.path);
    std::vector<chunk_ref> have;
    if (chunk_list_file(path, s_index.params, &have) != 0 || have.empty()) continue;
    delta_plan d;
    if (!plan_one(file, *chunk_index_find(s_index, v.path), have, lent, &d)) continue;
    d.executable = PLAT_is_executable(path);
    const float kb = (float)((d.fetch_bytes + 999) / 1000);
    saved += (uint64_t)v.down_kb * 1000 - d.fetch_bytes;
    v.down_size = kb;
    delta_plans[file] = std::move(d);
  }
  if (!delta_plans.empty())
    xer << "Chunks: " << delta_plans.size() << " of the files to download are updated from the chunks their copies lack, "
        << saved / 1000 << " kB less than their archives.\n";
}

void delta_settle() {
  bool changed = true;
  while (changed) {
    changed = false;
    for (auto it = delta_plans.begin(); it != delta_plans.end();) {
      bool keep = current_of(it->first).want_to_grab_it != 0;
      for (int l : it->second.lenders) keep = keep && current_of(l).want_to_grab_it;
      if (keep) {
        ++it;
        continue;
      }
      file_version_struct& v = current_of(it->first);
      v.down_size = (float)v.down_kb;
      it = delta_plans.erase(it);
      changed = true;
    }
  }
}

std::vector<int> delta_drop(int file) {
  std::vector<int> dropped;
  std::vector<int> todo = {file};
  while (!todo.empty()) {
    const int f = todo.back();
    todo.pop_back();
    auto it = delta_plans.find(f);
    if (it == delta_plans.end()) continue;
    delta_plans.erase(it);
    file_version_struct& v = current_of(f);
    v.down_size = (float)v.down_kb;
    dropped.push_back(f);
    for (auto& e : delta_plans)
      for (int l : e.second.lenders)
        if (l == f) todo.push_back(e.first);
  }
  return dropped;
}

std::string delta_partial_for(const delta_plan& d) {
  const file_version_struct& v = current_of(d.file);
  std::string key = v.path + "\n" + v.sig_want + "\nchunks";
  for (size_t i : d.piece_chunk) key += "\n" + chunk_hash_hex(d.want.chunks[i].hash);
  MD5_CTX c;
  MD5Init(&c);
  MD5UpdateWide(&c, (const unsigned char*)key.data(), (unsigned long)key.size());
  MD5Final(&c);
  return partial_folder() + MD5_signature(c.digest) + ".chunks";
}

// ---------------------------------------------------------------- [mirrors]

std::string delta_chunk_url(int m, const chunk_hash& h) {
  // The server folder: the release's folder without the release's name.
  std::string folder = server_path[m];
  const std::string release = install_name + "/";
  if (folder.size() >= release.size() && folder.compare(folder.size() - release.size(), release.size(), release) == 0) {
    folder.resize(folder.size() - release.size());
  } else {
    if (!folder.empty() && folder.back() == '/') folder.pop_back();
    folder = folder.substr(0, folder.rfind('/') + 1);
  }
  return folder + chunk_store_path(h);
}

int delta_mirror_lacks_store(int m) { return m >= 0 && m < 10 && s_store_missing[m]; }
void delta_note_store_missing(int m) {
  if (m >= 0 && m < 10) s_store_missing[m] = 1;
}

// ---------------------------------------------------------------- [assembly]

// Reads `n` bytes at `at` of an open file into `buf`: true when all came.
static bool read_exactly(intptr_t file, uint64_t at, unsigned char* buf, size_t n) {
  return PLAT_read_at(file, (int64_t)at, buf, n) == (int64_t)n;
}

int delta_piece_intact(const delta_plan& d, const std::string& partial, size_t k) {
  if (k >= d.piece_chunk.size()) return 0;
  const chunk_ref& c = d.want.chunks[d.piece_chunk[k]];
  const delta_source& src = d.from[d.piece_chunk[k]];
  std::unique_ptr<unsigned char[]> packed(new (std::nothrow) unsigned char[c.packed]);
  std::unique_ptr<unsigned char[]> raw(new (std::nothrow) unsigned char[c.length]);
  intptr_t f;
  if (!packed || !raw || PLAT_open_read(partial, &f) != 0) return 0;
  const bool read = read_exactly(f, src.at, packed.get(), c.packed);
  PLAT_close(f);
  return read && chunk_unpack_checked(packed.get(), c.packed, c.hash, raw.get(), c.length) == 0;
}

namespace {
// The files an assembly reads, opened once each.
struct open_files {
  std::map<std::string, intptr_t> open;
  ~open_files() {
    for (auto& e : open) PLAT_close(e.second);
  }
  // The open file at `path`, or -1 when it cannot be opened.
  intptr_t get(const std::string& path) {
    auto it = open.find(path);
    if (it != open.end()) return it->second;
    intptr_t f;
    if (PLAT_open_read(path, &f) != 0) return -1;
    open[path] = f;
    return f;
  }
};
}  // namespace

int delta_assemble(const delta_plan& d, const std::string& target, const std::string& want_md5,
                   const std::string& partial, const std::map<int, std::string>& lender_paths,
                   const std::atomic<int>* stop, std::ostream& log) {
  uint32_t most = 1, most_packed = 1;
  for (const chunk_ref& c : d.want.chunks) {
    if (c.length > most) most = c.length;
    if (c.packed > most_packed) most_packed = c.packed;
  }
  std::unique_ptr<unsigned char[]> raw(new (std::nothrow) unsigned char[most]);
  std::unique_ptr<unsigned char[]> packed(new (std::nothrow) unsigned char[most_packed]);
  if (!raw || !packed) return 12;
  const std::string temp = partial_path_for(target);
  int err = 0;
  {
    open_files files;
    FILE* out = fopen(temp.c_str(), "wb");
    if (!out) return errno ? errno : 5;
    MD5_CTX md5;
    MD5Init(&md5);
    for (size_t i = 0; i < d.want.chunks.size() && !err; i++) {
      if (stop && stop->load()) {
        err = 20023;
        break;
      }
      const chunk_ref& c = d.want.chunks[i];
      const delta_source& src = d.from[i];
      if (src.kind == DELTA_FETCHED) {
        const intptr_t f = files.get(partial);
        if (f < 0 || !read_exactly(f, src.at, packed.get(), c.packed) ||
            chunk_unpack_checked(packed.get(), c.packed, c.hash, raw.get(), c.length) != 0) {
          log << "Chunks: the fetched chunk " << chunk_hash_hex(c.hash) << " of " << target << " is damaged.\n";
          err = 20040;
        }
      } else {
        std::string from = target;
        if (src.kind == DELTA_BORROWED) {
          auto l = lender_paths.find(src.lender);
          from = l == lender_paths.end() ? std::string() : l->second;
        }
        const intptr_t f = from.empty() ? -1 : files.get(from);
        if (f < 0 || !read_exactly(f, src.at, raw.get(), c.length) || chunk_hash_of(raw.get(), c.length) != c.hash) {
          log << "Chunks: " << from << " no longer holds the chunk " << chunk_hash_hex(c.hash) << " at " << src.at
              << ".\n";
          err = 20040;
        }
      }
      if (err) break;
      MD5UpdateWide(&md5, raw.get(), c.length);
      if (fwrite(raw.get(), 1, c.length, out) != c.length) err = ferror(out) && errno ? errno : 28;
    }
    if (fclose(out) != 0 && !err) err = errno ? errno : 5;
    if (!err) {
      MD5Final(&md5);
      if (MD5_signature(md5.digest) != want_md5) {
        log << "Chunks: the file assembled for " << target << " does not have the MD5 " << want_md5 << ".\n";
        err = 20014;
      }
    }
  }
  if (!err && d.executable) PLAT_set_executable(temp);
  if (!err) err = PLAT_replace_file(temp, target);
  if (err) PLAT_delete_file(temp);
  return err;
}
