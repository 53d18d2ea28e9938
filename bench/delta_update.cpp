// The delta update: release 1 installed by the installer, then updated to
// release 2 over HTTP from nginx on loopback, once through the chunk store and
// once with --no_chunks (whole archives); beside it rsync from a daemon on
// loopback into a copy of release 1, and zstd --patch-from patches made for
// exactly this pair of releases. The data (bench/delta/make_update.cpp, about
// 1.2 GB) and the two published releases are kept in a cache folder below
// $VANTREL_BENCH_DIR (default /tmp)/vantrel-delta/ for later runs.
//
//   bench_delta_update             the update's bytes and time, our figure beside each peer
//   bench_delta_update --sweep     the bytes an update needs for other chunk sizes
//   bench_delta_update --codecs    zstd levels and deflate, chunk by chunk
//   bench_delta_update --prepare   only makes the data and the mirror (for bench/netem/run.sh E)
// $VANTREL_DELTA_SCALE (default 1) scales the large files.
//
// The bytes of an update are the body bytes nginx sent during that run (its
// access log): the server list, the directory, the chunk index, the chunks and
// any whole archives. The plan (what the chunk index says the update needs) is
// printed beside them. Sections: setup; the update's plan; the installer;
// peers; the chunk-size sweep; the codecs; main.
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench_util.h"
#include "files/IO_UTILS.h"
#include "files/chunks.h"
#include "installer/chunk_index.h"
#include "platform/plat_files.h"
#include "platform/plat_sys.h"
#include "support/nginx_fixture.h"

// ---------------------------------------------------------------------------
// Setup
// ---------------------------------------------------------------------------

static std::string q(const std::string& s) { return "'" + s + "'"; }

static std::string build_dir() {
  const std::string exe = PLAT_program_file();
  return exe.substr(0, exe.rfind('/')) + "/../";
}

