// vantrel-netem-product: writes the product folder that the network benchmark
// (bench/netem/run.sh) publishes with vantrel-publish: mixed sizes and contents,
// the same bytes for the same arguments.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/fs_helpers.h"

// Text-like bytes: numbered lines of words chosen by a generator.
static std::string text_bytes(size_t n, unsigned seed) {
  static const char* const words[] = {"runway", "heading", "altitude", "flaps", "gear", "throttle", "mixture",
                                      "approach", "vector", "clearance", "taxi", "holding", "glide", "slope"};
  std::string s;
  s.reserve(n + 64);
  unsigned x = seed * 2654435761u + 1;
  for (long line = 0; s.size() < n; line++) {
    s += std::to_string(line) + ":";
    for (int w = 0; w < 8; w++) {
      x = x * 1103515245u + 12345u;
      s += ' ';
      s += words[(x >> 16) % (sizeof words / sizeof *words)];
    }
    s += '\n';
  }
  s.resize(n);
  return s;
}

// Kind 0 random, 1 text, 2 half of each.
static std::string file_bytes(size_t n, int kind, unsigned seed) {
  if (kind == 0) return random_bytes(n, seed);
  if (kind == 1) return text_bytes(n, seed);
  return random_bytes(n / 2, seed) + text_bytes(n - n / 2, seed);
}

// vantrel-netem-product FOLDER FILES MEGABYTES
//
// FILES files of MEGABYTES x 10^6 bytes in all. Sizes are mixed as in a real
// release: two large files (15 and 17 % of the total: 45 and 51 MB of 300 MB),
// ten medium ones (2 % each), and small ones from a few kB up, spread evenly on
// a log scale over three decades, sharing the remaining 48 %. Content by file:
// a third random bytes (incompressible), a third text-like lines, a third half
// of each; of the two large files one is random, one half and half.
int main(int argc, char** argv) {
  if (argc != 4 || atoi(argv[2]) < 13 || atof(argv[3]) <= 0) {
    fprintf(stderr, "usage: vantrel-netem-product FOLDER FILES(at least 13) MEGABYTES\n");
    return 2;
  }
  std::string dir = argv[1];
  if (dir.back() != '/') dir += '/';
  const int files = atoi(argv[2]);
  const long long total = (long long)(atof(argv[3]) * 1e6);

  struct entry {
    std::string path;
    long long size;
    int kind;
  };
  std::vector<entry> plan;
  plan.push_back({"Scenery/Base mesh.dsf", (long long)(total * 0.15), 0});
  plan.push_back({"Scenery/Textures.pak", (long long)(total * 0.17), 2});
  for (int i = 0; i < 10; i++)
    plan.push_back({"Aircraft/Model " + std::to_string(i) + "/model.obj", (long long)(total * 0.02), i % 3});
  long long used = 0;
  for (const entry& e : plan) used += e.size;
  // The small files: weights spread evenly on a log scale over three decades,
  // in a shuffled order, scaled to the remaining bytes.
  const int small = files - (int)plan.size();
  std::vector<double> weights;
  double weight_sum = 0;
  unsigned x = 12345;
  for (int i = 0; i < small; i++) {
    double w = std::pow(1000.0, (double)((i * 7919) % small) / small);
    weights.push_back(w);
    weight_sum += w;
  }
  long long remaining = total - used;
  for (int i = 0; i < small; i++) {
    long long size = i == small - 1 ? remaining : (long long)((total - used) * weights[i] / weight_sum);
    size = std::max(0LL, std::min(size, remaining));
    remaining -= size;
    x = x * 1103515245u + 12345u;
    plan.push_back({"Resources/folder " + std::to_string(i % 40) + "/file " + std::to_string(i) + ".dat", size,
                    (int)((x >> 16) % 3)});
  }
  for (size_t i = 0; i < plan.size(); i++) {
    const std::string path = dir + plan[i].path;
    make_dirs(path.substr(0, path.rfind('/')));
    write_file(path, file_bytes((size_t)plan[i].size, plan[i].kind, (unsigned)i + 1));
  }
  printf("vantrel-netem-product: %zu files, %lld bytes in %s\n", plan.size(), total, dir.c_str());
  return 0;
}
