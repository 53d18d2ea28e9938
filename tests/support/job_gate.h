// A gate for the unpack jobs of the worker threads: while it is closed every job
// waits at its start, so that a test sees several at once and acts while they
// are held; the worker pool made to have at least a given number of workers.
#pragma once
#include <atomic>

struct job_gate_state {
  std::atomic<int> inside{0};    // jobs waiting at the gate now
  std::atomic<int> most{0};      // the most that waited at once
  std::atomic<int> passed{0};    // jobs that came by
  std::atomic<int> off_main{0};  // of them, on a thread other than the main thread
  std::atomic<int> open{0};      // 1: jobs pass, and those waiting go on
};
extern job_gate_state job_gate;

// Sets the gate as unpack_job_hook, closed, its counts at zero. A job waits until
// the gate opens or its queue asks it to stop; after a minute it goes on anyway.
void job_gate_install();
// Clears the hook.
void job_gate_remove();
// Starts the thread layer and its workers (one per processor), adding workers
// until there are at least `n`. THREAD_shutdown ends them.
void start_workers(int n);
