// The destination's state file: its reader and writer, and the run's copy of
// what it says, kept up to date by the examination and the transfer.
//
// Sections: reader; writer; the run's state.
#include "installer/state.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/IO_UTILS.h"
#include "files/md5.h"
#include "files/xmap.h"
#include "installer/dest.h"
#include "installer/engine.h"
#include "installer/main.h"
#include "installer/trust.h"
#include "installer/utils.h"
#include "shell/UTL_Debug.h"

state_class dest_state;
int state_may_write = 1;

static const int kStateVersion = 1;
static const char kStateKeyword[] = "VANTREL-STATE";

std::string state_path_for(const std::string& dest) { return dest + ".vantrel/state"; }

// ---------------------------------------------------------------------------
// Reader
// ---------------------------------------------------------------------------

namespace {
// A strict cursor over one entry line: each field is followed by exactly one
// blank, the path by the line end.
struct line_cursor {
  const unsigned char* p;
  const unsigned char* end;

  bool number(uint64_t* out, bool may_be_negative, bool* negative) {
    *negative = false;
    if (may_be_negative && p < end && *p == '-') {
      *negative = true;
      p++;
    }
    const unsigned char* start = p;
    uint64_t v = 0;
    while (p < end && *p >= '0' && *p <= '9' && p - start < 20) v = v * 10 + (uint64_t)(*p++ - '0');
    if (p == start || p >= end || *p != ' ') return false;
    p++;
    *out = v;
    return true;
  }
  bool signed_number(int64_t* out) {
    uint64_t v;
    bool negative;
    if (!number(&v, true, &negative)) return false;
    *out = negative ? -(int64_t)v : (int64_t)v;
    return true;
  }
  bool unsigned_number(uint64_t* out) {
    bool negative;
    return number(out, false, &negative);
  }
  bool md5(std::string* out) {
    if (end - p < 33) return false;
    for (int i = 0; i < 32; i++)
      if (!((p[i] >= '0' && p[i] <= '9') || (p[i] >= 'a' && p[i] <= 'f'))) return false;
    if (p[32] != ' ') return false;
    out->assign((const char*)p, 32);
    p += 33;
    return true;
  }
  bool rest_of_line(std::string* out) {
    const unsigned char* start = p;
    while (p < end && *p != '\n' && *p != '\r' && *p != 0) p++;
    if (p >= end || *p != '\n' || p == start) return false;
    out->assign((const char*)start, (size_t)(p - start));
    p++;
    return true;
  }
};
}  // namespace

int state_read(const std::string& path, state_file* out) {
  *out = state_file();
  PLAT_file_stat self;
  if (PLAT_stat_file(path, &self) != 0) return 0;
  xmap_class m(path);
  const int versions[] = {kStateVersion, 0};
  if (!m.mBegin || m.check_file(10001, versions, kStateKeyword, nullptr) != kStateVersion) return 0;
  state_file s;
  s.written_ns = self.mtime_ns;
  if (!m.take_keyword("RELEASE", true)) return 0;
  s.release = m.read_rest_of_line();
  m.skip_line_ends();
  if (!m.take_keyword("SERIAL", true)) return 0;
  s.serial = m.read_rest_of_line();
  m.skip_line_ends();
  if (!m.take_keyword("ENTRIES", false)) return 0;
  const int count = m.read_int();
  m.skip_to_eol();
  if (count < 0 || m.at_end() || *m.mCrt != '\n') return 0;
  line_cursor c{m.mCrt + 1, m.mEnd};
  // Each entry takes at least 45 bytes; a count beyond that is damage, not a reason to reserve memory.
  if ((uint64_t)count > (uint64_t)(c.end - c.p) / 45) return 0;
  s.entries.resize((size_t)count);
  for (state_entry& e : s.entries) {
    uint64_t inode, device;
    if (!c.signed_number(&e.st.size) || !c.signed_number(&e.st.mtime_ns) || !c.signed_number(&e.st.ctime_ns) ||
        !c.unsigned_number(&inode) || !c.unsigned_number(&device) || !c.md5(&e.md5) || !c.rest_of_line(&e.path))
      return 0;
    e.st.inode = inode;
    e.st.device = device;
  }
  // The check sum covers everything before the END line: a file cut short or
  // changed anywhere reads as damaged.
  const unsigned char* end_line = c.p;
  if (c.end - c.p < 36 || memcmp(c.p, "END ", 4) != 0) return 0;
  MD5_CTX ctx;
  MD5Init(&ctx);
  MD5UpdateWide(&ctx, m.mBegin, (unsigned long)(end_line - m.mBegin));
  MD5Final(&ctx);
  if (memcmp(c.p + 4, MD5_signature(ctx.digest).data(), 32) != 0) return 0;
  *out = std::move(s);
  return 1;
}

// ---------------------------------------------------------------------------
// Writer
// ---------------------------------------------------------------------------

