// The chunk index's reader and writer (the format: chunk_index.h), and the two
// questions the installer asks of it: a file's record, and which of its chunks a
// local copy lacks.
#include "installer/chunk_index.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "platform/plat_files.h"
#include "shell/hl_string.h"

static const char kHeader[] = "I\n1000\nCHUNKS\n";

// A number of the format: decimal digits up to 2^62 (parse_size_text's rule).
static bool read_number(std::string_view text, uint64_t* out) {
  int64_t v = 0;
  if (!parse_size_text(std::string(text), &v)) return false;
  *out = (uint64_t)v;
  return true;
}

static bool is_md5_text(std::string_view s) {
  if (s.size() != 32) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Splits `line` at single spaces into exactly `count` fields; with `rest_last`,
// the last field takes the rest of the line, spaces included.
static bool split_fields(std::string_view line, size_t count, bool rest_last, std::vector<std::string_view>* out) {
  out->clear();
  size_t at = 0;
  while (out->size() + 1 < count) {
    const size_t space = line.find(' ', at);
    if (space == std::string_view::npos) return false;
    out->push_back(line.substr(at, space - at));
    at = space + 1;
  }
  std::string_view last = line.substr(at);
  if (!rest_last && last.find(' ') != std::string_view::npos) return false;
  out->push_back(last);
  for (std::string_view f : *out)
    if (f.empty()) return false;
  return true;
}

namespace {
// The lines of the text, each without its "\n"; a last line without one is not a line.
struct line_cursor {
  const char* at;
  const char* end;
  int number = 0;
  bool next(std::string_view* line) {
    const void* nl = at < end ? memchr(at, '\n', (size_t)(end - at)) : nullptr;
    if (!nl) return false;
    *line = std::string_view(at, (size_t)((const char*)nl - at));
    at = (const char*)nl + 1;
    number++;
    return true;
  }
};
}  // namespace

static int refuse(std::string* problem, int line, const std::string& why) {
  if (problem) *problem = line > 0 ? "line " + std::to_string(line) + ": " + why : why;
  return 0;
}

// One FILE record: its line (fields already split) and its chunk lines.
static int read_file_record(line_cursor& cur, const std::vector<std::string_view>& f, const chunk_params& p,
                            chunk_file* out, std::string* problem) {
  const int file_line = cur.number;
  uint64_t count = 0;
  if (!is_md5_text(f[1])) return refuse(problem, file_line, "the MD5 is not 32 lower-case hex digits");
  if (!read_number(f[2], &out->size) || !read_number(f[3], &count))
    return refuse(problem, file_line, "the size or chunk count is not a number");
  for (unsigned char c : f[4])
    if (c < 0x20 || c == 0x7f) return refuse(problem, file_line, "the path holds a control character");
  out->md5 = std::string(f[1]);
  out->path = std::string(f[4]);
  // Every chunk but the last holds min_size bytes at least.
  if ((out->size == 0) != (count == 0) || (count > 0 && count - 1 > out->size / p.min_size))
    return refuse(problem, file_line, "the chunk count does not fit the file's size");
  std::vector<std::string_view> c;
  std::string_view line;
  uint64_t offset = 0;
  for (uint64_t i = 0; i < count; i++) {
    if (!cur.next(&line)) return refuse(problem, cur.number, "the file's chunk list is cut short");
    if (!split_fields(line, 5, false, &c) || c[0] != "C") return refuse(problem, cur.number, "not a chunk line");
    chunk_ref r;
    uint64_t at = 0, length = 0, packed = 0;
    if (!chunk_hash_from_hex(c[1].data(), c[1].size(), &r.hash))
      return refuse(problem, cur.number, "the chunk's hash is not 64 lower-case hex digits");
    if (!read_number(c[2], &at) || !read_number(c[3], &length) || !read_number(c[4], &packed))
      return refuse(problem, cur.number, "a chunk's offset, length or packed size is not a number");
    if (at != offset) return refuse(problem, cur.number, "the chunk does not start where the one before it ends");
    const bool last = i + 1 == count;
    if (length == 0 || length > p.max_size || (!last && length < p.min_size))
      return refuse(problem, cur.number, "the chunk's length does not fit the cut parameters");
    if (length > out->size - offset) return refuse(problem, cur.number, "the chunk runs past the file's end");
    if (packed == 0 || packed > chunk_packed_bound(length))
      return refuse(problem, cur.number, "the chunk's packed size does not fit its length");
    r.offset = at;
    r.length = (uint32_t)length;
    r.packed = (uint32_t)packed;
    out->chunks.push_back(r);
    offset += length;
  }
  if (offset != out->size) return refuse(problem, file_line, "the chunks do not cover the file");
  return 1;
}

int chunk_index_read(const char* text, size_t size, chunk_index* out, std::string* problem) {
  if (size > kChunkIndexMax) return refuse(problem, 0, "the index is larger than the reader takes");
  const size_t header = sizeof kHeader - 1;
  if (size < header || memcmp(text, kHeader, header) != 0)
    return refuse(problem, 0, "not a chunk index (it must start with \"I\", 1000, \"CHUNKS\")");
  line_cursor cur{text + header, text + size, 3};
  std::string_view line;
  std::vector<std::string_view> f;
  chunk_index idx;
  uint64_t cut[3] = {0, 0, 0};
  if (!cur.next(&line) || !split_fields(line, 4, false, &f) || f[0] != "CUT" || !read_number(f[1], &cut[0]) ||
      !read_number(f[2], &cut[1]) || !read_number(f[3], &cut[2]))
    return refuse(problem, cur.number, "the CUT line is missing or malformed");
  for (uint64_t v : cut)
    if (v > kChunkMaxLimit) return refuse(problem, cur.number, "the cut parameters are out of range");
  idx.params = chunk_params{(uint32_t)cut[0], (uint32_t)cut[1], (uint32_t)cut[2]};
  if (!chunk_params_valid(idx.params)) return refuse(problem, cur.number, "the cut parameters are out of range");
  while (true) {
    if (!cur.next(&line)) return refuse(problem, 0, "the index is cut short (no END line)");
    if (line == "END") {
      if (cur.at != cur.end) return refuse(problem, cur.number, "bytes follow the END line");
      break;
    }
    if (!split_fields(line, 5, true, &f) || f[0] != "FILE") return refuse(problem, cur.number, "not a FILE line");
    chunk_file file;
    if (!read_file_record(cur, f, idx.params, &file, problem)) return 0;
    if (!idx.files.empty() && !(idx.files.back().path < file.path))
      return refuse(problem, cur.number, "the files are not in byte order of their paths");
    idx.files.push_back(std::move(file));
  }
  *out = std::move(idx);
  return 1;
}

int chunk_index_read_file(const std::string& path, chunk_index* out, std::string* problem) {
  const int64_t size = PLAT_file_size(path);
  if (size < 0) return refuse(problem, 0, "the index cannot be read");
  if ((uint64_t)size > kChunkIndexMax) return refuse(problem, 0, "the index is larger than the reader takes");
  PLAT_mapping m;
  int open_ok = 0;
  if (PLAT_map_file(path, m, &open_ok) != 0) return refuse(problem, 0, "the index cannot be read");
  const int ok = chunk_index_read((const char*)m.base, m.base ? (size_t)m.size : 0, out, problem);
  PLAT_unmap_file(m);
  return ok;
}

std::string chunk_index_text(const chunk_index& idx) {
  std::string text = kHeader;
  text += "CUT " + std::to_string(idx.params.min_size) + " " + std::to_string(idx.params.avg_size) + " " +
          std::to_string(idx.params.max_size) + "\n";
  for (const chunk_file& f : idx.files) {
    text += "FILE " + f.md5 + " " + std::to_string(f.size) + " " + std::to_string(f.chunks.size()) + " " + f.path +
            "\n";
    for (const chunk_ref& c : f.chunks)
      text += "C " + chunk_hash_hex(c.hash) + " " + std::to_string(c.offset) + " " + std::to_string(c.length) + " " +
              std::to_string(c.packed) + "\n";
  }
  text += "END\n";
  return text;
}

const chunk_file* chunk_index_find(const chunk_index& idx, const std::string& path) {
  auto it = std::lower_bound(idx.files.begin(), idx.files.end(), path,
                             [](const chunk_file& f, const std::string& p) { return f.path < p; });
  return it != idx.files.end() && it->path == path ? &*it : nullptr;
}

std::vector<size_t> chunk_missing(const chunk_file& want, const std::vector<chunk_ref>& have,
                                  uint64_t* packed_bytes) {
  std::unordered_set<chunk_hash, chunk_hash_key> known;
  for (const chunk_ref& r : have) known.insert(r.hash);
  std::vector<size_t> missing;
  uint64_t bytes = 0;
  for (size_t i = 0; i < want.chunks.size(); i++) {
    if (!known.insert(want.chunks[i].hash).second) continue;  // held, or listed earlier
    missing.push_back(i);
    bytes += want.chunks[i].packed;
  }
  if (packed_bytes) *packed_bytes = bytes;
  return missing;
}
