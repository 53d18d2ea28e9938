// Whole installs by the engine against real nginx mirrors on loopback: fresh
// installs and updates, os_type filtering, servers that fail (404, dying in the
// middle of a file, wrong content), a corrupt archive, the stream count, empty
// files, the state file an install leaves, and archives unpacked on the worker
// threads (beside a download, on a full disk, at QUIT and PAUSE).
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "files/IO_UTILS.h"
#include "installer/engine.h"
#include "installer/fetch.h"
#include "installer/main.h"
#include "installer/scan.h"
#include "installer/serverlist.h"
#include "installer/transfer.h"
#include "installer/state.h"
#include "installer/utils.h"
#include "platform/plat_files.h"
#include "net/http.h"
#include "shell/HL_THREAD.h"
#include "shell/UTL_cmdline.h"
#include "shell/hl_structs.h"
#include "shell/xtim.h"
#include "support/engine_fixture.h"
#include "support/fs_helpers.h"
#include "support/job_gate.h"
#include "support/nginx_fixture.h"
#include "support/zip_maker.h"

namespace {
const std::string kName = "Vantrel 12.00";

class Install : public testing::Test {
 protected:
  TempDir list_root, mirror_a, mirror_b, dest_root, temp;
  std::unique_ptr<NginxServer> list_server, a, b;
  std::string dest;

  void SetUp() override {
    dest = dest_root / "Vantrel/";
    reset_engine(dest, temp.path());
    list_server = std::make_unique<NginxServer>(list_root.path());
    ASSERT_TRUE(list_server->ok());
    cmdline.parse(("--server_list=" + list_server->host()).c_str());
  }
  void start_mirrors(long rate_a = 0, long rate_b = 0) {
    a = std::make_unique<NginxServer>(mirror_a.path(), rate_a);
    b = std::make_unique<NginxServer>(mirror_b.path(), rate_b);
    ASSERT_TRUE(a->ok() && b->ok());
    write_file(list_root / "serverlist.txt", server_list_text(kName, {{a->host(), "/m/", "Mirror A"},
                                                                       {b->host(), "/m/", "Mirror B"}}));
  }
  void publish_both(const std::vector<release_file>& files) {
    write_release(mirror_a.path(), "/m/", kName, files);
    write_release(mirror_b.path(), "/m/", kName, files);
  }
  bool read_release() { return fetch_release(); }
  // As if the user had clicked mirror A's button: every stream uses it while it serves.
  void choose_mirror_a() {
    stg.sel_server = 0;
    server_chosen_by_program = -1;
  }
  bool install(std::function<void()> each_slice = nullptr) { return run_install(each_slice); }
  // The files of the destination (which a complete install may have renamed).
  std::map<std::string, std::string> files_on_disk() {
    std::map<std::string, std::string> t;
    for (const std::string& p : list_tree(dest_dir_path))
      if (p.back() != '/') t[p] = md5sum_of(dest_dir_path + p);
    return t;
  }
  static std::map<std::string, std::string> wanted(const std::vector<release_file>& files, int os = 3) {
    std::map<std::string, std::string> t;
    for (const release_file& f : files)
      if (!f.gone && os_type_wanted(f.os_type, os)) t[f.path] = md5_of(f.bytes);
    return t;
  }
};

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

std::vector<release_file> sample_release(int seed) {
  std::vector<release_file> files;
  for (int i = 0; i < 40; i++)
    files.push_back({"Resources/set" + std::to_string(i % 4) + "/file " + std::to_string(i) + ".dat",
                     random_bytes(1000 + 997 * (size_t)i, (unsigned)(seed * 100 + i))});
  files.push_back({"Airfoils/big.afl", random_bytes(3000000, (unsigned)seed)});
  return files;
}
}  // namespace

