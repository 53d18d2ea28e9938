// Updates from the chunk store, end to end: releases made by the publisher's own
// code with their chunk store, served by real nginx mirrors on loopback, and
// installed by the engine. What the mirrors were asked for comes from nginx's
// access log.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "files/chunks.h"
#include "installer/delta.h"
#include "installer/engine.h"
#include "installer/fetch.h"
#include "installer/main.h"
#include "installer/serverlist.h"
#include "installer/utils.h"
#include "publish/publish.h"
#include "shell/UTL_cmdline.h"
#include "support/engine_fixture.h"
#include "support/fs_helpers.h"
#include "support/nginx_fixture.h"

namespace fs = std::filesystem;

namespace {
const char* const kRelease1 = "Vantrel 1.0";
const char* const kRelease2 = "Vantrel 1.1";

// What a mirror served: requests by kind, and the body bytes of each kind.
struct served {
  int chunks = 0, index = 0;
  std::set<std::string> archives;  // requested (a large one in several pieces)
  int big_archive = 0;             // requests for the big file's archive
  long long chunk_bytes = 0, archive_bytes = 0;
};

served served_by(const NginxServer& s) {
  served out;
  for (const nginx_access& a : parse_access_log(read_file(s.access_log()))) {
    if (a.status < 200 || a.status > 299) continue;
    if (a.request.find("/m/chunks/") != std::string::npos) {
      out.chunks++;
      out.chunk_bytes += a.bytes;
    } else if (a.request.find("chunks.txt.zip") != std::string::npos) {
      out.index++;
    } else if (a.request.find(".zip") != std::string::npos && a.request.find("directory.txt") == std::string::npos) {
      out.archives.insert(a.request);
      out.archive_bytes += a.bytes;
      if (a.request.find("big.bin.zip") != std::string::npos) out.big_archive++;
    }
  }
  return out;
}

class Delta : public testing::Test {
 protected:
  TempDir product_root, mirror_a, mirror_b, list_root, dest_root, temp;
  std::unique_ptr<NginxServer> list_server, a, b;
  std::string dest;
  std::map<std::string, std::string> files;  // the product: path below the top folder -> bytes

  void SetUp() override {
    dest = dest_root / "Vantrel/";
    list_server = std::make_unique<NginxServer>(list_root.path());
    a = std::make_unique<NginxServer>(mirror_a.path());
    b = std::make_unique<NginxServer>(mirror_b.path());
    ASSERT_TRUE(list_server->ok() && a->ok() && b->ok());
    files["Resources/big.bin"] = random_bytes(3000000, 11);
    files["Resources/small.txt"] = "a small file\n";
    for (int i = 0; i < 5; i++) files["Aircraft/part" + std::to_string(i) + ".dat"] = random_bytes(20000, 20 + i);
  }
  // Publishes the product as `name` into mirror A (with --previous when given) and
  // copies the mirror to B.
  void publish(const std::string& name, const std::string& previous = "") {
    const std::string top = product_root / "Vantrel";
    std::error_code ec;
    fs::remove_all(top, ec);
    for (const auto& f : files) {
      make_dirs((top + "/" + f.first).substr(0, (top + "/" + f.first).rfind('/') + 1));
      write_file(top + "/" + f.first, f.second);
    }
    release_options opt;
    opt.product = top;
    opt.name = name;
    opt.out = mirror_a.path();
    opt.folder = "/m/";
    opt.previous = previous;
    opt.jobs = 2;
    publish_release(opt);
    fs::remove_all(mirror_b / "m", ec);
    fs::copy(mirror_a / "m", mirror_b / "m", fs::copy_options::recursive);
    write_file(list_root / "serverlist.txt",
               server_list_text(name, {{a->host(), "/m/", "Mirror A"}, {b->host(), "/m/", "Mirror B"}}));
  }
  // Reads the release the list names, with `options` on the command line.
  bool read_release(const std::string& options = "") {
    reset_engine(dest, temp.path());
    cmdline.parse(("--server_list=" + list_server->host() + " " + options).c_str());
    stg.sel_server = 0;  // mirror A first, while it serves
    server_chosen_by_program = -1;
    return fetch_release();
  }
  // Reads and installs it; true when the folder then holds exactly the product.
  bool install(const std::string& options = "") { return read_release(options) && install_read(); }
  bool install_read() {
    if (!run_install()) return false;
    std::map<std::string, std::string> want, have;
    for (const auto& f : files) want[f.first] = md5_of(f.second);
    for (const std::string& p : list_tree(dest))
      if (p.back() != '/' && p.rfind(".vantrel/", 0) != 0) have[p] = md5sum_of(dest + p);
    EXPECT_EQ(want, have);
    return want == have && !stg.got_failed_install;
  }
  void clear_logs() {
    write_file(a->access_log(), "");
    write_file(b->access_log(), "");
  }
  // Release 2: bytes inserted, changed and appended in the big file; one small
  // file changed; the rest as it was.
  void edit_release() {
    std::string& big = files["Resources/big.bin"];
    big.insert(700000, random_bytes(3000, 99));
    for (size_t i = 2000000; i < 2000100; i++) big[i] = (char)(big[i] ^ 0x5a);
    big += random_bytes(40000, 98);
    files["Aircraft/part2.dat"] = random_bytes(20000, 97);
  }
  std::string previous_directory() const { return mirror_a / ("m/" + std::string(kRelease1) + "/directory.txt.zip"); }
  // Release 1 published and installed, then release 2 published over it; false
  // when the install failed.
  bool install_first_publish_second() {
    publish(kRelease1);
    if (!install()) return false;
    edit_release();
    publish(kRelease2, previous_directory());
    return true;
  }
};
}  // namespace

