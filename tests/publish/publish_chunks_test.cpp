// The chunk store as vantrel-publish writes it: an index that lists every file
// with chunks that rebuild it (checked with Info-ZIP's unzip, the zstd program and
// sha256sum), a second release that adds only its new chunks, damaged chunks
// packed anew, failures that leave the store alone, and --no_chunks.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>

#include "files/chunks.h"
#include "installer/chunk_index.h"
#include "publish_tool.h"
#include "support/fs_helpers.h"

namespace fs = std::filesystem;

namespace {

chunk_index index_of(const std::string& release_folder) {
  std::string text;
  EXPECT_EQ(run_command("unzip -p " + shell_quote(release_folder + "chunks.txt.zip") + " chunks.txt", &text), 0);
  chunk_index idx;
  std::string problem;
  EXPECT_EQ(chunk_index_read(text.data(), text.size(), &idx, &problem), 1) << problem;
  return idx;
}

// The store's files: path below the server folder -> inode and modification time.
std::map<std::string, std::pair<ino_t, int64_t>> store_files(const std::string& server_folder) {
  std::map<std::string, std::pair<ino_t, int64_t>> out;
  for (const std::string& e : list_tree(server_folder)) {
    if (e.rfind("chunks/", 0) != 0 || e.back() == '/') continue;
    struct stat st;
    stat((server_folder + e).c_str(), &st);
    out[e] = {st.st_ino, file_mtime(server_folder + e)};
  }
  return out;
}

std::set<std::string> store_paths_of(const chunk_index& idx) {
  std::set<std::string> out;
  for (const chunk_file& f : idx.files)
    for (const chunk_ref& r : f.chunks) out.insert(chunk_store_path(r.hash));
  return out;
}

std::string with_edits(std::string s) {
  s.replace(s.size() / 3, 1000, random_bytes(1000, 91));
  s.insert(2 * s.size() / 3, random_bytes(50000, 92));
  return s;
}

}  // namespace

TEST(ChunkStore, TheIndexListsEveryFileWithChunksThatRebuildIt) {
  TempDir work;
  const std::string shared = random_bytes(200000, 5);
  std::string text;
  for (int i = 0; text.size() < 300000; i++) text += "P flaps_" + std::to_string(i % 97) + " " + std::to_string(i * 7) + "\n";
  const std::map<std::string, std::string> files = {
      {"Resources/big.dat", random_bytes(600000, 1)},
      {"Aircraft/config.acf", text},
      {"Airfoils/empty.afl", ""},
      {"Airfoils/one.afl", "1"},
      {"Custom Scenery/a b/c.dsf", shared},
      {"Custom Scenery/a b/copy of c.dsf", shared},
  };
  write_product(work / "Vantrel", files);
  const run_result r = run_tool(release_args(work / "Vantrel", "r1", work / "m"));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string server = work / "m/mirror/", release = server + "r1/";

  const chunk_index idx = index_of(release);
  EXPECT_EQ(idx.params.avg_size, kChunkParams.avg_size);
  ASSERT_EQ(idx.files.size(), files.size());
  std::set<std::string> distinct;
  for (const chunk_file& f : idx.files) {
    ASSERT_EQ(f.path.rfind("Vantrel/", 0), 0u) << f.path;
    const std::string source = work / f.path;
    const std::string& bytes = files.at(f.path.substr(8));
    EXPECT_EQ(f.md5, bytes.empty() ? "d41d8cd98f00b204e9800998ecf8427e" : md5sum_of(source)) << f.path;
    EXPECT_EQ(f.size, bytes.size());
    // The store's files, one after another, are zstd frames that unpack to the file.
    std::string frames;
    for (const chunk_ref& c : f.chunks) {
      const std::string packed = read_file(server + chunk_store_path(c.hash));
      EXPECT_EQ(packed.size(), c.packed);
      std::string out(c.length, '\0');
      EXPECT_EQ(chunk_unpack_checked((const unsigned char*)packed.data(), packed.size(), c.hash,
                                     (unsigned char*)&out[0], out.size()),
                0);
      EXPECT_TRUE(out == bytes.substr(c.offset, c.length));
      frames += packed;
      distinct.insert(chunk_store_path(c.hash));
    }
    if (f.chunks.empty()) continue;
    write_file(work / "frames.zst", frames);
    std::string unpacked;
    ASSERT_EQ(run_command("zstd -dc " + shell_quote(work / "frames.zst") + " | md5sum", &unpacked), 0);
    EXPECT_EQ(unpacked.substr(0, 32), f.md5) << f.path;
  }
  // Names are the chunks' SHA-256, as sha256sum gives it for a chunk's bytes.
  const chunk_ref& first = chunk_index_find(idx, "Vantrel/Resources/big.dat")->chunks[0];
  write_file(work / "first", files.at("Resources/big.dat").substr(0, first.length));
  std::string sum;
  run_command("sha256sum " + shell_quote(work / "first"), &sum);
  EXPECT_EQ(sum.substr(0, 64), chunk_hash_hex(first.hash));

  // The copy shares every chunk with its original; the store holds each chunk once
  // and nothing else.
  EXPECT_EQ(chunk_index_find(idx, "Vantrel/Custom Scenery/a b/c.dsf")->chunks.size(),
            chunk_index_find(idx, "Vantrel/Custom Scenery/a b/copy of c.dsf")->chunks.size());
  std::set<std::string> stored;
  for (const auto& e : store_files(server)) stored.insert(e.first);
  EXPECT_EQ(stored, distinct);
  EXPECT_NE(r.out.find("chunk store " + server + "chunks/: " + std::to_string(distinct.size()) + " chunks listed, " +
                       std::to_string(distinct.size()) + " added"),
            std::string::npos)
      << r.out;
}

