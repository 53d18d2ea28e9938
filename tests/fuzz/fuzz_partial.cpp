// Fuzz target: the state of a partial download, as the next run reads it beside
// the partial archive it describes. An accepted state must describe pieces that
// cover an archive in order, from its first byte, no piece holding more than
// its length and none beyond the size the directory allows.
#include "fuzz_support.h"
#include "installer/fetch.h"
#include "installer/main.h"
#include "installer/utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& root = fuzz_setup();
  temp_path = root;
  file_version_struct v;
  v.path = "Vantrel/Resources/big.dat";
  v.sig_want = "0123456789abcdef0123456789abcdef";
  v.down_kb = 5000;
  const std::string partial = partial_archive_for(v);
  fetch_class f;
  fuzz_guard_arm(root);
  fetch_open(f, 0, v);  // makes the folder; nothing held yet
  fuzz_write(partial, (const uint8_t*)"0123456789", 10);
  fuzz_write(partial + ".state", data, size);
  fetch_open(f, 0, v);
  fuzz_guard_disarm();

  FUZZ_CHECK(!f.pieces.empty() && f.pieces[0].start == 0, "the pieces do not start at the first byte");
  for (size_t i = 0; i < f.pieces.size(); i++) {
    const fetch_piece& p = f.pieces[i];
    const bool last = i + 1 == f.pieces.size();
    FUZZ_CHECK(p.done >= 0, "a piece holds a negative count");
    FUZZ_CHECK(last || p.end == f.pieces[i + 1].start, "pieces with a gap or an overlap");
    FUZZ_CHECK(p.end < 0 ? last : p.done <= p.end - p.start, "a piece holds more than its length");
  }
  FUZZ_CHECK(f.total <= f.cap, "a total above the directory's size");
  FUZZ_CHECK(f.bytes_held() <= (f.total >= 0 ? f.total : f.cap), "more bytes held than the archive has");
  return 0;
}
