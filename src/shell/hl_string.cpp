// String helpers.
#include "shell/hl_string.h"

#include <cstring>

#include "shell/hl_alert.h"

void check_len(const char* s) {
  if (strlen(s) >= 500) __DOVAVI_alert(0, "String too long!", s, "", "", t_exit, "hl_string", 136);
}

bool parse_size_text(const std::string& text, int64_t* out) {
  if (text.empty()) return false;
  int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    if (n > (((int64_t)1 << 62) - 9) / 10) return false;
    n = n * 10 + (c - '0');
  }
  *out = n;
  return true;
}