TEST(ChunkStore, PublishingAgainAddsOnlyTheNewChunks) {
  TempDir work;
  std::map<std::string, std::string> files = {
      {"Resources/edited.dat", random_bytes(1000000, 11)},
      {"Resources/grown.dat", random_bytes(500000, 12)},
      {"Resources/same.dat", random_bytes(300000, 13)},
  };
  write_product(work / "Vantrel", files);
  ASSERT_EQ(run_tool(release_args(work / "Vantrel", "r1", work / "m")).status, 0);
  const std::string server = work / "m/mirror/";
  const auto before = store_files(server);

  files["Resources/edited.dat"] = with_edits(files["Resources/edited.dat"]);
  files["Resources/grown.dat"] += random_bytes(30000, 14);
  files["Resources/new.dat"] = random_bytes(20000, 15);
  write_product(work / "Vantrel", files);
  const run_result r = run_tool(release_args(work / "Vantrel", "r2", work / "m",
                                             "--previous " + shell_quote(server + "r1/directory.txt.zip")));
  ASSERT_EQ(r.status, 0) << r.err;
  const auto after = store_files(server);

  // The store gained exactly the chunks r2 lists and r1 did not, and kept every
  // chunk it had untouched (same file, same time).
  std::set<std::string> added, expected;
  for (const auto& e : after)
    if (!before.count(e.first)) added.insert(e.first);
  const std::set<std::string> r1 = store_paths_of(index_of(server + "r1/")), r2 = store_paths_of(index_of(server + "r2/"));
  for (const std::string& p : r2)
    if (!r1.count(p)) expected.insert(p);
  EXPECT_EQ(added, expected);
  for (const auto& e : before) EXPECT_EQ(after.at(e.first), e.second) << e.first;
  // Only the chunks at the edits are new: a few per edit, and the new file's.
  EXPECT_LE(added.size(), 12u);
  EXPECT_GE(added.size(), 4u);
  EXPECT_NE(r.out.find(std::to_string(r2.size()) + " chunks listed, " + std::to_string(added.size()) + " added"),
            std::string::npos)
      << r.out;

  // Nothing new: nothing added.
  const run_result again = run_tool(release_args(work / "Vantrel", "r3", work / "m"));
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find(" chunks listed, 0 added (0 kB)"), std::string::npos) << again.out;
  EXPECT_EQ(store_files(server), after);
}