TEST_F(Install, FreshInstallAndAnUpdateFromAnOlderRelease) {
  start_mirrors();
  auto r1 = sample_release(1);
  r1.push_back({"Resources/obsolete/gone.txt", "old"});
  publish_both(r1);
  ASSERT_TRUE(read_release());
  EXPECT_EQ(0, stg.got_404);
  ASSERT_TRUE(install());
  EXPECT_EQ(0, stg.got_failed_install);
  EXPECT_EQ(1, next.dir_done);
  EXPECT_EQ(wanted(r1), files_on_disk());

  // Release 2: half the files change, one is gone, one is new.
  auto r2 = sample_release(1);
  for (size_t i = 0; i < r2.size(); i += 2) {
    r2[i].old_bytes = {r2[i].bytes};
    r2[i].bytes = random_bytes(r2[i].bytes.size() + 1, 5000 + (unsigned)i);
  }
  r2.push_back({"Resources/obsolete/gone.txt", "", 0, {"old"}, true});
  r2.push_back({"Resources/new.txt", "new"});
  publish_both(r2);
  stg.dir_scan = 0;  // fetch the new directory, as the next run of the program would
  engine_new_destination();
  ASSERT_TRUE(read_release());
  ASSERT_TRUE(install());
  EXPECT_TRUE(g_prompted_paths.empty()) << "earlier versions are replaced without asking";
  EXPECT_EQ(wanted(r2), files_on_disk());
  EXPECT_FALSE(file_exists(dest + "Resources/obsolete")) << "the emptied folder is removed";
  EXPECT_TRUE(g_alerts.empty());
}

TEST_F(Install, OsTypeFilteringForEachSystem) {
  start_mirrors();
  std::vector<release_file> files;
  for (int os = 0; os <= 6; os++) files.push_back({"os" + std::to_string(os) + ".bin", "for " + std::to_string(os), os});
  publish_both(files);
  for (int os : {1, 2, 3}) {
    SCOPED_TRACE(os);
    TempDir d;
    reset_engine(d / "Vantrel/", temp.path());
    cmdline.parse(("--server_list=" + list_server->host()).c_str());
    stg.download_os = os;
    dest = d / "Vantrel/";
    ASSERT_TRUE(read_release());
    ASSERT_TRUE(install());
    EXPECT_EQ(wanted(files, os), files_on_disk());
    EXPECT_EQ(d / (kName + "/"), dest_dir_path) << "a release with programs renames the folder after itself";
  }
}

TEST_F(Install, MissingFilesOnOneMirrorComeFromTheOther) {
  start_mirrors();
  auto files = sample_release(2);
  publish_both(files);
  // Mirror A lost some archives: it answers 404 for them.
  for (int i : {3, 17, 29}) remove((mirror_a / ("m/" + kName + "/Vantrel/" + files[i].path + ".zip")).c_str());
  ASSERT_TRUE(read_release());
  choose_mirror_a();
  ASSERT_TRUE(install());
  EXPECT_EQ(wanted(files), files_on_disk());
  EXPECT_EQ(0, stg.got_404) << "cleared by the next successful download";
  EXPECT_NE(std::string::npos, read_file(a->access_log()).find("\" 404 ")) << "mirror A was asked and failed";
  EXPECT_NE(std::string::npos, read_file(b->access_log()).find("file%2017.dat.zip")) << "mirror B served it";
}

TEST_F(Install, AMirrorThatDiesInTheMiddleOfAFile) {
  start_mirrors(300000);  // mirror A sends 300 kB/s: the 3 MB file takes a while
  auto files = sample_release(3);
  publish_both(files);
  ASSERT_TRUE(read_release());
  choose_mirror_a();
  bool killed = false;
  ASSERT_TRUE(install([&] {
    if (!killed && stg.sel_server == 0 && stg.crnt_file_rat > 0.1f) {
      a.reset();  // the server process ends with transfers in flight
      killed = true;
    }
  }));
  EXPECT_TRUE(killed);
  EXPECT_EQ(wanted(files), files_on_disk());
  EXPECT_EQ(0, stg.got_failed_install);
}