static std::string capture(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

static bool exists(const std::string& path) { return PLAT_path_kind(path) != 0; }

struct setup {
  std::string data;    // holds r1/ and r2/
  std::string mirror;  // the server folder: r1/, r2/, chunks/
  std::string work;    // scratch
};

// Makes the data and publishes both releases once; later runs find them.
static setup prepare() {
  const char* scale_env = getenv("VANTREL_DELTA_SCALE");
  const std::string scale = scale_env && *scale_env ? scale_env : "1";
  const std::string top = bench_dir() + "/vantrel-delta/";
  setup s;
  s.data = top + "data-scale" + scale + "/";
  char params[96];
  snprintf(params, sizeof params, "mirror-scale%s-%u-%u-%u-L%d/", scale.c_str(), kChunkParams.min_size,
           kChunkParams.avg_size, kChunkParams.max_size, kChunkPackLevel);
  s.mirror = top + params;
  s.work = top + "work/";
  bench_run("mkdir -p " + q(top) + " && rm -rf " + q(s.work) + " && mkdir -p " + q(s.work), nullptr, nullptr);
  if (!exists(s.data + "done")) {
    printf("writing the data into %s\n", s.data.c_str());
    fflush(stdout);
    bench_run("rm -rf " + q(s.data), nullptr, nullptr);
    if (bench_run(q(build_dir() + "bench/vantrel-delta-data") + " " + q(s.data) + " --scale " + scale, nullptr,
                  nullptr) != 0) {
      fprintf(stderr, "vantrel-delta-data failed\n");
      exit(1);
    }
  }
  if (!exists(s.mirror + "done")) {
    bench_run("rm -rf " + q(s.mirror), nullptr, nullptr);
    const std::string tool = q(build_dir() + "vantrel-publish");
    double t1 = 0, t2 = 0, t2_plain = 0;
    const std::string out = " --out " + q(s.mirror) + " --folder / >/dev/null";
    int rc = bench_run(tool + " release --product " + q(s.data + "r1/Vantrel") + " --name r1" + out, &t1, nullptr);
    rc |= bench_run(tool + " release --product " + q(s.data + "r2/Vantrel") + " --name r2 --previous " +
                        q(s.mirror + "r1/directory.txt.zip") + out, &t2, nullptr);
    // The same update without the chunk store, for what chunking costs the publisher.
    rc |= bench_run(tool + " release --no_chunks --product " + q(s.data + "r2/Vantrel") + " --name r2-plain --previous " +
                        q(s.mirror + "r1/directory.txt.zip") + out, &t2_plain, nullptr);
    if (rc != 0) {
      fprintf(stderr, "vantrel-publish failed\n");
      exit(1);
    }
    printf("published release 1 in %.1f s; the update in %.1f s (%.1f s with --no_chunks)\n", t1, t2, t2_plain);
    bench_run("touch " + q(s.mirror + "done"), nullptr, nullptr);
  }
  return s;
}

static chunk_index read_index(const setup& s, const std::string& release) {
  const std::string dir = s.work + "index-" + release + "/";
  bench_run("mkdir -p " + q(dir), nullptr, nullptr);
  chunk_index idx;
  std::string problem;
  if (zip_to_file(s.mirror + release + "/chunks.txt.zip", dir, nullptr, 0) != 0 ||
      !chunk_index_read_file(dir + "chunks.txt", &idx, &problem)) {
    fprintf(stderr, "cannot read the chunk index of %s: %s\n", release.c_str(), problem.c_str());
    exit(1);
  }
  return idx;
}

// ---------------------------------------------------------------------------
// The update's plan
// ---------------------------------------------------------------------------

struct plan {
  double chunk_bytes = 0;    // packed chunks to fetch
  double archive_bytes = 0;  // whole archives of files without an old copy
  double index_bytes = 0;    // chunks.txt.zip
  double whole_bytes = 0;    // every changed file's whole archive (--no_chunks)
  long chunks = 0, files = 0;
  double total() const { return chunk_bytes + archive_bytes + index_bytes; }
};

// The paths whose content release 2 changed or added, with release 1's record
// when it had the path.
static std::vector<std::pair<const chunk_file*, const chunk_file*>> changed_files(const chunk_index& r1,
                                                                                  const chunk_index& r2) {
  std::vector<std::pair<const chunk_file*, const chunk_file*>> out;
  for (const chunk_file& f : r2.files) {
    const chunk_file* old = chunk_index_find(r1, f.path);
    if (!old || old->md5 != f.md5) out.push_back({old, &f});
  }
  return out;
}

// The top folder's name is the first component of every product path.
static std::string below_top(const std::string& product_path) {
  return product_path.substr(product_path.find('/') + 1);
}

static plan plan_update(const setup& s, const chunk_index& r1, const chunk_index& r2) {
  plan p;
  p.index_bytes = (double)PLAT_file_size(s.mirror + "r2/chunks.txt.zip");
  std::unordered_set<chunk_hash, chunk_hash_key> fetched;
  for (const auto& change : changed_files(r1, r2)) {
    const chunk_file& want = *change.second;
    const double archive = (double)PLAT_file_size(s.mirror + "r2/" + want.path + ".zip");
    p.whole_bytes += archive;
    p.files++;
    if (!change.first) {
      p.archive_bytes += archive;
      continue;
    }
    std::vector<chunk_ref> have;
    chunk_list_file(s.data + "r1/Vantrel/" + below_top(want.path), r2.params, &have);
    for (size_t i : chunk_missing(want, have, nullptr)) {
      if (!fetched.insert(want.chunks[i].hash).second) continue;  // on its way for another file
      p.chunk_bytes += want.chunks[i].packed;
      p.chunks++;
    }
  }
  return p;
}

// ---------------------------------------------------------------------------
// The installer
// ---------------------------------------------------------------------------

// Every regular file below `dir` with its MD5, in name order; the installer's
// own folder (.vantrel/) is left out.
static std::string folder_sums(const std::string& dir) {
  return capture("cd " + q(dir) + " && find . -path ./.vantrel -prune -o -type f -print0 | LC_ALL=C sort -z | "
                 "xargs -0 -r md5sum");
}

// Ends the benchmark unless `dest` holds exactly release `release`'s product folder.
static void check_exact(const setup& s, const std::string& dest, const std::string& release, const std::string& what) {
  const std::string want = folder_sums(s.data + release + "/Vantrel"), got = folder_sums(dest);
  if (!want.empty() && want == got) return;
  const std::string want_file = s.work + "want.md5", got_file = s.work + "got.md5";
  FILE* f = fopen(want_file.c_str(), "w");
  fputs(want.c_str(), f);
  fclose(f);
  f = fopen(got_file.c_str(), "w");
  fputs(got.c_str(), f);
  fclose(f);
  fprintf(stderr, "FAILED: %s: %s is not release %s; the first differences (diff of md5sum lists):\n%s", what.c_str(),
          dest.c_str(), release.c_str(), capture("diff " + q(want_file) + " " + q(got_file) + " | head -20").c_str());
  exit(1);
}

struct installer_run {
  double seconds = 0;
  double bytes = 0;   // body bytes nginx sent
  long requests = 0;  // requests nginx answered
  std::string chunk_lines;  // the lines of Log.txt starting "Chunks:"
};

// Runs the installer headless on `dest` against the server, its server list
// naming `release`, with `options`; its home, settings and temporary folders are
// its own. Its Log.txt is kept as `log_name` in the cache folder. Ends the
// benchmark when it fails.
static installer_run run_installer(const setup& s, const NginxServer& server, const std::string& release,
                                   const std::string& dest, const std::string& options, const std::string& log_name) {
  const std::string build = build_dir(), home = s.work + "home/";
  if (bench_run(q(build + "vantrel-publish") + " serverlist --final " + release + " --server " + server.host() +
                    " / Loopback --out " + q(s.mirror + "serverlist.txt") + " >/dev/null",
                nullptr, nullptr) != 0) {
    fprintf(stderr, "vantrel-publish serverlist failed\n");
    exit(1);
  }
  bench_run("rm -rf " + q(home) + " && mkdir -p " + q(home + "tmp"), nullptr, nullptr);
  const long long log_from = PLAT_file_size(server.access_log());
  const std::string out = s.work + "installer.out";
  installer_run r;
  const int rc = bench_run("HOME=" + q(home) + " TMPDIR=" + q(home + "tmp") + " XDG_CONFIG_HOME=" + q(home + "config") +
                               " " + q(build + "vantrel-installer") + " --headless --accept_licence --server_list=" +
                               server.host() + " " + options + " " + q(dest) + " >" + q(out) + " 2>&1",
                           &r.seconds, nullptr);
  const std::string log = capture("cat " + q(build + "Log.txt"));
  for (size_t at = 0; at < log.size();) {
    size_t eol = log.find('\n', at);
    if (eol == std::string::npos) eol = log.size();
    if (log.compare(at, 7, "Chunks:") == 0) r.chunk_lines += log.substr(at, eol + 1 - at);
    at = eol + 1;
  }
  // Kept beside the cache (the work folder goes at the end), one per run.
  bench_run("cp " + q(build + "Log.txt") + " " + q(s.work + "../" + log_name), nullptr, nullptr);
  if (rc != 0) {
    fprintf(stderr, "FAILED: the installer (%s %s) ended with status %d; it said:\n%s\nIts log: %s\n", release.c_str(),
            options.c_str(), rc, capture("tail -20 " + q(out)).c_str(), (build + "Log.txt").c_str());
    exit(1);
  }
  const std::string text = capture("cat " + q(server.access_log()));
  const size_t from = (size_t)std::max<long long>(0, std::min<long long>(log_from, (long long)text.size()));
  for (const nginx_access& a : parse_access_log(text.substr(from))) {
    r.bytes += (double)a.bytes;
    r.requests++;
  }
  return r;
}

// ---------------------------------------------------------------------------
// Peers
// ---------------------------------------------------------------------------

static int free_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(fd, (sockaddr*)&a, sizeof a);
  getsockname(fd, (sockaddr*)&a, &len);
  const int port = ntohs(a.sin_port);
  close(fd);
  return port;
}

