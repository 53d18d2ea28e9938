// Fuzz target: the preferences reader, on the file as the program finds it in
// the settings folder at start-up. Whatever the file holds, the settings it
// yields must be ones the rest of the program can use as they are.
#include <cstdlib>

#include "fuzz_support.h"
#include "installer/main.h"
#include "installer/pref.h"
#include "net/http.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& root = fuzz_setup();
  static const std::string file = [&] {
    setenv("XDG_CONFIG_HOME", (root + "config").c_str(), 1);
    return pref_file_path();  // makes the settings folder
  }();
  fuzz_write(file, data, size);
  stg = stg_class();
  stg.rename_folder = 1;
  dest_dir_path = root + "dest/";
  http.ProxyHost.clear();
  http.ProxyPort_str.clear();
  http.ProxyPort_int = 0;

  fuzz_guard_arm(root + "config/");
  pref.IO_set(11, 0);
  fuzz_guard_disarm();

  FUZZ_CHECK(stg.stream_count >= 0 && stg.stream_count <= 4, "stream count " + std::to_string(stg.stream_count));
  // Files are placed at dest_dir_path + their path: without its separator they
  // would land beside the folder.
  FUZZ_CHECK(dest_dir_path.empty() || dest_dir_path.back() == '/', "destination '" + dest_dir_path + "'");
  return 0;
}
