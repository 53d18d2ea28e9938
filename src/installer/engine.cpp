// The shared steps of an install run.
#include "installer/engine.h"

#include <cmath>

#include "files/IO_UTILS.h"
#include "installer/config.h"
#include "installer/delta.h"
#include "installer/dest.h"
#include "installer/fetch.h"
#include "installer/main.h"
#include "installer/pref.h"
#include "installer/scan.h"
#include "installer/seams.h"
#include "installer/serverlist.h"
#include "installer/space.h"
#include "installer/state.h"
#include "installer/sub_wins.h"
#include "installer/transfer.h"
#include "installer/trust.h"
#include "installer/utils.h"
#include "net/http.h"
#include "net/tls.h"
#include "platform/plat_clock.h"
#include "platform/plat_net.h"
#include "platform/plat_sys.h"
#include "shell/PlatformUtils.h"
#include "shell/UTL_Debug.h"
#include "shell/UTL_cmdline.h"
#include "shell/hl_alert.h"
#include "shell/hl_structs.h"
#include "shell/xtim.h"

app_class app;

// With a key held, the directory's signature is fetched from the same server
// after the archive (stage 1), and checked before the archive is opened.
static int s_dir_stage = 0;
// A destination that holds nothing yet (a new install) has no copy a chunk could
// update, so the chunk index is not fetched for it; 1 when it was left out that
// way: a folder with content chosen later fetches it then.
static int s_index_skipped = 0;

static bool destination_has_content() {
  std::vector<std::string> names;
  std::vector<unsigned long> types;
  return opensave_getitems(dest_dir_path, 0, names, types) > 0;
}

double seconds_clock() { return xtim_seconds(); }

// A Windows command line quotes a path with spaces: "C:\My Games\Sim\\". The
// quotes go; backslashes before a quote were doubled for it (2n stand for n; an
// odd one makes the quote a character of the text).
static std::string windows_unquote(const std::string& text) {
  std::string out;
  size_t backslashes = 0;
  for (char c : text) {
    if (c == '\\') {
      backslashes++;
      continue;
    }
    if (c == '"') {
      out.append(backslashes / 2, '\\');
      if (backslashes % 2) out += '"';
    } else {
      out.append(backslashes, '\\');
      out += c;
    }
    backslashes = 0;
  }
  out.append(backslashes, '\\');
  return out;
}

std::string command_line_destination(const std::string& raw) {
  std::string dest;
  size_t pos = 0;
  while (pos < raw.size()) {
    size_t start = raw.find_first_not_of(" \t", pos);
    if (start == std::string::npos) break;
    size_t end = raw.find_first_of(" \t", start);
    if (end == std::string::npos) end = raw.size();
    const std::string word = raw.substr(start, end - start);
    if (word.rfind("--", 0) != 0 && word != "-h") {
      // Keep the separators between the words of the path as they were typed.
      dest += dest.empty() ? word : raw.substr(pos, start - pos) + word;
    }
    pos = end;
  }
  if (g_windows_paths) dest = windows_unquote(dest);
  // A Windows path typed with "\" ("C:\Games\Sim\") in the program's form, so
  // the separator is not doubled; a drive root ("C:\") ends with its own.
  set_path_to_right_dirchars(dest);
  if (!dest.empty() && !path_is_separator(dest.back())) dest += "/";
  return dest;
}

