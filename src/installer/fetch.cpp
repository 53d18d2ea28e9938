// Partial archives, their state files and the pieces of large archives.
#include "installer/fetch.h"

#include <cstdio>
#include <set>

#include "files/IO_UTILS.h"
#include "files/md5.h"
#include "files/xmap.h"
#include "installer/delta.h"
#include "installer/main.h"
#include "installer/utils.h"
#include "platform/plat_files.h"
#include "shell/hl_string.h"

// Measured on emulated links (docs/PERFORMANCE.md): small pieces cost no time
// with requests pipelined, and a connection that breaks loses at most about two
// pieces that were on their way, where whole archives lost megabytes each time.
int64_t fetch_piece_threshold = 600 * 1000;
int64_t fetch_piece_size = 300 * 1000;

static const char kStateSuffix[] = ".state";
static const int kStateVersion = 1000;

int64_t fetch_class::bytes_held() const {
  int64_t n = 0;
  for (const fetch_piece& p : pieces) n += p.done;
  return n;
}

int fetch_class::complete() const {
  if (delta && pieces.empty()) return 1;  // every chunk is in the old copy
  if (total < 0 || pieces.empty()) return 0;
  for (const fetch_piece& p : pieces)
    if (p.end < 0 || p.done < p.end - p.start) return 0;
  return 1;
}

int fetch_class::open_piece() const {
  for (size_t i = 0; i < pieces.size(); i++) {
    const fetch_piece& p = pieces[i];
    if (p.stream < 0 && (p.end < 0 || p.done < p.end - p.start)) return (int)i;
  }
  return -1;
}

std::string partial_folder() { return temp_path + "vantrel-partial/"; }

std::string partial_archive_for(const file_version_struct& v) {
  const std::string key = v.path + "\n" + v.sig_want;
  MD5_CTX c;
  MD5Init(&c);
  MD5UpdateWide(&c, (const unsigned char*)key.data(), (unsigned long)key.size());
  MD5Final(&c);
  return partial_folder() + MD5_signature(c.digest) + ".zip";
}

int64_t archive_cap(int64_t down_kb) { return down_kb < 0 ? 0 : down_kb * 1000; }

// The plan for an archive nothing is held of: one piece, or pieces when the
// directory says it is large. The last piece stays open-ended: the directory's
// size is rounded up, so the archive may end a little before it.
static void plan_pieces(fetch_class& f) {
  f.pieces.clear();
  f.total = -1;
  if (f.delta) {  // one piece per chunk, each of its packed size
    int64_t at = 0;
    for (int64_t size : f.layout) {
      fetch_piece p;
      p.start = at;
      p.end = at += size;
      f.pieces.push_back(p);
    }
    f.total = at;
    return;
  }
  const int64_t estimate = f.cap;
  if (estimate < fetch_piece_threshold || fetch_piece_size <= 0) {
    f.pieces.push_back(fetch_piece());
    return;
  }
  const int64_t count = estimate / fetch_piece_size;  // the last one takes the rest: up to twice the size
  for (int64_t i = 0; i < count; i++) {
    fetch_piece p;
    p.start = i * fetch_piece_size;
    p.end = i + 1 < count ? p.start + fetch_piece_size : -1;
    f.pieces.push_back(p);
  }
}

void fetch_forget_state(const fetch_class& f) { PLAT_delete_file(f.partial + kStateSuffix); }

void fetch_discard(fetch_class& f, const file_version_struct&) {
  PLAT_delete_file(f.partial);
  fetch_forget_state(f);
  f.finished = 0;
  for (int& c : f.contributors) c = 0;
  plan_pieces(f);
}

void fetch_set_total(fetch_class& f, int64_t total) {
  if (total < 0) return;
  f.total = total;
  // Pieces planned from the directory's rounded size end at the real one.
  while (f.pieces.size() > 1 && f.pieces.back().start >= total) f.pieces.pop_back();
  fetch_piece& last = f.pieces.back();
  if (last.end < 0 || last.end > total) last.end = total;
  if (last.done > last.end - last.start) last.done = last.end - last.start;
}

bool fetch_read_state(const std::string& path, fetch_class& f) {
  xmap_class m(path);
  const int versions[] = {kStateVersion, 0};
  if (!m.mBegin || m.check_file(10001, versions, "PARTIAL", nullptr) != kStateVersion) return false;
  int64_t total = -1;
  std::vector<fetch_piece> pieces;
  while (true) {
    m.skip_line_ends();
    if (m.at_end()) break;
    if (m.take_keyword("TOTAL", false)) {
      const std::string t = m.read_word();
      if (t != "-1" && !parse_size_text(t, &total)) return false;
    } else if (m.take_keyword("PIECE", false)) {
      const std::string first = m.read_word(), end = m.read_word(), held = m.read_word();
      fetch_piece p;
      if (!parse_size_text(first, &p.start) || !parse_size_text(held, &p.done)) return false;
      if (end != "-1" && !parse_size_text(end, &p.end)) return false;
      pieces.push_back(p);
    } else {
      return false;
    }
    m.skip_to_eol();
  }
  if (pieces.empty() || pieces[0].start != 0) return false;
  for (size_t i = 0; i < pieces.size(); i++) {
    const fetch_piece& p = pieces[i];
    const bool last = i + 1 == pieces.size();
    if (p.end < 0 ? !last : (p.end <= p.start || p.done > p.end - p.start)) return false;
    if (!last && pieces[i + 1].start != p.end) return false;
  }
  if (total >= 0 && pieces.back().end >= 0 && pieces.back().end != total) return false;
  f.total = total;
  f.pieces = pieces;
  return true;
}