// "Total bytes received: 1,234" (digit groups as rsync prints them).
static double rsync_received(const std::string& stats) {
  const size_t at = stats.find("Total bytes received: ");
  if (at == std::string::npos) return -1;
  std::string digits;
  for (size_t i = at + 22; i < stats.size() && (isdigit((unsigned char)stats[i]) || stats[i] == ','); i++)
    if (stats[i] != ',') digits += stats[i];
  return digits.empty() ? -1 : atof(digits.c_str());
}

// rsync from a daemon on loopback serving release 2 into a copy of release 1 (hard
// links: rsync writes each changed file anew and renames it into place, so release
// 1 itself stays as it is). Returns the bytes it received; *seconds its wall time.
// With --checksum: rsync's quick check trusts a file whose size and modification
// time (in whole seconds) match, and the data writes a file of release 1 and its
// edited version in release 2 within the same second, at the same size; without
// it rsync leaves most changed files as they were (and receives fewer bytes than
// an update needs). The folder must be release 2 afterwards.
static double rsync_update(const setup& s, const std::string& options, double* seconds) {
  const int port = free_port();
  const std::string conf = s.work + "rsyncd.conf", pid = s.work + "rsyncd-" + std::to_string(port) + ".pid",
                    dest = s.work + "rsync-dest/";
  FILE* f = fopen(conf.c_str(), "w");
  fprintf(f, "pid file = %s\naddress = 127.0.0.1\nport = %d\nuse chroot = no\nuid = root\ngid = root\n"
             "[r2]\npath = %sr2/Vantrel\nread only = yes\n",
          pid.c_str(), port, s.data.c_str());
  fclose(f);
  bench_run("rm -rf " + q(dest) + " && cp -al " + q(s.data + "r1/Vantrel") + " " + q(dest), nullptr, nullptr);
  bench_run("rsync --daemon --config=" + q(conf), nullptr, nullptr);
  for (int i = 0; i < 50 && !exists(pid); i++) usleep(100000);
  const double t0 = bench_now();
  const std::string stats = capture("nice -n 10 rsync -a --checksum --stats " + options + " rsync://127.0.0.1:" +
                                    std::to_string(port) + "/r2/ " + q(dest) + " 2>&1");
  *seconds = bench_now() - t0;
  bench_run("p=$(cat " + q(pid) + "); kill $p; while kill -0 $p 2>/dev/null; do sleep 0.1; done", nullptr, nullptr);
  check_exact(s, dest, "r2", "rsync " + options);
  bench_run("rm -rf " + q(dest), nullptr, nullptr);
  const double bytes = rsync_received(stats);
  if (bytes < 0) fprintf(stderr, "rsync said:\n%s\n", stats.c_str());
  return bytes;
}