void installer_setup(const std::string& raw_cmdline) {
  const char* labels[5] = {"os_dir_this_app\t\t=", "os_dir_desktop\t\t=", "os_dir_default_apps\t=",
                           "os_dir_temp\t\t\t=", "os_dir_prefs\t\t\t="};
  for (int kind = 0; kind < 5; kind++) {
    std::string folder;
    get_OS_abs_path(kind, folder);
    xer << labels[kind] << folder << "\n";
  }
  dest_dir_path = default_dest_dir();
  xer << "dest_dir_path=" << dest_dir_path << "\n";
  get_OS_abs_path(3, temp_path);
  stls.text[602] = "OK";
  // The titles of the alert and of the modified-file prompt.
  stls.text[600] = k_alert_box_title;
  stls.text[601] = "Vantrel-System Question";
  install_name = no_install_name;
  stg.step = stg.got_404 = stg.got_failed_install = stg.sel_server = stg.dir_scan = 0;
  server_chosen_by_program = 0;
  stg.num_servers = -1;
  stg.crnt_file_stat = 3;
  stg.crnt_file_rat = 0;
  stg.use_max_cpu = 0;
  stg.rename_folder = 1;
  stg.always_ask_dir = 0;
  stg.stream_count = 0;
  stg.max_tries = 3;
  stg.limit_rate = 0;
  stg.no_chunks = 0;
  stg.down_req = stg.disk_req = stg.show_req = 0;
  engine_retry_reset();
  stg.download_os = PLAT_download_os();
  check_any(0, 0);
  pref.IO_set(11, 0);
  trust_setup();
  server_list_restart();
  s_dir_stage = 0;
  s_index_skipped = 0;
  if (cmdline.has_option("--verify")) scan_verify_next = 1;
  xer << "After searching, I think that dvd_path=" << dvd_path << "\n";
  const std::string from_command_line = command_line_destination(raw_cmdline);
  if (!from_command_line.empty()) {
    dest_dir_path = from_command_line;
  } else if (stg.always_ask_dir == 1) {
    pick_dest_path();
  }
  app = app_class();
  app.net_dir_path_zip = temp_path + "directory.txt.zip";
  app.dir_path = temp_path + "directory.txt";
  app.dir_path_path = temp_path;
}

// ---- Fetches that are repeated until they succeed (server list, directory) ----
// After a failure the next attempt waits 1, 2, 4 ... up to 30 seconds, so that a
// missing network is not hammered and the log does not fill with the same lines.

static double s_next_try[2] = {0, 0};
static int s_failures[2] = {0, 0};

int engine_retry_due(int slot) { return seconds_clock() >= s_next_try[slot]; }

static int run_max_tries();

// Failed secure connections of the repeated fetches in a row: a certificate that
// is not trusted does not become trusted by waiting, so these are bounded.
static int s_tls_failures[2] = {0, 0};

void engine_retry_after(int slot, int result, const std::string& server) {
  if (result == 1) {
    s_failures[slot] = 0;
    s_next_try[slot] = 0;
    s_tls_failures[slot] = 0;
  } else if (result == 2) {
    const http_result& last = http.last[slot];
    if (last.error == TLS_ERR_CERTIFICATE || last.error == TLS_ERR_HANDSHAKE || last.error == TLS_ERR_TUNNEL) {
      xer << "No secure connection to " << server << ": " << last.detail << "\n";
      if (++s_tls_failures[slot] >= run_max_tries())
        __DOVAVI_alert(0, "I could not make a secure connection to " + server + ", so I stopped.", last.detail,
                       "Nothing in your folder has been created, downloaded or deleted.", "", t_exit, "main", 160);
    } else {
      s_tls_failures[slot] = 0;
    }
    const int k = s_failures[slot] < 5 ? s_failures[slot] : 5;
    s_failures[slot]++;
    const double wait = (double)(1 << k);
    s_next_try[slot] = seconds_clock() + (wait > 30 ? 30 : wait);
  }
}

void engine_retry_reset() {
  for (int i = 0; i < 2; i++) s_next_try[i] = 0, s_failures[i] = 0, s_tls_failures[i] = 0;
}

// Seconds until a repeated fetch may go again; -1 when none waits.
static double retry_wait() {
  const double now = seconds_clock();
  double wait = -1;
  if (stg.num_servers == -1 && s_next_try[0] > now) wait = s_next_try[0] - now;
  if (stg.num_servers > 0 && stg.dir_scan == 0 && s_next_try[1] > now && (wait < 0 || s_next_try[1] - now < wait))
    wait = s_next_try[1] - now;
  return wait;
}

