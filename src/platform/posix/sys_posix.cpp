// The running program on Linux.
#include "platform/plat_sys.h"

#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mntent.h>
#include <pwd.h>
#include <set>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

std::string PLAT_program_file() {
  char buf[PATH_MAX + 1];
  ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
  if (n <= 0) return std::string();
  return std::string(buf, (size_t)n);
}

extern char** environ;

int PLAT_open_url(const std::string& url) {
  // Not waited for: xdg-open may run as long as the browser starts up.
  pid_t pid;
  const char* argv[] = {"xdg-open", url.c_str(), nullptr};
  int rc = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, (char* const*)argv, environ);
  return rc;
}

static std::string with_slash(std::string p) {
  if (!p.empty() && p.back() != '/') p += '/';
  return p;
}

static std::string home_folder() {
  const char* home = getenv("HOME");
  if (home && *home) return with_slash(home);
  struct passwd* pw = getpwuid(getuid());
  return pw && pw->pw_dir ? with_slash(pw->pw_dir) : std::string();
}

static bool is_folder(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// XDG_DESKTOP_DIR from the environment or from user-dirs.dirs, else ~/Desktop.
std::string PLAT_desktop_folder() {
  const std::string home = home_folder();
  if (const char* d = getenv("XDG_DESKTOP_DIR"))
    if (*d) return with_slash(d);
  const char* cfg = getenv("XDG_CONFIG_HOME");
  std::string dirs = (cfg && *cfg ? with_slash(cfg) : home + ".config/") + "user-dirs.dirs";
  if (FILE* f = fopen(dirs.c_str(), "r")) {
    char line[1024];
    std::string found;
    while (fgets(line, sizeof line, f)) {
      const char* key = "XDG_DESKTOP_DIR=\"";
      if (strncmp(line, key, strlen(key)) != 0) continue;
      std::string v = line + strlen(key);
      v = v.substr(0, v.find('"'));
      if (v.rfind("$HOME/", 0) == 0) v = home + v.substr(6);
      found = v;
    }
    fclose(f);
    if (!found.empty()) return with_slash(found);
  }
  return home.empty() ? std::string() : home + "Desktop/";
}

std::string PLAT_apps_folder() { return home_folder(); }

std::string PLAT_temp_folder() {
  const char* t = getenv("TMPDIR");
  if (t && *t && is_folder(t)) return with_slash(t);
  return "/tmp/";
}

std::string PLAT_settings_folder() {
  const char* cfg = getenv("XDG_CONFIG_HOME");
  std::string base = cfg && *cfg ? with_slash(cfg) : home_folder() + ".config/";
  if (base == ".config/") return std::string();
  mkdir(base.c_str(), 0700);
  std::string folder = base + "vantrel/";
  mkdir(folder.c_str(), 0700);
  return folder;
}

// Makes each missing folder of `folder` (ending with "/"), private to the user
// as the base directory rules ask. A failure shows when the log cannot be opened.
static void make_folders(const std::string& folder) {
  for (size_t at = folder.find('/', 1); at != std::string::npos; at = folder.find('/', at + 1))
    mkdir(folder.substr(0, at).c_str(), 0700);
}

// The last component of a folder path ending with "/".
static std::string last_component(const std::string& folder) {
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  size_t slash = f.rfind('/');
  return slash == std::string::npos ? f : f.substr(slash + 1);
}

std::string PLAT_log_folder(const std::string& program_folder) {
  // An installed program (/usr/bin, /usr/local/bin, ~/.local/bin) writes nothing
  // beside itself, not even when it could (run by root); a program in its build
  // or unpacked folder keeps its log there, where its user looks for it.
  if (!program_folder.empty() && last_component(program_folder) != "bin" &&
      access(program_folder.c_str(), W_OK) == 0)
    return program_folder;
  // $XDG_STATE_HOME counts only as an absolute path; else ~/.local/state.
  const char* state = getenv("XDG_STATE_HOME");
  std::string base;
  if (state && state[0] == '/') base = with_slash(state);
  else if (!home_folder().empty()) base = home_folder() + ".local/state/";
  else return program_folder;  // a user without a home: nowhere better to try
  const std::string folder = base + "vantrel/";
  make_folders(folder);
  return folder;
}

std::string PLAT_report_folder(const std::string& log_folder) { return log_folder; }

int PLAT_install_at_drive_root() { return 0; }

// The nearest existing folder or file at or above `path` (a destination that does
// not exist yet will be created on that one's file system), with its stat.
static int nearest_existing(const std::string& path, std::string* found, struct stat* st) {
  std::string p = path;
  while (!p.empty()) {
    if (stat(p.c_str(), st) == 0) {
      *found = p;
      return 0;
    }
    if (errno != ENOENT && errno != ENOTDIR) return errno;
    if (p == "/") break;
    if (p.back() == '/') p.pop_back();
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) break;
    p = p.substr(0, slash + 1);
  }
  return ENOENT;
}

