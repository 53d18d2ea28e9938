// Fuzz target: the mapped reader's header check and the text-reading steps every
// reader of the program's files is built from. The cursor never leaves the
// mapped bytes, every step of a reading loop moves it, a header is accepted only
// with a listed version, and a number too large for an int is not wrapped.
//
// Input: byte 0 chooses binary (bit 0) or text and the keyword (bits 1-2); the
// rest is the file.
#include <climits>
#include <cstdlib>

#include "files/xmap.h"
#include "fuzz_support.h"

static const int kVersions[] = {820, 840, 900, 9001, 0};
static const char* const kKeywords[] = {nullptr, "SERVERS", "INSTALLER", "I"};

static void check_cursor(const xmap_class& m) {
  FUZZ_CHECK(m.mCrt >= m.mBegin && m.mCrt <= m.mEnd, "the cursor left the mapped bytes");
}

// The number a token of an optional "-", an optional "+" and decimal digits
// stands for, limited to the int range; false for any other token.
static bool token_value(const std::string& t, long long& value) {
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && t[i] == '-') negative = true, i++;
  if (i < t.size() && t[i] == '+') i++;
  if (i == t.size()) return false;
  long long v = 0;
  for (; i < t.size(); i++) {
    if (t[i] < '0' || t[i] > '9') return false;
    if (v < INT_MAX) v = v * 10 + (t[i] - '0');
  }
  if (v > INT_MAX) v = INT_MAX;
  value = negative ? -v : v;
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz_setup() + "file";
  if (size < 1) return 0;
  const int type = (data[0] & 1) ? 10000 : 10001;
  const char* keyword = kKeywords[(data[0] >> 1) & 3];
  fuzz_write(path, data + 1, size - 1);

  fuzz_guard_arm("");
  xmap_class m(path);
  std::string rest;
  const int version = m.check_file(type, kVersions, keyword, &rest);
  check_cursor(m);
  bool listed = version == 0;
  for (const int* v = kVersions; *v; v++) listed = listed || version == *v;
  FUZZ_CHECK(listed, "accepted version " + std::to_string(version));
  if (!m.mBegin) {
    fuzz_guard_disarm();
    return 0;
  }

  // The shape of every reader: skip to a line, look for a keyword, read fields.
  while (true) {
    m.skip_line_ends();
    check_cursor(m);
    if (m.at_end()) break;
    const unsigned char* before = m.mCrt;
    m.take_keyword("FILE", false);
    check_cursor(m);
    m.skip_blanks();
    const unsigned char* start = m.mCrt;
    const int n = m.read_int();
    check_cursor(m);
    long long expected = 0;
    if (token_value(std::string((const char*)start, (size_t)(m.mCrt - start)), expected))
      FUZZ_CHECK(n == expected, "read " + std::to_string(n) + " for " + std::to_string(expected));
    m.read_word();
    check_cursor(m);
    m.read_rest_of_line();
    check_cursor(m);
    m.skip_to_eol();
    check_cursor(m);
    FUZZ_CHECK(m.mCrt > before || m.at_end(), "a reading step did not move");
  }
  fuzz_guard_disarm();
  return 0;
}