// The directory archive may not be larger than this.
static const int64_t kDirectoryCap = 64LL * 1024 * 1024;

// The archive and its signature passed the checks (trust.release_serial is
// set), or the run ends here.
static void check_signed_directory(const std::string& server, const std::string& sig_path) {
  std::string zip, sig;
  if (read_whole_file(app.net_dir_path_zip, &zip, kDirectoryCap) != 0 ||
      read_whole_file(sig_path, &sig, kSignatureFileMax) != 0)
    trust_refuse("directory", server, "It could not be read back from the temporary folder.");
  delete_file(sig_path);
  signature_file s;
  std::string why = trust_check(sig, zip, "directory.txt.zip", trust_now(), &s);
  if (why.empty()) why = trust_name_problem(s, install_name);
  if (!why.empty()) trust_refuse("directory", server, why);
  trust.release_serial = s.serial;
  xer << "The directory of " << s.name << " is signed by key " << s.key_id << " (serial " << s.serial
      << ", valid until " << trust_time_text(s.expires) << ").\n";
}

// The chunk index may not be larger than this, zipped.
static const int64_t kChunkIndexCap = 64LL * 1024 * 1024;

// The chunk index and its signature have arrived (stage 2 and, with a key, 3):
// the index is held when it passes the checks a directory would (else the
// install takes whole archives, and the log says why).
static void take_chunk_index(const std::string& server, const std::string& zip_path, const std::string& sig_path) {
  std::string why;
  if (trust_keys_held()) {
    std::string zip, sig;
    if (read_whole_file(zip_path, &zip, kChunkIndexCap) != 0 || read_whole_file(sig_path, &sig, kSignatureFileMax) != 0)
      why = "it could not be read back from the temporary folder";
    signature_file s;
    if (why.empty()) why = trust_check(sig, zip, "chunks.txt.zip", trust_now(), &s);
    if (why.empty()) why = trust_name_problem(s, install_name);
    if (why.empty() && s.serial != trust.release_serial) why = "it is signed for another release than the directory";
  }
  delete_file(sig_path);
  if (why.empty()) {
    std::string name = "chunks.txt";
    const int err = zip_to_file(zip_path, app.dir_path_path, &name, 1);
    if (err != 0) why = "it could not be unpacked (" + error_str(err) + ")";
  }
  delete_file(zip_path);
  if (why.empty() && !delta_take_index(app.dir_path_path + "chunks.txt", &why)) why = "it is malformed: " + why;
  delete_file(app.dir_path_path + "chunks.txt");
  if (why.empty())
    xer << "The chunk index of " << server << " is held: files with a copy in the destination are updated from chunks.\n";
  else
    xer << "The chunk index of " << server << " is not used (" << why << "); whole archives are downloaded.\n";
}