// zstd --patch-from, file by file (a file without an old copy compressed alone):
// what a patch made for exactly this pair of releases needs.
static double zstd_patches(const setup& s, const chunk_index& r1, const chunk_index& r2, double* seconds) {
  double bytes = 0;
  const double t0 = bench_now();
  const std::string patch = s.work + "patch.zst";
  for (const auto& change : changed_files(r1, r2)) {
    const std::string rel = below_top(change.second->path);
    const std::string from = change.first ? " --patch-from=" + q(s.data + "r1/Vantrel/" + rel) : "";
    bench_run("nice -n 10 zstd -q -f -19 --long=31" + from + " " + q(s.data + "r2/Vantrel/" + rel) + " -o " + q(patch) +
                  " 2>/dev/null",
              nullptr, nullptr);
    bytes += (double)PLAT_file_size(patch);
  }
  *seconds = bench_now() - t0;
  return bytes;
}

// ---------------------------------------------------------------------------
// The chunk-size sweep
// ---------------------------------------------------------------------------

static std::string read_range(const std::string& path, uint64_t offset, uint32_t length) {
  std::string s(length, '\0');
  FILE* f = fopen(path.c_str(), "rb");
  if (f && fseeko(f, (off_t)offset, SEEK_SET) == 0 && fread(&s[0], 1, length, f) == length) {
    fclose(f);
    return s;
  }
  if (f) fclose(f);
  return std::string();
}

static double deflated_size(const std::string& text) {
  uLongf n = compressBound((uLong)text.size());
  std::unique_ptr<Bytef[]> out(new Bytef[n]);
  compress2(out.get(), &n, (const Bytef*)text.data(), (uLong)text.size(), 6);
  return (double)n;
}

