// Small helpers shared by the tests: temporary folders, whole-file reads and
// writes, running a command and capturing what it printed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A fresh empty folder, removed with everything in it when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // The folder's path, ending with "/".
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + rel; }

 private:
  std::string path_;
};

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
// Creates the folder and any missing parents.
void make_dirs(const std::string& path);
// `n` bytes from a fixed pseudo-random sequence chosen by `seed`.
std::string random_bytes(size_t n, unsigned seed);

// Runs a shell command; returns its exit status and puts its standard output in *out.
int run_command(const std::string& command, std::string* out = nullptr);
// The MD5 of a file as md5sum prints it ("" when md5sum fails).
std::string md5sum_of(const std::string& path);
// Quotes a string for the shell.
std::string shell_quote(const std::string& s);

// A file's modification time in the system's own units (nanoseconds on Linux,
// 100-nanosecond ticks on Windows), and setting it back to such a value exactly,
// as tools that keep times do.
int64_t file_mtime(const std::string& path);
void set_file_mtime(const std::string& path, int64_t mtime);

// A small tmpfs mounted over the folder `path` (which must exist) for the life of
// the object: a drive that fills up. `size` as mount's option has it ("1m").
// Needs root; mounted() is false when it could not be mounted.
class TmpfsMount {
 public:
  TmpfsMount(const std::string& path, const std::string& size);
  ~TmpfsMount();
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

// Every file below `root` (relative paths, sorted), for comparing trees; the
// installer's own folder ".vantrel/" at the top (its state file) is left out.
std::vector<std::string> list_tree(const std::string& root);

// A small tmpfs mounted on `folder` (made when missing) for the life of the
// object, for tests of a full disk; `size` as mount takes it ("1m"). mounted()
// is false where this system does not let the test mount one (not root).
class ScopedTmpfs {
 public:
  ScopedTmpfs(const std::string& folder, const std::string& size);
  ~ScopedTmpfs();
  ScopedTmpfs(const ScopedTmpfs&) = delete;
  ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_ = false;
};
