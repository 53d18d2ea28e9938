// The fuzz targets' shared scratch folder, write guard and alert routing.
#include "fuzz_support.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/hl_alert.h"
#include "support/fs_helpers.h"

namespace fs = std::filesystem;

static bool s_armed = false;    // the guard checks the project's calls
static std::string s_allowed;   // below this folder they may change things

static void on_alert(int, const std::string& s1, const std::string&, const std::string&, const std::string& s4,
                     int type, const char*, int) {
  if (type == t_exit) throw fuzz_rejected(s1 + " / " + s4);
}

static void no_browser(const std::string&) {}

static TempDir* s_scratch = nullptr;

const std::string& fuzz_setup() {
  if (!s_scratch) {
    g_alert_intercept = on_alert;
    g_go_to_url_intercept = no_browser;
    s_scratch = new TempDir();
    // Removed at a normal exit; a finding aborts and leaves it to be looked at.
    atexit([] { delete s_scratch; });
  }
  return s_scratch->path();
}

void fuzz_fail(const std::string& message) {
  s_armed = false;  // libFuzzer writes the input out after the abort
  fprintf(stderr, "\nFUZZ INVARIANT FAILED: %s\n", message.c_str());
  fflush(stderr);
  abort();
}

void fuzz_clear_folder(const std::string& folder) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) fs::remove_all(e.path(), ec);
}

void fuzz_write(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f || (size && fwrite(data, 1, size, f) != size) || fclose(f) != 0) fuzz_fail("cannot write " + path);
}

// ---------------------------------------------------------------- the guard

void fuzz_guard_arm(const std::string& allowed) {
  s_allowed = allowed;
  s_armed = true;
}
void fuzz_guard_disarm() { s_armed = false; }

// Inside the allowed folder: an absolute path below it with no ".." component
// (no symbolic links can be made there, so the text decides).
static bool inside_allowed(const char* path) {
  if (!path || s_allowed.empty()) return false;
  const std::string p = path;
  if (p.compare(0, s_allowed.size(), s_allowed) != 0) return false;
  size_t start = s_allowed.size();
  while (start <= p.size()) {
    size_t end = p.find('/', start);
    if (end == std::string::npos) end = p.size();
    if (p.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

static void guard(const char* what, const char* path) {
  if (!s_armed || inside_allowed(path)) return;
  fuzz_fail(std::string(what) + " outside " + (s_allowed.empty() ? "(nothing allowed)" : s_allowed) + ": " +
            (path ? path : "(null)"));
}

static bool writes(const char* mode) {
  return mode && (strchr(mode, 'w') || strchr(mode, 'a') || strchr(mode, '+'));
}

extern "C" {
FILE* __real_fopen(const char* path, const char* mode);
int __real_open(const char* path, int flags, ...);
int __real_mkdir(const char* path, mode_t mode);
int __real_rename(const char* from, const char* to);
int __real_unlink(const char* path);
int __real_rmdir(const char* path);
int __real_chmod(const char* path, mode_t mode);

FILE* __wrap_fopen(const char* path, const char* mode) {
  if (writes(mode)) guard("fopen for writing", path);
  return __real_fopen(path, mode);
}
int __wrap_open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & O_CREAT) {
    va_list ap;
    va_start(ap, flags);
    mode = (mode_t)va_arg(ap, int);
    va_end(ap);
  }
  if (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) guard("open for writing", path);
  return __real_open(path, flags, mode);
}
int __wrap_mkdir(const char* path, mode_t mode) {
  guard("mkdir", path);
  return __real_mkdir(path, mode);
}
int __wrap_rename(const char* from, const char* to) {
  guard("rename from", from);
  guard("rename to", to);
  return __real_rename(from, to);
}
int __wrap_unlink(const char* path) {
  guard("unlink", path);
  return __real_unlink(path);
}
int __wrap_rmdir(const char* path) {
  guard("rmdir", path);
  return __real_rmdir(path);
}
int __wrap_chmod(const char* path, mode_t mode) {
  guard("chmod", path);
  return __real_chmod(path, mode);
}
}
