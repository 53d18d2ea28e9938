// Fuzz target: the server-list reader, on the file as the program downloads it.
// Whatever the list holds, the reader keeps at most ten servers, picks one of
// them, and keeps only servers the HTTP client can be asked to fetch from.
#include "fuzz_support.h"
#include "installer/main.h"
#include "installer/serverlist.h"
#include "shell/hl_structs.h"

static bool is_separator(char c) { return c == '/' || c == '\\'; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz_setup() + "serverlist.txt";
  fuzz_write(path, data, size);
  stg = stg_class();
  stg.num_servers = -1;
  app_done = 0;
  install_name = no_install_name;
  for (int i = 0; i < 10; i++) server_name[i] = server_path[i] = server_desc[i] = "";

  fuzz_guard_arm("");
  const int r = read_server_list(path);
  fuzz_guard_disarm();

  if (r == 0) {
    FUZZ_CHECK(app_done == 1 && stg.num_servers == -1, "a refused list must end the run and read nothing");
    return 0;
  }
  FUZZ_CHECK(r == 1, "result " + std::to_string(r));
  FUZZ_CHECK(stg.num_servers >= 0 && stg.num_servers <= 10, std::to_string(stg.num_servers) + " servers");
  if (stg.num_servers == 0)
    FUZZ_CHECK(stg.sel_server == -1, "no server, but server " + std::to_string(stg.sel_server) + " chosen");
  else
    FUZZ_CHECK(stg.sel_server >= 0 && stg.sel_server < stg.num_servers,
               "server " + std::to_string(stg.sel_server) + " chosen of " + std::to_string(stg.num_servers));
  for (int i = 0; i < stg.num_servers; i++) {
    // The client refuses (ending the program) a host with a trailing separator
    // or a path without a leading one.
    FUZZ_CHECK(server_name[i].empty() || !is_separator(server_name[i].back()), "host '" + server_name[i] + "'");
    FUZZ_CHECK(!server_path[i].empty() && is_separator(server_path[i][0]), "folder '" + server_path[i] + "'");
    FUZZ_CHECK(server_path[i].back() == '/', "folder '" + server_path[i] + "'");
  }
  return 0;
}
