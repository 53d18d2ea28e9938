// The state file and the examination that trusts it: the format's reader and
// writer, what makes a file be read again (changed stat data, the racy tick, a
// verification), damaged state files, damage under unchanged stat data, the
// worker threads, and when the state file is written.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "files/hash_jobs.h"
#include "installer/engine.h"
#include "installer/main.h"
#include "installer/scan.h"
#include "installer/seams.h"
#include "installer/state.h"
#include "installer/utils.h"
#include "platform/plat_clock.h"
#include "shell/HL_THREAD.h"
#include "shell/xtim.h"
#include "support/engine_fixture.h"
#include "support/fs_helpers.h"

namespace fs = std::filesystem;

namespace {
// A small release: files in folders, an empty one, one of a few megabytes.
std::vector<release_file> sample_files() {
  std::vector<release_file> files;
  for (int i = 0; i < 12; i++)
    files.push_back({"Resources/set" + std::to_string(i % 3) + "/file " + std::to_string(i) + ".dat",
                     random_bytes(500 + 3001 * (size_t)i, 40 + (unsigned)i)});
  files.push_back({"empty.txt", ""});
  files.push_back({"Airfoils/big.afl", random_bytes(2500000, 7)});
  return files;
}

class Scan : public testing::Test {
 protected:
  std::unique_ptr<TempDir> dest_dir;
  TempDir temp;
  std::string dest;
  std::vector<release_file> files = sample_files();

  void SetUp() override { fresh_destination(); }
  void fresh_destination() {
    dest_dir = std::make_unique<TempDir>();
    dest = dest_dir->path();
    reset_engine(dest, temp.path());
    install_name = "Vantrel 12";
    write_file(temp / "directory.txt", directory_text(files));
  }
  // Puts the release's files into the destination as an install leaves them.
  void lay_out() {
    for (const release_file& f : files) {
      make_dirs((dest + f.path).substr(0, (dest + f.path).rfind('/') + 1));
      write_file(dest + f.path, f.bytes);
    }
  }
  // Reads the directory and examines the destination; returns the files read.
  long examine() {
    const long before = hash_files_hashed;
    EXPECT_EQ(3, read_directory(temp / "directory.txt", "t"));
    return hash_files_hashed - before;
  }
  file_version_struct& version_of(const std::string& path) {
    for (auto& h : sim_info.files)
      if (h.versions.back().path == "Vantrel/" + path) return h.versions.back();
    throw std::runtime_error("no " + path);
  }
  std::string state_path() const { return state_path_for(dest); }
};

PLAT_file_stat stat_of(const std::string& path) {
  PLAT_file_stat st;
  EXPECT_EQ(0, PLAT_stat_file(path, &st)) << path;
  return st;
}
}  // namespace

// ---- the format ----

TEST(StateFormat, WhatIsWrittenReadsBackTheSame) {
  TempDir d;
  state_file s;
  s.release = "Vantrel 12.00 beta 3";
  s.serial = "";
  s.entries = {
      {"Resources/a file.txt", {12, 1700000000123456789LL, 1700000001000000000LL, 42, 2049}, md5_of("a")},
      {" leading and trailing blanks ", {0, -5, 0, 0, 0}, std::string(kEmptyMd5)},
      {"deep/x/y/\xc3\xa9t\xc3\xa9.bin", {1LL << 40, 1, 2, ~0ULL, 1ULL << 63}, md5_of("b")},
  };
  ASSERT_EQ(0, state_write(d / "state", s));
  state_file back;
  ASSERT_EQ(1, state_read(d / "state", &back));
  EXPECT_EQ(s.release, back.release);
  EXPECT_EQ(s.serial, back.serial);
  ASSERT_EQ(s.entries.size(), back.entries.size());
  for (size_t i = 0; i < s.entries.size(); i++) {
    EXPECT_EQ(s.entries[i].path, back.entries[i].path);
    EXPECT_EQ(s.entries[i].md5, back.entries[i].md5);
    EXPECT_EQ(1, same_file_stat(s.entries[i].st, back.entries[i].st)) << s.entries[i].path;
  }
  EXPECT_EQ(stat_of(d / "state").mtime_ns, back.written_ns) << "the write time is the file's own";
  EXPECT_EQ(std::vector<std::string>{"state"}, list_tree(d.path())) << "no partial file is left";
}