int PLAT_free_space(const std::string& path, unsigned long long* bytes) {
  std::string p;
  struct stat st;
  if (int err = nearest_existing(path, &p, &st)) return err;
  struct statvfs vfs;
  if (statvfs(p.c_str(), &vfs) != 0) return errno;
  *bytes = (unsigned long long)vfs.f_bavail * (unsigned long long)vfs.f_frsize;
  return 0;
}

int PLAT_volume_of(const std::string& path, std::string* root, uint64_t* id) {
  std::string p;
  struct stat st;
  if (int err = nearest_existing(path, &p, &st)) return err;
  char real[PATH_MAX];
  if (!realpath(p.c_str(), real)) return errno;
  // The mount point is the highest folder still on the same device.
  std::string top = real;
  if (!S_ISDIR(st.st_mode)) top = top.substr(0, top.rfind('/') + 1);
  while (top.size() > 1) {
    std::string parent = top.back() == '/' ? top.substr(0, top.size() - 1) : top;
    parent = parent.substr(0, parent.rfind('/') + 1);
    struct stat pst;
    if (parent.empty() || stat(parent.c_str(), &pst) != 0 || pst.st_dev != st.st_dev) break;
    top = parent;
  }
  *root = with_slash(top);
  *id = (uint64_t)st.st_dev;
  return 0;
}

// Where the block devices' properties are read ("/sys"; tests give a tree of their own).
std::string plat_sysfs_root = "/sys";

int PLAT_is_rotational_disk(const std::string& path) {
  std::string p;
  struct stat st;
  if (nearest_existing(path, &p, &st) != 0) return 0;
  // Device 0 is no disk (tmpfs, network and layered file systems): nothing to tell.
  if (major(st.st_dev) == 0) return 0;
  const std::string dev = plat_sysfs_root + "/dev/block/" + std::to_string(major(st.st_dev)) + ":" +
                          std::to_string(minor(st.st_dev));
  // A partition has no queue of its own; its disk (the folder above) has.
  for (const std::string& queue : {dev + "/queue/rotational", dev + "/../queue/rotational"}) {
    if (FILE* f = fopen(queue.c_str(), "r")) {
      int c = fgetc(f);
      fclose(f);
      return c == '1' ? 1 : 0;
    }
  }
  return 0;
}

std::vector<std::string> PLAT_removable_media_roots() {
  std::set<std::string> roots;
  if (FILE* m = setmntent("/proc/mounts", "r")) {
    while (struct mntent* e = getmntent(m)) {
      std::string dir = e->mnt_dir, type = e->mnt_type;
      if (type == "iso9660" || type == "udf" || dir.rfind("/media/", 0) == 0 || dir.rfind("/run/media/", 0) == 0)
        roots.insert(with_slash(dir));
    }
    endmntent(m);
  }
  return std::vector<std::string>(roots.begin(), roots.end());
}
int PLAT_download_os() { return 3; }


int PLAT_is_terminal(int stream) { return isatty(stream) ? 1 : 0; }

int PLAT_terminal_width() {
  struct winsize ws;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

static volatile sig_atomic_t s_interrupts = 0;

static void on_interrupt(int) {
  if (s_interrupts > 0) _exit(2);
  s_interrupts = s_interrupts + 1;
}

void PLAT_catch_interrupts() {
  struct sigaction a;
  memset(&a, 0, sizeof a);
  a.sa_handler = on_interrupt;
  sigemptyset(&a.sa_mask);
  sigaction(SIGINT, &a, nullptr);
  sigaction(SIGTERM, &a, nullptr);
}

int PLAT_interrupts() { return (int)s_interrupts; }