// For each set of cut parameters: the release's chunks and index, and what the
// update needs (packed chunks, the index, and about 400 bytes of HTTP request and
// response headers per chunk).
static void sweep(const setup& s, const chunk_index& r1, const chunk_index& r2) {
  printf("%8s %8s %8s %9s %9s %10s %8s %10s %10s\n", "min", "avg", "max", "chunks", "mean_kB", "index_kB",
         "fetched", "chunks_MB", "update_MB");
  const auto changes = changed_files(r1, r2);
  std::vector<chunk_params> candidates;
  for (uint32_t avg : {8u << 10, 16u << 10, 32u << 10, 64u << 10, 128u << 10, 256u << 10, 512u << 10, 1u << 20})
    candidates.push_back({avg / 4, avg, avg * 4});
  // Other shapes around the smaller sizes: a lower or higher minimum, a lower maximum.
  for (uint32_t avg : {16u << 10, 32u << 10}) {
    candidates.push_back({avg / 8, avg, avg * 4});
    candidates.push_back({avg / 2, avg, avg * 4});
    candidates.push_back({avg / 4, avg, avg * 2});
  }
  for (const chunk_params& p : candidates) {
    chunk_index idx;
    idx.params = p;
    std::unordered_set<chunk_hash, chunk_hash_key> distinct;
    for (const chunk_file& f : r2.files) {
      chunk_file c = f;
      chunk_list_file(s.data + "r2/Vantrel/" + below_top(f.path), p, &c.chunks);
      for (chunk_ref& r : c.chunks) {
        r.packed = r.length;  // as many digits as a packed size has, near enough
        distinct.insert(r.hash);
      }
      idx.files.push_back(c);
    }
    const double index_bytes = deflated_size(chunk_index_text(idx));
    double packed = 0;
    long fetched = 0;
    std::unordered_set<chunk_hash, chunk_hash_key> seen;
    std::string out;
    for (const auto& change : changes) {
      const std::string rel = below_top(change.second->path);
      const chunk_file* want = chunk_index_find(idx, change.second->path);
      std::vector<chunk_ref> have;
      if (change.first) chunk_list_file(s.data + "r1/Vantrel/" + rel, p, &have);
      for (size_t i : chunk_missing(*want, have, nullptr)) {
        const chunk_ref& r = want->chunks[i];
        if (!seen.insert(r.hash).second) continue;
        const std::string bytes = read_range(s.data + "r2/Vantrel/" + rel, r.offset, r.length);
        chunk_pack((const unsigned char*)bytes.data(), bytes.size(), &out);
        packed += (double)out.size();
        fetched++;
      }
    }
    double release_bytes = 0;
    for (const chunk_file& f : r2.files) release_bytes += (double)f.size;
    printf("%8u %8u %8u %9zu %9.1f %10.1f %8ld %10.2f %10.2f\n", p.min_size, p.avg_size, p.max_size, distinct.size(),
           release_bytes / 1000.0 / (double)std::max<size_t>(1, distinct.size()), index_bytes / 1000, fetched,
           packed / 1e6, (packed + index_bytes + 400.0 * (double)fetched) / 1e6);
    fflush(stdout);
  }
}

// ---------------------------------------------------------------------------
// The codecs
// ---------------------------------------------------------------------------

