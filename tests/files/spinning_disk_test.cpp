// Spinning disks (Linux): how a file's volume is found to be rotational from the
// block devices' properties, and the examination reading such a disk one file
// at a time while files already in memory are read in parallel.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>

#include "files/hash_jobs.h"
#include "installer/main.h"
#include "installer/scan.h"
#include "installer/utils.h"
#include "platform/plat_sys.h"
#include "shell/HL_THREAD.h"
#include "support/engine_fixture.h"
#include "support/fs_helpers.h"

extern std::string plat_sysfs_root;  // the POSIX backend's "/sys"

TEST(SpinningDisk, RotationalComesFromTheDiskOfTheVolume) {
  TempDir probe;
  struct stat st;
  ASSERT_EQ(0, stat(probe.path().c_str(), &st));
  if (major(st.st_dev) == 0) GTEST_SKIP() << "the temporary folder is on no block device";
  const std::string device = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
  const struct {
    const char* what;
    std::function<void(const std::string& sys)> make;
    int rotational;
  } cases[] = {
      {"a whole disk that spins",
       [&](const std::string& sys) {
         make_dirs(sys + "dev/block/" + device + "/queue");
         write_file(sys + "dev/block/" + device + "/queue/rotational", "1\n");
       },
       1},
      {"a whole disk that does not",
       [&](const std::string& sys) {
         make_dirs(sys + "dev/block/" + device + "/queue");
         write_file(sys + "dev/block/" + device + "/queue/rotational", "0\n");
       },
       0},
      {"a partition of a spinning disk",
       [&](const std::string& sys) {
         make_dirs(sys + "devices/sda/sda1");
         make_dirs(sys + "devices/sda/queue");
         write_file(sys + "devices/sda/queue/rotational", "1\n");
         make_dirs(sys + "dev/block");
         ASSERT_EQ(0, symlink("../../devices/sda/sda1", (sys + "dev/block/" + device).c_str()));
       },
       1},
      {"a device the system does not describe", [](const std::string&) {}, 0},
  };
  const std::string saved = plat_sysfs_root;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir sys;
    c.make(sys.path());
    plat_sysfs_root = sys.path().substr(0, sys.path().size() - 1);
    EXPECT_EQ(c.rotational, PLAT_is_rotational_disk(probe / "not/made/yet/")) << "the nearest existing folder";
  }
  plat_sysfs_root = saved;
}

namespace {
// Writes the file's pages to the disk and drops them from memory; false when the
// file system keeps them anyway (tmpfs).
// A busy machine may still hold a page under writeback at the first attempt,
// so it is tried a few times.
bool evict(const std::string& path) {
  for (int attempt = 0; attempt < 20; attempt++) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
    intptr_t f;
    if (PLAT_open_read(path, &f) != 0) return false;
    char b[16];
    const bool gone = PLAT_read(f, b, sizeof b, 1) == -2;
    PLAT_close(f);
    if (gone) return true;
    usleep(20000);
  }
  return false;
}
}  // namespace

TEST(SpinningDisk, TheDiskIsReadByOneReaderWhileMemoryIsReadByAll) {
  TempDir dest, temp;
  std::vector<release_file> files;
  for (int i = 0; i < 24; i++) files.push_back({"data/f" + std::to_string(i), random_bytes(300000, 60 + (unsigned)i)});
  make_dirs(dest / "data");
  for (const release_file& f : files) write_file(dest / f.path, f.bytes);
  write_file(temp / "directory.txt", directory_text(files));
  if (!evict(dest / files[0].path)) GTEST_SKIP() << "this file system keeps every page in memory";

  const struct {
    const char* what;
    int spinning, cached;
    bool gated;
  } cases[] = {
      {"a spinning disk, files on the disk only", 1, 0, true},
      {"a spinning disk, files in memory", 1, 1, false},
      {"a disk without seeks, files on the disk only", 0, 0, false},
  };
  THREAD_init();
  THREAD_make_workers();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool evicted = true;
    for (const release_file& f : files) {
      if (c.cached)
        read_file(dest / f.path);
      else
        evicted = evicted && evict(dest / f.path);
    }
    if (!evicted) {
      // The machine keeps some page in memory however it is asked (memory
      // pressure elsewhere, writeback that does not end): this case cannot be set
      // up here, and timing it with cached files would prove nothing.
      THREAD_shutdown();
      GTEST_SKIP() << "a file's pages stayed in memory: " << c.what;
    }
    reset_engine(dest.path(), temp.path());
    static int spinning;
    spinning = c.spinning;
    scan_rotational = [](const std::string&) { return spinning; };
    scan_verify_next = 1;
    hash_gate_peak = 0;
    const long gated = hash_gate_reads, by_workers = hash_files_hashed_by_workers;
    ASSERT_EQ(3, read_directory(temp / "directory.txt", "t"));
    for (auto& h : sim_info.files) EXPECT_EQ(1, h.versions.back().on_disk) << "read right: " << h.versions.back().path;
    EXPECT_EQ((long)files.size(), hash_files_hashed_by_workers - by_workers);
    EXPECT_EQ(c.gated, hash_gate_reads > gated);
    EXPECT_LE(hash_gate_peak, 1) << "one reader at a time on the disk";
  }
  THREAD_shutdown();
}
