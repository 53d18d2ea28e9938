// The examination of the destination: the quick check against the state file,
// hashing the rest on the worker threads, and the state file brought up to date.
#include "installer/scan.h"

#include <string_view>
#include <unordered_map>

#include "files/hash_jobs.h"
#include "installer/dest.h"
#include "installer/engine.h"
#include "installer/main.h"
#include "installer/seams.h"
#include "installer/state.h"
#include "installer/trust.h"
#include "installer/utils.h"
#include "platform/plat_sys.h"
#include "shell/UTL_Debug.h"

int scan_verify_next = 0;
scan_report_class scan_report;
int (*scan_rotational)(const std::string& path) = PLAT_is_rotational_disk;

// A file changed in the same tick of the file system's clock as the state file
// was written may have changed again after it was read, without its times
// showing it; such entries are read again. Times in whole seconds come from file
// systems that keep seconds (or two); finer ones still advance only by the
// system's clock tick.
static int64_t racy_window_ns(int64_t written_ns) {
  return written_ns % 1000000000 == 0 ? 2000000000LL : 100000000LL;
}

// The later of the file's two times: a write moves both, a modification time
// set back leaves the change time new.
static int64_t last_change_ns(const PLAT_file_stat& st) {
  return st.mtime_ns > st.ctime_ns ? st.mtime_ns : st.ctime_ns;
}

namespace {
// Progress: one display per `step` files examined, and at least every tenth of
// a second while the workers are still hashing.
struct scan_progress {
  const std::string& title;
  int n, step;
  int next_report = 0;
  double last_shown = -1;
  void show(int done, const std::string& current, bool waiting) {
    const double now = seconds_clock();
    if (done >= next_report && next_report < n) {
      dir_progress_bar(0.0f, (float)next_report, (float)n, 1, title, current);
      while (next_report <= done) next_report += step;
      last_shown = now;
    } else if (waiting && now - last_shown >= 0.1) {
      dir_progress_bar(0.0f, (float)done, (float)n, 1, title, current);
      last_shown = now;
    }
  }
};

// 1 when `sig` is the MD5 of one of the history's versions.
bool is_known_version(const file_history_struct& h, const std::string& sig) {
  for (const file_version_struct& v : h.versions)
    if (v.sig_want == sig) return true;
  return false;
}
}  // namespace

void scan_destination(const std::string& title) {
  const int n = (int)sim_info.files.size();
  const int verify = scan_verify_next;
  scan_verify_next = 0;
  scan_report = scan_report_class();
  scan_report.files = n;
  scan_report.verified = verify;

  state_file old;
  state_read(state_path_for(dest_dir_path), &old);
  std::unordered_map<std::string_view, const state_entry*> recorded;
  recorded.reserve(old.entries.size());
  for (const state_entry& e : old.entries) recorded[e.path] = &e;
  // Entries last changed before this were read after that change.
  const int64_t settled_before = old.written_ns - racy_window_ns(old.written_ns);

  dest_state = state_class();
  dest_state.release = old.release;
  dest_state.serial = old.serial;
  dest_state.slots.resize((size_t)n);

  hash_batch batch(scan_rotational(dest_dir_path));
  std::vector<int> file_of;                  // job -> history
  std::vector<const state_entry*> entry_of;  // job -> what the state file said of it
  std::vector<int> finished;
  scan_progress progress{title, n, n / 200 > 1 ? n / 200 : 1};
  int done = 0;
  std::string last_path;

  auto take_finished = [&]() {
    for (int k : finished) {
      const hash_job& job = batch.jobs[(size_t)k];
      const int i = file_of[(size_t)k];
      file_version_struct& v = sim_info.files[(size_t)i].versions.back();
      if (job.result == 0) {
        v.sig_have = job.md5;
        if (job.stable) dest_state.slots[(size_t)i] = state_slot{1, job.after, job.md5};
        const state_entry* e = entry_of[(size_t)k];
        if (e && e->md5 != job.md5 && e->st.size == job.before.size && e->st.mtime_ns == job.before.mtime_ns &&
            last_change_ns(e->st) < settled_before && is_known_version(sim_info.files[(size_t)i], e->md5)) {
          v.damaged = 1;
          scan_report.damaged++;
          xer << "The file " << job.path << " no longer holds what was installed there (" << e->md5
              << "), though nothing wrote to it; it will be repaired.\n";
        }
      } else {
        scan_report.present--;  // gone or unreadable since it was found
      }
      last_path = job.path;
      done++;
    }
    finished.clear();
  };

  progress.show(0, dest_dir_path, false);
  for (int i = 0; i < n; i++) {
    file_version_struct& v = sim_info.files[(size_t)i].versions.back();
    v.sig_have = "NONE";
    v.on_disk = v.damaged = 0;
    std::string rel = v.path;
    trim_dest_folder(rel);
    const std::string disk = dest_dir_path + rel;
    PLAT_file_stat st;
    if (PLAT_stat_file(disk, &st) != 0) {
      done++;
    } else {
      scan_report.present++;
      auto found = recorded.find(rel);
      const state_entry* e = found == recorded.end() ? nullptr : found->second;
      if (!verify && e && same_file_stat(e->st, st) && last_change_ns(st) < settled_before) {
        v.sig_have = e->md5;
        dest_state.slots[(size_t)i] = state_slot{1, st, e->md5};
        scan_report.trusted++;
        done++;
      } else {
        hash_job job;
        job.path = disk;
        job.before = st;
        batch.add(std::move(job));
        file_of.push_back(i);
        entry_of.push_back(e);
      }
    }
    last_path = disk;
    if (i % 64 == 63) {
      batch.poll(0, &finished);
      take_finished();
    }
    progress.show(done, last_path, false);
  }
  batch.close_input();
  while (batch.poll(100, &finished)) {
    const bool waited = finished.empty();  // a tenth of a second with nothing back from the workers
    take_finished();
    progress.show(done, last_path, waited);
  }
  take_finished();
  scan_report.hashed = (int)batch.jobs.size();

  bool complete = true;  // the folder holds exactly this release
  for (file_history_struct& h : sim_info.files) {
    file_version_struct& v = h.versions.back();
    v.on_disk = v.sig_have == v.sig_want;
    if (!os_type_wanted(v.os_type, stg.download_os)) continue;
    if (v.sig_want == "GONE" ? v.sig_have != "NONE" : !v.on_disk) complete = false;
  }
  if (complete && install_name != no_install_name) dest_state.release = install_name;
  if (complete && install_name != no_install_name && trust.release_serial >= 0)
    dest_state.serial = std::to_string(trust.release_serial);
  xer << "Examined " << n << " files of " << dest_dir_path << ": " << scan_report.present << " present, "
      << scan_report.trusted << " known from the state file, " << scan_report.hashed << " read"
      << (verify ? " (verifying every file)" : "") << ", " << scan_report.damaged << " damaged.\n";

  const bool changed = scan_report.hashed > 0 || (size_t)scan_report.trusted != old.entries.size() ||
                       dest_state.release != old.release || dest_state.serial != old.serial;
  if (changed) state_save();
}