void engine_directory_download_step() {
  if (stg.dir_scan != 0 || stg.num_servers <= 0 || !engine_retry_due(1)) return;
  if (s_dir_stage >= 2) {
    // The chunk index, and with a key its signature: optional, so a failure
    // means whole archives, never a retry.
    http_request req;
    req.server = server_name[stg.sel_server];
    req.file = server_path[stg.sel_server] + (s_dir_stage == 2 ? "chunks.txt.zip" : "chunks.txt.sig");
    req.local = app.dir_path_path + (s_dir_stage == 2 ? "chunks.txt.zip" : "chunks.txt.sig");
    req.keep_alive = true;
    req.max_total = s_dir_stage == 2 ? kChunkIndexCap : kSignatureFileMax;
    req.error_page = false;
    const int r = http.net_check(1, req);
    if (r == 0) return;
    if (r == 2) {
      xer << "The server " << req.server << " offers no chunk index (" << req.file << ": "
          << (http.last[1].status ? "answered " + std::to_string(http.last[1].status) : error_str(http.last[1].error))
          << "); whole archives are downloaded.\n";
      delete_file(app.dir_path_path + "chunks.txt.zip");
    } else if (s_dir_stage == 2 && trust_keys_held()) {
      s_dir_stage = 3;
      return;
    } else {
      take_chunk_index(req.server, app.dir_path_path + "chunks.txt.zip", app.dir_path_path + "chunks.txt.sig");
    }
    s_dir_stage = 0;
    stg.dir_scan = 1;
    return;
  }
  http_request req;
  req.server = server_name[stg.sel_server];
  req.file = server_path[stg.sel_server] + (s_dir_stage == 0 ? "directory.txt.zip" : "directory.txt.sig");
  req.local = s_dir_stage == 0 ? app.net_dir_path_zip : app.dir_path_path + "directory.txt.sig";
  req.keep_alive = true;  // the install's first files come from the same server
  req.max_total = s_dir_stage == 0 ? kDirectoryCap : kSignatureFileMax;
  req.error_page = s_dir_stage == 0;
  const int r = http.net_check(1, req);
  if (r == 2 && s_dir_stage == 1 && http.last[1].status >= 400 && http.last[1].status <= 499)
    trust_refuse("directory", req.server, "It has no signature (" + req.file + " answered " +
                                              std::to_string(http.last[1].status) + ").");
  engine_retry_after(1, r, req.server);
  if (r == 2) {
    s_dir_stage = 0;  // both again, from the server chosen next
    pick_random_server();
  } else if (r == 1 && s_dir_stage == 0 && trust_keys_held()) {
    s_dir_stage = 1;
  } else if (r == 1) {
    if (s_dir_stage == 1) {
      s_dir_stage = 0;
      check_signed_directory(req.server, req.local);
    }
    const int err = zip_to_file(app.net_dir_path_zip, app.dir_path_path, nullptr, 0);
    delta_reset();
    delta_off = stg.no_chunks || cmdline.has_option("--no_chunks");
    s_index_skipped = 0;
    if (err == 0 && !delta_off && destination_has_content()) {
      s_dir_stage = 2;  // the chunk index next
    } else if (err == 0) {
      if (!delta_off) {
        s_index_skipped = 1;
        xer << "The destination " << dest_dir_path << " holds nothing yet: the chunk index is not fetched.\n";
      }
      stg.dir_scan = 1;
    } else {
      __DOVAVI_alert(0, "DIR-scan: The installer cannot extract a file.", "Error: " + error_str(err),
                     "Compressed File/" + app.net_dir_path_zip, "Destination Path/" + app.dir_path_path, t_alert,
                     "main", 197);
    }
    delete_file(app.net_dir_path_zip);
  }
}

void engine_directory_read_step() {
  if (stg.dir_scan != 1) return;
  // A signed release may not replace a newer one in this folder. Checked for
  // every folder chosen, before the folder is examined.
  if (trust.release_serial >= 0) {
    state_file installed;
    state_read(state_path_for(dest_dir_path), &installed);
    const std::string why = trust_rollback_problem(trust.release_serial, installed.serial, trust.allow_downgrade);
    if (!why.empty()) trust_refuse("directory", server_name[stg.sel_server], why);
  }
  stg.dir_scan = read_directory(app.dir_path,
                                "Scanning directory text file to see if you already have Vantrel installed...");
}

void engine_fetch_step() {
  server_list_step();
  engine_directory_download_step();
  engine_directory_read_step();
}

void engine_new_destination() {
  reset_streams();
  stg.got_failed_install = 0;
  stg.step = 0;
  if (stg.dir_scan == 3 && s_index_skipped && destination_has_content()) {
    // The chunk index left out for an empty folder, then the folder read again.
    s_index_skipped = 0;
    s_dir_stage = 2;
    stg.dir_scan = 0;
    return;
  }
  if (stg.dir_scan == 3) stg.dir_scan = 1;
}

