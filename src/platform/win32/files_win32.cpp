// Win32 file services: the ANSI calls of the system, GetLastError as the error
// code (2 not found, 5 access denied, 145 folder not empty, 183 already exists).
// The program's paths ("C:\a/b/c") reach the system as they are: it takes "/"
// as a separator as well as "\".
#include "platform/plat_files.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>

const int PLAT_ERR_NOT_FOUND = ERROR_FILE_NOT_FOUND;   // 2
const int PLAT_ERR_EXISTS = ERROR_ALREADY_EXISTS;      // 183
const int PLAT_ERR_NOT_EMPTY = ERROR_DIR_NOT_EMPTY;    // 145

int PLAT_windows_paths() { return 1; }

static int result_of(BOOL ok) { return ok ? 0 : (int)GetLastError(); }

int PLAT_delete_file(const std::string& path) { return result_of(DeleteFileA(path.c_str())); }

int PLAT_remove_folder(const std::string& path) { return result_of(RemoveDirectoryA(path.c_str())); }

int PLAT_make_folder(const std::string& path) { return result_of(CreateDirectoryA(path.c_str(), nullptr)); }

int PLAT_replace_file(const std::string& from, const std::string& to) {
  return result_of(MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING));
}

int PLAT_rename_noreplace(const std::string& from, const std::string& to) {
  // MoveFile never replaces: an existing `to` gives ERROR_ALREADY_EXISTS.
  return result_of(MoveFileA(from.c_str(), to.c_str()));
}

int PLAT_get_readonly(const std::string& path, int* is_readonly) {
  DWORD attr = GetFileAttributesA(path.c_str());
  if (attr == INVALID_FILE_ATTRIBUTES) return (int)GetLastError();
  *is_readonly = (attr & FILE_ATTRIBUTE_READONLY) ? 1 : 0;
  return 0;
}

int PLAT_clear_readonly(const std::string& path) {
  DWORD attr = GetFileAttributesA(path.c_str());
  if (attr == INVALID_FILE_ATTRIBUTES) return (int)GetLastError();
  return result_of(SetFileAttributesA(path.c_str(), attr & ~(DWORD)FILE_ATTRIBUTE_READONLY));
}

int PLAT_is_executable(const std::string&) { return 0; }

int PLAT_set_executable(const std::string& path) {
  // Windows runs a program by its name; there is no mode to set.
  return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES ? (int)GetLastError() : 0;
}

int PLAT_path_kind(const std::string& path) {
  DWORD attr = GetFileAttributesA(path.c_str());
  if (attr == INVALID_FILE_ATTRIBUTES) return 0;
  return (attr & FILE_ATTRIBUTE_DIRECTORY) ? 2 : 1;
}

FILE* PLAT_open_write_at(const std::string& path, int64_t offset, int truncate, int* err) {
  FILE* f = fopen(path.c_str(), truncate ? "w+b" : "r+b");
  if (!f && !truncate && errno == ENOENT) f = fopen(path.c_str(), "w+b");
  if (!f) {
    *err = (int)GetLastError();
    return nullptr;
  }
  if (_fseeki64(f, offset, SEEK_SET) != 0) {
    *err = (int)GetLastError();
    fclose(f);
    return nullptr;
  }
  return f;
}

int PLAT_truncate_file(const std::string& path, int64_t size) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return (int)GetLastError();
  LARGE_INTEGER at;
  at.QuadPart = size;
  int rc = SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h) ? 0 : (int)GetLastError();
  CloseHandle(h);
  return rc;
}

