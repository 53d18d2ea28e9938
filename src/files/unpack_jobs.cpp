// Unpacking downloaded archives as jobs for the worker threads. Sections: one
// job; the queue (slots on the worker pool, or at once without one).
#include "files/unpack_jobs.h"

#include <sstream>

#include "files/IO_UTILS.h"
#include "shell/HL_THREAD.h"

void (*unpack_job_hook)(unpack_job* job, const std::atomic<int>* stop) = nullptr;
std::atomic<long> unpack_jobs_run{0};
std::atomic<long> unpack_jobs_run_by_workers{0};
std::atomic<int> unpack_jobs_peak{0};

// ---------------------------------------------------------------------------
// One job
// ---------------------------------------------------------------------------

static std::atomic<int> jobs_running{0};

int unpack_content_error(int code) {
  return code < 0 || code == 20001 || code == 20002 || code == 20012 || code == 20013 || code == 20014 ||
         code == 20040;
}

void unpack_job_run(unpack_job* job, const std::atomic<int>* stop) {
  unpack_jobs_run++;
  if (THREAD_is_inited() && !THREAD_is_main_thread()) unpack_jobs_run_by_workers++;
  const int now = ++jobs_running;
  int peak = unpack_jobs_peak.load();
  while (now > peak && !unpack_jobs_peak.compare_exchange_weak(peak, now)) {
  }
  if (unpack_job_hook) unpack_job_hook(job, stop);

  unlock_file(job->target);
  const size_t slash = job->target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : job->target.substr(0, slash + 1);
  // The archive holds the one file it is named after: whatever its member is
  // called, it lands under the planned name and must carry the planned content.
  std::string name = job->target.substr(slash == std::string::npos ? 0 : slash + 1);
  std::ostringstream log;
  job->result = job->make ? job->make(stop, log)
                         : zip_to_file(job->archive, folder, &name, 1,
                                       job->want_sig.empty() ? nullptr : &job->want_sig, &log, stop);
  job->stopped = job->result == 20023;
  // A stopped job's archive is whole: the next install unpacks it without a download.
  job->deleted = job->stopped ? -1 : delete_file(job->archive);
  job->log = log.str();
  jobs_running--;
}

// ---------------------------------------------------------------------------
// The queue
// ---------------------------------------------------------------------------

struct unpack_slot {
  THREAD_call call;
  unpack_job job;
  const std::atomic<int>* stop = nullptr;
};

static void* run_slot(void* arg) {
  unpack_slot* slot = (unpack_slot*)arg;
  unpack_job_run(&slot->job, slot->stop);
  return nullptr;
}

static int pool_running() {
  return THREAD_is_inited() && THREAD_is_main_thread() && !hl_thread.worker_threads.empty();
}

unpack_queue::~unpack_queue() {
  if (out_ > 0) {
    // Only an exit in the middle of an install gets here (a fatal alert): a worker
    // may never answer, so the jobs are told to stop and their slots left to them.
    stop_ = 1;
    return;
  }
  for (unpack_slot* s : slots_) {
    UTL_critical_section_destroy(&s->call.lock);
    delete s;
  }
  if (reply_) UTL_message_queue_destroy((UTL_message_queue*)reply_);
}

void unpack_queue::make_slots() {
  if (!slots_.empty()) return;
  UTL_message_queue* reply = nullptr;
  UTL_message_queue_create(&reply);
  reply_ = reply;
  int count = 2 * (int)hl_thread.worker_threads.size();
  if (count > kUnpackMostJobs) count = kUnpackMostJobs;
  for (int i = 0; i < count; i++) {
    unpack_slot* s = new unpack_slot;
    UTL_critical_section_create(&s->call.lock);
    s->call.func = run_slot;
    s->call.arg = s;
    s->call.reply = reply;
    s->call.cookie = (void*)(intptr_t)(i + 1);  // never null: null reads as a time-out
    s->stop = &stop_;
    slots_.push_back(s);
    free_slots_.push_back(i);
  }
}

int unpack_queue::has_room() {
  // Whether the pool runs is settled anew whenever nothing is out on it.
  if (out_ == 0) pooled_ = pool_running();
  if (!pooled_) return 1;
  make_slots();
  return !free_slots_.empty();
}

int unpack_queue::submit(const unpack_job& job) {
  if (!has_room()) return 0;
  if (!pooled_) {
    ran_.push_back(job);
    unpack_job_run(&ran_.back(), &stop_);
    return 1;
  }
  unpack_slot* s = slots_[(size_t)free_slots_.back()];
  free_slots_.pop_back();
  s->job = job;
  out_++;
  UTL_message_queue_write(hl_thread.call_queue, &s->call);
  return 1;
}

void unpack_queue::take_back(void* message, std::vector<unpack_job>* done) {
  const int i = (int)(intptr_t)message - 1;
  done->push_back(std::move(slots_[(size_t)i]->job));
  slots_[(size_t)i]->job = unpack_job();
  free_slots_.push_back(i);
  out_--;
}

int unpack_queue::poll(int wait_ms, std::vector<unpack_job>* done) {
  if (!ran_.empty()) {
    for (unpack_job& j : ran_) done->push_back(std::move(j));
    ran_.clear();
    wait_ms = 0;
  }
  if (out_ == 0) return busy();
  UTL_message_queue* reply = (UTL_message_queue*)reply_;
  void* message = UTL_message_queue_read(reply, wait_ms);
  if (!message) {
    // A worker that raised a fatal alert has ended; the alert ends the run here.
    THREAD_check_exception(0);
    return busy();
  }
  take_back(message, done);
  while (out_ > 0 && (message = UTL_message_queue_read(reply, 0)) != nullptr) take_back(message, done);
  return busy();
}

void unpack_queue::stop_all(std::vector<unpack_job>* done) {
  stop_ = 1;
  while (busy() > 0) poll(100, done);
  stop_ = 0;
}
