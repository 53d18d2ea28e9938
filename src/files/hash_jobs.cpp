// Hashing files as jobs for the worker threads. Sections: the disk gate; hashing
// one file; the batch (packets on the worker pool, or inline without one).
#include "files/hash_jobs.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <new>

#include "files/md5.h"
#include "files/xmap.h"
#include "shell/HL_THREAD.h"

const char* const kEmptyMd5 = "d41d8cd98f00b204e9800998ecf8427e";

std::atomic<long> hash_files_hashed{0};
std::atomic<long> hash_files_hashed_by_workers{0};
std::atomic<long> hash_gate_reads{0};
std::atomic<int> hash_gate_peak{0};

// ---------------------------------------------------------------------------
// The disk gate
// ---------------------------------------------------------------------------

static std::mutex disk_gate;
static std::atomic<int> gate_inside{0};

// Holds the gate from enter() to the end of its scope.
class gate_hold {
 public:
  bool held = false;
  void enter() {
    disk_gate.lock();
    held = true;
    const int now = ++gate_inside;
    int peak = hash_gate_peak.load();
    while (now > peak && !hash_gate_peak.compare_exchange_weak(peak, now)) {
    }
    hash_gate_reads++;
  }
  ~gate_hold() {
    if (!held) return;
    gate_inside--;
    disk_gate.unlock();
  }
};

// ---------------------------------------------------------------------------
// Hashing one file
// ---------------------------------------------------------------------------

static const size_t kHashChunk = 256 * 1024;

int hash_file(const std::string& path, std::string* sig, int through_gate) {
  MD5_CTX ctx;
  MD5Init(&ctx);
  gate_hold gate;
  if (PLAT_hash_from_mapping()) {
    // A mapping's pages come from the disk as they are touched, and the system
    // cannot say beforehand which are in memory: a gated file is read whole in it.
    if (through_gate) gate.enter();
    xmap_class m(path);
    if (!m.mBegin) {
      PLAT_file_stat st;
      if (PLAT_stat_file(path, &st) != 0 || st.size != 0) return 20006;
      *sig = kEmptyMd5;  // nothing to map: the file is empty
      return 0;
    }
    for (const unsigned char* p = m.mBegin; p < m.mEnd;) {
      const size_t n = (size_t)(m.mEnd - p) < kHashChunk ? (size_t)(m.mEnd - p) : kHashChunk;
      MD5UpdateWide(&ctx, (unsigned char*)p, (unsigned long)n);
      p += n;
    }
  } else {
    // One buffer per thread for the life of the thread: a fresh quarter megabyte
    // per file would cost as much as hashing a small file.
    thread_local std::unique_ptr<unsigned char[]> buf(new (std::nothrow) unsigned char[kHashChunk]);
    intptr_t file = -1;
    if (!buf || PLAT_open_read(path, &file) != 0) return 20006;
    int64_t n;
    while (true) {
      n = PLAT_read(file, buf.get(), kHashChunk, through_gate && !gate.held);
      if (n == -2) {  // the disk is needed: one reader at a time from here to the end
        gate.enter();
        continue;
      }
      if (n <= 0) break;
      MD5UpdateWide(&ctx, buf.get(), (unsigned long)n);
    }
    PLAT_close(file);
    if (n < 0) return 20006;
  }
  MD5Final(&ctx);
  *sig = MD5_signature(ctx.digest);
  return 0;
}

int same_file_stat(const PLAT_file_stat& a, const PLAT_file_stat& b) {
  return a.size == b.size && a.mtime_ns == b.mtime_ns && a.ctime_ns == b.ctime_ns && a.inode == b.inode &&
         a.device == b.device;
}

void hash_job_run(hash_job* job, int through_gate) {
  hash_files_hashed++;
  if (THREAD_is_inited() && !THREAD_is_main_thread()) hash_files_hashed_by_workers++;
  job->result = hash_file(job->path, &job->md5, through_gate);
  job->stable = job->result == 0 && PLAT_stat_file(job->path, &job->after) == 0 &&
                same_file_stat(job->before, job->after);
}

// ---------------------------------------------------------------------------
// The batch
// ---------------------------------------------------------------------------