TEST_F(Install, WrongContentIsCaughtAndFetchedAgain) {
  start_mirrors();
  auto files = sample_release(4);
  publish_both(files);
  // Mirror A serves a stale copy of one file under the right name.
  make_zip(mirror_a / ("m/" + kName + "/Vantrel/" + files[5].path + ".zip"),
           {{files[5].path.substr(files[5].path.rfind('/') + 1), "stale content"}});
  make_dirs(dest + "Resources/set1");
  write_file(dest + files[5].path, "the user's old copy");
  ASSERT_TRUE(read_release());
  choose_mirror_a();
  g_prompt_answers = {1};  // the old copy is a changed file: overwrite it
  ASSERT_TRUE(install());
  EXPECT_EQ(wanted(files), files_on_disk()) << "the stale copy never stays";
  EXPECT_EQ(0, stg.got_failed_install);
}

TEST_F(Install, CorruptArchiveOnEveryMirrorEndsTheInstallWithinItsTriesAndLosesNothing) {
  start_mirrors();
  std::vector<release_file> files = {{"a.txt", "aaa"}, {"b.bin", random_bytes(50000, 9), 0, {"previous b"}},
                                     {"c.txt", "ccc"}};
  publish_both(files);
  for (TempDir* m : {&mirror_a, &mirror_b}) {
    const std::string archive = *m / ("m/" + kName + "/Vantrel/b.bin.zip");
    std::string bytes = read_file(archive);
    bytes[bytes.size() / 2] ^= 0x5A;  // inside the compressed data
    write_file(archive, bytes);
  }
  make_dirs(dest);
  write_file(dest + "b.bin", "previous b");
  ASSERT_TRUE(read_release());
  stg.max_tries = 2;
  ASSERT_TRUE(install());
  EXPECT_EQ(1, stg.got_failed_install);
  ASSERT_EQ(1u, g_alerts.size());
  EXPECT_EQ("I could not download a file from any server, so the installation stopped.", g_alerts[0].lines[0]);
  EXPECT_EQ("File: Vantrel/b.bin", g_alerts[0].lines[1]);
  EXPECT_NE(std::string::npos, g_alerts[0].lines[2].find(a->host() + ": its archive was damaged")) << g_alerts[0].lines[2];
  EXPECT_NE(std::string::npos, g_alerts[0].lines[2].find(b->host() + ": its archive was damaged")) << g_alerts[0].lines[2];
  EXPECT_NE(std::string::npos, transfer_failure.find("Vantrel/b.bin")) << transfer_failure;
  EXPECT_EQ("previous b", read_file(dest + "b.bin")) << "the file it would have replaced is untouched";
  // Two rounds over both mirrors: four requests for the archive, no more.
  int asked = 0;
  for (const std::string& log : {read_file(a->access_log()), read_file(b->access_log())})
    for (size_t at = log.find("b.bin.zip"); at != std::string::npos; at = log.find("b.bin.zip", at + 1)) asked++;
  EXPECT_EQ(4, asked);
  EXPECT_TRUE(list_tree(temp / "vantrel-partial/").empty()) << "a damaged archive is not kept";
}

