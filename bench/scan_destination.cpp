// The examination of a large destination: 100,000 files of 100 kB (10 GB),
// generated once in the benchmark folder and reused. A full scan without a state
// file (page cache warm) beside md5sum over the same files, and beside two md5sum
// processes (xargs -P2); then the re-scan of the up-to-date folder with its state
// file beside md5sum. Both scans are read_directory as the program runs it, with
// its worker threads. Arguments: [files] [rounds].
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <string>
#include <vector>

#include "bench_util.h"
#include "files/md5.h"
#include "installer/main.h"
#include "installer/scan.h"
#include "installer/state.h"
#include "installer/utils.h"
#include "shell/HL_THREAD.h"
#include "support/engine_fixture.h"

static const long kFileSize = 100000;

// Makes the folder's files and the directory listing them, unless a run with the
// same number of files made them before.
static bool generate(const std::string& dir, int files) {
  const std::string stamp = dir + "ready-" + std::to_string(files);
  if (FILE* f = fopen(stamp.c_str(), "r")) {
    fclose(f);
    return true;
  }
  printf("scan_destination: generating %d files of %ld bytes in %s (once)...\n", files, kFileSize, dir.c_str());
  fflush(stdout);
  bench_run("rm -rf " + dir + " && mkdir -p " + dir + "dest", nullptr, nullptr);
  std::string text = "I\n900 version\nINSTALLER\n";
  std::vector<unsigned char> block((size_t)kFileSize);
  uint64_t x = 88172645463325252ULL;
  for (int i = 0; i < files; i++) {
    const std::string folder = "Resources/folder " + std::to_string(i / 100) + "/";
    if (i % 100 == 0) {
      text += "DIR Vantrel/" + folder + "\n";
      bench_run("mkdir -p '" + dir + "dest/" + folder + "'", nullptr, nullptr);
    }
    for (size_t k = 0; k + 8 <= block.size(); k += 8) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      memcpy(&block[k], &x, 8);
    }
    MD5_CTX ctx;
    MD5Init(&ctx);
    MD5UpdateWide(&ctx, block.data(), (unsigned long)block.size());
    MD5Final(&ctx);
    const std::string name = "file " + std::to_string(i) + ".dat";
    FILE* f = fopen((dir + "dest/" + folder + name).c_str(), "wb");
    if (!f || fwrite(block.data(), 1, block.size(), f) != block.size() || fclose(f) != 0) return false;
    text += "FILE 1 0 1 100 100 " + MD5_signature(ctx.digest) + " " + name + "\n";
  }
  FILE* f = fopen((dir + "directory.txt").c_str(), "wb");
  if (!f) return false;
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
  bench_run("cd " + dir + "dest && find . -type f -print0 > ../files.lst", nullptr, nullptr);
  f = fopen(stamp.c_str(), "w");
  if (f) fclose(f);
  return f != nullptr;
}

// Processor seconds (user and system) so far: this process's (every thread), or
// that of the children it waited for (the peer's commands).
static double cpu_seconds(int who = RUSAGE_SELF) {
  struct rusage ru;
  getrusage(who, &ru);
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// One examination as the program does it; its seconds, and its processor seconds in *cpu.
static double examine(const std::string& dir, bool with_state, double* cpu) {
  reset_engine(dir + "dest/", dir);
  install_name = "Bench";
  if (!with_state) remove(state_path_for(dir + "dest/").c_str());
  const double t0 = bench_now(), c0 = cpu_seconds();
  read_directory(dir + "directory.txt", "bench");
  const double seconds = bench_now() - t0;
  *cpu = cpu_seconds() - c0;
  if (stg.disk_req != 0) printf("scan_destination: the folder is not up to date (%.0f kB missing)\n", stg.disk_req);
  return seconds;
}

int main(int argc, char** argv) {
  const int files = argc > 1 ? atoi(argv[1]) : 100000;
  const int rounds = argc > 2 ? atoi(argv[2]) : 2;
  const std::string dir = bench_dir() + "/vantrel-bench-scan/";
  if (!generate(dir, files)) {
    printf("scan_destination: could not generate the files in %s\n", dir.c_str());
    return 1;
  }
  THREAD_init();
  THREAD_make_workers();
  const std::string list = "cd " + dir + "dest && xargs -0 -n 1000 ";
  const std::string md5sum = list + "md5sum < ../files.lst > /dev/null";
  const std::string md5sum_2 = list + "-P2 md5sum < ../files.lst > /dev/null";
  bench_run(md5sum, nullptr, nullptr);  // the page cache holds the files from here on

  double ours = 1e9, peer = 1e9, peer_2 = 1e9, rescan = 1e9;
  for (int round = 0; round < rounds; round++) {
    double t, t2, cpu;
    const double c0 = cpu_seconds(RUSAGE_CHILDREN);
    bench_run(md5sum, &t, nullptr);
    const double peer_cpu = cpu_seconds(RUSAGE_CHILDREN) - c0;
    peer = std::min(peer, t);
    bench_run(md5sum_2, &t2, nullptr);
    peer_2 = std::min(peer_2, t2);
    const double full = examine(dir, false, &cpu);
    ours = std::min(ours, full);
    printf("scan_destination: round %d: full scan %.2f s (%.2f s of processor, %d read), md5sum %.2f s (%.2f s of "
           "processor), xargs -P2 md5sum %.2f s\n",
           round + 1, full, cpu, scan_report.hashed, t, peer_cpu, t2);
    t = examine(dir, true, &cpu);
    rescan = std::min(rescan, t);
    printf("scan_destination: round %d: re-scan %.3f s (%.2f s of processor, %d read, %d known from the state file)\n",
           round + 1, t, cpu, scan_report.hashed, scan_report.trusted);
    fflush(stdout);
  }
  THREAD_shutdown();
  const double mb = (double)files * kFileSize / 1e6;
  printf("scan_destination: %d files, %.0f MB: full scan %.2f s, re-scan %.3f s, md5sum %.2f s, xargs -P2 %.2f s\n",
         files, mb, ours, rescan, peer, peer_2);
  bench_print("scan_full_MB_per_s", mb / ours, mb / peer, "MB/s", true);
  bench_print("scan_full_vs_two_md5sum_MB_per_s", mb / ours, mb / peer_2, "MB/s", true);
  bench_print("scan_rescan_seconds", rescan, peer, "s", false);
  return 0;
}
