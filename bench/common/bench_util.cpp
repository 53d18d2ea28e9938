// Shared helpers of the benchmarks.
#include "bench_util.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

double bench_now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

int bench_run(const std::string& command, double* seconds, long* peak_rss_bytes) {
  // A forked child's peak counts the pages of this process it held until its
  // exec, so a large benchmark would be charged to the command: /usr/bin/time,
  // a small process of its own, measures the command instead.
  char report[] = "/tmp/vantrel-bench-rss-XXXXXX";
  int report_fd = -1;
  if (peak_rss_bytes) {
    report_fd = mkstemp(report);
    if (report_fd >= 0) close(report_fd);
  }
  std::string quoted = "'";
  for (char c : command) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  const std::string run =
      report_fd >= 0 ? "/usr/bin/time -f %M -o " + std::string(report) + " /bin/sh -c " + quoted : command;
  double t0 = bench_now();
  pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", run.c_str(), (char*)nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (seconds) *seconds = bench_now() - t0;
  if (peak_rss_bytes) {
    *peak_rss_bytes = 0;
    // The last line holds the figure in kilobytes (a failed command's status comes first).
    if (FILE* f = report_fd >= 0 ? fopen(report, "r") : nullptr) {
      char line[256];
      long kb = 0;
      while (fgets(line, sizeof line, f)) kb = atol(line);
      fclose(f);
      *peak_rss_bytes = kb * 1024L;
    }
    if (report_fd >= 0) unlink(report);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void bench_print(const std::string& name, double ours, double peer, const std::string& unit, bool higher_is_better) {
  double ratio = higher_is_better ? ours / peer : peer / ours;
  printf("BENCH %s ours=%.2f%s peer=%.2f%s ratio=%.3f\n", name.c_str(), ours, unit.c_str(), peer, unit.c_str(), ratio);
  fflush(stdout);
}

std::string bench_dir() {
  const char* d = getenv("VANTREL_BENCH_DIR");
  return d && *d ? d : "/tmp";
}