TEST_F(Install, QuittingMidInstallAbandonsTransfersAndKeepsWhatTheyHold) {
  // 100 kB/s per connection on either mirror the install picks: transfers are
  // still running when the user quits.
  start_mirrors(100000, 100000);
  auto files = sample_release(6);
  publish_both(files);
  make_dirs(dest + "Airfoils");
  write_file(dest + "Airfoils/.vantrel-partial-big.afl", "left by an extraction that was killed");
  make_dirs(temp / "vantrel-partial");
  write_file(temp / "vantrel-partial/0123456789abcdef0123456789abcdef.zip", "a partial download nobody needs");
  ASSERT_TRUE(read_release());
  bool quit = false;
  run_install([&] {
    if (!quit && stg.crnt_file_rat > 0.05f) {
      engine_quit();
      quit = true;
    }
  });
  ASSERT_TRUE(quit);
  EXPECT_EQ(1, app_done);
  for (int slot = 2; slot < 6; slot++) EXPECT_EQ(nullptr, http.down[slot]) << "slot " << slot << " is emptied";
  EXPECT_FALSE(file_exists(dest + "Airfoils/.vantrel-partial-big.afl")) << "removed when the install started";
  EXPECT_FALSE(file_exists(temp / "vantrel-partial/0123456789abcdef0123456789abcdef.zip"))
      << "removed when the install started: no planned file claims it";
  int64_t held = 0;
  for (const std::string& p : list_tree(temp / "vantrel-partial/"))
    if (p.size() > 4 && p.compare(p.size() - 4, 4, ".zip") == 0) held += PLAT_file_size(temp / ("vantrel-partial/" + p));
  EXPECT_GT(held, 0) << "what the transfers brought is kept for the next install";
}

TEST_F(Install, StreamCountFollowsTheRateOrTheSetting) {
  start_mirrors();
  auto files = sample_release(5);
  publish_both(files);
  ASSERT_TRUE(read_release());
  int most = 0;
  ASSERT_TRUE(install([&] { most = std::max(most, active_stream_count()); }));
  EXPECT_EQ(4, most) << "a fast loopback mirror gets all four streams";

  for (int fixed : {1, 3}) {
    SCOPED_TRACE(fixed);
    TempDir d;
    reset_engine(d / "Vantrel/", temp.path());
    cmdline.parse(("--server_list=" + list_server->host()).c_str());
    dest = d / "Vantrel/";
    stg.stream_count = fixed;
    ASSERT_TRUE(read_release());
    int highest = 0, last = 0;
    ASSERT_TRUE(install([&] {
      highest = std::max(highest, active_stream_count());
      if (stg.step == 1) last = active_stream_count();
    }));
    EXPECT_EQ(fixed, last);
    EXPECT_EQ(std::max(fixed, 2), highest) << "two streams start; the count moves one file at a time";
    EXPECT_EQ(wanted(files), files_on_disk());
  }
}

TEST_F(Install, EmptyFilesAreCurrentAndDeletedWhenGone) {
  start_mirrors();
  auto r1 = sample_release(7);
  r1.push_back({"Resources/empty.txt", ""});
  r1.push_back({"Resources/retired/empty.cfg", ""});
  publish_both(r1);
  ASSERT_TRUE(read_release());
  ASSERT_TRUE(install());
  EXPECT_EQ(wanted(r1), files_on_disk());

  auto r2 = sample_release(7);
  r2.push_back({"Resources/empty.txt", ""});
  r2.push_back({"Resources/retired/empty.cfg", "", 0, {""}, true});
  publish_both(r2);
  const auto requests = [&] {
    return count_of(read_file(a->access_log()) + read_file(b->access_log()), "empty.txt.zip");
  };
  const size_t before = requests();
  stg.dir_scan = 0;
  engine_new_destination();
  ASSERT_TRUE(read_release());
  EXPECT_FLOAT_EQ(0, stg.down_req) << "the empty file is current";
  ASSERT_TRUE(install());
  EXPECT_EQ(before, requests()) << "nothing is fetched again";
  EXPECT_EQ(wanted(r2), files_on_disk());
  EXPECT_FALSE(file_exists(dest_dir_path + "Resources/retired")) << "the GONE empty file and its folder went";
}

