// Updating a file from the chunk store: a file to download whose place already
// holds some copy (an older version, a changed or damaged file) is cut as the
// publisher cut it (files/chunks.h), and only the chunks that copy lacks are
// fetched, as the pieces of one partial file (installer/fetch.h) beside the
// partial archives. A worker then assembles the new file beside the old one from
// the old copy's chunks, the fetched ones and chunks that files installed earlier
// in the same run hold, checks every chunk's SHA-256 and the whole file's MD5,
// and renames it into place. Anything that goes wrong sends the file back to its
// whole archive.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "installer/chunk_index.h"

// Where the bytes of one chunk of the new file come from.
enum { DELTA_LOCAL = 0, DELTA_FETCHED = 1, DELTA_BORROWED = 2 };
struct delta_source {
  int kind = DELTA_FETCHED;
  uint64_t at = 0;  // LOCAL: offset in the old copy; FETCHED: offset of its packed bytes in
                    // the partial file; BORROWED: offset in the lending file's new content
  int lender = -1;  // BORROWED: the file (index in sim_info.files) that holds it once installed
};

struct delta_plan {
  int file = -1;                    // index in sim_info.files
  chunk_file want;                  // the new version's record in the index
  std::vector<delta_source> from;   // one per chunk of `want`
  std::vector<int64_t> pieces;      // packed sizes of the chunks fetched, in the partial file's order
  std::vector<size_t> piece_chunk;  // the chunk (index in want.chunks) of each of those pieces
  uint64_t fetch_bytes = 0;         // the sum of `pieces`: what the update downloads
  std::vector<int> lenders;         // files whose installed copies lend chunks, each once
  int executable = 0;               // the old copy may be run: so may the new one
};

extern int delta_off;  // 1: whole archives only (--no_chunks, or the preference "_no_chunks")
// The files of the current plan that are updated from chunks, by file index
// (delta_plan_files, trimmed by delta_settle).
extern std::map<int, delta_plan> delta_plans;
// Counters for the log, the tests and the benchmark: chunk pieces completed, and
// those whose bytes did not match their name.
extern long delta_chunks_fetched;
extern long delta_chunks_damaged;

// Forgets the index and the plans (a new directory).
void delta_reset();
// Takes the chunk index: the unpacked "chunks.txt" at `path`. Returns 1, or 0
// with the reason in *problem (the install then uses whole archives).
int delta_take_index(const std::string& path, std::string* problem);
// 1 while an index is held.
int delta_index_held();
// Plans every file to download (in sim_info, after the disk examination) whose
// place holds a non-empty regular file and whose current version the index lists
// with the same MD5 and a size within the directory's: cuts that copy and plans the chunks it lacks, each fetched
// once over all files (a chunk a file earlier in the list fetches is borrowed
// from its installed copy). A file gets no plan when its chunks would cost as
// much as its archive. Sets each planned file's down_size to the kilobytes of its
// chunks. `progress(done, count, path)` is called before each file is cut.
void delta_plan_files(const std::function<void(int done, int count, const std::string& path)>& progress);
// After the install's plan is made: drops the plans of files it does not
// download, and of files that would borrow from one it does not download.
void delta_settle();
// File `file` goes back to its whole archive: its plan is dropped, its download
// size is the archive's again, and no other plan borrows from it any longer
// (those go back too). Returns the files that went back, `file` first.
std::vector<int> delta_drop(int file);
// The name of the partial file that collects a plan's fetched chunks: it changes
// with the version and the chunks fetched, so that it never stands for another plan.
std::string delta_partial_for(const delta_plan& d);
// The address below the server of chunk `h` in the chunk store of mirror m: the
// store lies beside the releases, in the server folder.
std::string delta_chunk_url(int m, const chunk_hash& h);
// A mirror whose chunk store answered that a chunk is not there is left out for
// every chunk after: 1 while mirror m is.
int delta_mirror_lacks_store(int m);
void delta_note_store_missing(int m);

// Piece `k` of plan `d` has arrived in `partial`: 1 when its bytes unpack to the
// chunk they name, 0 when not (or they cannot be read).
int delta_piece_intact(const delta_plan& d, const std::string& partial, size_t k);
// Makes the new version of plan `d`'s file at `target`, beside it first (the name
// partial_path_for gives) and renamed over it when every chunk matched its
// SHA-256 and the whole its MD5 `want_md5`. Reads the old copy at `target`, the
// fetched chunks in `partial` and borrowed chunks in `lender_paths` (by file).
// Returns 0; 20040 when a chunk did not match (the old copy, a lending file or
// the partial file changed or is damaged); 20014 when the whole did not; 20023
// when `stop` was set; or this computer's error. Memory: two buffers of the
// largest chunk. Safe on a worker thread: touches no global state.
int delta_assemble(const delta_plan& d, const std::string& target, const std::string& want_md5,
                   const std::string& partial, const std::map<int, std::string>& lender_paths,
                   const std::atomic<int>* stop, std::ostream& log);