TEST(ChunkStore, DamagedChunksArePackedAnewAndFailuresLeaveTheStoreAlone) {
  TempDir work;
  std::map<std::string, std::string> files = {{"Resources/a.dat", random_bytes(200000, 21)}};
  write_product(work / "Vantrel", files);
  ASSERT_EQ(run_tool(release_args(work / "Vantrel", "r1", work / "m")).status, 0);
  const std::string server = work / "m/mirror/";
  const chunk_index r1 = index_of(server + "r1/");
  const std::vector<chunk_ref>& chunks = r1.files[0].chunks;
  ASSERT_GE(chunks.size(), 3u);
  // One chunk's file holds other bytes, one is cut short, one is gone.
  write_file(server + chunk_store_path(chunks[0].hash), read_file(server + chunk_store_path(chunks[1].hash)));
  const std::string second = read_file(server + chunk_store_path(chunks[1].hash));
  write_file(server + chunk_store_path(chunks[1].hash), second.substr(0, second.size() - 1));
  fs::remove(server + chunk_store_path(chunks[2].hash));

  const run_result r = run_tool(release_args(work / "Vantrel", "r2", work / "m"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(" chunks listed, 3 added"), std::string::npos) << r.out;
  for (int i = 0; i < 3; i++) {
    const std::string packed = read_file(server + chunk_store_path(chunks[(size_t)i].hash));
    std::string out(chunks[(size_t)i].length, '\0');
    EXPECT_EQ(chunk_unpack_checked((const unsigned char*)packed.data(), packed.size(), chunks[(size_t)i].hash,
                                   (unsigned char*)&out[0], out.size()),
              0)
        << i;
  }

  // A release that fails after new chunks were packed (the big file's archive
  // exceeds the shell's file-size limit, after the small new file is done) leaves
  // the mirror as it was: no chunk joins the store, no staging folder stays.
  const std::vector<std::string> mirror_before = list_tree(work / "m");
  files["Resources/0 first.dat"] = random_bytes(300000, 22);
  files["Resources/z big.dat"] = random_bytes(3000000, 23);
  write_product(work / "Vantrel", files);
  const run_result failed = run_tool(release_args(work / "Vantrel", "r3", work / "m", "--jobs 1"), "ulimit -f 1024; ");
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("z big.dat.zip: writing the archive failed"), std::string::npos) << failed.err;
  EXPECT_EQ(list_tree(work / "m"), mirror_before);
  for (const auto& e : fs::directory_iterator(server)) EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

TEST(ChunkStore, NoChunksAndTheStoresOwnName) {
  TempDir work;
  write_product(work / "Vantrel", {{"a.txt", "a"}, {"b.dat", random_bytes(100000, 31)}});
  run_result r = run_tool(release_args(work / "Vantrel", "r1", work / "plain", "--no_chunks"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("chunk store"), std::string::npos) << r.out;
  EXPECT_EQ(list_tree(work / "plain/mirror"),
            std::vector<std::string>(
                {"r1/", "r1/Vantrel/", "r1/Vantrel/a.txt.zip", "r1/Vantrel/b.dat.zip", "r1/directory.txt.zip"}));
  // The same release with chunks has the same directory.
  ASSERT_EQ(run_tool(release_args(work / "Vantrel", "r1", work / "chunked")).status, 0);
  std::string plain_dir, chunked_dir;
  run_command("unzip -p " + shell_quote(work / "plain/mirror/r1/directory.txt.zip"), &plain_dir);
  run_command("unzip -p " + shell_quote(work / "chunked/mirror/r1/directory.txt.zip"), &chunked_dir);
  EXPECT_EQ(plain_dir, chunked_dir);

  // A release may not take the store's folder, nor a store its place.
  r = run_tool(release_args(work / "Vantrel", "chunks", work / "chunked"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\"chunks\" is the chunk store"), std::string::npos) << r.err;
  ASSERT_EQ(run_tool(release_args(work / "Vantrel", "chunks", work / "plain", "--no_chunks")).status, 0);
  r = run_tool(release_args(work / "Vantrel", "r2", work / "plain"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\"chunks\" is the chunk store"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(work / "plain/mirror/r2"));
}
