// Where the log and the reports go on Linux: beside a program that runs from a
// folder its user may write, otherwise in the XDG state folder; the memory and
// crash reports beside the log, never in the current folder; an installed
// program started from a project folder leaves nothing there.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/plat_files.h"
#include "platform/plat_sys.h"
#include "shell/UTL_Debug.h"
#include "shell/UTL_memory.h"
#include "support/fs_helpers.h"

namespace {
// Sets or removes environment variables for one test, restoring them afterwards.
class scoped_env {
 public:
  void set(const char* name, const char* value) {
    if (!saved_.count(name)) saved_[name] = getenv(name) ? std::string(getenv(name)) : std::string("\x01");
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~scoped_env() {
    for (const auto& kv : saved_) {
      if (kv.second == "\x01") unsetenv(kv.first.c_str());
      else setenv(kv.first.c_str(), kv.second.c_str(), 1);
    }
  }

 private:
  std::map<std::string, std::string> saved_;
};
}  // namespace

TEST(LogFolder, BesideAProgramInAWritableFolderElseTheStateFolder) {
  TempDir t;
  make_dirs(t / "app");
  make_dirs(t / "prefix/bin");
  make_dirs(t / "home");
  struct {
    const char* program;     // the program's folder, below t
    const char* state_home;  // XDG_STATE_HOME ("T/" stands for t), null for none
    const char* expected;    // the log's folder, below t
  } cases[] = {
      {"app/", nullptr, "app/"},                                          // a build or unpacked folder
      {"prefix/bin/", nullptr, "home/.local/state/vantrel/"},             // installed: never beside itself
      {"prefix/bin/", "T/state", "state/vantrel/"},                       // $XDG_STATE_HOME
      {"prefix/bin/", "relative/state", "home/.local/state/vantrel/"},    // only an absolute one counts
      {"missing/", nullptr, "home/.local/state/vantrel/"},                // a folder that cannot be written
      {"app/", "T/state", "app/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + (c.state_home ? c.state_home : "(unset)"));
    scoped_env env;
    env.set("HOME", (t / "home").c_str());
    std::string state = c.state_home ? c.state_home : "";
    if (state.compare(0, 2, "T/") == 0) state = t / state.substr(2);
    env.set("XDG_STATE_HOME", c.state_home ? state.c_str() : nullptr);
    const std::string folder = PLAT_log_folder(t / c.program);
    EXPECT_EQ(t / c.expected, folder);
    EXPECT_EQ(2, PLAT_path_kind(folder)) << "the folder exists";
  }
  struct stat st;
  ASSERT_EQ(0, stat((t / "home/.local/state/vantrel").c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 0777) << "made private to the user";
  EXPECT_EQ(t / "app/", PLAT_report_folder(t / "app/")) << "the reports go beside the log";
}

// A folder the user may not write; as root (which may write anywhere) the check
// runs in a child that has become the unprivileged user "nobody".
TEST(LogFolderDeathTest, AFolderTheUserMayNotWrite) {
  TempDir t;
  make_dirs(t / "readonly");
  make_dirs(t / "home");
  chmod(t.path().c_str(), 0755);
  chmod((t / "readonly").c_str(), 0555);
  chmod((t / "home").c_str(), 0777);
  const std::string program = t / "readonly/", expected = t / "home/.local/state/vantrel/";
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        setenv("HOME", (t / "home").c_str(), 1);
        unsetenv("XDG_STATE_HOME");
        const std::string got = PLAT_log_folder(program);
        fprintf(stderr, "log folder %s\n", got.c_str());
        _exit(got == expected && PLAT_path_kind(got) == 2 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "log folder ");
}

TEST(Reports, GoBesideTheLogNotIntoTheCurrentFolder) {
  TempDir logs, cwd;
  char buf[4096];
  const std::string old_cwd = getcwd(buf, sizeof buf) ? buf : ".";
  ASSERT_EQ(0, chdir(cwd.path().c_str()));
  UTL_log_open(logs / "Log.txt");
  EXPECT_EQ(logs / "Log.txt", UTL_log_path());
  EXPECT_EQ(logs / "crash_log.txt", UTL_report_path("crash_log.txt"));
  first_dump = 1;
  dump_mem_stats("the test");
  UTL_log_close();
  EXPECT_EQ(0, chdir(old_cwd.c_str()));
  EXPECT_TRUE(file_exists(logs / "MemoryLog.txt"));
  EXPECT_TRUE(list_tree(cwd.path()).empty()) << list_tree(cwd.path())[0];
}

// The program as a package installs it, started from a project folder: --help
// and a headless run that finds no server leave their log in the state folder,
// and nothing in the project folder or beside the program.
TEST(InstalledProgram, LeavesNothingInTheCurrentFolder) {
  TempDir t;
  make_dirs(t / "usr/bin");
  make_dirs(t / "project");
  make_dirs(t / "home");
  ASSERT_EQ(0, run_command("cp " + shell_quote(std::string(VANTREL_BUILD_DIR) + "/vantrel-installer") + " " +
                           shell_quote(t / "usr/bin/")));
  const std::string run = "cd " + shell_quote(t / "project") + " && env -u XDG_STATE_HOME -u XDG_CONFIG_HOME HOME=" +
                          shell_quote(t / "home") + " TMPDIR=" + shell_quote(t / "home") + " " +
                          shell_quote(t / "usr/bin/vantrel-installer");
  std::string out;
  EXPECT_EQ(0, run_command(run + " --help", &out));
  EXPECT_EQ(0u, out.find("Usage: "));
  const std::string log = t / "home/.local/state/vantrel/Log.txt";
  EXPECT_NE(std::string::npos, read_file(log).find("\nLog file:'" + log + "'\n")) << read_file(log).substr(0, 2000);
  EXPECT_NE(0, run_command(run + " --headless --accept_licence --server_list=127.0.0.1:9 --timeout=1 " +
                           shell_quote(t / "dest") + " 2>/dev/null", &out));
  EXPECT_NE(std::string::npos, read_file(log).find("--server_list"));
  EXPECT_TRUE(list_tree(t / "project").empty()) << list_tree(t / "project")[0];
  EXPECT_EQ(std::vector<std::string>{"vantrel-installer"}, list_tree(t / "usr/bin"));
}
