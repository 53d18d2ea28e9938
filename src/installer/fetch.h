// One file's download: its partial archive in the temporary folder, named after
// the file so that any later attempt (another stream, another mirror, the next run
// after a crash) can go on from the bytes it holds; the pieces a large archive is
// fetched in at once; and the failures met on each mirror.
//
// A partial archive "KEY.zip" lives in partial_folder() with its state beside it,
// "KEY.zip.state", a text file written whole under a temporary name and renamed:
//   I
//   1000
//   PARTIAL
//   TOTAL <archive size in bytes>
//   PIECE <first byte> <one past the last byte, or -1 for the end> <bytes held>
//   ... (one line per piece, in order)
// An archive fetched in one piece holds its bytes from its start, so the file's
// size says how many it has; the state adds the size the server gave. For an
// archive in several pieces the state says what each piece holds (at most a few
// seconds behind the bytes written). A missing or unreadable state means: one
// piece, size unknown, the file's bytes as they are.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct file_version_struct;

struct fetch_piece {
  int64_t start = 0;  // first byte
  int64_t end = -1;   // one past the last byte; -1 to the end of the archive
  int64_t done = 0;   // bytes of the piece in the partial archive, from its start
  int stream = -1;    // the stream fetching it; -1 none
};

class fetch_class {
 public:
  int file = -1;                   // index in sim_info.files
  std::string partial;             // the partial archive
  int64_t total = -1;              // archive size once a server gave it; -1 unknown
  int64_t cap = 0;                 // the most bytes the directory allows the archive
  std::vector<fetch_piece> pieces; // in order, covering the archive
  int contributors[10] = {};       // mirrors whose bytes are in the partial archive
  std::string errors[10];          // the last failure on each mirror, "" none
  int failed[10] = {};             // failed on that mirror in the current round
  int round = 0;                   // rounds over every mirror that failed
  double retry_at = 0;             // waits until then (xtim_seconds) before its next try
  double saved_at = 0;             // when the state was last written
  int finished = 0;                // 1 once its complete download went to the unpacking
  int delta = 0;                   // 1: the partial file collects the chunks of the file's delta plan
                                   // (installer/delta.h), one piece per chunk, not an archive
  std::vector<int64_t> layout;     // with delta: the pieces' sizes, fixed by the plan

  // Bytes held, over all pieces; the size when every piece is complete.
  int64_t bytes_held() const;
  // 1 when every piece holds all its bytes (and the total is known).
  int complete() const;
  // The next piece nobody fetches that still lacks bytes; -1 none.
  int open_piece() const;
};

// The folder of the partial archives: temp_path + "vantrel-partial/".
std::string partial_folder();
// The partial archive of a version of a file (named after its product path and
// signature, so that it never stands for another file or version).
std::string partial_archive_for(const file_version_struct& v);
// The most bytes an archive of `down_kb` kilobytes (the directory's size) may have.
int64_t archive_cap(int64_t down_kb);

// Archives at least this large (600 kB) are fetched in pieces, by several streams
// at once when they are free.
extern int64_t fetch_piece_threshold;
// The size of those pieces (300 kB; the last one takes what is left, up to twice this).
extern int64_t fetch_piece_size;

// Prepares the download of file `index` (version v): what its partial archive
// already holds, from its state, or a fresh plan: one piece, or pieces of
// fetch_piece_size when the directory's size reaches fetch_piece_threshold.
// Creates the folder of the partial archives. A partial archive that contradicts
// its state (more bytes than its total) is discarded. A file with a delta plan
// gets the partial file of its chunks instead, one piece per chunk, whose state
// must name exactly those pieces.
void fetch_open(fetch_class& f, int index, const file_version_struct& v);
// Writes the state beside the partial archive (or removes it while the archive
// holds nothing). Returns 0 or an error code.
int fetch_save(fetch_class& f, double now);
// Deletes the partial archive and its state; the plan starts again from one
// piece (or pieces, for a large archive) with nothing held.
void fetch_discard(fetch_class& f, const file_version_struct& v);
// Deletes the partial archive's state (the archive itself is the caller's).
void fetch_forget_state(const fetch_class& f);
// Sets the archive's size, learnt from a server: an open last piece ends there.
void fetch_set_total(fetch_class& f, int64_t total);

// Removes the partial archives (and states) in partial_folder() that none of
// `keep` names. Returns how many files were removed.
int remove_unclaimed_partials(const std::vector<std::string>& keep);

// Reads a state file into `f` (total and pieces). False when it is missing or
// not a state file of this format, or its pieces do not cover an archive in order.
bool fetch_read_state(const std::string& path, fetch_class& f);