int engine_install_enabled() { return app.disk_space_avail == 1 && stg.step != 1 && stg.dir_scan == 3; }

// Partial archives of files the plan does not download are of no further use.
static void remove_unplanned_partials() {
  std::vector<std::string> keep;
  for (const file_history_struct& h : sim_info.files)
    if (h.versions.back().want_to_grab_it) keep.push_back(partial_archive_for(h.versions.back()));
  for (const auto& d : delta_plans) keep.push_back(delta_partial_for(d.second));
  const int removed = remove_unclaimed_partials(keep);
  if (removed > 0) xer << "Removed " << removed << " partial downloads that this install does not need.\n";
}

int engine_start_install() {
  if (stg.step != 0 || !engine_install_enabled()) return 0;
  reset_streams();
  stg.got_failed_install = 0;
  transfer_failure.clear();
  make_dirs();
  if (!handle_EULA()) return 0;  // declined: the folders stay, the install does not start
  stg.step = 1;
  if (!choose_files()) {
    stg.step = 0;
    return 0;
  }
  delta_settle();
  remove_partial_files();
  remove_unplanned_partials();
  engine_apply_limits();
  return 1;
}

// The rounds a file (or a fetch) may fail: --max_tries for this run, else the
// preference; at least 1.
static int run_max_tries() {
  const std::string tries = cmdline.get_option("--max_tries");
  const int n = tries.empty() ? stg.max_tries : atoi(tries.c_str());
  return n < 1 ? 1 : n;
}

void engine_apply_limits() {
  // The options hold for this run only; the preferences keep what the user set.
  const std::string rate = cmdline.get_option("--limit_rate");
  const int limit = rate.empty() ? stg.limit_rate : atoi(rate.c_str());
  transfer_max_tries = run_max_tries();
  http.limit_rate = limit > 0 ? (int64_t)limit * 1000 : 0;
}

void engine_transfer_slice(double seconds) {
  const double t0 = seconds_clock();
  while (stg.step == 1 && seconds_clock() < t0 + seconds) {
    const uint64_t before = transfer_activity;
    if (grab_files()) {
      state_install_ended(!stg.got_failed_install);
      stg.step = 2;
      app.ended_disk = next.totl_disk;
      app.ended_down = next.comp_down;
      reset_streams();
      http.net_close_idle();
      break;
    }
    // Nothing could move: the caller waits for the sockets instead of spinning.
    if (transfer_activity == before) break;
  }
}

void engine_pause(int on) {
  if (stg.step == 1) transfer_pause(on);
}

double engine_wait(double most) {
  double wait = most;
  if (stg.step == 1) {
    if (transfer_ready_work()) return 0;
    const double event = transfer_wake_within();
    if (event >= 0 && event < wait) wait = event;
  }
  const double next_try = retry_wait();
  if (next_try >= 0 && next_try < wait) wait = next_try;
  const double limited = http.net_limit_delay();
  if (limited > 0 && limited < wait) wait = limited;
  unsigned int sockets[8];
  int for_write[8];
  const int n = http.net_wake_sockets(sockets, for_write, 8);
  if (n < 0) return 0;
  const double t0 = seconds_clock();
  plat_socket socks[8];
  for (int i = 0; i < n; i++) socks[i] = sockets[i];
  const int ready = PLAT_wait_sockets((int)(wait * 1000), socks, for_write, n);
  // Data arrives a packet at a time; a moment's pause lets a pass take many
  // packets in one receive per stream instead of one. The sockets' buffers hold
  // far more than a fast link brings in that time.
  if (ready && stg.step == 1 && wait > 0.005) PLAT_sleep_ms(5);
  return seconds_clock() - t0;
}

void engine_quit() {
  const bool installing = stg.step == 1;
  if (installing) xer << "The install was stopped; its partial downloads are kept for the next one.\n";
  reset_streams();  // takes the results of the archives being unpacked
  if (installing) state_install_ended(0);  // what was installed so far stays known
  http.net_close_idle();
  stg.step = 2;
  app_done = 1;
}

