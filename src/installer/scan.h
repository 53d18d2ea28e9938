// The examination of the destination: which listed files are on disk and what
// they hold. A file whose stat data (size, times, inode, volume) are those the
// state file recorded keeps the recorded MD5 unread, unless it last changed
// within a tick of the file system's clock of the state file's own write (it may
// have changed again unseen after it was read); every other file is hashed on
// the worker threads while the main thread shows the progress. A verifying
// examination hashes every file.
#pragma once
#include <string>

// 1: the next examination hashes every file, whatever the state file says
// ("--verify", the window's verify button). The examination clears it.
extern int scan_verify_next;

// What the last examination did.
struct scan_report_class {
  int files = 0;     // histories examined
  int present = 0;   // of them, files found on disk
  int trusted = 0;   // present files whose MD5 came from the state file
  int hashed = 0;    // present files that were read
  int damaged = 0;   // files that lost content the state file recorded (see scan_destination)
  int verified = 0;  // 1 when the examination hashed every file
};
extern scan_report_class scan_report;

// 1 when the destination's files lie on a spinning disk (reads then go one at a
// time); the platform's answer, replaceable by tests.
extern int (*scan_rotational)(const std::string& path);

// Examines the destination for every history of sim_info: sets sig_have ("NONE"
// when no regular file is there; an empty file has the MD5 of empty content),
// on_disk and damaged on each current version; rebuilds dest_state from what it
// learnt and writes the state file when that changed. A file is damaged when the
// state file recorded it with the MD5 of one of its versions and its size and
// modification time are still those, but its content is not: it changed without
// anyone writing to it, so the plan repairs it without asking. Shows progress
// through dir_progress_bar (phase 1) once per 1/200 of the files (every file
// when there are fewer than 400), and ten times a second while it waits for the
// worker threads.
void scan_destination(const std::string& title);
