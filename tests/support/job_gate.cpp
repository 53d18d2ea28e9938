// The gate for unpack jobs and the worker pool of the tests.
#include "support/job_gate.h"

#include "files/unpack_jobs.h"
#include "platform/plat_clock.h"
#include "shell/HL_THREAD.h"

job_gate_state job_gate;

static void wait_at_gate(unpack_job*, const std::atomic<int>* stop) {
  const int now = ++job_gate.inside;
  int most = job_gate.most.load();
  while (now > most && !job_gate.most.compare_exchange_weak(most, now)) {
  }
  job_gate.passed++;
  if (!THREAD_is_main_thread()) job_gate.off_main++;
  // A minute by the clock: a sleep of a millisecond may take much longer (wine).
  const int64_t until = PLAT_microsecs() + 60 * 1000000LL;
  while (!job_gate.open && !(stop && stop->load()) && PLAT_microsecs() < until) PLAT_sleep_ms(1);
  job_gate.inside--;
}

void job_gate_install() {
  job_gate.inside = job_gate.most = job_gate.passed = job_gate.off_main = job_gate.open = 0;
  unpack_job_hook = wait_at_gate;
}

void job_gate_remove() { unpack_job_hook = nullptr; }

void start_workers(int n) {
  THREAD_init();
  THREAD_make_workers();
  while ((int)hl_thread.worker_threads.size() < n) THREAD_add_worker();
}