// Every chunk of the update (what installers fetch) and every 25th chunk of
// release 2 (what the publisher packs), packed one by one.
static void codecs(const setup& s, const chunk_index& r1, const chunk_index& r2) {
  std::vector<std::string> chunks;
  std::unordered_set<chunk_hash, chunk_hash_key> seen;
  for (const auto& change : changed_files(r1, r2)) {
    std::vector<chunk_ref> have;
    const std::string rel = below_top(change.second->path);
    if (change.first) chunk_list_file(s.data + "r1/Vantrel/" + rel, r2.params, &have);
    for (size_t i : chunk_missing(*change.second, have, nullptr))
      if (seen.insert(change.second->chunks[i].hash).second)
        chunks.push_back(read_range(s.data + "r2/Vantrel/" + rel, change.second->chunks[i].offset,
                                    change.second->chunks[i].length));
  }
  long n = 0;
  for (const chunk_file& f : r2.files)
    for (const chunk_ref& r : f.chunks)
      if (n++ % 25 == 0 && seen.insert(r.hash).second)
        chunks.push_back(read_range(s.data + "r2/Vantrel/" + below_top(f.path), r.offset, r.length));
  double raw = 0;
  for (const std::string& c : chunks) raw += (double)c.size();
  printf("%zu chunks, %.1f MB\n%-10s %10s %8s %12s %12s\n", chunks.size(), raw / 1e6, "codec", "packed_MB", "ratio",
         "pack_MB/s", "unpack_MB/s");

  struct result {
    double packed = 0, pack_s = 0, unpack_s = 0;
  };
  std::map<std::string, result> results;
  auto report = [&](const std::string& name, const result& r) {
    printf("%-10s %10.2f %8.3f %12.1f %12.1f\n", name.c_str(), r.packed / 1e6, r.packed / raw, raw / 1e6 / r.pack_s,
           raw / 1e6 / r.unpack_s);
    fflush(stdout);
    results[name] = r;
  };
  std::vector<std::string> packed(chunks.size());
  std::unique_ptr<unsigned char[]> out(new unsigned char[kChunkMaxLimit]);
  for (int level : {3, 9, 15, 19}) {
    result r;
    double t0 = bench_now();
    for (size_t i = 0; i < chunks.size(); i++) {
      packed[i].resize(ZSTD_compressBound(chunks[i].size()));
      packed[i].resize(ZSTD_compress(&packed[i][0], packed[i].size(), chunks[i].data(), chunks[i].size(), level));
      r.packed += (double)packed[i].size();
    }
    r.pack_s = bench_now() - t0;
    t0 = bench_now();
    for (size_t i = 0; i < chunks.size(); i++)
      chunk_unpack((const unsigned char*)packed[i].data(), packed[i].size(), out.get(), chunks[i].size());
    r.unpack_s = bench_now() - t0;
    report("zstd-" + std::to_string(level), r);
  }
  for (int level : {6, 9}) {
    result r;
    double t0 = bench_now();
    for (size_t i = 0; i < chunks.size(); i++) {
      uLongf len = compressBound((uLong)chunks[i].size());
      packed[i].resize(len);
      compress2((Bytef*)&packed[i][0], &len, (const Bytef*)chunks[i].data(), (uLong)chunks[i].size(), level);
      packed[i].resize(len);
      r.packed += (double)len;
    }
    r.pack_s = bench_now() - t0;
    t0 = bench_now();
    for (size_t i = 0; i < chunks.size(); i++) {
      uLongf len = (uLongf)chunks[i].size();
      uncompress(out.get(), &len, (const Bytef*)packed[i].data(), (uLong)packed[i].size());
    }
    r.unpack_s = bench_now() - t0;
    report("deflate-" + std::to_string(level), r);
  }
  const std::string ours = "zstd-" + std::to_string(kChunkPackLevel);
  const result& z = results[ours];
  const result& d = results["deflate-9"];
  bench_print("chunk_pack_MB_" + ours + "_vs_deflate-9", z.packed / 1e6, d.packed / 1e6, "MB", false);
  bench_print("chunk_unpack_MB_per_s_" + ours + "_vs_deflate-9", raw / 1e6 / z.unpack_s, raw / 1e6 / d.unpack_s,
              "MB/s", true);
}

