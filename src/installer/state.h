// The destination's state file, ".vantrel/state" inside the destination: for
// every file whose MD5 the installer knows, the stat data it had then, so that
// the next examination reads only files that changed; and the release installed
// there. The examination writes it after a scan, the transfer during and at the
// end of an install. Missing, unreadable, foreign or damaged, it is simply not
// used: the examination then reads every file.
//
// The format (text, one reader and one writer below):
//   I
//   1 version
//   VANTREL-STATE
//   RELEASE <name of the release installed in full, or nothing>
//   SERIAL <its signed serial, or nothing>
//   ENTRIES <count>
//   <size> <mtime ns> <ctime ns> <inode> <device> <md5> <relative path>   (count lines)
//   END <MD5 of every byte before this line>
// Numbers are decimal; the path runs from after the single blank following the
// MD5 to the end of the line (product paths hold no line ends).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/plat_files.h"

// One file: where it is, the stat data it had when its MD5 was taken, the MD5.
struct state_entry {
  std::string path;  // relative to the destination: "Resources/a.txt"
  PLAT_file_stat st;
  std::string md5;   // 32 lower-case hex digits
};

// The content of a state file.
struct state_file {
  std::string release;     // the release installed in full; "" when not known
  std::string serial;      // its signed serial; "" until releases carry one
  std::vector<state_entry> entries;
  int64_t written_ns = 0;  // set by the reader: the file's own modification time
};

// The state file of the destination folder `dest` (ending with "/").
std::string state_path_for(const std::string& dest);
// Reads a state file. Returns 1 with *out filled when `path` holds a complete,
// intact state file of this format; 0 (and *out empty) for anything else.
int state_read(const std::string& path, state_file* out);
// Writes `s` to `path` as a whole or not at all: to a partial name beside it,
// flushed to the disk, then renamed over the old file (whose folder must exist).
// Returns 0 or the error; after an error the old file is as it was.
int state_write(const std::string& path, const state_file& s);

// What the run knows of the destination's files: one slot per history of
// sim_info (same index), filled by the examination and by the transfer.
struct state_slot {
  int valid = 0;      // 1 when the file's stat data and MD5 are known
  PLAT_file_stat st;
  std::string md5;
};

class state_class {
 public:
  std::string release;             // the release installed in full, as the state file says
  std::string serial;              // its serial (kept as read)
  std::vector<state_slot> slots;   // parallel to sim_info.files
  int dirty = 0;                   // slots changed since the last write
  double last_write = 0;           // seconds_clock() of the last write
};

extern state_class dest_state;  // the destination's state (examination, transfer)
// 0 keeps the state file as it is for this run (a dry run changes nothing).
extern int state_may_write;

// Writes the state file of dest_dir_path from dest_state and sim_info, when the
// run may write, the destination exists, and some file is known (a folder that
// holds nothing of the product gets no state folder). Failures are logged only:
// the next examination then reads more files, nothing else.
void state_save();
// The transfer installed file `index` of sim_info (it holds its current version,
// checked against its MD5): remembers its stat data, and writes the state file
// when the last write is more than a few seconds old, so that a run that is
// killed keeps most of what it did. Main thread.
void state_note_installed(int index);
// An install ended (complete, failed or quit): a complete one makes its release
// the installed one. Writes the state file when anything changed since the last
// write.
void state_install_ended(int complete);