TEST_F(Install, TheExaminationAfterAnInstallReadsNothing) {
  start_mirrors();
  auto files = sample_release(8);
  publish_both(files);
  ASSERT_TRUE(read_release());
  EXPECT_EQ(0, scan_report.present);
  ASSERT_TRUE(install());
  settle_state(dest_dir_path);
  engine_new_destination();
  ASSERT_TRUE(read_release());
  EXPECT_EQ((int)files.size(), scan_report.present);
  EXPECT_EQ(0, scan_report.hashed) << "the install recorded every file it put in place";
  EXPECT_FLOAT_EQ(0, stg.disk_req);
  state_file s;
  ASSERT_EQ(1, state_read(state_path_for(dest_dir_path), &s));
  EXPECT_EQ(kName, s.release);
}

namespace {
// Installs with the worker threads running, as the program runs them: archives
// are unpacked on the workers while the streams download, and the gate holds
// each job at its start until the test opens it.
class InstallOnWorkers : public Install {
 protected:
  void SetUp() override {
    Install::SetUp();
    start_workers(2);
    job_gate_install();
  }
  void TearDown() override {
    job_gate.open = 1;
    reset_engine(dest, temp.path());  // no job outlives the test
    job_gate_remove();
    THREAD_shutdown();
  }
  // The bytes the partial archive of the file at product path `path` holds.
  static int64_t archive_bytes(const std::string& path) {
    for (const file_history_struct& h : sim_info.files) {
      const file_version_struct& v = h.versions.back();
      if (v.path.size() >= path.size() && v.path.compare(v.path.size() - path.size(), path.size(), path) == 0)
        return file_exists(partial_archive_for(v)) ? PLAT_file_size(partial_archive_for(v)) : 0;
    }
    return -1;
  }
  bool hidden_partials() const {
    for (const std::string& p : list_tree(dest))
      if (p.find(".vantrel-partial-") != std::string::npos) return true;
    return false;
  }
  size_t requests_for(const std::string& archive) const {
    return count_of(read_file(a->access_log()) + read_file(b->access_log()), archive);
  }
};
}  // namespace

TEST_F(InstallOnWorkers, TwoArchivesAreUnpackedWhileAThirdFileDownloads) {
  start_mirrors(500000, 500000);  // 500 kB/s per connection: the large file takes seconds
  // In one piece, so that its partial archive's size is what has arrived.
  const int64_t threshold = fetch_piece_threshold;
  fetch_piece_threshold = 1LL << 40;
  struct restore {
    int64_t value;
    ~restore() { fetch_piece_threshold = value; }
  } restore_threshold{threshold};
  const std::vector<release_file> files = {{"Resources/a.dat", random_bytes(40000, 1)},
                                           {"Resources/b.dat", random_bytes(40000, 2)},
                                           {"Resources/large.dat", random_bytes(1500000, 3)},
                                           {"Resources/d.dat", random_bytes(40000, 4)}};
  publish_both(files);
  ASSERT_TRUE(read_release());
  int64_t first = -1;
  bool grew = false;
  ASSERT_TRUE(install([&] {
    if (job_gate.open || job_gate.inside < 2) return;
    // Two archives are held on their workers: the large file must still come in.
    const int64_t held = archive_bytes("large.dat");
    if (first < 0) {
      first = held;
    } else if (held > first) {
      grew = true;
      job_gate.open = 1;
    }
  }));
  EXPECT_TRUE(grew) << "the download went on while two archives were being unpacked";
  EXPECT_GE(job_gate.most, 2);
  EXPECT_EQ((int)files.size(), job_gate.off_main) << "every archive was unpacked on a worker";
  EXPECT_EQ(0, stg.got_failed_install);
  EXPECT_TRUE(g_alerts.empty());
  EXPECT_EQ(wanted(files), files_on_disk());
  EXPECT_FALSE(hidden_partials());
}