// ---------------------------------------------------------------------------
// main
// ---------------------------------------------------------------------------

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const setup s = prepare();
  if (mode == "--prepare") {  // the data and the mirror only (bench/netem/run.sh E uses them)
    printf("data %s\nmirror %s\n", s.data.c_str(), s.mirror.c_str());
    return 0;
  }
  const chunk_index r1 = read_index(s, "r1"), r2 = read_index(s, "r2");
  if (mode == "--sweep") {
    sweep(s, r1, r2);
    return 0;
  }
  if (mode == "--codecs") {
    codecs(s, r1, r2);
    return 0;
  }
  const plan p = plan_update(s, r1, r2);
  double release = 0;
  for (const chunk_file& f : r2.files) release += (double)f.size;
  printf("release 2: %zu files, %.1f MB; %ld changed; the plan fetches %ld chunks (%.2f MB), %.2f MB of whole "
         "archives and the index (%.2f MB)\n",
         r2.files.size(), release / 1e6, p.files, p.chunks, p.chunk_bytes / 1e6, p.archive_bytes / 1e6,
         p.index_bytes / 1e6);
  fflush(stdout);

  // Release 1 installed once, then two copies of it updated: through the chunk
  // store and with whole archives.
  // Static, so that exit() on a failed check stops it too.
  static NginxServer server(s.mirror);
  if (!server.ok()) return 1;
  const std::string base = s.work + "base/Vantrel/", chunked = s.work + "chunks/Vantrel/",
                    archives = s.work + "archives/Vantrel/";
  const installer_run install = run_installer(s, server, "r1", base, "", "Log-install-r1.txt");
  check_exact(s, base, "r1", "the install of release 1");
  printf("installer: release 1 installed in %.1f s (%.1f MB sent by nginx)\n", install.seconds, install.bytes / 1e6);
  // A copy's state file no longer matches its files (other inodes and change
  // times), so the first run on it reads every file; a run that finds release 1
  // complete renews it, as an installed folder has it before its next update.
  double renew_s = 0;
  for (const std::string& copy : {chunked, archives}) {
    bench_run("mkdir -p " + q(copy) + " && cp -a " + q(base) + ". " + q(copy), nullptr, nullptr);
    renew_s += run_installer(s, server, "r1", copy, "", "Log-renew-r1.txt").seconds;
  }
  printf("installer: the copies' state renewed in %.1f s\n", renew_s);
  const installer_run by_chunks = run_installer(s, server, "r2", chunked, "", "Log-update-chunks.txt");
  check_exact(s, chunked, "r2", "the update through the chunk store");
  const installer_run by_archives = run_installer(s, server, "r2", archives, "--no_chunks", "Log-update-archives.txt");
  check_exact(s, archives, "r2", "the update with --no_chunks");
  printf("installer: update through the chunk store %.1f s, %.2f MB in %ld requests; with --no_chunks %.1f s, "
         "%.2f MB in %ld requests; both folders are release 2\n",
         by_chunks.seconds, by_chunks.bytes / 1e6, by_chunks.requests, by_archives.seconds, by_archives.bytes / 1e6,
         by_archives.requests);
  printf("the update's log:\n%s", by_chunks.chunk_lines.empty() ? "(no line starts \"Chunks:\")\n"
                                                                  : by_chunks.chunk_lines.c_str());
  if (by_chunks.chunk_lines.find("of the files to download are updated from the chunks") == std::string::npos)
    printf("WARNING: the update did not use the chunk store\n");
  if (!by_archives.chunk_lines.empty())
    printf("WARNING: the update with --no_chunks logged:\n%s", by_archives.chunk_lines.c_str());
  fflush(stdout);

  double rsync_s = 0, rsync_z_s = 0, zstd_s = 0;
  const double rsync_plain = rsync_update(s, "", &rsync_s);
  const double rsync_z = rsync_update(s, "-z", &rsync_z_s);
  const double patches = zstd_patches(s, r1, r2, &zstd_s);
  printf("rsync --checksum: %.1f s, with -z %.1f s; both folders are release 2; zstd --patch-from -19: %.1f s\n",
         rsync_s, rsync_z_s, zstd_s);
  const double ours = by_chunks.bytes / 1e6;
  bench_print("delta_update_MB", ours, rsync_plain / 1e6, "MB", false);
  bench_print("delta_update_MB_vs_rsync_z", ours, rsync_z / 1e6, "MB", false);
  bench_print("delta_update_MB_vs_archives", ours, by_archives.bytes / 1e6, "MB", false);
  bench_print("delta_update_MB_vs_zstd_patch_from", ours, patches / 1e6, "MB", false);
  bench_print("delta_update_seconds", by_chunks.seconds, rsync_s, "s", false);
  bench_print("delta_update_seconds_vs_rsync_z", by_chunks.seconds, rsync_z_s, "s", false);
  bench_print("delta_update_seconds_vs_archives", by_chunks.seconds, by_archives.seconds, "s", false);
  // What the chunk index says the update needs, beside what was sent: the two
  // differ by the server list and the directory, and by any file that fell back
  // to its archive.
  printf("the plan: %.2f MB; nginx sent %.2f MB\n", p.total() / 1e6, ours);
  bench_run("rm -rf " + q(s.work), nullptr, nullptr);
  return 0;
}