std::string net_str() {
  int percent = 0;
  if (const down_class* t = http.down[1])
    percent = t->mIncomingLength == -1 ? -1 : (int)((float)t->mReceivedPayload * 100.0f / t->mIncomingLength);
  if (percent == -1)
    return "I am checking the net for the latest version of Vantrel right now, and I am connecting to the server...";
  return "I am checking the net for the latest version of Vantrel right now, and I am " + std::to_string(percent) +
         "% done checking.";
}

std::string status_line(int* colour) {
  *colour = 46;
  if (next.dir_done == 1) {
    *colour = 13;
    return "INSTALLATION COMPLETE!";
  }
  if (stg.num_servers == -1) return "Looking for servers... you need internet for this...";
  if (stg.num_servers == 0) {
    *colour = 1;
    return "I could not find any servers to get Vantrel from!";
  }
  if (stg.dir_scan == 0) return net_str();
  if (stg.dir_scan == 2) {
    *colour = 1;
    return "I can not find a version of Vantrel on the net! Grab a new installer from " + product_web_site() +
           ", or check net service!";
  }
  if (stg.step != 1) {
    if (!path_is_to_a_sim())
      return "To make the download a LOT faster, if you have an earlier version of Vantrel 9 on your hard drive, "
             "choose that with the DESTINATION button below, and I will UPDATE THAT FOLDER!";
    return "You have selected an earlier version of Vantrel in the DESTINATION field below, so I will update that "
           "installation  by just grabbing new updated files!";
  }
  if (transfer_paused) return "The install is paused: click RESUME to go on from where it stopped.";
  const std::string note = transfer_note();
  return note.empty() ? "OK I am installing this now..." : "OK I am installing this now... (" + note + ")";
}

int active_stream_count() {
  int n = 0;
  for (int s = 0; s < 4; s++) n += next.stream_active[s];
  return n;
}

void install_rate(float* rate, float* seconds_left) {
  const float down = next.file_down + next.comp_down;
  float remaining = app.tot_down_req - down;
  if (remaining < 0) remaining = 0;
  float elapsed = xtim.real_time - next.star_time - (float)transfer_paused_for();
  if (elapsed < 1) elapsed = 1;
  *rate = down / elapsed;
  *seconds_left = *rate > 0 ? remaining / *rate : 0;
}

static std::string time_left_text(float s_rem) {
  if (s_rem < 120) return std::to_string((long long)s_rem) + " seconds";
  if (s_rem < 7200) return std::to_string((long long)(s_rem / 60)) + " minutes";
  return std::to_string((long long)(s_rem / 3600)) + " hours";
}