// The update fetches the chunks around the three edits of the big file and the
// changed small file's chunks, not their archives, and ends MD5-exact; the plan
// shows the delta's size. The first install, into an empty folder, fetched no
// chunk index.
TEST_F(Delta, AnUpdateFetchesOnlyTheChunksAroundTheChanges) {
  publish(kRelease1);
  ASSERT_TRUE(install());
  EXPECT_EQ(0, served_by(*a).index + served_by(*b).index) << "a new install has no copy to update from chunks";
  edit_release();
  publish(kRelease2, previous_directory());
  clear_logs();
  const long fetched_before = delta_chunks_fetched;

  ASSERT_TRUE(read_release());
  ASSERT_EQ(2u, delta_plans.size()) << "the big file and the changed small one";
  const float archives_kb = (float)(3043000 + 20000) / 1000;
  EXPECT_LT(stg.down_req, archives_kb / 10) << "the plan counts the chunks, not the archives";
  EXPECT_EQ(stg.down_req, stg.show_req) << "what the plan shows: the chunks' size";
  EXPECT_GT(stg.disk_req, 3000.0f) << "what the files will occupy";
  ASSERT_TRUE(install_read());

  const served sa = served_by(*a), sb = served_by(*b);
  EXPECT_EQ(0u, sa.archives.size() + sb.archives.size()) << "no archive was needed";
  EXPECT_EQ(1, sa.index + sb.index);
  const int chunks = sa.chunks + sb.chunks;
  EXPECT_EQ(chunks, delta_chunks_fetched - fetched_before);
  // Each edit touches a chunk or two (about 16 KiB each), the appended tail a few;
  // the changed small file is two chunks.
  EXPECT_GE(chunks, 4);
  EXPECT_LE(chunks, 16);
  EXPECT_LT(sa.chunk_bytes + sb.chunk_bytes, 300000) << "a tenth of the big file's archive at most";
}

// The window may start on an empty folder and then be given an installed one: the
// chunk index, left out for the empty folder, is fetched once the installed
// folder is chosen, and its update comes from chunks.
TEST_F(Delta, AFolderWithOldCopiesChosenLaterFetchesTheIndexThen) {
  ASSERT_TRUE(install_first_publish_second());
  const std::string installed = dest;
  dest = dest_root / "Empty/Vantrel/";
  clear_logs();
  ASSERT_TRUE(read_release());
  EXPECT_EQ(0, served_by(*a).index + served_by(*b).index);
  EXPECT_TRUE(delta_plans.empty());

  dest = dest_dir_path = installed;
  engine_new_destination();
  ASSERT_TRUE(fetch_release());
  EXPECT_EQ(1, served_by(*a).index + served_by(*b).index);
  EXPECT_EQ(2u, delta_plans.size()) << "the big file and the changed small one";
  ASSERT_TRUE(install_read());
  EXPECT_EQ(0u, served_by(*a).archives.size() + served_by(*b).archives.size());
}

// A chunk damaged in mirror A's store is caught by its SHA-256 on arrival and
// fetched from mirror B; the file ends exact.
TEST_F(Delta, ADamagedChunkOnOneMirrorComesFromTheOther) {
  ASSERT_TRUE(install_first_publish_second());
  // Every chunk of the changed small file is damaged on A (they are new in this release).
  std::vector<chunk_ref> refs;
  ASSERT_EQ(0, chunk_list_file(product_root / "Vantrel/Aircraft/part2.dat", kChunkParams, &refs));
  for (const chunk_ref& c : refs) {
    const std::string path = mirror_a / ("m/" + chunk_store_path(c.hash));
    std::string bytes = read_file(path);
    ASSERT_FALSE(bytes.empty());
    bytes[bytes.size() / 2] ^= 1;
    write_file(path, bytes);
  }
  clear_logs();
  const long damaged_before = delta_chunks_damaged;
  ASSERT_TRUE(install());
  EXPECT_GE(delta_chunks_damaged - damaged_before, 1);
  EXPECT_GE(served_by(*b).chunks, 1) << "the damaged chunks came from B";
  EXPECT_EQ(0u, served_by(*a).archives.size() + served_by(*b).archives.size());
}

