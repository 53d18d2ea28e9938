// Unpack jobs: what one job does with a right, wrong, damaged or stopped archive,
// and the queue on the worker threads: bounded, answering on the main thread,
// stopping the jobs it has out.
#include <gtest/gtest.h>

#include <algorithm>

#include "files/unpack_jobs.h"
#include "shell/HL_THREAD.h"
#include "support/engine_fixture.h"
#include "support/fs_helpers.h"
#include "support/job_gate.h"
#include "support/zip_maker.h"

namespace {
const std::string kContent = random_bytes(300000, 3);

// The archive a mirror holds for a file: one member, named as the publisher named it.
void write_archive(const std::string& path) { make_zip(path, {{"as published.bin", kContent}}); }

bool hidden_partials_in(const std::string& folder) {
  for (const std::string& p : list_tree(folder))
    if (p.find(".vantrel-partial-") != std::string::npos) return true;
  return false;
}
}  // namespace

TEST(UnpackJob, WhatBecomesOfTheTargetAndTheArchive) {
  const struct {
    const char* what;
    int damage;  // 0 none, 1 a byte of the compressed data, 2 not a zip file at all
    bool right_sig, stop, folder_missing;
    int result;    // -1: any code
    bool content;  // an error of the archive's content
  } cases[] = {
      {"the right file", 0, true, false, false, 0, false},
      {"another file's signature", 0, false, false, false, 20014, true},
      {"a damaged archive", 1, true, false, false, -1, true},
      {"not a zip file", 2, true, false, false, 20001, true},
      {"stopped", 0, true, true, false, 20023, false},
      {"the target's folder is missing: this computer's error", 0, true, false, true, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir temp, dest;
    const std::string folder = c.folder_missing ? dest / "gone/" : dest.path();
    if (!c.folder_missing) write_file(folder + "file.bin", "the older file");
    unpack_job job;
    job.archive = temp / "k.zip";
    job.target = folder + "file.bin";
    job.want_sig = c.right_sig ? md5_of(kContent) : md5_of("something else");
    write_archive(job.archive);
    const std::string archive = read_file(job.archive);
    if (c.damage == 1) {
      std::string bytes = archive;
      bytes[bytes.size() / 2] ^= 0x5A;
      write_file(job.archive, bytes);
    } else if (c.damage == 2) {
      write_file(job.archive, "an error page, not an archive");
    }
    std::atomic<int> stop{c.stop ? 1 : 0};
    unpack_job_run(&job, &stop);

    if (c.result != -1) {
      EXPECT_EQ(c.result, job.result);
    }
    EXPECT_EQ(c.content, unpack_content_error(job.result) != 0) << job.result;
    EXPECT_EQ(c.stop ? 1 : 0, job.stopped);
    if (c.result == 0) {
      EXPECT_EQ(kContent, read_file(job.target));
    } else if (!c.folder_missing) {
      EXPECT_EQ("the older file", read_file(job.target)) << "a failed job leaves the older file";
    }
    EXPECT_FALSE(hidden_partials_in(dest.path()));
    if (c.stop) {
      EXPECT_EQ(-1, job.deleted);
      EXPECT_EQ(archive, read_file(job.archive)) << "a stopped job keeps its archive whole";
    } else {
      EXPECT_EQ(0, job.deleted);
      EXPECT_FALSE(file_exists(job.archive));
    }
    EXPECT_EQ(c.result == 0, job.log.empty()) << job.log;
  }
}

// The queue takes as many jobs as its workers can run and have waiting, runs them
// on the workers, and gives each back once; a stop reaches jobs already running.
TEST(UnpackQueue, BoundedOnTheWorkersAndStoppable) {
  TempDir temp, dest;
  start_workers(2);
  job_gate_install();
  const long by_workers = unpack_jobs_run_by_workers;
  const int workers = (int)hl_thread.worker_threads.size();
  const int room = std::min(2 * workers, kUnpackMostJobs);
  {
    unpack_queue q;
    int taken = 0;
    for (int i = 0; i < 8; i++) {
      unpack_job job;
      job.tag = i;
      job.archive = temp / ("a" + std::to_string(i) + ".zip");
      job.target = dest / ("f" + std::to_string(i));
      job.want_sig = md5_of(kContent);
      write_archive(job.archive);
      if (!q.submit(job)) break;
      taken++;
    }
    EXPECT_EQ(room, taken);
    EXPECT_EQ(0, q.has_room());
    std::vector<unpack_job> done;
    EXPECT_EQ(room, q.poll(20, &done)) << "held at the gate";
    EXPECT_TRUE(done.empty());
    job_gate.open = 1;
    while (q.poll(100, &done) > 0) {
    }
    ASSERT_EQ((size_t)room, done.size());
    std::vector<int> tags;
    for (const unpack_job& j : done) {
      EXPECT_EQ(0, j.result) << j.log;
      EXPECT_EQ(kContent, read_file(j.target));
      tags.push_back(j.tag);
    }
    std::sort(tags.begin(), tags.end());
    for (int i = 0; i < room; i++) EXPECT_EQ(i, tags[(size_t)i]);
    EXPECT_LE(job_gate.most, workers) << "one job runs per worker";
    EXPECT_EQ(room, unpack_jobs_run_by_workers - by_workers);

    // A job held on its worker when the queue is stopped.
    job_gate.open = 0;
    unpack_job held;
    held.tag = 99;
    held.archive = temp / "held.zip";
    held.target = dest / "held";
    held.want_sig = md5_of(kContent);
    write_archive(held.archive);
    ASSERT_EQ(1, q.submit(held));
    while (job_gate.inside == 0) q.poll(1, &done);
    done.clear();
    q.stop_all(&done);
    ASSERT_EQ(1u, done.size());
    EXPECT_EQ(1, done[0].stopped);
    EXPECT_FALSE(file_exists(dest / "held"));
    EXPECT_TRUE(file_exists(held.archive));
    EXPECT_EQ(0, q.busy());
    EXPECT_EQ(1, q.has_room());
  }
  job_gate_remove();
  THREAD_shutdown();
  EXPECT_FALSE(hidden_partials_in(dest.path()));
}
