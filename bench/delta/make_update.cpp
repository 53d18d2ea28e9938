// vantrel-delta-data: writes a release and its update for the delta-update
// benchmark (bench/delta_update.cpp): large files of structured records (terrain
// tiles, texture sets) and a few hundred small ones, then a second release with
// records changed in place, inserted and appended, and small files edited. The
// same arguments give the same bytes.
//
//   vantrel-delta-data OUT [--scale F] [--small N] [--seed N]
//
// OUT/r1/Vantrel/ and OUT/r2/Vantrel/ hold the two releases (files the update
// leaves alone are hard links between them), OUT/changes.txt says what changed,
// and OUT/done is written last.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Bytes
// ---------------------------------------------------------------------------

struct rng {
  uint64_t s;
  explicit rng(uint64_t seed) : s(seed) {}
  uint64_t next() {
    uint64_t z = (s += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  uint32_t below(uint32_t n) { return (uint32_t)(next() % n); }
};

static uint64_t mix(uint64_t a, uint64_t b, uint64_t c = 0) {
  rng r(a * 0x100000001B3ULL ^ (b << 17) ^ (c << 41) ^ b ^ c);
  r.next();
  return r.next();
}

static void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; i++) s += (char)(v >> (8 * i));
}

static void random_fill(std::string& s, size_t n, rng& r) {
  while (n >= 8) {
    const uint64_t v = r.next();
    s.append((const char*)&v, 8);
    n -= 8;
  }
  while (n--) s += (char)r.next();
}

// A terrain tile: a header, a smooth elevation grid (16-bit), land classes in
// runs, and a block of measurement noise. Its size depends on (file, index) only,
// so a new version of the record fits in the old one's place.
static std::string terrain_record(uint64_t file, uint32_t index, uint32_t version) {
  rng shape(mix(file, index));
  static const int grids[] = {32, 48, 64, 96, 128};
  const int g = grids[shape.below(5)];
  const uint32_t noise = shape.below(8192);
  rng r(mix(file, index, version));
  std::string s = "TILE";
  put32(s, index);
  put32(s, (uint32_t)(int32_t)(shape.below(180) - 90));
  put32(s, (uint32_t)(int32_t)(shape.below(360) - 180));
  put32(s, (uint32_t)g);
  put32(s, noise);
  put32(s, version);
  s.resize(64, '\0');
  std::vector<int> row((size_t)g, 0), above((size_t)g, (int)r.below(3000));
  for (int y = 0; y < g; y++) {
    for (int x = 0; x < g; x++) {
      const int left = x ? row[(size_t)x - 1] : above[0];
      row[(size_t)x] = (left + above[(size_t)x]) / 2 + (int)r.below(7) - 3;
      const uint16_t v = (uint16_t)row[(size_t)x];
      s += (char)(v & 0xFF);
      s += (char)(v >> 8);
    }
    above = row;
  }
  for (size_t n = (size_t)g * g / 4; n > 0;) {
    const size_t run = std::min<size_t>(n, 1 + r.below(40));
    s.append(run, (char)(r.below(12) + 1));
    n -= run;
  }
  random_fill(s, noise, r);
  return s;
}

// A texture set: a header and block-compressed images (two 16-bit colours near a
// drifting base and 32 bits of indices per 4x4 block), with their smaller levels.
static std::string texture_record(uint64_t file, uint32_t index, uint32_t version) {
  rng shape(mix(file, index));
  static const int sides[] = {128, 256, 512};
  const int side = sides[shape.below(3)];
  rng r(mix(file, index, version));
  std::string s = "TEXS";
  put32(s, index);
  put32(s, (uint32_t)side);
  put32(s, version);
  s.resize(32, '\0');
  uint32_t base = r.below(0x10000);
  for (int level = side; level >= 4; level /= 2) {
    for (int b = 0; b < (level / 4) * (level / 4); b++) {
      if (r.below(16) == 0) base = (base + r.below(512)) & 0xFFFF;
      const uint32_t c0 = (base + r.below(64)) & 0xFFFF, c1 = (base + r.below(64)) & 0xFFFF;
      put32(s, c0 | c1 << 16);
      put32(s, (uint32_t)r.next());
    }
  }
  return s;
}