// Whole archives come instead, with the same folder at the end: from mirrors
// without a chunk store, from mirrors without the index, and with --no_chunks.
TEST_F(Delta, WithoutTheStoreOrTheIndexOrWithNoChunksTheArchivesCome) {
  const struct {
    const char* what;
    const char* remove;   // below each mirror's release or server folder
    const char* options;
    bool index_fetched;
  } cases[] = {
      {"no chunk store on either mirror", "m/chunks", "", true},
      {"no chunk index", "m/Vantrel 1.1/chunks.txt.zip", "", false},
      {"--no_chunks", "", "--no_chunks", false},
  };
  publish(kRelease1);
  const std::map<std::string, std::string> release1 = files;
  edit_release();
  publish(kRelease2, previous_directory());
  const std::map<std::string, std::string> release2 = files;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The folder holds release 1 again.
    files = release1;
    std::error_code ec;
    fs::remove_all(dest, ec);
    write_file(list_root / "serverlist.txt",
               server_list_text(kRelease1, {{a->host(), "/m/", "Mirror A"}, {b->host(), "/m/", "Mirror B"}}));
    ASSERT_TRUE(install());
    files = release2;
    write_file(list_root / "serverlist.txt",
               server_list_text(kRelease2, {{a->host(), "/m/", "Mirror A"}, {b->host(), "/m/", "Mirror B"}}));
    fs::path saved = temp / "saved";
    fs::remove_all(saved, ec);
    if (*c.remove) {
      fs::create_directories(saved);
      fs::rename(mirror_a / c.remove, saved / "a");
      fs::rename(mirror_b / c.remove, saved / "b");
    }
    clear_logs();
    ASSERT_TRUE(install(c.options));
    const served sa = served_by(*a), sb = served_by(*b);
    std::set<std::string> archives = sa.archives;
    archives.insert(sb.archives.begin(), sb.archives.end());
    EXPECT_EQ(2u, archives.size()) << "the two changed files came as archives";
    EXPECT_GE(sa.big_archive + sb.big_archive, 1);
    EXPECT_EQ(0, sa.chunks + sb.chunks);
    EXPECT_EQ(c.index_fetched ? 1 : 0, sa.index + sb.index);
    if (*c.remove) {
      fs::rename(saved / "a", mirror_a / c.remove);
      fs::rename(saved / "b", mirror_b / c.remove);
    }
  }
}

// An old copy that changes between the plan and the assembly no longer holds the
// chunks the plan counted on: that file comes as its whole archive, the other
// still from chunks, and the folder ends exact.
TEST_F(Delta, AnOldCopyThatChangedAfterThePlanGoesBackToTheArchive) {
  ASSERT_TRUE(install_first_publish_second());
  clear_logs();
  ASSERT_TRUE(read_release());
  ASSERT_EQ(2u, delta_plans.size());
  std::string old = read_file(dest + "Resources/big.bin");
  old[100] ^= 1;
  write_file(dest + "Resources/big.bin", old);
  ASSERT_TRUE(install_read());
  const served sa = served_by(*a), sb = served_by(*b);
  EXPECT_GE(sa.big_archive + sb.big_archive, 1);
  std::set<std::string> archives = sa.archives;
  archives.insert(sb.archives.begin(), sb.archives.end());
  EXPECT_EQ(1u, archives.size()) << "only the big file's archive";
  EXPECT_GE(sa.chunks + sb.chunks, 1) << "the small file still came from chunks";
}

// An update stopped after its first chunks goes on in the next run from the
// chunks it holds: no chunk that arrived whole is asked for again.
TEST_F(Delta, AnUpdateStoppedHalfWayGoesOnFromTheChunksItHas) {
  ASSERT_TRUE(install_first_publish_second());
  ASSERT_TRUE(read_release("--limit_rate=20"));  // 20 kB/s: the update takes a few seconds
  const long before = delta_chunks_fetched;
  bool quit = false;
  run_install([&] {
    if (!quit && delta_chunks_fetched - before >= 3) {  // the small file's two and one of the big file's
      engine_quit();
      quit = true;
    }
  });
  ASSERT_TRUE(quit);
  // The next run plans the same chunks for what is left (the small file may be
  // installed already); the partial files' states say which they hold whole.
  ASSERT_TRUE(read_release());
  std::set<std::string> held;
  size_t needed = 0;
  for (const auto& e : delta_plans) {
    const delta_plan& d = e.second;
    needed += d.pieces.size();
    fetch_class f;
    if (!fetch_read_state(delta_partial_for(d) + ".state", f)) continue;
    ASSERT_EQ(d.pieces.size(), f.pieces.size());
    for (size_t k = 0; k < f.pieces.size(); k++)
      if (f.pieces[k].done == f.pieces[k].end - f.pieces[k].start)
        held.insert("m/" + chunk_store_path(d.want.chunks[d.piece_chunk[k]].hash));
  }
  ASSERT_GE(held.size(), 1u);
  clear_logs();
  ASSERT_TRUE(install_read());
  size_t asked = 0;
  for (const NginxServer* s : {a.get(), b.get()})
    for (const nginx_access& r : parse_access_log(read_file(s->access_log()))) {
      const size_t from = r.request.find("/m/chunks/"), to = r.request.rfind(" HTTP/");
      if (from == std::string::npos) continue;
      asked++;
      EXPECT_EQ(0u, held.count(r.request.substr(from + 1, to - from - 1))) << r.request << " was held whole";
    }
  EXPECT_EQ(needed - held.size(), asked) << "each chunk not held is asked for once";
}
