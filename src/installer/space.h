// What an install of the examined destination needs on disk, drive by drive,
// and the sentence that tells the user how much more is needed and where.
//
// Two places take space: the destination's drive takes the files to install,
// and the temporary folder's drive the archives of the downloads in flight and
// of complete ones not yet unpacked. The destination's figure is the whole new
// size of every file to install (stg.disk_req); a replaced file's new copy,
// which sits beside the old one until the rename, is inside it, since the old
// file's space is never counted as freed. When both folders are on one drive,
// their sum must fit.
#pragma once
#include <cstdint>
#include <string>

struct install_space_class {
  float dest_kb = 0;          // kilobytes on the destination's drive: the files to install
  float temp_kb = 0;          // kilobytes on the temporary folder's drive: the archives at once
  std::string dest_drive;     // the drives as the user names them ("/", "/tmp/", "C:\")
  std::string temp_drive;
  int same_drive = 1;         // 1 when both folders are on one drive
};

extern install_space_class install_space;  // the needs of the last examination (directory reader)

// Archives in the temporary folder at once: the downloads of the most streams
// the transfer runs, and as many complete ones being unpacked by the workers
// (files/unpack_jobs.h: kUnpackMostJobs).
const int kArchivesAtOnce = 8;

// The needs of an install of sim_info as examined, for dest_dir_path and
// temp_path: the files to download for stg.download_os, and the
// `archives_at_once` largest of their archives (download sizes).
install_space_class install_space_needs(int archives_at_once);

// Checks install_space against the drives: `dest_free_kb` free at the
// destination (as the screen shows it) against `dest_need_kb`, plus the
// temporary folder's needs (on the same drive, added; on another, against that
// drive's free space when it can be had). Returns "" when everything fits (more
// free than needed), else "I need X more on DRIVE ..." naming each short drive.
std::string install_space_shortfall(float dest_free_kb, float dest_need_kb);