static std::string record(bool texture, uint64_t file, uint32_t index, uint32_t version) {
  return texture ? texture_record(file, index, version) : terrain_record(file, index, version);
}

// Lines of settings, as aircraft and configuration files have them.
static std::string text_file(uint64_t seed, size_t size, uint32_t version) {
  static const char* const keys[] = {"flaps_deg", "gear_retract_s", "engine_power_hp", "prop_rpm_max", "trim_range",
                                     "fuel_capacity_lb", "vne_kts", "stall_kts", "light_color", "panel_x"};
  rng r(seed);
  std::string s;
  for (int line = 0; s.size() < size; line++) {
    // An edited file: twenty values changed, and a line inserted before them.
    const bool edited = version > 1 && line >= 150 && line < 170;
    if (version > 1 && line == 100) s += "# added in the update\n";
    char buf[96];
    const unsigned value = r.below(100000);
    snprintf(buf, sizeof buf, "P %s_%d %u.%02u\n", keys[r.below(10)], line % 97, edited ? value / 3 : value,
             r.below(100));
    s += buf;
  }
  s.resize(size);
  return s;
}

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

static void make_dirs_for(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0755);
}

static FILE* create(const std::string& path) {
  make_dirs_for(path);
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) {
    perror(path.c_str());
    exit(1);
  }
  return f;
}

static void write_all(FILE* f, const std::string& s) {
  if (fwrite(s.data(), 1, s.size(), f) != s.size()) {
    perror("write");
    exit(1);
  }
}

static void close_file(FILE* f) {
  if (fclose(f) != 0) {
    perror("close");
    exit(1);
  }
}

static void link_same(const std::string& from, const std::string& to) {
  make_dirs_for(to);
  if (link(from.c_str(), to.c_str()) != 0) {
    perror(to.c_str());
    exit(1);
  }
}

enum change { kNone, kInPlace, kInsert, kAppend };

struct large_file {
  std::string path;
  bool texture = false;
  uint64_t seed = 0;
  uint64_t size = 0;  // wanted size of release 1
  change what = kNone;
};