void engine_update_lines() {
  install_line* l = app.lines;
  for (int i = 0; i < 3; i++) l[i] = install_line();
  if (stg.step == 0) {
    app.totl_inst_rat = 0;
    app.tot_availabl = -1;
    app.tot_down_req = stg.down_req;
    app.tot_disk_req = stg.disk_req;
    app.tot_show_req = stg.show_req;
    unsigned long long bytes = 0;
    if (PLAT_free_space(dest_dir_path, &bytes) == 0) app.tot_availabl = (float)(bytes * 0.001);
    if (stg.dir_scan == 0) {
      l[0].text = "I am figuring out what the latest version of Vantrel is right now...";
      l[1].text = "This may take a moment as I download the latest list of Vantrel files...";
    } else if (app.tot_disk_req == 0) {
      l[0].text = "Your copy of Vantrel is already the latest version.";
      l[1].text = "(Remember, the BETA installer only checks for the latest BETA version, and the FULL installer "
                  "checks only for the latest FULL version of Vantrel).";
      l[2].text = "This is a full installer.";
    } else {
      app.tot_availabl_str = set_size_str(app.tot_availabl);
      app.tot_disk_req_str = set_size_str(app.tot_show_req);
      l[0].text = "You are about to install " + app.tot_disk_req_str + " of files to get " + install_name + ".";
      if (app.tot_disk_req > 0 && app.tot_availabl > 0) {
        l[1].text = "You have " + app.tot_availabl_str + " of drive space available for the selected directory.";
        const std::string shortfall = install_space_shortfall(app.tot_availabl, app.tot_disk_req);
        if (shortfall.empty()) {
          app.disk_space_avail = 1;
          l[2] = {"You may install at will.", 13};
        } else {
          app.disk_space_avail = 0;
          l[2] = {"You don't have enough disk space to install this! " + shortfall, 1};
        }
      }
    }
  } else if (stg.step == 1) {
    const float f = xtim.prd_sim * 5;
    const float ratio = app.tot_show_req > 0 ? next.totl_disk / app.tot_show_req : 1.0f;
    app.totl_inst_rat = ratio * f + (1 - f) * app.totl_inst_rat;
    if (app.totl_inst_rat < 0) app.totl_inst_rat = 0;
    if (app.totl_inst_rat > 1) app.totl_inst_rat = 1;
    switch (stg.crnt_file_stat) {
      case 0: l[0].text = "Deleting " + crnt_file_name + " because that file is no longer needed!"; break;
      case 1:
        l[0].text = "Downloading and installing " + crnt_file_name + ", currently " +
                    std::to_string((int)(stg.crnt_file_rat * 100)) + "% done with that file.";
        break;
      case 2:
        l[0].text = "duplicate filename through file " + crnt_file_name +
                    ", but not installing it because you already have this file.";
        break;
      default:
        l[0].text = "Browsing through file " + crnt_file_name +
                    ", but not installing it because you don't need this file.";
    }
    l[1].text = one_decimal_str(app.totl_inst_rat * 100, 2) +
                "% done with the internet install, having installed " + set_size_str(next.totl_disk) + " of " +
                app.tot_disk_req_str + " for the internet install.";
    if (app.totl_inst_rat > 0.01f) {
      float rate, s_rem;
      install_rate(&rate, &s_rem);
      l[2].text = "About " + time_left_text(s_rem) + " left in the install, downloading at " +
                  std::to_string((long long)rate) + " kilobytes/second " + "with " +
                  std::to_string(active_stream_count()) + " simultaneous download streams.";
    }
  } else if (stg.got_failed_install == 1) {
    l[0] = {"The installation was not completed because an error occurred.", 69};
    l[1] = {"Vantrel is not fully installed or updated and may not run correctly.", 69};
    l[2] = {"Please try a different server, hard drive, or directory, or contact Customer Support for help with "
            "this problem.",
            69};
  } else {
    l[0].text = "INSTALLATION COMPLETE!";
  }
  if (stg.got_404 == 1) {
    l[0] = {"I can NOT download the file '" + crnt_file_path + "'!", 69};
    l[1] = {"Your internet connection may not be working, or the server could be undergoing maintainance or an "
            "upgrade right now.",
            69};
    l[2] = {"I am trying another server now to see if I can still get you a download...", 69};
  }
}

// Nearest multiple of `m`, halves away from zero.
static float round_to(float v, float m) { return (float)(std::round(v / m) * m); }

void progress_bar_geometry(float* empty_centre, float* empty_width, float* fill_centre, float* fill_width) {
  const float w = app.base_x2 - app.base_x1;
  const float x1 = (float)(int)app.base_x1;
  const float x2 = (float)(int)(app.totl_inst_rat * w + app.base_x1);
  *empty_centre = round_to((app.base_x1 + app.base_x2) * 0.5f, 2);
  *empty_width = round_to(w, 4);
  *fill_centre = round_to((x1 + x2) * 0.5f, 2);
  *fill_width = round_to(x2 - x1, 4);
}
