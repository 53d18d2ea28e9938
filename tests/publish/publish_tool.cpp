// Running the real vantrel-publish program from the publishing tests.
#include "publish_tool.h"

#include <filesystem>

#include "support/fs_helpers.h"

namespace fs = std::filesystem;

static const std::string kTool = std::string(VANTREL_BUILD_DIR) + "/vantrel-publish";

run_result run_tool(const std::string& args, const std::string& before) {
  TempDir scratch;
  run_result r;
  r.status = run_command(before + shell_quote(kTool) + " " + args + " 2>" + shell_quote(scratch / "err"), &r.out);
  r.err = read_file(scratch / "err");
  return r;
}

void write_product(const std::string& top_dir, const std::map<std::string, std::string>& files) {
  std::error_code ec;
  fs::remove_all(top_dir, ec);
  make_dirs(top_dir);
  for (const auto& f : files) {
    const std::string path = top_dir + "/" + f.first;
    make_dirs(path.substr(0, path.rfind('/') + 1));
    write_file(path, f.second);
  }
}

std::string release_args(const std::string& product, const std::string& name, const std::string& mirror,
                         const std::string& extra) {
  return "release --product " + shell_quote(product) + " --name " + shell_quote(name) + " --out " +
         shell_quote(mirror) + " --folder /mirror/ " + extra;
}