TEST(StateFormat, AnythingButAnIntactStateFileReadsAsNone) {
  TempDir d;
  state_file s;
  s.release = "R";
  s.entries = {{"a", {1, 2, 3, 4, 5}, md5_of("a")}, {"b", {6, 7, 8, 9, 10}, md5_of("b")}};
  ASSERT_EQ(0, state_write(d / "good", s));
  const std::string good = read_file(d / "good");
  std::string flipped = good;
  flipped[good.find(md5_of("b")) + 3] ^= 1;
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"cut in an entry", good.substr(0, good.find("\nb") + 3)},
      {"cut before its end line", good.substr(0, good.find("END"))},
      {"one character changed", flipped},
      {"another program's file", "I\n1 version\nSOMETHING-ELSE\n"},
      {"a later format", "I\n2 version\nVANTREL-STATE\nRELEASE R\nSERIAL \nENTRIES 0\nEND x\n"},
      {"more entries than it holds", std::string(good).replace(good.find("ENTRIES 2"), 9, "ENTRIES 3")},
      {"binary noise", random_bytes(4000, 9)},
  };
  for (const auto& c : cases) {
    write_file(d / "bad", c.bytes);
    state_file out;
    out.release = "stale";
    EXPECT_EQ(0, state_read(d / "bad", &out)) << c.what;
    EXPECT_TRUE(out.entries.empty() && out.release.empty()) << c.what;
  }
  state_file out;
  EXPECT_EQ(0, state_read(d / "missing", &out));
  EXPECT_EQ(0, state_read(d.path(), &out)) << "a folder";
}

// ---- the examination ----

TEST_F(Scan, ASecondScanOfAnUnchangedFolderReadsNothing) {
  lay_out();
  EXPECT_EQ((long)files.size(), examine()) << "no state file yet: every file is read";
  std::vector<std::string> first;
  for (auto& h : sim_info.files) first.push_back(h.versions.back().sig_have);
  EXPECT_EQ(md5_of(""), version_of("empty.txt").sig_have);
  settle_state(dest);

  EXPECT_EQ(0, examine());
  EXPECT_EQ((int)files.size(), scan_report.trusted);
  for (size_t i = 0; i < sim_info.files.size(); i++) {
    EXPECT_EQ(first[i], sim_info.files[i].versions.back().sig_have);
    EXPECT_EQ(1, sim_info.files[i].versions.back().on_disk);
  }
  EXPECT_FLOAT_EQ(0, stg.disk_req);
}

