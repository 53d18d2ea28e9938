// The chunk index: what the writer writes the reader reads back, and malformed
// texts are refused, each with the line and the reason, leaving the result alone.
#include <gtest/gtest.h>

#include "installer/chunk_index.h"
#include "support/fs_helpers.h"

namespace {

const std::string kHash1(64, 'a'), kHash2(64, 'b');
const std::string kMd5(32, 'c');
// Cut parameters of the texts below: 4096 16384 65536.
const std::string kHead = "I\n1000\nCHUNKS\nCUT 4096 16384 65536\n";

std::string chunk_line(const std::string& hash, uint64_t offset, uint64_t length, uint64_t packed) {
  return "C " + hash + " " + std::to_string(offset) + " " + std::to_string(length) + " " + std::to_string(packed) + "\n";
}

// A valid index of two files: one of two chunks, one empty.
std::string good_text() {
  return kHead + "FILE " + kMd5 + " 30000 2 Vantrel/Resources/a file.dat\n" + chunk_line(kHash1, 0, 20000, 900) +
         chunk_line(kHash2, 20000, 10000, 10050) + "FILE d41d8cd98f00b204e9800998ecf8427e 0 0 Vantrel/empty\nEND\n";
}

}  // namespace

TEST(ChunkIndex, WhatTheWriterWritesTheReaderReads) {
  TempDir dir;
  chunk_index idx;
  idx.params = kChunkParams;
  const std::string contents[] = {random_bytes(300000, 1), "", random_bytes(5000, 2)};
  const char* paths[] = {"Vantrel/A/b c.dat", "Vantrel/B/empty", "Vantrel/B/small \xc3\xa9.txt"};
  for (int i = 0; i < 3; i++) {
    write_file(dir / "f", contents[i]);
    chunk_file f;
    f.path = paths[i];
    f.md5 = md5sum_of(dir / "f");
    f.size = contents[i].size();
    ASSERT_EQ(chunk_list_file(dir / "f", idx.params, &f.chunks), 0);
    for (chunk_ref& r : f.chunks) r.packed = r.length / 2 + 1;
    idx.files.push_back(f);
  }
  ASSERT_GT(idx.files[0].chunks.size(), 3u);
  const std::string text = chunk_index_text(idx);
  write_file(dir / "chunks.txt", text);

  chunk_index back;
  std::string problem;
  ASSERT_EQ(chunk_index_read_file(dir / "chunks.txt", &back, &problem), 1) << problem;
  EXPECT_EQ(chunk_index_text(back), text);
  ASSERT_EQ(back.files.size(), 3u);
  EXPECT_EQ(back.params.avg_size, kChunkParams.avg_size);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(back.files[i].path, paths[i]);
    EXPECT_EQ(back.files[i].md5, idx.files[i].md5);
    EXPECT_EQ(back.files[i].chunks.size(), idx.files[i].chunks.size());
  }

  // Looking up a file, and what a local copy lacks: a copy holding the first
  // file's first chunk lacks the rest, each once.
  EXPECT_EQ(chunk_index_find(back, "Vantrel/B/empty"), &back.files[1]);
  EXPECT_EQ(chunk_index_find(back, "Vantrel/B/emptx"), nullptr);
  EXPECT_EQ(chunk_index_find(back, "Vantrel/A"), nullptr);
  chunk_file twice = back.files[0];
  twice.chunks.push_back(twice.chunks[1]);
  uint64_t bytes = 0;
  const std::vector<size_t> missing = chunk_missing(twice, {back.files[0].chunks[0]}, &bytes);
  ASSERT_EQ(missing.size(), back.files[0].chunks.size() - 1);
  EXPECT_EQ(missing.front(), 1u);
  uint64_t want = 0;
  for (size_t i = 1; i < back.files[0].chunks.size(); i++) want += back.files[0].chunks[i].packed;
  EXPECT_EQ(bytes, want);

  EXPECT_EQ(chunk_index_read_file(dir / "missing", &back, &problem), 0);
  EXPECT_NE(problem.find("cannot be read"), std::string::npos);
}