namespace {
// Writes to a file and hashes what it wrote.
struct hashed_output {
  FILE* f = nullptr;
  MD5_CTX ctx;
  bool ok = true;
  void put(const std::string& text) {
    MD5UpdateWide(&ctx, (const unsigned char*)text.data(), (unsigned long)text.size());
    ok = ok && fwrite(text.data(), 1, text.size(), f) == text.size();
  }
};
}  // namespace

int state_write(const std::string& path, const state_file& s) {
  const std::string partial = partial_path_for(path);
  hashed_output out;
  out.f = fopen(partial.c_str(), "wb");
  if (!out.f) return errno ? errno : 5;
  MD5Init(&out.ctx);
  out.put("I\n" + std::to_string(kStateVersion) + " version\n" + kStateKeyword + "\n");
  // Names with a line end would break the line structure; they never come from a directory.
  out.put("RELEASE " + s.release.substr(0, s.release.find_first_of("\r\n")) + "\n");
  out.put("SERIAL " + s.serial.substr(0, s.serial.find_first_of("\r\n")) + "\n");
  size_t count = 0;
  for (const state_entry& e : s.entries) count += e.path.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
  out.put("ENTRIES " + std::to_string(count) + "\n");
  char numbers[160];
  for (const state_entry& e : s.entries) {
    if (e.path.empty() || e.path.find_first_of(std::string("\r\n\0", 3)) != std::string::npos || e.md5.size() != 32)
      continue;
    snprintf(numbers, sizeof numbers, "%lld %lld %lld %llu %llu ", (long long)e.st.size, (long long)e.st.mtime_ns,
             (long long)e.st.ctime_ns, (unsigned long long)e.st.inode, (unsigned long long)e.st.device);
    out.put(numbers + e.md5 + " " + e.path + "\n");
  }
  MD5Final(&out.ctx);
  const std::string end = "END " + MD5_signature(out.ctx.digest) + "\n";
  out.ok = out.ok && fwrite(end.data(), 1, end.size(), out.f) == end.size();
  int err = 0;
  if (fclose(out.f) != 0 || !out.ok) err = errno ? errno : 5;
  if (!err) err = PLAT_flush_to_disk(partial);
  if (!err) err = PLAT_replace_file(partial, path);
  if (err) {
    PLAT_delete_file(partial);
    return err;
  }
  // The rename itself lasts once the folder's entries are on the disk.
  PLAT_flush_to_disk(path.substr(0, path.rfind('/') + 1));
  return 0;
}

// ---------------------------------------------------------------------------
// The run's state
// ---------------------------------------------------------------------------

// Seconds between writes while an install runs.
static const double kWriteInterval = 5;

void state_save() {
  if (!state_may_write || PLAT_path_kind(dest_dir_path) != 2) return;
  state_file s;
  s.release = dest_state.release;
  s.serial = dest_state.serial;
  const size_t n = dest_state.slots.size() < sim_info.files.size() ? dest_state.slots.size() : sim_info.files.size();
  for (size_t i = 0; i < n; i++) {
    const state_slot& slot = dest_state.slots[i];
    if (!slot.valid) continue;
    std::string rel = sim_info.files[i].versions.back().path;
    trim_dest_folder(rel);
    s.entries.push_back(state_entry{rel, slot.st, slot.md5});
  }
  const std::string path = state_path_for(dest_dir_path);
  // A folder that holds nothing of the product gets no state folder; one that
  // had a state file gets it brought up to date.
  if (s.entries.empty() && PLAT_path_kind(path) != 1) return;
  const std::string folder = path.substr(0, path.rfind('/') + 1);
  int err = make_folder(folder);
  err = show_make_dir_err(err) ? err : state_write(path, s);
  if (err) xer << "Could not write the state file " << path << ": " << error_str(err) << ".\n";
  dest_state.dirty = 0;
  dest_state.last_write = seconds_clock();
}

void state_note_installed(int index) {
  if (index < 0 || (size_t)index >= sim_info.files.size()) return;
  if (dest_state.slots.size() < sim_info.files.size()) dest_state.slots.resize(sim_info.files.size());
  const file_version_struct& v = sim_info.files[(size_t)index].versions.back();
  state_slot& slot = dest_state.slots[(size_t)index];
  slot.valid = PLAT_stat_file(disk_path_of(v), &slot.st) == 0;
  slot.md5 = v.sig_want;
  dest_state.dirty = 1;
  if (seconds_clock() - dest_state.last_write >= kWriteInterval) state_save();
}

void state_install_ended(int complete) {
  if (complete && install_name != no_install_name && dest_state.release != install_name) {
    dest_state.release = install_name;
    dest_state.dirty = 1;
  }
  // The serial of a signed release installed in full: later installs into this
  // folder may not go back before it.
  if (complete && trust.release_serial >= 0 && dest_state.serial != std::to_string(trust.release_serial)) {
    dest_state.serial = std::to_string(trust.release_serial);
    dest_state.dirty = 1;
  }
  // An install that changed nothing leaves the file alone: writing it again would
  // only make the files changed just before it look freshly changed.
  if (dest_state.dirty) state_save();
}
