// The chunk index: "chunks.txt", zipped as "chunks.txt.zip" beside a release's
// "directory.txt.zip", lists every product file of the release with its MD5, its
// size and its chunks in order, each with the name the chunk store keeps it under
// (files/chunks.h). The one reader and the one writer of the format, shared by
// the installer, vantrel-publish and the fuzz targets. Installers that do not know
// the format never fetch it; a mirror without it serves whole archives only.
//
// The format (text, "\n" after every line, one space between fields):
//   I
//   1000
//   CHUNKS
//   CUT <min_size> <avg_size> <max_size>
//   FILE <md5> <size> <chunk count> <product path>
//   C <sha256> <offset> <length> <packed size>        (chunk count lines)
//   ... (more FILE records)
//   END
// Numbers are decimal digits. The MD5 is 32 and the SHA-256 64 lower-case hex
// digits. The product path is the rest of its line, as the directory file names
// the file (top folder first); FILE records are in byte order of their paths. A
// file's chunks follow each other without gap or overlap from offset 0 to its
// size; an empty file has none. Every chunk is at most max_size bytes and at
// least min_size, except the last of its file; its packed size (the bytes of its
// file in the store) is at least 1 and at most chunk_packed_bound(length).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "files/chunks.h"

// The largest index text the reader takes (and the installer unpacks).
const uint64_t kChunkIndexMax = 256ull << 20;

struct chunk_file {
  std::string path;               // the product path, as the directory file names it
  std::string md5;                // the file's signature: 32 lower-case hex digits
  uint64_t size = 0;              // its bytes
  std::vector<chunk_ref> chunks;  // in order, covering the file
};

struct chunk_index {
  chunk_params params;             // what the files were cut with
  std::vector<chunk_file> files;   // in byte order of their paths
};

// Reads an index text of `size` bytes at `text`. Returns 1 with *out filled when
// the text is exactly of the format above: header, valid cut parameters
// (chunk_params_valid), every record complete and consistent, paths without
// control characters in strictly rising byte order, "END" as the last line, and
// at most kChunkIndexMax bytes. Returns 0 for anything else, with *problem (when
// given) naming the line and what is wrong; *out is then unchanged. Never reads
// past text + size; any bytes are safe to pass, and memory grows with the text's
// size only.
int chunk_index_read(const char* text, size_t size, chunk_index* out, std::string* problem);
// The same for the file at `path` (the unpacked "chunks.txt"). A missing,
// unreadable or oversized file gives 0 with a problem saying so.
int chunk_index_read_file(const std::string& path, chunk_index* out, std::string* problem);

// The index text of `idx`. The index must be valid for the reader (sorted paths
// without line ends, chunks that cover each file); the writer does not check.
std::string chunk_index_text(const chunk_index& idx);

// The record of the product path `path`, or null when the index has none.
const chunk_file* chunk_index_find(const chunk_index& idx, const std::string& path);

// The chunks of `want` that no chunk of `have` (a local copy's, chunk_list_file)
// names: indices into want.chunks in file order, each chunk once (where it is
// first listed). When `packed_bytes` is given it gets their packed sizes summed:
// what fetching them costs.
std::vector<size_t> chunk_missing(const chunk_file& want, const std::vector<chunk_ref>& have,
                                  uint64_t* packed_bytes);
