// vantrel-manpage: writes the manual page of vantrel-installer or vantrel-publish
// from the usage text that program prints for --help. Run by the build
// (cmake/Install.cmake).
//
//   vantrel-manpage vantrel-installer|vantrel-publish OUT.1 DATE SOURCE SUMMARY
#include <cstdio>
#include <string>

#include "manpage/manpage.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: vantrel-manpage vantrel-installer|vantrel-publish OUT.1 DATE SOURCE SUMMARY\n");
    return 2;
  }
  const std::string page = manpage_for_program(argv[1], argv[3], argv[4], argv[5]);
  if (page.empty()) {
    fprintf(stderr, "vantrel-manpage: no usage text for %s\n", argv[1]);
    return 2;
  }
  FILE* f = fopen(argv[2], "wb");
  if (!f || fwrite(page.data(), 1, page.size(), f) != page.size() || fclose(f) != 0) {
    fprintf(stderr, "vantrel-manpage: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
