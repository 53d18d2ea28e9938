// Fuzz target: zip extraction, as the transfer unpacks a downloaded archive over
// the destination. Nothing may be written outside the output folder, a refused
// archive writes nothing, and no partial file outlives the extraction.
//
// Input: byte 0 chooses the options (bit 0 a forced name for the first file,
// bit 1 an MD5 every member must have, which none has); the rest is the archive.
#include "files/IO_UTILS.h"
#include "fuzz_support.h"
#include "platform/plat_files.h"
#include "support/fs_helpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& root = fuzz_setup();
  if (size < 1) return 0;
  const bool force = data[0] & 1, with_sig = data[0] & 2;
  fuzz_clear_folder(root);
  const std::string archive = root + "in.zip", out = root + "out/";
  fuzz_write(archive, data + 1, size - 1);
  FUZZ_CHECK(PLAT_make_folder(out) == 0, "cannot make the output folder");
  const std::string impossible = "not an md5";
  std::string first = "forced.bin";

  fuzz_guard_arm(out);
  const int r = zip_to_file(archive, out, &first, force, with_sig ? &impossible : nullptr);
  fuzz_guard_disarm();

  // The archive's bytes as chars, so that names with bytes above 127 compare equal.
  const std::string stored_bytes((const char*)data + 1, size - 1);
  bool any_file = false;
  for (const std::string& e : list_tree(root)) {
    if (e == "in.zip" || e == "out/") continue;
    FUZZ_CHECK(e.compare(0, 4, "out/") == 0, "written outside the output folder: " + e);
    // A partial name is a leftover unless the archive itself stores a member so named.
    const size_t slash = e.find_last_of('/', e.size() - 2);
    const std::string stored = e.substr(4);
    const bool member = stored_bytes.find(stored) != std::string::npos;
    FUZZ_CHECK(member || !is_partial_name(e.substr(slash + 1)), "a partial file was left: " + e);
    if (e.back() != '/') any_file = true;
  }
  if (r == 20013) FUZZ_CHECK(list_tree(out).empty(), "a refused archive wrote something");
  if (r == 0 && with_sig) FUZZ_CHECK(!any_file, "a file without the wanted MD5 was kept");
  return 0;
}