// Both extractions running when the disk fills: the install fails with the one
// alert it has always raised, and no file is left half-written.
TEST_F(InstallOnWorkers, TwoExtractionsOnAFullDiskRaiseOneAlert) {
  start_mirrors();
  const std::vector<release_file> files = {
      {"a.dat", random_bytes(60000, 5)}, {"b.dat", random_bytes(60000, 6)}, {"c.dat", "c"}};
  publish_both(files);
  make_dirs(dest);
  TmpfsMount small(dest, "2m");
  if (!small.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  ASSERT_TRUE(read_release());
  bool filled = false;
  ASSERT_TRUE(install([&] {
    if (!filled) {  // after the install made its folders
      run_command("dd if=/dev/zero of=" + shell_quote(dest + "filler") + " bs=64k 2>/dev/null");
      filled = true;
    }
    if (job_gate.inside >= 2) job_gate.open = 1;
  }));
  EXPECT_EQ(1, stg.got_failed_install);
  ASSERT_EQ(1u, g_alerts.size());
  EXPECT_EQ("The installer cannot extract a file.", g_alerts[0].lines[0]);
  EXPECT_EQ("Error: " + error_str(28), g_alerts[0].lines[1]);
  EXPECT_GE(job_gate.most, 2) << "both extractions were running";
  EXPECT_FALSE(file_exists(dest + "a.dat"));
  EXPECT_FALSE(file_exists(dest + "b.dat"));
  EXPECT_FALSE(hidden_partials());
}

// QUIT while an archive is being unpacked: the job stops at once, the file is not
// put in place, and the next install unpacks the archive kept without asking a
// server for it again.
TEST_F(InstallOnWorkers, QuittingDuringAnUnpackingKeepsTheArchiveForTheNextInstall) {
  start_mirrors();
  const std::vector<release_file> files = {{"a.dat", random_bytes(200000, 7)}, {"b.dat", random_bytes(1000, 8)}};
  publish_both(files);
  ASSERT_TRUE(read_release());
  bool quit = false;
  run_install([&] {
    if (!quit && job_gate.inside >= 1) {
      engine_quit();  // the gate stays closed: only the stop lets the job go
      quit = true;
    }
  });
  ASSERT_TRUE(quit);
  EXPECT_EQ(1, app_done);
  EXPECT_FALSE(hidden_partials());
  // The archives that were complete: each was held, not unpacked, and is kept whole.
  std::vector<std::string> kept;
  for (const release_file& f : files) {
    if (archive_bytes(f.path) != PLAT_file_size(mirror_a / ("m/" + kName + "/Vantrel/" + f.path + ".zip"))) continue;
    kept.push_back(f.path);
    EXPECT_FALSE(file_exists(dest + f.path)) << f.path;
    EXPECT_EQ(1u, requests_for(f.path + ".zip")) << f.path;
  }
  ASSERT_FALSE(kept.empty());

  job_gate.open = 1;
  reset_engine(dest, temp.path());
  cmdline.parse(("--server_list=" + list_server->host()).c_str());
  ASSERT_TRUE(read_release());
  ASSERT_TRUE(install());
  EXPECT_EQ(wanted(files), files_on_disk());
  for (const std::string& path : kept) EXPECT_EQ(1u, requests_for(path + ".zip")) << "unpacked from the kept archive";
}

// PAUSE while an archive is being unpacked: the unpacking ends and counts while
// the install is paused; RESUME goes on with the rest.
TEST_F(InstallOnWorkers, AnUnpackingEndsWhileTheInstallIsPaused) {
  start_mirrors();
  const auto files = sample_release(9);
  publish_both(files);
  ASSERT_TRUE(read_release());
  bool paused = false, counted_while_paused = false;
  ASSERT_TRUE(install([&] {
    if (!paused && job_gate.inside >= 1) {
      engine_pause(1);
      paused = true;
      job_gate.open = 1;
    } else if (paused && transfer_paused && next.comp_down > 0) {
      counted_while_paused = true;
      engine_pause(0);
    }
  }));
  EXPECT_TRUE(counted_while_paused);
  EXPECT_EQ(0, stg.got_failed_install);
  EXPECT_EQ(wanted(files), files_on_disk());
}