TEST_F(Scan, AFileWhoseStatDataChangedIsReadAgain) {
  const std::string rel = "Resources/set1/file 4.dat";
  const struct {
    const char* what;
    std::function<void(const std::string& path, const std::string& bytes)> change;
    const char* now_holds;  // "same", "other" or "none"
    int damaged;
  } cases[] = {
      {"rewritten with the same size, its modification time restored (a new change time)",
       [](const std::string& p, const std::string& b) {
         const int64_t t = file_mtime(p);
         write_file(p, std::string(b).replace(0, 1, "X"));
         set_file_mtime(p, t);
       },
       "other", 1},
      {"replaced by a copy of itself with its times (a new inode)",
       [](const std::string& p, const std::string& b) {
         const int64_t t = file_mtime(p);
         fs::remove(p);
         write_file(p + ".new", b);
         fs::rename(p + ".new", p);
         set_file_mtime(p, t);
       },
       "same", 0},
      {"edited: a new modification time",
       [](const std::string& p, const std::string& b) { write_file(p, std::string(b).replace(0, 1, "X")); }, "other",
       0},
      {"grown", [](const std::string& p, const std::string& b) { write_file(p, b + "more"); }, "other", 0},
      {"deleted", [](const std::string& p, const std::string&) { fs::remove(p); }, "none", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_destination();
    lay_out();
    examine();
    settle_state(dest);
    const std::string bytes = read_file(dest + rel);
    c.change(dest + rel, bytes);
    EXPECT_EQ(std::string(c.now_holds) == "none" ? 0 : 1, examine()) << "only the changed file is read";
    const file_version_struct& v = version_of(rel);
    if (std::string(c.now_holds) == "none") {
      EXPECT_EQ("NONE", v.sig_have);
    } else {
      EXPECT_EQ(md5sum_of(dest + rel), v.sig_have);
      EXPECT_EQ(std::string(c.now_holds) == "same", v.on_disk == 1);
    }
    // A user's edit moves the modification time; content that changed under its
    // times was not written by anyone and is repaired without a question.
    EXPECT_EQ(c.damaged, v.damaged);
    EXPECT_EQ(c.damaged, scan_report.damaged);
  }
}

TEST_F(Scan, FilesChangedInTheTickOfTheStateFileAreReadAgain) {
  // The state file says the file holds the first version, with the file's
  // present stat data; in truth it was written again within the same tick of
  // the file system's clock, after it had been read.
  files = {{"racy.txt", "second", 0, {"first!"}}};
  const struct {
    const char* what;
    int seconds_after;
    long read;
  } cases[] = {{"state written in the same tick", 0, 1}, {"state written a minute later", 60, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_destination();
    lay_out();
    state_file s;
    s.entries = {{"racy.txt", stat_of(dest + "racy.txt"), md5_of("first!")}};
    make_dirs(dest + ".vantrel/");
    ASSERT_EQ(0, state_write(state_path(), s));
    fs::last_write_time(state_path(), fs::last_write_time(dest + "racy.txt") + std::chrono::seconds(c.seconds_after));
    EXPECT_EQ(c.read, examine());
    EXPECT_EQ(c.read ? md5_of("second") : md5_of("first!"), version_of("racy.txt").sig_have)
        << "a settled entry is trusted as it stands";
    EXPECT_EQ(0, version_of("racy.txt").damaged) << "a change in the racy tick is a write, not damage";
  }
}

TEST_F(Scan, ADamagedStateFileMeansAFullScanAndIsReplaced) {
  lay_out();
  examine();
  const std::string good = read_file(state_path());
  for (std::string bytes : {std::string(), good.substr(0, good.size() / 2), random_bytes(3000, 5),
                            std::string(good).replace(good.find("ENTRIES"), 7, "entries")}) {
    write_file(state_path(), bytes);
    settle_state(dest);
    EXPECT_EQ((long)files.size(), examine());
    EXPECT_TRUE(g_alerts.empty()) << "never an error";
    state_file s;
    EXPECT_EQ(1, state_read(state_path(), &s)) << "written anew";
    EXPECT_EQ(files.size(), s.entries.size());
  }
  fs::remove(state_path());
  fs::create_directory(state_path());  // something else where the file belongs
  EXPECT_EQ((long)files.size(), examine());
  EXPECT_TRUE(g_alerts.empty());
}

TEST_F(Scan, VerifyingReadsEveryFileAndFindsDamageUnderUnchangedStatData) {
  lay_out();
  examine();
  damage_under_state(dest, "Airfoils/big.afl", random_bytes(2500000, 8));
  EXPECT_EQ(0, examine()) << "the quick check cannot see it";
  EXPECT_EQ(1, version_of("Airfoils/big.afl").on_disk);

  scan_verify_next = 1;
  EXPECT_EQ((long)files.size(), examine());
  EXPECT_EQ(0, scan_verify_next) << "one examination";
  EXPECT_EQ(1, scan_report.verified);
  EXPECT_EQ(1, scan_report.damaged);
  file_version_struct& v = version_of("Airfoils/big.afl");
  EXPECT_EQ(1, v.damaged);
  EXPECT_EQ(md5_of(random_bytes(2500000, 8)), v.sig_have);
  EXPECT_FLOAT_EQ(2500, stg.disk_req);
  ASSERT_EQ(1, choose_files());
  EXPECT_EQ(1, v.want_to_grab_it);
  EXPECT_TRUE(g_prompted_paths.empty()) << "damage is repaired without asking";
}

TEST_F(Scan, NoStateFolderWhereNothingOfTheProductIs) {
  write_file(dest + "unrelated.txt", "mine");
  examine();
  EXPECT_FALSE(file_exists(state_path()));
  lay_out();
  state_may_write = 0;  // a dry run
  examine();
  EXPECT_FALSE(file_exists(dest + ".vantrel"));
  state_may_write = 1;
  examine();
  EXPECT_TRUE(file_exists(state_path()));
}

TEST_F(Scan, TheStateFileNamesTheReleaseTheFolderHolds) {
  lay_out();
  examine();
  state_file s;
  ASSERT_EQ(1, state_read(state_path(), &s));
  EXPECT_EQ("Vantrel 12", s.release) << "every file current";
  EXPECT_EQ("", s.serial);
  fs::remove(dest + "empty.txt");
  install_name = "Vantrel 13";
  examine();
  ASSERT_EQ(1, state_read(state_path(), &s));
  EXPECT_EQ("Vantrel 12", s.release) << "an incomplete folder keeps the name it had";
}

TEST_F(Scan, WorkerThreadsHashWhileTheMainThreadShowsProgress) {
  for (int i = 0; i < 300; i++)
    files.push_back({"many/f" + std::to_string(i), random_bytes((size_t)(i * 977) % 70000, 1000 + (unsigned)i)});
  write_file(temp / "directory.txt", directory_text(files));
  lay_out();
  static int off_main_thread, calls;
  off_main_thread = calls = 0;
  const long by_workers = hash_files_hashed_by_workers;
  dir_progress_bar = [](float, float, float, int, const std::string&, const std::string&) {
    calls++;
    off_main_thread += !THREAD_is_main_thread();
  };
  THREAD_init();
  THREAD_make_workers();
  const long read = examine();
  THREAD_shutdown();
  EXPECT_EQ((long)files.size(), read);
  EXPECT_EQ((long)files.size(), hash_files_hashed_by_workers - by_workers);
  for (const release_file& f : files) EXPECT_EQ(md5_of(f.bytes), version_of(f.path).sig_have) << f.path;
  EXPECT_GE(calls, 2);
  EXPECT_EQ(0, off_main_thread);
}

TEST_F(Scan, AnInstallWritesWhatItInstalledEveryFewSeconds) {
  lay_out();
  examine();
  state_file s;
  ASSERT_EQ(1, state_read(state_path(), &s));
  const size_t known = s.entries.size();
  // Three files are installed again by the transfer while the clock stands at
  // 0 s, 1 s and 6 s.
  static int64_t now_us;
  now_us = 0;
  xtim_clock_source = [] { return now_us; };
  xtim.reset();
  dest_state.last_write = -1000;
  const char* installed[] = {"Resources/set0/file 0.dat", "Resources/set0/file 3.dat", "Resources/set0/file 6.dat"};
  const int seconds[] = {0, 1, 6};
  size_t written_after[3];
  for (int k = 0; k < 3; k++) {
    const std::string path = dest + installed[k];
    const std::string bytes = read_file(path);
    fs::remove(path);
    write_file(path, bytes);  // a new file: new inode, new times
    now_us = seconds[k] * 1000000LL;
    for (size_t i = 0; i < sim_info.files.size(); i++)
      if (sim_info.files[i].versions.back().path == std::string("Vantrel/") + installed[k]) state_note_installed((int)i);
    ASSERT_EQ(1, state_read(state_path(), &s));
    written_after[k] = 0;
    for (const state_entry& e : s.entries) written_after[k] += same_file_stat(e.st, stat_of(dest + e.path)) == 1;
  }
  xtim_clock_source = PLAT_microsecs;
  xtim.reset();
  EXPECT_EQ(known, written_after[0]) << "the first one is written at once";
  EXPECT_EQ(known - 1, written_after[1]) << "one second later: not yet";
  EXPECT_EQ(known, written_after[2]) << "five seconds later: both";
}