// Writes one large file of a release: records until `size`, in release 2 with
// 2 % of them changed in place, about 1 MB of new records inserted in the middle,
// or about 3 % of the size appended. Returns a line for changes.txt.
static std::string write_large(const large_file& lf, const std::string& path, int release) {
  FILE* f = create(path);
  uint64_t written = 0, changed = 0, records = 0, added = 0;
  uint32_t index = 0;
  bool inserted = false;
  while (written < lf.size) {
    const bool alter = release == 2 && lf.what == kInPlace && mix(lf.seed, index, 77) % 50 == 0;
    const std::string rec = record(lf.texture, lf.seed, index, alter ? 2 : 1);
    write_all(f, rec);
    written += rec.size();
    changed += alter;
    records++;
    index++;
    if (release == 2 && lf.what == kInsert && !inserted && written >= lf.size / 2) {
      for (uint32_t k = 0; added < 1000000; k++) {
        const std::string extra = record(lf.texture, lf.seed + 1, k, 1);
        write_all(f, extra);
        added += extra.size();
      }
      inserted = true;
    }
  }
  if (release == 2 && lf.what == kAppend)
    for (uint32_t k = 0; added < lf.size * 3 / 100; k++) {
      const std::string extra = record(lf.texture, lf.seed + 2, k, 1);
      write_all(f, extra);
      added += extra.size();
    }
  close_file(f);
  if (lf.what == kInPlace) return "inplace " + std::to_string(changed) + "/" + std::to_string(records) + " records " + lf.path;
  if (lf.what == kInsert) return "insert " + std::to_string(added) + " bytes " + lf.path;
  if (lf.what == kAppend) return "append " + std::to_string(added) + " bytes " + lf.path;
  return "";
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: vantrel-delta-data OUT [--scale F] [--small N] [--seed N]\n");
    return 2;
  }
  std::string out = argv[1];
  if (out.back() != '/') out += '/';
  double scale = 1.0;
  int small = 400;
  uint64_t seed = 1;
  for (int i = 2; i + 1 < argc; i += 2) {
    if (!strcmp(argv[i], "--scale")) scale = atof(argv[i + 1]);
    else if (!strcmp(argv[i], "--small")) small = atoi(argv[i + 1]);
    else if (!strcmp(argv[i], "--seed")) seed = strtoull(argv[i + 1], nullptr, 10);
  }
  const std::string r1 = out + "r1/Vantrel/", r2 = out + "r2/Vantrel/";
  std::string changes;

  // Twenty large files from 200 MB down to 20 MB (1.16 GB at scale 1); every
  // fourth a texture set. A third change records in place, three get 1 MB
  // inserted in the middle, two grow at the end.
  static const int megabytes[] = {200, 150, 120, 100, 80, 70, 60, 50, 45, 40, 35, 30, 30, 25, 25, 20, 20, 20, 20, 20};
  std::vector<large_file> large;
  for (int i = 0; i < 20; i++) {
    large_file lf;
    lf.texture = i % 4 == 3;
    char name[96];
    if (lf.texture) snprintf(name, sizeof name, "Resources/textures/set_%02d.tex", i);
    else snprintf(name, sizeof name, "Custom Scenery/Global/Earth nav data/%+03d%+04d.dsf", 30 + i, -120 + 3 * i);
    lf.path = name;
    lf.seed = mix(seed, 1000 + (uint64_t)i);
    lf.size = (uint64_t)(megabytes[i] * scale * 1e6);
    lf.what = i % 3 == 0 ? kInPlace : (i == 1 || i == 4 || i == 7) ? kInsert : (i == 2 || i == 5) ? kAppend : kNone;
    large.push_back(lf);
  }
  for (const large_file& lf : large) {
    write_large(lf, r1 + lf.path, 1);
    if (lf.what == kNone) link_same(r1 + lf.path, r2 + lf.path);
    else changes += write_large(lf, r2 + lf.path, 2) + "\n";
  }

  // Small files from 500 bytes to 400 kB on a log scale: settings text and small
  // binary tables; every thirteenth of the first 390 is edited in the update
  // (settings changed, or a table's first record).
  int edited = 0;
  for (int i = 0; i < small; i++) {
    rng r(mix(seed, 5000 + (uint64_t)i));
    const size_t size = (size_t)(500 * std::pow(800.0, r.below(10000) / 10000.0));
    const bool text = i % 5 != 0;
    char name[96];
    snprintf(name, sizeof name, "%s/group_%02d/%s_%03d.%s", text ? "Aircraft" : "Resources/tables", i % 23,
             text ? "settings" : "table", i, text ? "acf" : "bin");
    const bool edit = i % 13 == 0 && edited < 30;
    for (int release = 1; release <= 2; release++) {
      const std::string path = (release == 1 ? r1 : r2) + name;
      if (release == 2 && !edit) {
        link_same(r1 + name, path);
        continue;
      }
      FILE* f = create(path);
      if (text) {
        write_all(f, text_file(mix(seed, 7000 + (uint64_t)i), size, (uint32_t)release));
      } else {
        std::string s;
        for (uint32_t k = 0; s.size() < size; k++) s += terrain_record(mix(seed, 9000 + (uint64_t)i), k, release == 2 && k == 0 ? 2 : 1);
        s.resize(size);
        write_all(f, s);
      }
      close_file(f);
    }
    if (edit) {
      edited++;
      changes += std::string("small ") + name + "\n";
    }
  }
  FILE* c = create(out + "changes.txt");
  write_all(c, changes);
  close_file(c);
  close_file(create(out + "done"));
  return 0;
}
