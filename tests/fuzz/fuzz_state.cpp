// Fuzz target: the destination's state file reader. An accepted file must be
// one the writer could have made: written again and read back it gives the same
// content, and every path it names stays inside the destination.
#include "files/IO_UTILS.h"
#include "fuzz_support.h"
#include "installer/state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& root = fuzz_setup();
  const std::string file = root + "state";
  fuzz_write(file, data, size);
  state_file s;
  fuzz_guard_arm(root);
  const int ok = state_read(file, &s);
  fuzz_guard_disarm();
  if (!ok) {
    FUZZ_CHECK(s.entries.empty() && s.release.empty(), "a refused file left content behind");
    return 0;
  }
  for (const state_entry& e : s.entries) {
    FUZZ_CHECK(is_safe_relative_path(e.path), "an unsafe path '" + e.path + "'");
    FUZZ_CHECK(e.md5.size() == 32, "an MD5 of " + std::to_string(e.md5.size()) + " characters");
  }
  const std::string again = root + "state.again";
  FUZZ_CHECK(state_write(again, s) == 0, "an accepted state could not be written");
  state_file back;
  FUZZ_CHECK(state_read(again, &back) == 1, "a written state is refused");
  FUZZ_CHECK(back.release == s.release && back.serial == s.serial && back.entries.size() == s.entries.size(),
             "a written state reads back otherwise");
  return 0;
}
