// The server list: fetched in download slot 0 each frame until it has been read.
#include "installer/serverlist.h"

#include <cmath>
#include <cstdlib>

#include "files/IO_UTILS.h"
#include "files/xmap.h"
#include "installer/engine.h"
#include "installer/main.h"
#include "installer/trust.h"
#include "installer/utils.h"
#include "net/http.h"
#include "shell/UTL_Debug.h"
#include "shell/UTL_cmdline.h"
#include "shell/hl_init.h"

int server_chosen_by_program = -1;

std::string server_list_host() {
  std::string host = cmdline.get_option("--server_list");
  return host.empty() ? std::string(VANTREL_SERVER_LIST_HOST) : host;
}

void pick_weighted_server() {
  const float x = (float)(UTL_rand15() * 1.0 / 32767.0);
  const float w = x > 0 ? powf(x, 1.5f) : 0.0f;
  int pick = (int)(stg.num_servers * w);
  if (pick > stg.num_servers - 1) pick = stg.num_servers - 1;
  if (pick < 0) pick = 0;
  stg.sel_server = server_chosen_by_program = pick;
}

// The rest of the next non-empty line (the cursor is at the end of a line).
static std::string next_line(xmap_class& m) {
  m.skip_line_ends();
  return m.read_rest_of_line();
}

// The download client refuses (as a programming error that ends the program) a
// host with a trailing separator or a folder without a leading one, so a list
// that names such a server must not hand it on.
static bool usable_server(const std::string& host, const std::string& folder) {
  auto separator = [](char c) { return c == '/' || c == '\\'; };
  return (host.empty() || !separator(host.back())) && !folder.empty() && separator(folder[0]);
}

int read_server_list(const std::string& path) {
  xmap_class m(path);
  const int versions[] = {820, 0};
  if (!m.mBegin || m.check_file(10001, versions, "SERVERS", nullptr) != 820) {
    new_format(path);
    return 0;
  }
  stg.num_servers = 0;
  while (true) {
    m.skip_line_ends();
    if (m.at_end()) break;
    if (m.take_keyword("BETA", true)) {
      m.skip_to_eol();
    } else if (m.take_keyword("FINAL", true)) {
      install_name = m.read_rest_of_line();
    } else if (m.take_keyword("ENDOFLIST", true)) {
      break;
    } else if (m.take_keyword("SERVER", true)) {
      std::string host = m.read_rest_of_line();
      std::string folder = next_line(m);
      std::string desc = next_line(m);
      if (!usable_server(host, folder)) {
        xer << "The server list names a server I cannot ask: host '" << host << "', folder '" << folder
            << "'. I leave it out.\n";
      } else if (stg.num_servers < 10) {
        server_name[stg.num_servers] = host;
        server_path[stg.num_servers] = folder + install_name + "/";
        server_desc[stg.num_servers] = desc;
        stg.num_servers++;
      }
    } else {
      m.skip_to_eol();
    }
  }
  if (stg.num_servers > 0) {
    pick_weighted_server();
  } else {
    stg.sel_server = -1;
  }
  return 1;
}

// A server list is a few lines; one this large is no server list.
static const int64_t kServerListCap = 1024 * 1024;

// With a key held, the list's signature is fetched after the list (stage 1).
static int s_stage = 0;

void server_list_restart() { s_stage = 0; }

// The server list and its signature passed the checks, or the run ends here.
static void check_signed_list(const std::string& list_path, const std::string& sig_path) {
  std::string list, sig;
  const std::string where = server_list_host();
  if (read_whole_file(list_path, &list, kServerListCap) != 0 ||
      read_whole_file(sig_path, &sig, kSignatureFileMax) != 0) {
    trust_refuse("server list", where, "It could not be read back from the temporary folder.");
    return;
  }
  signature_file s;
  const std::string why = trust_check(sig, list, "serverlist.txt", trust_now(), &s);
  if (!why.empty()) trust_refuse("server list", where, why);
  if (!read_server_list(list_path)) return;
  const std::string name = trust_name_problem(s, install_name);
  if (!name.empty()) trust_refuse("server list", where, name);
  xer << "The server list is signed by key " << s.key_id << " (serial " << s.serial << ", valid until "
      << trust_time_text(s.expires) << ").\n";
}

void server_list_step() {
  if (stg.num_servers != -1 || !engine_retry_due(0)) return;
  http_request r;
  r.server = server_list_host();
  r.file = s_stage == 0 ? "/serverlist.txt" : "/serverlist.txt.sig";
  r.local = temp_path + (s_stage == 0 ? "serverlist.txt" : "serverlist.txt.sig");
  r.max_total = s_stage == 0 ? kServerListCap : kSignatureFileMax;
  r.error_page = s_stage == 0;
  const int result = http.net_check(0, r);
  if (result == 2 && s_stage == 1 && http.last[0].status >= 400 && http.last[0].status <= 499)
    trust_refuse("server list", r.server, "It has no signature (" + r.file + " answered " +
                                              std::to_string(http.last[0].status) + ").");
  engine_retry_after(0, result, r.server);
  if (result != 1) return;
  if (!trust_keys_held()) {
    read_server_list(r.local);
    return;
  }
  if (s_stage == 0) {
    s_stage = 1;
    return;
  }
  s_stage = 0;
  check_signed_list(temp_path + "serverlist.txt", r.local);
}
