// Running the real vantrel-publish program from the publishing tests: its exit
// status and what it printed, product folders to publish, and the release command.
#pragma once
#include <map>
#include <string>

struct run_result {
  int status = -1;
  std::string out, err;
};

// Runs vantrel-publish with `args` (already quoted), after the shell words `before`.
run_result run_tool(const std::string& args, const std::string& before = "");

// Makes the product folder `top_dir` afresh: files by their path below it.
void write_product(const std::string& top_dir, const std::map<std::string, std::string>& files);

// The arguments of "release" for `product` as `name` into `mirror`, server folder
// "/mirror/", followed by `extra`.
std::string release_args(const std::string& product, const std::string& name, const std::string& mirror,
                         const std::string& extra = "");
