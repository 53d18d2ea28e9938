// What every fuzz target shares: a scratch folder of its own, a guard that
// aborts on any file-system change outside the folder a target allows, alerts
// turned into a "rejected input" exception, and the failure report.
//
// The guard sees the project's own calls only: the fuzz build links with
// -Wl,--wrap for the file-changing C library calls (tests/fuzz/CMakeLists.txt).
#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

// Thrown for a fatal alert: the program would have ended, telling the user why.
// A target treats it as an input the program refused, not as a fault.
struct fuzz_rejected : std::runtime_error {
  explicit fuzz_rejected(const std::string& what) : std::runtime_error(what) {}
};

// Once per process: routes alerts (t_exit throws fuzz_rejected, a warning is
// dropped) and the browser away from the user, and makes the scratch folder.
// Returns the scratch folder, ending with "/"; a normal exit removes it.
const std::string& fuzz_setup();

// While armed, creating, writing, renaming, deleting or changing the mode of
// anything that is not below `allowed` (a folder ending with "/") aborts the
// process with the path; "" allows nothing. Reading is never limited.
void fuzz_guard_arm(const std::string& allowed);
void fuzz_guard_disarm();

// A failed invariant: prints the message and aborts, so that libFuzzer keeps
// the input as a finding.
[[noreturn]] void fuzz_fail(const std::string& message);
#define FUZZ_CHECK(cond, message)                                             \
  do {                                                                        \
    if (!(cond)) fuzz_fail(std::string(#cond) + ": " + (message));            \
  } while (0)

// Empties `folder` (which must exist) without removing it.
void fuzz_clear_folder(const std::string& folder);
// Writes `size` bytes to `path`, replacing it.
void fuzz_write(const std::string& path, const uint8_t* data, size_t size);