// Up to this many files or bytes go to a worker at once: enough to keep the
// hand-over cost small beside the hashing, few enough to share the tail of a
// scan between the workers.
static const size_t kPacketFiles = 16;
static const int64_t kPacketBytes = 1 << 20;

struct hash_packet {
  THREAD_call call;
  std::vector<hash_job*> items;  // pointers taken on the adding thread
  std::vector<int> indices;
  int through_gate = 0;
};

static void* run_packet(void* arg) {
  hash_packet* p = (hash_packet*)arg;
  for (hash_job* job : p->items) hash_job_run(job, p->through_gate);
  return nullptr;
}

hash_batch::hash_batch(int one_reader) : one_reader_(one_reader) {
  pooled_ = THREAD_is_inited() && THREAD_is_main_thread() && !hl_thread.worker_threads.empty();
  if (!pooled_) return;
  UTL_message_queue* reply = nullptr;
  UTL_message_queue_create(&reply);
  reply_ = reply;
  // Two packets per worker: one running, one waiting, so no worker idles while
  // the adding thread takes a finished packet back.
  const size_t count = 2 * hl_thread.worker_threads.size();
  for (size_t i = 0; i < count; i++) {
    hash_packet* p = new hash_packet;
    UTL_critical_section_create(&p->call.lock);
    p->call.func = run_packet;
    p->call.arg = p;
    p->call.reply = reply;
    p->call.cookie = (void*)(intptr_t)(i + 1);  // never null: null reads as a time-out
    p->through_gate = one_reader;
    packets_.push_back(p);
    free_packets_.push_back((int)i);
  }
}

hash_batch::~hash_batch() {
  if (!pooled_) return;
  std::vector<int> ignored;
  while (out_ > 0) take_back(UTL_message_queue_read((UTL_message_queue*)reply_, -1), &ignored);
  for (hash_packet* p : packets_) {
    UTL_critical_section_destroy(&p->call.lock);
    delete p;
  }
  UTL_message_queue_destroy((UTL_message_queue*)reply_);
}

int hash_batch::add(hash_job job) {
  jobs.push_back(std::move(job));
  return (int)jobs.size() - 1;
}

void hash_batch::send_ready() {
  while (!free_packets_.empty() && next_ < jobs.size()) {
    // Before the input is closed only full packets go.
    size_t end = next_;
    int64_t bytes = 0;
    while (end < jobs.size() && end - next_ < kPacketFiles && bytes < kPacketBytes) bytes += jobs[end++].before.size;
    if (!closed_ && end - next_ < kPacketFiles && bytes < kPacketBytes) return;
    hash_packet* p = packets_[(size_t)free_packets_.back()];
    free_packets_.pop_back();
    p->items.clear();
    p->indices.clear();
    for (; next_ < end; next_++) {
      p->items.push_back(&jobs[next_]);
      p->indices.push_back((int)next_);
    }
    out_++;
    UTL_message_queue_write(hl_thread.call_queue, &p->call);
  }
}

void hash_batch::take_back(void* message, std::vector<int>* done) {
  const int slot = (int)(intptr_t)message - 1;
  hash_packet* p = packets_[(size_t)slot];
  done->insert(done->end(), p->indices.begin(), p->indices.end());
  finished_ += p->indices.size();
  free_packets_.push_back(slot);
  out_--;
}

int hash_batch::poll(int wait_ms, std::vector<int>* done) {
  if (!pooled_) {
    if (next_ < jobs.size()) {
      hash_job_run(&jobs[next_], one_reader_);
      done->push_back((int)next_++);
      finished_++;
    }
    return finished_ < jobs.size();
  }
  send_ready();
  if (out_ == 0) return finished_ < jobs.size();
  UTL_message_queue* reply = (UTL_message_queue*)reply_;
  void* message = UTL_message_queue_read(reply, wait_ms);
  if (!message) {
    // A worker that raised a fatal alert has ended; the alert ends the run here.
    THREAD_check_exception(0);
    return 1;
  }
  take_back(message, done);
  while ((message = UTL_message_queue_read(reply, 0)) != nullptr) take_back(message, done);
  send_ready();
  return finished_ < jobs.size();
}
