// Hashing files as jobs for the worker threads. A job is one file: its path and
// stat data in, its MD5 and what became of it out. A batch hands jobs to the
// worker pool in small packets and gives them back, as they finish, to the thread
// that added them (the main thread, which keeps drawing meanwhile); without a
// running pool it hashes them itself, one per poll.
//
// A spinning disk reads one file at a time faster than several: there, a read
// that would wait for the disk passes the disk gate, one reader at a time, while
// files the system already holds in memory are hashed in parallel.
#pragma once
#include <atomic>
#include <deque>
#include <string>
#include <vector>

#include "platform/plat_files.h"

// The MD5 of empty content: the signature of an empty file.
extern const char* const kEmptyMd5;

// Hashes the file at `path` (the system's path, used as it is): 0 with its MD5
// (32 lower-case hex digits; kEmptyMd5 for an empty file) in *sig, or 20006 when
// it is missing, unreadable or not a file (*sig unchanged). With `through_gate`,
// any read that would wait for the disk is done inside the disk gate. Safe on any
// thread; raises no alert except the mapped reader's own on Windows.
int hash_file(const std::string& path, std::string* sig, int through_gate);

struct hash_job {
  std::string path;       // in: the file
  PLAT_file_stat before;  // in: its stat data when it was queued
  int result = -1;        // out: 0, or 20006 (missing, unreadable, not a file)
  std::string md5;        // out: its MD5 when result is 0
  PLAT_file_stat after;   // out: its stat data once it had been read
  int stable = 0;         // out: 1 when `after` equals `before`: nothing changed the
                          // file around the read, so the MD5 belongs to those stat data
};

// 1 when two stat data describe the same unchanged file.
int same_file_stat(const PLAT_file_stat& a, const PLAT_file_stat& b);

// Hashes one job on the calling thread (what a worker runs for each job); with
// `through_gate` as hash_file has it.
void hash_job_run(hash_job* job, int through_gate);

struct hash_packet;

// Jobs of one caller. Add jobs, then poll until every one has finished; the jobs
// stay in `jobs` (a deque: their addresses never move) for the caller to read.
class hash_batch {
 public:
  std::deque<hash_job> jobs;  // every job added, in order; index = add()'s result

  // `one_reader`: the files lie on a spinning disk (reads from it pass the gate).
  explicit hash_batch(int one_reader);
  // Waits for packets still on the workers.
  ~hash_batch();
  hash_batch(const hash_batch&) = delete;
  hash_batch& operator=(const hash_batch&) = delete;

  // Queues a job; returns its index in `jobs`. Nothing runs until a poll.
  int add(hash_job job);
  // No more jobs will be added: packets smaller than the usual size may go.
  void close_input() { closed_ = 1; }
  // Hands waiting jobs to the workers, then waits at most `wait_ms` (0 only
  // looks) for a packet to come back; appends the indices of the jobs that
  // finished to *done. Without a pool, hashes one waiting job here instead.
  // Returns 1 while jobs are waiting or running, 0 when all added have finished.
  // A fatal alert a worker raised meanwhile is reported here (it ends the run).
  int poll(int wait_ms, std::vector<int>* done);

 private:
  int one_reader_ = 0;
  int closed_ = 0;
  int pooled_ = 0;           // 1 when the worker pool runs the jobs
  size_t next_ = 0;          // first job not yet handed out
  size_t finished_ = 0;      // jobs finished so far
  std::vector<hash_packet*> packets_;  // one per packet that may be out at once
  std::vector<int> free_packets_;
  void* reply_ = nullptr;    // the queue the workers answer on
  int out_ = 0;              // packets on the workers now
  void send_ready();
  void take_back(void* message, std::vector<int>* done);
};

// Counters the tests read: files hashed by hash_job_run since start (and of them
// on worker threads), reads that went through the disk gate, and the most
// readers ever inside the gate at once.
extern std::atomic<long> hash_files_hashed;
extern std::atomic<long> hash_files_hashed_by_workers;
extern std::atomic<long> hash_gate_reads;
extern std::atomic<int> hash_gate_peak;