int64_t PLAT_file_size(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
  return ((int64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow;
}

// FILETIME counts 100 ns from 1601; the program's times count nanoseconds from 1970.
static int64_t nanoseconds(int64_t filetime) { return (filetime - 116444736000000000LL) * 100; }
static int64_t nanoseconds(const FILETIME& t) {
  return nanoseconds(((int64_t)t.dwHighDateTime << 32) | t.dwLowDateTime);
}

int PLAT_stat_file(const std::string& path, PLAT_file_stat* out) {
  // Opened for its attributes only, sharing everything: a file another program
  // holds open can still be examined.
  HANDLE h = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return (int)GetLastError();
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) {
    int err = (int)GetLastError();
    CloseHandle(h);
    return err;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    CloseHandle(h);
    return ERROR_DIRECTORY;
  }
  out->size = ((int64_t)info.nFileSizeHigh << 32) | info.nFileSizeLow;
  out->mtime_ns = nanoseconds(info.ftLastWriteTime);
  out->inode = ((uint64_t)info.nFileIndexHigh << 32) | info.nFileIndexLow;
  out->device = info.dwVolumeSerialNumber;
  // The change time (the record's last change) is not in the handle information.
  FILE_BASIC_INFO basic;
  if (GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
    out->ctime_ns = nanoseconds(basic.ChangeTime.QuadPart);
  else
    out->ctime_ns = out->mtime_ns;
  CloseHandle(h);
  return 0;
}

int PLAT_open_read(const std::string& path, intptr_t* file) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return (int)GetLastError();
  *file = (intptr_t)h;
  return 0;
}

int64_t PLAT_read(intptr_t file, void* buf, size_t n, int cached_only) {
  // Windows cannot say whether a read would wait for the disk.
  if (cached_only) return -2;
  DWORD got = 0;
  if (n > 0x40000000) n = 0x40000000;
  if (!ReadFile((HANDLE)file, buf, (DWORD)n, &got, nullptr)) return -1;
  return got;
}

int64_t PLAT_read_at(intptr_t file, int64_t offset, void* buf, size_t n) {
  size_t got = 0;
  while (got < n) {
    OVERLAPPED at = {};
    const uint64_t where = (uint64_t)offset + got;
    at.Offset = (DWORD)(where & 0xffffffffu);
    at.OffsetHigh = (DWORD)(where >> 32);
    DWORD step = 0;
    const size_t want = n - got > 0x40000000 ? 0x40000000 : n - got;
    if (!ReadFile((HANDLE)file, (char*)buf + got, (DWORD)want, &step, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return -1;
    }
    if (step == 0) break;
    got += step;
  }
  return (int64_t)got;
}

void PLAT_close(intptr_t file) { CloseHandle((HANDLE)file); }

int PLAT_flush_to_disk(const std::string& path) {
  // Windows keeps a folder's entries durable itself; only files are flushed.
  DWORD attr = GetFileAttributesA(path.c_str());
  if (attr == INVALID_FILE_ATTRIBUTES) return (int)GetLastError();
  if (attr & FILE_ATTRIBUTE_DIRECTORY) return 0;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return (int)GetLastError();
  int err = result_of(FlushFileBuffers(h));
  CloseHandle(h);
  return err;
}

int PLAT_list_folder(const std::string& path, std::vector<PLAT_dir_entry>& out) {
  out.clear();
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((path + "*.*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    // An existing empty folder (a drive root has not even "." and "..").
    return err == ERROR_FILE_NOT_FOUND ? 0 : (int)err;
  }
  do {
    if (strcmp(fd.cFileName, ".") == 0 || strcmp(fd.cFileName, "..") == 0) continue;
    out.push_back(PLAT_dir_entry{fd.cFileName, (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0});
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  return 0;
}

int PLAT_map_file(const std::string& path, PLAT_mapping& m, int* open_ok) {
  m = PLAT_mapping();
  *open_ok = 0;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return (int)GetLastError();
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) {
    int err = (int)GetLastError();
    CloseHandle(file);
    return err;
  }
  if (size.QuadPart == 0) {  // a zero-length file cannot be mapped: it reads as missing
    CloseHandle(file);
    *open_ok = 1;
    return 0;
  }
  HANDLE map = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!map) {
    int err = (int)GetLastError();
    CloseHandle(file);
    return err;
  }
  // From here a failure is one of memory, not of the file.
  *open_ok = 1;
  void* view = MapViewOfFile(map, FILE_MAP_READ, 0, 0, 0);
  if (!view) {
    int err = (int)GetLastError();
    CloseHandle(map);
    CloseHandle(file);
    return err;
  }
  m.base = (unsigned char*)view;
  m.size = (uint64_t)size.QuadPart;
  m.file = (intptr_t)file;
  m.map = (intptr_t)map;
  return 0;
}

void PLAT_unmap_file(PLAT_mapping& m) {
  if (m.base) UnmapViewOfFile(m.base);
  if (m.map != -1 && m.map != 0) CloseHandle((HANDLE)m.map);
  if (m.file != -1 && m.file != 0) CloseHandle((HANDLE)m.file);
  m = PLAT_mapping();
}

std::string PLAT_error_text(int code) {
  if (code <= 0) return std::string();
  char buf[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, (DWORD)code,
                           MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buf, sizeof buf, nullptr);
  // The system's sentences end with a line break, which has no place in an alert line.
  while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r' || buf[n - 1] == ' ')) n--;
  return std::string(buf, n);
}

int PLAT_last_error() { return (int)GetLastError(); }

int PLAT_hash_from_mapping() { return 1; }
