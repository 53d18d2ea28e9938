// File and folder services of the operating system, behind one small interface.
// The modules above (files/, installer/) never call the system directly; every
// function here returns 0 on success or the system's own error code (errno on
// POSIX, the last-error value on Windows), which error_str() turns into text.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// System error codes the callers test for by meaning.
extern const int PLAT_ERR_NOT_FOUND;   // no such file
extern const int PLAT_ERR_EXISTS;      // the file or folder already exists
extern const int PLAT_ERR_NOT_EMPTY;   // a folder still holds entries

// 1 when this system treats "\" and ":" as folder separators and drive prefixes
// (Windows); 0 when they are ordinary file-name characters (POSIX).
int PLAT_windows_paths();

// Deletes a file. A folder is not removed by this call.
int PLAT_delete_file(const std::string& path);
// Removes a folder, which must be empty. `path` has no trailing "/".
int PLAT_remove_folder(const std::string& path);
// Creates one folder level; the parent must exist. An existing folder gives
// PLAT_ERR_EXISTS. `path` has no trailing "/".
int PLAT_make_folder(const std::string& path);
// Moves `from` to `to`, replacing a file at `to` (atomically where the system can).
int PLAT_replace_file(const std::string& from, const std::string& to);
// Moves `from` to `to`; fails with PLAT_ERR_EXISTS when `to` exists already.
int PLAT_rename_noreplace(const std::string& from, const std::string& to);

// Read-only state: *is_readonly is 1 when the owner may not write the file.
int PLAT_get_readonly(const std::string& path, int* is_readonly);
// Makes a file writable again for its owner.
int PLAT_clear_readonly(const std::string& path);
// Marks a file as a program the user may run (no-op where that has no meaning).
int PLAT_set_executable(const std::string& path);
// 1 when the regular file at `path` may be run (Windows: never, a program is
// known by its name); 0 otherwise or when it cannot be told.
int PLAT_is_executable(const std::string& path);

// What is at `path`: 0 nothing (or unreadable), 1 a file, 2 a folder.
int PLAT_path_kind(const std::string& path);
// Size of a file in bytes; -1 when it cannot be read.
int64_t PLAT_file_size(const std::string& path);
// Opens `path` for writing at byte `offset`, creating it when missing; with
// `truncate` its old content goes, else every byte not written stays. Returns the
// stream, or null with the system code in *err.
FILE* PLAT_open_write_at(const std::string& path, int64_t offset, int truncate, int* err);
// Cuts a file to `size` bytes (or extends it with zero bytes). Returns 0 or a code.
int PLAT_truncate_file(const std::string& path, int64_t size);

struct PLAT_dir_entry {
  std::string name;  // the entry's own name, without its folder
  int is_folder;     // 1 folder, 0 anything else
};
// Lists a folder (`path` ends with "/"), without "." and "..". Order is the system's.
int PLAT_list_folder(const std::string& path, std::vector<PLAT_dir_entry>& out);

// A read-only view of a whole file.
struct PLAT_mapping {
  unsigned char* base = nullptr;  // first byte; null when nothing is mapped
  uint64_t size = 0;              // bytes in the view
  intptr_t file = -1;             // the open file
  intptr_t map = -1;              // the mapping object, where the system has one
};
// Maps `path` read-only. Returns 0 with the view in `m`; PLAT_ERR_NOT_FOUND or the
// system code when the file cannot be opened; for a zero-length file, 0 with a
// null base. `*open_ok` tells whether the open succeeded (a failure after it is a
// mapping failure, reported differently by the caller).
int PLAT_map_file(const std::string& path, PLAT_mapping& m, int* open_ok);
void PLAT_unmap_file(PLAT_mapping& m);

// The system's sentence for an error code, or an empty string when it has none.
std::string PLAT_error_text(int code);
// The last error of the calling thread as a system code (errno on POSIX).
int PLAT_last_error();

// What tells whether a file changed since its signature was taken, without
// reading it: its size, times and identity.
struct PLAT_file_stat {
  int64_t size = -1;     // bytes
  int64_t mtime_ns = 0;  // last write of the content, nanoseconds since 1970
  int64_t ctime_ns = 0;  // last change of the content or of the file's record (name,
                         // mode, times): a modification time set back leaves this new
  uint64_t inode = 0;    // the file's number on its volume (Windows: the file index)
  uint64_t device = 0;   // the volume (Windows: its serial number)
};
// The stat data of the regular file at `path`, following a symbolic link. Returns
// 0; PLAT_ERR_NOT_FOUND when nothing is there; the system's code for a folder or
// anything else that is not a regular file.
int PLAT_stat_file(const std::string& path, PLAT_file_stat* out);

// Reading a file in pieces: open it, read until 0, close it.
int PLAT_open_read(const std::string& path, intptr_t* file);
// Reads up to `n` bytes at the file's position: the count, 0 at the end, -1 on an
// error (PLAT_last_error). With `cached_only`, the read takes only what the system
// holds in memory and returns -2 instead of waiting for the disk; where the system
// cannot tell, it always returns -2 then, so the caller treats it as a disk read.
int64_t PLAT_read(intptr_t file, void* buf, size_t n, int cached_only);
// Reads up to `n` bytes at `offset` of a file PLAT_open_read opened, whatever its
// position: the count (less only at the end), or -1 on an error (PLAT_last_error).
int64_t PLAT_read_at(intptr_t file, int64_t offset, void* buf, size_t n);
void PLAT_close(intptr_t file);

// Writes what the system holds of a file (its data and record), or of a folder
// (its entries, so that a rename inside it lasts), through to the disk. Folders
// are a no-op where the system keeps their entries durable itself.
int PLAT_flush_to_disk(const std::string& path);

// 1 when a file's signature is best computed from a mapping of the whole file
// (Windows), 0 when reading it in large pieces is faster (Linux, where setting up
// the page tables of a large mapping costs more than copying from the cache).
int PLAT_hash_from_mapping();
