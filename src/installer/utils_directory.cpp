// The directory reader: parses the release's directory file into sim_info and
// examines the destination (signatures on disk, the totals of an install).
#include <climits>
#include <cstring>

#include "files/IO_UTILS.h"
#include "files/xmap.h"
#include "installer/config.h"
#include "installer/delta.h"
#include "installer/dest.h"
#include "installer/main.h"
#include "installer/scan.h"
#include "installer/seams.h"
#include "installer/space.h"
#include "installer/utils.h"
#include "platform/plat_files.h"
#include "shell/hl_alert.h"
#include "shell/hl_string.h"
#include "shell/hl_structs.h"

sim_info_struct sim_info;
int this_install_has_exes = 0;
std::set<std::string> deleted_files;

// FILE records read in this run (never reset); paces the progress display.
static int f = 0;

int os_type_wanted(int os_type, int download_os) {
  return os_type == download_os || os_type == 0 || (os_type == 6 && download_os == 3);
}

std::string disk_path_of(const file_version_struct& v) {
  std::string rel = v.path;
  trim_dest_folder(rel);
  return dest_dir_path + rel;
}

static int clamp_int(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Sizes in kilobytes above this are no file's: a petabyte.
static const int64_t kMaxSizeKb = 1000000000000LL;

// A size field: digits only, at most kMaxSizeKb; a missing one (at the line's
// end) reads as 0. False (with 0) for anything else: a sign, other characters,
// a number that would wrap.
static bool read_size_kb(xmap_class& m, int64_t* kb) {
  *kb = 0;
  int64_t n = 0;
  const std::string word = m.read_word();
  if (word.empty()) return true;
  if (!parse_size_text(word, &n) || n > kMaxSizeKb) return false;
  *kb = n;
  return true;
}

bool next_directory_record(xmap_class& m, std::string& prefix, file_version_struct& v, std::string& name) {
  while (true) {
    m.skip_line_ends();
    if (m.at_end()) return false;
    if (m.take_keyword("DIR", false)) {
      prefix = m.read_rest_of_line();
    } else if (m.take_keyword("FILE", false)) {
      v = file_version_struct();
      v.use_type = clamp_int(m.read_int(), 0, 4);
      v.os_type = clamp_int(m.read_int(), 0, 6);
      v.version_num = m.read_int();
      const bool down_ok = read_size_kb(m, &v.down_kb);
      const bool disk_ok = read_size_kb(m, &v.disk_kb);
      v.size_error = !(down_ok && disk_ok);
      v.down_size = (float)v.down_kb;
      v.disk_size = (float)v.disk_kb;
      v.sig_want = m.read_word();
      name = m.read_rest_of_line();
      v.path = prefix + name;
      return true;
    } else {
      m.skip_to_eol();
    }
  }
}

int directory_name_dropped(const std::string& name) {
  return name.find("900 red terrain") != std::string::npos || name.find("Earth Orbit Textures") != std::string::npos;
}

void new_format(const std::string& path) {
  __DOVAVI_alert(0,
                 "OK I am checking the Talvern Research servers and I am finding file formats that are newer than I "
                 "can understand!",
                 "In other words, you need to get a new installer!",
                 "No problem... grab it at the download section of " + product_web_site() + ".", path, t_alert,
                 "utils", 141);
  go_to_URL(product_download_page());
  stg.step = 2;
  app_done = 1;
}

int read_directory(const std::string& path, const std::string& title) {
  deleted_files.clear();
  stg.down_req = 0;
  stg.disk_req = 0;
  sim_info.files.clear();
  std::string prefix, previous_path;
  bool have_previous = false;

  xmap_class m(path);
  if (!m.mBegin)
    __DOVAVI_alert(0, "I tried to read a directory file that does not exist!", "The file is:", path, "", t_exit,
                   "utils", 628);
  const int versions[] = {840, 900, 0};
  if (m.check_file(10001, versions, "INSTALLER", nullptr) == 0) {
    new_format(path);
    return 2;
  }

  const float total_bytes = (float)(m.mEnd - m.mBegin);
  file_version_struct v;
  std::string name;
  while (next_directory_record(m, prefix, v, name)) {
    if (!directory_name_dropped(name)) {
      if (!have_previous || v.path != previous_path) sim_info.files.push_back(file_history_struct());
      previous_path = v.path;
      have_previous = true;
      if (path_has_no_file(v.path))
        __DOVAVI_alert(0, "I am reading the directory text file and found a path that has no file!",
                       "This is impossible to download or delete!", "It is:", v.path, t_exit, "utils", 659);
      // The mirror decides these names; none may point outside the destination.
      std::string inside = v.path;
      trim_dest_folder(inside);
      if (!is_safe_relative_path(inside))
        __DOVAVI_alert(0, "I am reading the directory text file and found a path that leads outside the install folder!",
                       "I will not install from this directory, so nothing on your disk has been changed.", "It is:",
                       v.path, t_exit, "utils", 664);
      if (v.size_error)
        __DOVAVI_alert(0, "I am reading the directory text file and found a file size that is not a number of kilobytes!",
                       "I will not install from this directory, so nothing on your disk has been changed.", "It is:",
                       v.path, t_exit, "utils", 670);
      sim_info.files.back().versions.push_back(v);
    }
    if (f % 500 == 0) dir_progress_bar(0.0f, (float)(m.mCrt - m.mBegin), total_bytes, 0, title, name);
    f++;
  }

  scan_destination(title);
  // Files whose copies are on disk: what they lack, from the chunk index.
  delta_plan_files([&](int done, int count, const std::string& item) {
    dir_progress_bar(0.0f, (float)done, (float)count, 1, "Looking for what changed in the files to update...", item);
  });
  stg.show_req = 0;
  for (size_t i = 0; i < sim_info.files.size(); i++) {
    file_version_struct& v = sim_info.files[i].versions.back();
    v.plan_size = delta_plans.count((int)i) ? v.down_size : v.disk_size;
    if (v.sig_want != "GONE" && !v.on_disk && os_type_wanted(v.os_type, stg.download_os)) {
      stg.down_req += v.down_size;
      stg.disk_req += v.disk_size;
      stg.show_req += v.plan_size;
      if (v.os_type >= 1 && v.os_type <= 3) this_install_has_exes = 1;
    }
  }
  install_space = install_space_needs(kArchivesAtOnce);
  return 3;
}

void remove_partial_files() {
  for (const file_history_struct& h : sim_info.files) {
    const std::string partial = partial_path_for(disk_path_of(h.versions.back()));
    if (PLAT_path_kind(partial) == 1) PLAT_delete_file(partial);
  }
}
