// Unpacking downloaded archives as jobs for the worker threads. A job is one
// archive that holds one product file: the archive, the file's place and its
// signature in; the extraction's result and its log lines out. The queue hands
// jobs to the worker pool, a few at a time, and gives them back as they finish to
// the thread that submitted them (the main thread, which keeps the downloads
// going meanwhile and raises any alert); without a running pool a job runs at
// once on the submitting thread.
#pragma once
#include <atomic>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

struct unpack_job {
  int tag = -1;          // in: the caller's own number for the job (the transfer: the file's index)
  std::string archive;   // in: the downloaded archive; deleted once read, unless the job was stopped
  std::string target;    // in: the file the archive holds; its member lands there under this name
  std::string want_sig;  // in: the MD5 the unpacked file must have; "" checks none
  // in: when set, it makes the target instead of an extraction (the same duties:
  // the target replaced only when right, stopping early with 20023 when `stop` is
  // set) and returns 0 or an error code; the archive is then whatever it reads.
  std::function<int(const std::atomic<int>* stop, std::ostream& log)> make;
  int result = -1;       // out: 0, or the extraction's error (zip_to_file's codes)
  int stopped = 0;       // out: 1 when it was stopped (result 20023): nothing replaced, the archive kept
  int deleted = -1;      // out: the result of deleting the archive; -1 when it was kept
  std::string log;       // out: the extraction's log lines, for the submitter to write to the log
};

// 1 when an extraction's error lies in the archive's content (damaged, not a zip
// file, a member that would land outside its folder, another file's signature),
// as opposed to this computer's (a full disk, no permission). A damaged chunk
// (20040) is one too.
int unpack_content_error(int code);

// Runs one job on the calling thread (what a worker runs): clears a read-only
// mark on the target, unpacks the archive's first file member into the target's
// place under the target's name, checked against want_sig (through a hidden
// partial file beside the target, renamed into place only when it is right), and
// deletes the archive. When `stop` is given and becomes set, the job ends early:
// the target as it was, the archive kept. Raises no alert and writes no log.
void unpack_job_run(unpack_job* job, const std::atomic<int>* stop);

struct unpack_slot;

// The jobs of one submitter, out on the worker pool. At most capacity() are out
// at once (one running and one waiting per worker), so that the memory the
// extractions take stays bounded; the submitter keeps any further archives
// until there is room.
class unpack_queue {
 public:
  unpack_queue() = default;
  // Frees the slots; jobs still out (stop_all was not called) are told to stop
  // and keep theirs.
  ~unpack_queue();
  unpack_queue(const unpack_queue&) = delete;
  unpack_queue& operator=(const unpack_queue&) = delete;

  // 1 when submit() would take a job now.
  int has_room();
  // Jobs submitted and not yet given back by poll() or stop_all().
  int busy() const { return out_ + (int)ran_.size(); }
  // Hands a job to the pool (or, without a running pool, runs it here and now).
  // Returns 1, or 0 when there is no room (the job is not taken).
  int submit(const unpack_job& job);
  // Waits at most `wait_ms` (0 only looks) for a job to finish, then appends
  // every finished job to *done, in the order they finished. Returns busy().
  // A fatal alert a worker raised meanwhile is reported here (it ends the run).
  int poll(int wait_ms, std::vector<unpack_job>* done);
  // Asks the running jobs to stop at their next step, waits for every job out
  // and appends them all to *done (stopped ones with `stopped` set).
  void stop_all(std::vector<unpack_job>* done);

 private:
  std::vector<unpack_slot*> slots_;  // one per job that may be out at once
  std::vector<int> free_slots_;
  std::vector<unpack_job> ran_;      // jobs run without a pool, not yet given back
  void* reply_ = nullptr;            // the queue the workers answer on
  int out_ = 0;                      // jobs on the workers now
  int pooled_ = 0;                   // 1 while the jobs out run on the pool
  std::atomic<int> stop_{0};
  void make_slots();
  void take_back(void* message, std::vector<unpack_job>* done);
};

// Jobs on one queue at most, whatever the number of workers: each holds a
// megabyte of buffer and an archive waiting in the temporary folder.
const int kUnpackMostJobs = 4;

// Called on the thread that runs a job, just before it runs; null normally.
// Tests hold jobs there (until `stop` is set, or as long as they need).
extern void (*unpack_job_hook)(unpack_job* job, const std::atomic<int>* stop);
// Counters the tests read: jobs run since start, of them on worker threads, and
// the most jobs ever running at once.
extern std::atomic<long> unpack_jobs_run;
extern std::atomic<long> unpack_jobs_run_by_workers;
extern std::atomic<int> unpack_jobs_peak;
