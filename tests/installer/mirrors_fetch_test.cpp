// The transfer's rules without a network: which mirror a stream uses and when it
// leaves one, and the partial archive's state file with the pieces of a large
// archive (what a later run may go on from, and what it must throw away).
#include <gtest/gtest.h>

#include "installer/fetch.h"
#include "installer/main.h"
#include "installer/mirrors.h"
#include "installer/utils.h"
#include "platform/plat_files.h"
#include "support/engine_fixture.h"
#include "support/fs_helpers.h"

namespace {

class Mirrors : public testing::Test {
 protected:
  void SetUp() override {
    mirrors_reset();
    stg.num_servers = 3;
    for (int m = 0; m < 3; m++) server_name[m] = "m" + std::to_string(m);
  }
  void TearDown() override {
    mirrors_reset();
    stg.num_servers = -1;
  }
  // Mirror m delivered `rate` bytes per second to one stream for `seconds`.
  static void delivered(int m, double rate, double seconds = 10) { mirror_account(m, rate * seconds, seconds, 100); }
};

TEST_F(Mirrors, ChoiceForAStream) {
  const int all[10] = {1, 1, 1};
  EXPECT_EQ(1, mirror_choose(all, 1, 0, 100)) << "nothing known: the list's weighted choice";
  mirrors[1].tried = 1;
  EXPECT_EQ(0, mirror_choose(all, 1, 1, 100)) << "exploring: the first mirror nobody tried";
  delivered(1, 50000);
  delivered(2, 900000);
  EXPECT_EQ(2, mirror_choose(all, 1, 0, 100)) << "the best known rate";
  const int not_two[10] = {1, 1, 0};
  EXPECT_EQ(1, mirror_choose(not_two, 0, 0, 100)) << "among the mirrors the file may still use";
  mirror_failed(1, 100);
  mirror_failed(1, 100);
  EXPECT_EQ(0, mirror_choose(not_two, 1, 0, 100.5)) << "a mirror that failed twice in a row rests";
  EXPECT_EQ(1, mirror_choose(not_two, 1, 0, 102)) << "for a second, then it may serve again";
  const int only_one[10] = {0, 1, 0};
  mirror_failed(1, 102);
  EXPECT_EQ(-1, mirror_choose(only_one, 1, 0, 102.5)) << "every allowed mirror rests: wait";
  mirror_pinned = 0;
  EXPECT_EQ(0, mirror_choose(all, 2, 0, 102.5)) << "the server the user chose";
}

TEST_F(Mirrors, WhenAStreamLeavesItsMirror) {
  const int all[10] = {1, 1, 1};
  std::string why;
  delivered(0, 100000);
  EXPECT_EQ(-1, mirror_better(0, all, 64000, 100, &why)) << "no other mirror known";
  delivered(1, 120000);
  EXPECT_EQ(-1, mirror_better(0, all, 64000, 100, &why)) << "within 0.8 of the best: stay";
  delivered(2, 400000);
  EXPECT_EQ(2, mirror_better(0, all, 64000, 100, &why));
  EXPECT_EQ("m0 delivers 100 kB/s per stream, m2 400 kB/s", why);
  const int not_two[10] = {1, 1, 0};
  EXPECT_EQ(-1, mirror_better(0, not_two, 64000, 100, &why)) << "not to a mirror the file failed on";

  mirrors_reset();
  mirrors[0].tried = mirrors[1].tried = 1;
  delivered(0, 20000);
  EXPECT_EQ(2, mirror_better(0, all, 64000, 100, &why)) << "below the floor: a mirror nobody tried";
  EXPECT_EQ("m0 delivers only 20 kB/s per stream; trying m2", why);
  mirror_pinned = 0;
  EXPECT_EQ(-1, mirror_better(0, all, 64000, 100, &why)) << "the user's choice stands";
}

TEST_F(Mirrors, RatesForgetThePast) {
  mirror_account(0, 1000000, 1, 0);
  EXPECT_NEAR(1000000, mirror_rate(0), 1);
  // Then ten seconds of a stream that gets nothing.
  for (int t = 1; t <= 10; t++) mirror_account(0, 0, 1, t);
  EXPECT_LT(mirror_rate(0), 400000);
  EXPECT_EQ(-1, mirror_rate(1)) << "no evidence, no rate";
}

class Fetch : public testing::Test {
 protected:
  TempDir temp;
  file_version_struct v;
  void SetUp() override {
    temp_path = temp.path();
    v.path = "Vantrel/Resources/big.dat";
    v.sig_want = "0123456789abcdef0123456789abcdef";
    v.down_kb = 20000;  // 20 MB: pieces of 8 MB from 16 MB on
    fetch_piece_threshold = 16000000;
    fetch_piece_size = 8000000;
  }
  const int64_t threshold_before = fetch_piece_threshold, size_before = fetch_piece_size;
  void TearDown() override {
    fetch_piece_threshold = threshold_before;
    fetch_piece_size = size_before;
  }
};

TEST_F(Fetch, PiecesOfALargeArchiveAndTheirStateSurviveARestart) {
  fetch_class f;
  fetch_open(f, 7, v);
  ASSERT_EQ(2u, f.pieces.size()) << "8 MB, then the rest";
  EXPECT_EQ(8000000, f.pieces[1].start);
  EXPECT_EQ(-1, f.pieces[1].end) << "the directory's size is rounded up: the end comes from the server";
  EXPECT_EQ(partial_archive_for(v), f.partial);
  EXPECT_EQ(0u, f.partial.rfind(temp.path() + "vantrel-partial/", 0));
  fetch_set_total(f, 19999500);
  EXPECT_EQ(19999500, f.pieces[1].end);
  // Both pieces bring some bytes; the state is written down.
  write_file(f.partial, std::string(12000000, 'x'));
  f.pieces[0].done = 8000000;
  f.pieces[1].done = 4000000;
  ASSERT_EQ(0, fetch_save(f, 1));

  fetch_class again;
  fetch_open(again, 7, v);
  ASSERT_EQ(2u, again.pieces.size());
  EXPECT_EQ(19999500, again.total);
  EXPECT_EQ(8000000, again.pieces[0].done);
  EXPECT_EQ(4000000, again.pieces[1].done);
  EXPECT_EQ(1, again.open_piece());
  EXPECT_FALSE(again.complete());

  // Another version of the file is another partial archive.
  file_version_struct other = v;
  other.sig_want = "fedcba9876543210fedcba9876543210";
  EXPECT_NE(partial_archive_for(v), partial_archive_for(other));
  EXPECT_EQ(1, remove_unclaimed_partials({partial_archive_for(other)}) / 2)
      << "the archive and its state go when no planned file claims them";
  EXPECT_FALSE(file_exists(f.partial));
}

TEST_F(Fetch, OnePieceGoesOnFromTheBytesItHolds) {
  v.down_kb = 100;
  fetch_class f;
  fetch_open(f, 1, v);
  ASSERT_EQ(1u, f.pieces.size());
  make_dirs(partial_folder());
  write_file(f.partial, "0123456789");  // a killed run wrote these before it knew the size
  fetch_open(f, 1, v);
  EXPECT_EQ(10, f.pieces[0].done);
  EXPECT_EQ(-1, f.total);
  fetch_set_total(f, 20);
  ASSERT_EQ(0, fetch_save(f, 1));
  write_file(f.partial, "0123456789abcdefghij");
  fetch_open(f, 1, v);
  EXPECT_TRUE(f.complete()) << "downloaded whole before: only the unpacking is left";
}

TEST_F(Fetch, StatesThatCannotBeTrustedAreThrownAway) {
  v.down_kb = 100;  // one piece, at most 100,000 bytes
  const struct {
    const char* name;
    std::string state;
    std::string bytes;
    int64_t held;  // what fetch_open keeps
  } cases[] = {
      {"more bytes than the total", "I\n1000\nPARTIAL\nTOTAL 5\nPIECE 0 5 5\n", "0123456789", 0},
      {"a total above the directory's size", "I\n1000\nPARTIAL\nTOTAL 200000\nPIECE 0 200000 10\n", "0123456789", 0},
      {"another format", "I\n999\nPARTIAL\nTOTAL 20\nPIECE 0 20 10\n", "0123456789", 10},
      {"pieces with a gap", "I\n1000\nPARTIAL\nTOTAL 20\nPIECE 0 5 5\nPIECE 6 20 0\n", "0123456789", 10},
      {"a negative count", "I\n1000\nPARTIAL\nTOTAL 20\nPIECE 0 20 -4\n", "0123456789", 10},
      {"a wrapping number", "I\n1000\nPARTIAL\nTOTAL 99999999999999999999\nPIECE 0 -1 0\n", "0123456789", 10},
      {"one piece shorter than the file", "I\n1000\nPARTIAL\nPIECE 0 6 1\n", "0123456789", 0},
      {"pieces claiming bytes past the file",
       "I\n1000\nPARTIAL\nTOTAL 40\nPIECE 0 20 5\nPIECE 20 40 15\n", "0123456789", 0},
      {"a piece ending past the directory's size", "I\n1000\nPARTIAL\nPIECE 0 6001000000 1\n", "0123456789", 0},
      {"a sound state", "I\n1000\nPARTIAL\nTOTAL 20\nPIECE 0 20 0\n", "0123456789", 10},
  };
  for (const auto& c : cases) {
    fetch_class f;
    fetch_open(f, 1, v);
    write_file(f.partial, c.bytes);
    write_file(f.partial + ".state", c.state);
    fetch_open(f, 1, v);
    EXPECT_EQ(c.held, f.bytes_held()) << c.name;
    EXPECT_EQ(c.held > 0, file_exists(f.partial)) << c.name;
    PLAT_delete_file(f.partial);
    PLAT_delete_file(f.partial + ".state");
  }
}

}  // namespace
