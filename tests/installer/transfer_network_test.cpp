// The transfer on networks that misbehave, by the engine against real nginx
// mirrors on loopback (and a scripted hostile one): kept connections, a reset in
// the middle of a large archive, large archives in pieces, servers that send more
// than the directory allows, and a mirror that trickles beside a fast one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>

#include "installer/engine.h"
#include "installer/fetch.h"
#include "installer/main.h"
#include "installer/serverlist.h"
#include "installer/transfer.h"
#include "installer/utils.h"
#include "net/http.h"
#include "platform/plat_files.h"
#include "shell/UTL_cmdline.h"
#include "support/engine_fixture.h"
#include "support/fs_helpers.h"
#include "support/nginx_conf.h"
#include "support/nginx_fixture.h"
#include "support/script_server.h"

namespace {
const std::string kName = "Vantrel 12.00";

class TransferNet : public testing::Test {
 protected:
  TempDir list_root, mirror, dest_root, temp;
  std::unique_ptr<NginxServer> list_server;
  std::string dest;

  void SetUp() override {
    dest = dest_root / "Vantrel/";
    reset_engine(dest, temp.path());
    list_server = std::make_unique<NginxServer>(list_root.path());
    ASSERT_TRUE(list_server->ok());
    cmdline.parse(("--server_list=" + list_server->host()).c_str());
  }
  const int64_t threshold_before = fetch_piece_threshold, size_before = fetch_piece_size;
  void TearDown() override {
    fetch_piece_threshold = threshold_before;
    fetch_piece_size = size_before;
  }
  void list(const std::vector<std::string>& hosts) {
    std::vector<std::vector<std::string>> servers;
    for (const std::string& h : hosts) servers.push_back({h, "/m/", "Mirror " + h});
    write_file(list_root / "serverlist.txt", server_list_text(kName, servers));
  }
  // The streams use mirror i, as after a click on its button.
  static void choose(int i) {
    stg.sel_server = i;
    server_chosen_by_program = -1;
  }
  std::map<std::string, std::string> files_on_disk() {
    std::map<std::string, std::string> t;
    for (const std::string& p : list_tree(dest_dir_path))
      if (p.back() != '/') t[p] = md5sum_of(dest_dir_path + p);
    return t;
  }
  static std::map<std::string, std::string> wanted(const std::vector<release_file>& files) {
    std::map<std::string, std::string> t;
    for (const release_file& f : files) t[f.path] = md5_of(f.bytes);
    return t;
  }
  std::string archive(const std::string& path) { return mirror / ("m/" + kName + "/Vantrel/" + path + ".zip"); }
  // The requests a server's log holds for one file's archive.
  static std::vector<nginx_access> requests_for(const NginxServer& s, const std::string& path) {
    std::vector<nginx_access> out;
    for (const nginx_access& a : parse_access_log(read_file(s.access_log())))
      if (a.request.find(path) != std::string::npos) out.push_back(a);
    return out;
  }
};

std::vector<release_file> small_files(int n, int seed) {
  std::vector<release_file> files;
  for (int i = 0; i < n; i++)
    files.push_back({"Resources/f" + std::to_string(i) + ".dat", random_bytes(20000 + 100 * (size_t)i, seed + i)});
  return files;
}

TEST_F(TransferNet, StreamsKeepTheirConnectionsFromFileToFile) {
  NginxServer srv(mirror.path());
  ASSERT_TRUE(srv.ok());
  list({srv.host()});
  const auto files = small_files(30, 1);
  write_release(mirror.path(), "/m/", kName, files);
  ASSERT_TRUE(fetch_release());
  ASSERT_TRUE(run_install());
  EXPECT_EQ(wanted(files), files_on_disk());
  std::map<long long, int> per_connection;
  for (const nginx_access& a : parse_access_log(read_file(srv.access_log()))) per_connection[a.conn]++;
  int most = 0;
  for (const auto& c : per_connection) most = std::max(most, c.second);
  EXPECT_LE(per_connection.size(), 5u) << "at most one connection per stream, and the directory's";
  EXPECT_GE(most, 8) << "31 requests over a few connections";
}

TEST_F(TransferNet, ResetInTheMiddleOfALargeArchiveGoesOnFromItsBytes) {
  if (geteuid() != 0) GTEST_SKIP() << "ss -K needs root";
  fetch_piece_threshold = 1LL << 40;  // in one piece: one request, then one to go on
  NginxServer srv(mirror.path(), 1000000);  // 1 MB/s per connection: the archive takes seconds
  ASSERT_TRUE(srv.ok());
  list({srv.host()});
  std::vector<release_file> files = small_files(3, 2);
  files.push_back({"Resources/big.dat", random_bytes(5000000, 3)});
  write_release(mirror.path(), "/m/", kName, files);
  const long long size = PLAT_file_size(archive("Resources/big.dat"));
  ASSERT_TRUE(fetch_release());
  bool reset = false;
  ASSERT_TRUE(run_install([&] {
    if (!reset && crnt_file_name == "big.dat.zip" && stg.crnt_file_rat > 0.3f) {
      // Every connection of the server is reset, as a router or the server might.
      reset = run_command("ss -K src 127.0.0.1 sport = :" + std::to_string(srv.port()) + " >/dev/null") == 0;
    }
  }));
  ASSERT_TRUE(reset);
  EXPECT_EQ(0, stg.got_failed_install);
  EXPECT_EQ(wanted(files), files_on_disk());
  const std::vector<nginx_access> big = requests_for(srv, "big.dat.zip");
  ASSERT_EQ(2u, big.size());
  EXPECT_EQ(206, big[1].status) << "the second request goes on with a range";
  EXPECT_EQ(0u, big[1].range.rfind("bytes=", 0)) << big[1].range;
  EXPECT_LE(big[0].bytes + big[1].bytes, size + size_before) << "the archive and at most a piece more";
  EXPECT_EQ(size, (long long)std::stoll(big[1].range.substr(6)) + big[1].bytes) << "the rest, to its end";
}

TEST_F(TransferNet, LargeArchiveComesInPiecesOverSeveralStreams) {
  fetch_piece_threshold = 2000000;
  fetch_piece_size = 500000;
  NginxServer srv(mirror.path(), 2000000);
  ASSERT_TRUE(srv.ok());
  list({srv.host()});
  std::vector<release_file> files = {{"Resources/big.dat", random_bytes(4000000, 4)}};
  write_release(mirror.path(), "/m/", kName, files);
  ASSERT_TRUE(fetch_release());
  int most = 0;
  ASSERT_TRUE(run_install([&] { most = std::max(most, active_stream_count()); }));
  EXPECT_EQ(wanted(files), files_on_disk());
  const std::vector<nginx_access> big = requests_for(srv, "big.dat.zip");
  long long sent = 0;
  std::map<long long, int> connections;
  for (const nginx_access& a : big) {
    EXPECT_EQ(206, a.status) << a.range;
    sent += a.bytes;
    connections[a.conn]++;
  }
  EXPECT_EQ(PLAT_file_size(archive("Resources/big.dat")), sent) << "every byte once";
  EXPECT_GE(big.size(), 8u);
  EXPECT_GE(connections.size(), 2u) << "pieces went over several streams at once";
  EXPECT_TRUE(list_tree(temp / "vantrel-partial/").empty()) << "nothing is left once it is installed";
}

TEST_F(TransferNet, ServersThatSendMoreThanTheDirectorySaysAreCutOff) {
  NginxServer good(mirror.path());
  ScriptServer hostile;
  ASSERT_TRUE(good.ok());
  // Every request to the hostile mirror gets an answer that would not end: a
  // length of 100 GB, or no length at all, with data behind it.
  const std::string flood(1 << 20, 'z');
  for (int i = 0; i < 40; i++)
    hostile.add_connection({step_send(i % 2 ? "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n" + flood
                                            : "HTTP/1.1 200 OK\r\n\r\n" + flood),
                            step_hold()});
  list({good.host(), hostile.host()});
  const auto files = small_files(6, 5);
  write_release(mirror.path(), "/m/", kName, files);
  ASSERT_TRUE(fetch_release());
  choose(1);
  ASSERT_TRUE(run_install());
  EXPECT_EQ(0, stg.got_failed_install);
  EXPECT_EQ(wanted(files), files_on_disk());
  EXPECT_GE(hostile.connections(), 2) << "the hostile mirror was asked";
  EXPECT_TRUE(g_alerts.empty());
  EXPECT_TRUE(list_tree(temp / "vantrel-partial/").empty());
}

TEST_F(TransferNet, TricklingMirrorIsLeftForTheFastOne) {
  NginxServer slow(mirror.path(), 20000);  // 20 kB/s per connection
  NginxServer fast(mirror.path());
  ASSERT_TRUE(slow.ok() && fast.ok());
  list({slow.host(), fast.host()});
  const auto files = small_files(40, 6);  // 20 kB each: a second on the slow mirror
  write_release(mirror.path(), "/m/", kName, files);
  ASSERT_TRUE(fetch_release());
  stg.sel_server = server_chosen_by_program = 0;  // the weighted start picked the slow one
  ASSERT_TRUE(run_install(nullptr, 90));
  EXPECT_EQ(wanted(files), files_on_disk());
  int from_slow = 0, from_fast = 0;
  for (const nginx_access& a : parse_access_log(read_file(slow.access_log())))
    from_slow += a.request.find("/f") != std::string::npos && a.status / 100 == 2;
  for (const nginx_access& a : parse_access_log(read_file(fast.access_log())))
    from_fast += a.request.find("/f") != std::string::npos && a.status / 100 == 2;
  EXPECT_GT(from_fast, 30) << "slow " << from_slow;
}

}  // namespace
