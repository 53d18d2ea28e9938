// Fuzz target: the directory reader, on a directory file as the program unpacks
// it, with the destination an empty folder. A refused file (a fatal alert) is a
// rejected input; an accepted one must hold only safe paths and clamped numbers,
// and reading it must change nothing on disk.
#include "files/IO_UTILS.h"
#include "fuzz_support.h"
#include "installer/dest.h"
#include "installer/main.h"
#include "installer/utils.h"
#include "platform/plat_files.h"
#include "shell/hl_structs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& root = fuzz_setup();
  static const bool made = [&] { return PLAT_make_folder(root + "dest") == 0; }();
  FUZZ_CHECK(made, "cannot make the destination");
  const std::string path = root + "directory.txt";
  fuzz_write(path, data, size);
  stg = stg_class();
  stg.download_os = 3;
  app_done = 0;
  this_install_has_exes = 0;
  dest_dir_path = root + "dest/";

  fuzz_guard_arm("");
  int r = 0;
  try {
    r = read_directory(path, "Reading the directory");
  } catch (const fuzz_rejected&) {
    r = -1;
  }
  fuzz_guard_disarm();
  if (r == -1) return 0;
  if (r == 2) {
    FUZZ_CHECK(app_done == 1, "a refused directory must end the run");
    return 0;
  }
  FUZZ_CHECK(r == 3, "result " + std::to_string(r));
  FUZZ_CHECK(stg.down_req >= 0 && stg.disk_req >= 0, "negative totals");
  for (const file_history_struct& h : sim_info.files) {
    FUZZ_CHECK(!h.versions.empty(), "a history without versions");
    for (const file_version_struct& v : h.versions) {
      FUZZ_CHECK(v.path == h.versions.back().path, "one history, two paths");
      FUZZ_CHECK(v.use_type >= 0 && v.use_type <= 4, "use_type " + std::to_string(v.use_type));
      FUZZ_CHECK(v.os_type >= 0 && v.os_type <= 6, "os_type " + std::to_string(v.os_type));
      FUZZ_CHECK(v.down_size >= 0 && v.disk_size >= 0, "a negative size in " + v.path);
      FUZZ_CHECK(!path_has_no_file(v.path), "a folder kept as a file: " + v.path);
      std::string inside = v.path;
      trim_dest_folder(inside);
      FUZZ_CHECK(is_safe_relative_path(inside), "a path leaving the destination kept: " + v.path);
    }
    FUZZ_CHECK(h.versions.back().sig_have == "NONE", "a signature for a file the empty destination lacks");
  }
  return 0;
}