int fetch_save(fetch_class& f, double now) {
  f.saved_at = now;
  if (f.bytes_held() == 0) {  // nothing to go on from: the directory says all there is
    fetch_forget_state(f);
    return 0;
  }
  const std::string path = f.partial + kStateSuffix, temp = path + ".tmp";
  FILE* out = fopen(temp.c_str(), "wb");
  if (!out) return PLAT_last_error();
  fprintf(out, "I\n%d\nPARTIAL\nTOTAL %lld\n", kStateVersion, (long long)f.total);
  for (const fetch_piece& p : f.pieces)
    fprintf(out, "PIECE %lld %lld %lld\n", (long long)p.start, (long long)p.end, (long long)p.done);
  const bool written = !ferror(out);
  if (fclose(out) != 0 || !written) {
    PLAT_delete_file(temp);
    return 20010;
  }
  return PLAT_replace_file(temp, path);
}

// The partial file of a delta plan's chunks: its state must name exactly the
// plan's pieces, each holding no more than the file reaches.
static void open_delta(fetch_class& f, const delta_plan& d, const file_version_struct& v) {
  f.delta = 1;
  f.layout = d.pieces;
  f.partial = delta_partial_for(d);
  f.cap = (int64_t)d.fetch_bytes;
  plan_pieces(f);
  const int64_t size = PLAT_file_size(f.partial);
  fetch_class state;
  if (size < 0 || !fetch_read_state(f.partial + kStateSuffix, state) || state.total != f.total ||
      state.pieces.size() != f.pieces.size()) {
    fetch_discard(f, v);
    return;
  }
  for (size_t i = 0; i < f.pieces.size(); i++) {
    const fetch_piece& p = state.pieces[i];
    if (p.start != f.pieces[i].start || p.end != f.pieces[i].end || (p.done > 0 && p.start + p.done > size)) {
      fetch_discard(f, v);
      return;
    }
  }
  f.pieces = state.pieces;
}

void fetch_open(fetch_class& f, int index, const file_version_struct& v) {
  f = fetch_class();
  f.file = index;
  make_folder(partial_folder());
  auto plan = delta_plans.find(index);
  if (plan != delta_plans.end()) {
    open_delta(f, plan->second, v);
    return;
  }
  f.partial = partial_archive_for(v);
  f.cap = archive_cap(v.down_kb);
  const int64_t size = PLAT_file_size(f.partial);
  fetch_class state;
  if (size >= 0 && fetch_read_state(f.partial + kStateSuffix, state)) {
    // The state must fit the file it describes: no piece may claim bytes the
    // file does not reach.
    bool fits = state.total <= f.cap;
    for (const fetch_piece& p : state.pieces)
      fits = fits && (p.done == 0 || p.start + p.done <= size) && p.end <= f.cap;
    if (fits) {
      f.total = state.total;
      f.pieces = state.pieces;
      if (f.pieces.size() == 1) {
        // Written from its start, one piece holds what the file holds; an end
        // it names is the archive's size.
        if (f.total < 0 && f.pieces[0].end >= 0) f.total = f.pieces[0].end;
        f.pieces[0].done = size;
      }
      if (f.total < 0 || size <= f.total) {
        if (f.total >= 0) fetch_set_total(f, f.total);
        return;
      }
    }
  } else if (size > 0 && size <= f.cap) {
    plan_pieces(f);  // bytes without a state were written from the start, by one stream
    f.pieces.resize(1);
    f.pieces[0].end = -1;
    f.pieces[0].done = size;
    return;
  }
  fetch_discard(f, v);
}

int remove_unclaimed_partials(const std::vector<std::string>& keep) {
  std::set<std::string> names;
  for (const std::string& path : keep) names.insert(path.substr(path.rfind('/') + 1));
  std::vector<PLAT_dir_entry> entries;
  if (PLAT_list_folder(partial_folder(), entries) != 0) return 0;
  int removed = 0;
  for (const PLAT_dir_entry& e : entries) {
    if (e.is_folder) continue;
    std::string base = e.name;
    for (const char* suffix : {".state.tmp", ".state"}) {
      const std::string s = suffix;
      if (base.size() > s.size() && base.compare(base.size() - s.size(), s.size(), s) == 0) {
        base.resize(base.size() - s.size());
        break;
      }
    }
    if (names.count(base)) continue;
    if (PLAT_delete_file(partial_folder() + e.name) == 0) removed++;
  }
  return removed;
}