TEST(ChunkIndex, MalformedTextsAreRefused) {
  const std::string file_a = "FILE " + kMd5 + " 30000 2 Vantrel/a\n";
  const std::string two_chunks = chunk_line(kHash1, 0, 20000, 900) + chunk_line(kHash2, 20000, 10000, 10050);
  struct {
    const char* what;
    std::string text;
    const char* problem;
  } cases[] = {
      {"empty", "", "not a chunk index"},
      {"another format", "I\n900 version\nINSTALLER\n", "not a chunk index"},
      {"another version", "I\n1001\nCHUNKS\nCUT 4096 16384 65536\nEND\n", "not a chunk index"},
      {"no CUT line", "I\n1000\nCHUNKS\nEND\n", "line 4: the CUT line"},
      {"an average that is no power of two", "I\n1000\nCHUNKS\nCUT 4096 20000 65536\nEND\n", "out of range"},
      {"a minimum above the average", "I\n1000\nCHUNKS\nCUT 32768 16384 65536\nEND\n", "out of range"},
      {"a maximum beyond the limit", "I\n1000\nCHUNKS\nCUT 4096 16384 16777216\nEND\n", "out of range"},
      {"a tiny minimum", "I\n1000\nCHUNKS\nCUT 1 16384 65536\nEND\n", "out of range"},
      {"a number beyond 2^62", "I\n1000\nCHUNKS\nCUT 99999999999999999999 16384 65536\nEND\n", "CUT line"},
      {"no END", kHead + file_a + two_chunks, "cut short (no END line)"},
      {"no line end after END", kHead + "END", "cut short"},
      {"bytes after END", kHead + "END\nFILE", "bytes follow the END line"},
      {"CR line ends", "I\r\n1000\r\nCHUNKS\r\n", "not a chunk index"},
      {"a CR in a record", kHead + "FILE " + kMd5 + " 0 0 Vantrel/a\r\nEND\n", "control character"},
      {"an unknown line", kHead + "FILES x\nEND\n", "line 5: not a FILE line"},
      {"two blanks", kHead + "FILE  " + kMd5 + " 0 0 Vantrel/a\nEND\n", "line 5: not a FILE line"},
      {"no path", kHead + "FILE " + kMd5 + " 0 0\nEND\n", "not a FILE line"},
      {"an upper-case MD5", kHead + "FILE " + std::string(32, 'C') + " 0 0 Vantrel/a\nEND\n", "MD5"},
      {"a short MD5", kHead + "FILE " + std::string(31, 'c') + " 0 0 Vantrel/a\nEND\n", "MD5"},
      {"a negative size", kHead + "FILE " + kMd5 + " -1 0 Vantrel/a\nEND\n", "not a number"},
      {"chunks for an empty file", kHead + "FILE " + kMd5 + " 0 1 Vantrel/a\n" + chunk_line(kHash1, 0, 1, 1) + "END\n",
       "chunk count does not fit"},
      {"no chunks for a file", kHead + "FILE " + kMd5 + " 5 0 Vantrel/a\nEND\n", "chunk count does not fit"},
      {"a count far beyond the size", kHead + "FILE " + kMd5 + " 30000 4000000000000 Vantrel/a\nEND\n",
       "chunk count does not fit"},
      {"a chunk missing", kHead + "FILE " + kMd5 + " 30000 3 Vantrel/a\n" + two_chunks + "END\n", "line 8: not a chunk line"},
      {"a chunk too many", kHead + "FILE " + kMd5 + " 20000 1 Vantrel/a\n" + two_chunks + "END\n", "line 7: not a FILE line"},
      {"the list cut short", kHead + file_a + chunk_line(kHash1, 0, 20000, 900), "line 6: the file's chunk list is cut short"},
      {"a gap", kHead + file_a + chunk_line(kHash1, 0, 20000, 900) + chunk_line(kHash2, 20001, 9999, 100) + "END\n",
       "line 7: the chunk does not start where"},
      {"an overlap", kHead + file_a + chunk_line(kHash1, 0, 20000, 900) + chunk_line(kHash2, 19999, 10001, 100) + "END\n",
       "does not start where"},
      {"past the end", kHead + file_a + chunk_line(kHash1, 0, 20000, 900) + chunk_line(kHash2, 20000, 10001, 100) + "END\n",
       "runs past the file's end"},
      {"short of the end", kHead + file_a + chunk_line(kHash1, 0, 20000, 900) + chunk_line(kHash2, 20000, 9999, 100) + "END\n",
       "line 5: the chunks do not cover the file"},
      {"a chunk above the maximum", kHead + "FILE " + kMd5 + " 70000 1 Vantrel/a\n" + chunk_line(kHash1, 0, 70000, 900) + "END\n",
       "does not fit the cut parameters"},
      {"a short chunk before the last", kHead + file_a + chunk_line(kHash1, 0, 100, 90) + chunk_line(kHash2, 100, 29900, 100) + "END\n",
       "line 6: the chunk's length does not fit"},
      {"an empty chunk", kHead + "FILE " + kMd5 + " 1 1 Vantrel/a\n" + chunk_line(kHash1, 0, 0, 1) + "END\n",
       "does not fit the cut parameters"},
      {"no packed bytes", kHead + "FILE " + kMd5 + " 5 1 Vantrel/a\n" + chunk_line(kHash1, 0, 5, 0) + "END\n", "packed size"},
      {"more packed bytes than zstd makes", kHead + "FILE " + kMd5 + " 5 1 Vantrel/a\n" + chunk_line(kHash1, 0, 5, 200) + "END\n",
       "packed size"},
      {"a short hash", kHead + "FILE " + kMd5 + " 5 1 Vantrel/a\n" + chunk_line(kHash1.substr(1), 0, 5, 5) + "END\n", "hash"},
      {"an upper-case hash", kHead + "FILE " + kMd5 + " 5 1 Vantrel/a\n" + chunk_line(std::string(64, 'A'), 0, 5, 5) + "END\n",
       "hash"},
      {"a chunk line with more fields", kHead + "FILE " + kMd5 + " 5 1 Vantrel/a\nC " + kHash1 + " 0 5 5 5\nEND\n",
       "not a chunk line"},
      {"a sign", kHead + "FILE " + kMd5 + " 5 1 Vantrel/a\n" + "C " + kHash1 + " 0 +5 5\nEND\n", "not a number"},
      {"a control character in a path", kHead + "FILE " + kMd5 + " 0 0 Vantrel/\x01x\nEND\n", "control character"},
      {"paths out of order", kHead + "FILE " + kMd5 + " 0 0 Vantrel/b\nFILE " + kMd5 + " 0 0 Vantrel/a\nEND\n",
       "line 6: the files are not in byte order"},
      {"a path twice", kHead + "FILE " + kMd5 + " 0 0 Vantrel/a\nFILE " + kMd5 + " 0 0 Vantrel/a\nEND\n",
       "not in byte order"},
  };
  for (const auto& c : cases) {
    chunk_index out;
    out.params.avg_size = 7;  // untouched by a refusal
    std::string problem;
    EXPECT_EQ(chunk_index_read(c.text.data(), c.text.size(), &out, &problem), 0) << c.what;
    EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << " said: " << problem;
    EXPECT_EQ(out.params.avg_size, 7u) << c.what;
    EXPECT_TRUE(out.files.empty()) << c.what;
  }
  // The good text the cases are made from is read, and so is every prefix of it
  // refused without reading past its end (no terminating NUL after the copy).
  const std::string good = good_text();
  chunk_index out;
  std::string problem;
  ASSERT_EQ(chunk_index_read(good.data(), good.size(), &out, &problem), 1) << problem;
  ASSERT_EQ(out.files.size(), 2u);
  EXPECT_EQ(out.files[0].path, "Vantrel/Resources/a file.dat");
  EXPECT_EQ(out.files[0].chunks[1].packed, 10050u);
  for (size_t n = 0; n < good.size(); n++) {
    std::unique_ptr<char[]> copy(new char[n + 1]);
    memcpy(copy.get(), good.data(), n);
    EXPECT_EQ(chunk_index_read(copy.get(), n, &out, nullptr), 0) << n;
  }
}
