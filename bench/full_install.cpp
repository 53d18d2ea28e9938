// A whole install from nginx on loopback (1,000 files, 400 MB) by the program
// itself ("vantrel-installer --headless"), beside aria2c -j4 fetching the same
// archives, unzip of each archive in place and md5sum checking every file, in the
// same run. Wall time of each (ratio above 1: the installer was faster), and the
// peak resident memory of the installer's process beside the largest of the
// pipeline's processes. Arguments: files, bytes, and another build of the
// installer to measure instead of this build's.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_release.h"
#include "bench_util.h"
#include "support/fs_helpers.h"
#include "support/nginx_fixture.h"

int main(int argc, char** argv) {
  const int files = argc > 1 ? atoi(argv[1]) : 1000;
  const long long total = argc > 2 ? atoll(argv[2]) : 400000000LL;
  const std::string program = argc > 3 ? argv[3] : std::string(VANTREL_BUILD_DIR) + "/vantrel-installer";
  const std::string dir = bench_dir() + "/vantrel-bench-install/";
  bench_run("rm -rf " + dir + " && mkdir -p " + dir + "mirror " + dir + "peer " + dir + "home", nullptr, nullptr);

  long long made = 0;
  const std::vector<release_file> release = bench_publish_release("full_install", dir + "mirror/", files, total, &made);
  NginxServer server(dir + "mirror/");
  if (!server.ok()) return 1;
  bench_list_server(dir + "mirror/", server.host());

  // The installer, in a home, settings and temporary folder of its own.
  const std::string home = dir + "home/";
  const std::string ours = "HOME='" + home + "' TMPDIR='" + home + "tmp' XDG_CONFIG_HOME='" + home + "config' '" +
                           program + "' --headless --accept_licence " +
                           "--server_list=" + server.host() + " '" + dir + "ours/Vantrel/' >/dev/null 2>&1";

  // The peer: aria2c with four connections, unzip of every archive in place, then
  // md5sum checking every file against the release.
  std::string urls, sums;
  for (const release_file& f : release) {
    std::string url_path = "/m/" + std::string(bench_release_name) + "/Vantrel/" + f.path + ".zip";
    std::string escaped;
    for (char c : url_path) escaped += c == ' ' ? std::string("%20") : std::string(1, c);
    urls += "http://" + server.host() + escaped + "\n  dir=" + dir + "peer/" +
            f.path.substr(0, f.path.rfind('/')) + "\n  out=" + f.path.substr(f.path.rfind('/') + 1) + ".zip\n";
    sums += md5_of(f.bytes) + "  " + f.path + "\n";
  }
  write_file(dir + "urls.txt", urls);
  write_file(dir + "sums.md5", sums);
  const std::string peer_download =
      "aria2c -q -j4 -x1 --allow-overwrite=true --auto-file-renaming=false -i " + dir + "urls.txt";
  const std::string peer_unzip = "cd " + dir +
                                 "peer && find . -name '*.zip' -exec sh -c 'unzip -q -o \"$1\" -d \"${1%/*}\" && "
                                 "rm \"$1\"' _ {} \\;";
  const std::string peer_check = "cd " + dir + "peer && md5sum -c --quiet " + dir + "sums.md5";

  double best_ours = 1e9, best_peer = 1e9;
  long ours_rss = 0, peer_rss = 0;
  for (int round = 0; round < 2; round++) {
    bench_run("rm -rf " + dir + "ours " + dir + "peer " + home + " && mkdir -p " + dir + "peer " + home + "tmp " +
                  home + "config && sync",
              nullptr, nullptr);
    double ours_s = 0;
    long rss = 0;
    if (bench_run(ours, &ours_s, &rss) != 0) {
      printf("full_install: the installer's install failed\n");
      return 1;
    }
    ours_rss = std::max(ours_rss, rss);
    double download = 0, unpack = 0, check = 0;
    long rss_download = 0, rss_unpack = 0, rss_check = 0;
    if (bench_run(peer_download, &download, &rss_download) != 0 || bench_run(peer_unzip, &unpack, &rss_unpack) != 0 ||
        bench_run(peer_check, &check, &rss_check) != 0) {
      printf("full_install: aria2c + unzip + md5sum failed\n");
      return 1;
    }
    peer_rss = std::max({peer_rss, rss_download, rss_unpack, rss_check});
    printf("full_install: round %d: installer %.2f s (peak %.1f MiB); aria2c %.2f s + unzip %.2f s + md5sum %.2f s\n",
           round + 1, ours_s, rss / 1048576.0, download, unpack, check);
    fflush(stdout);
    best_ours = std::min(best_ours, ours_s);
    best_peer = std::min(best_peer, download + unpack + check);
  }
  if (run_command("cd " + dir + "ours/Vantrel && md5sum -c --quiet " + dir + "sums.md5") != 0) {
    printf("full_install: the installed files do not match the release\n");
    return 1;
  }
  printf("full_install: %d files, %.0f MB: installer %.2f s, aria2c -j4 + unzip + md5sum %.2f s (%.2f of its time)\n",
         files, made / 1e6, best_ours, best_peer, best_ours / best_peer);
  bench_print("full_install_seconds", best_ours, best_peer, "s", false);
  bench_print("full_install_peak_rss_MiB", ours_rss / 1048576.0, peer_rss / 1048576.0, "MiB", false);
  bench_run("rm -rf " + dir, nullptr, nullptr);
  return 0;
}
