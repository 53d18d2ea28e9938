// The transfer: four streams carry out the plan. A free stream takes, in this
// order, a piece of a file already being downloaded (another piece of a large
// archive, or a file whose next try is due), else the next file of the list:
// it deletes it, passes over it, or starts its download. A download goes into the
// file's partial archive (fetch.h) from any mirror (mirrors.h), resuming from the
// bytes held; the finished archive is unpacked in place and checked against the
// file's signature by a worker thread (files/unpack_jobs.h), while the stream
// goes on with its next piece; the main thread takes the result. A failure tries
// the file on the mirrors it has not failed on, then, after a pause that doubles
// each round, on all of them again, and ends the install after transfer_max_tries
// rounds. The number of streams follows the rate.
//
// Sections: [state] streams and files in progress; [notes] what the screens say;
// [failures] a failed try and what comes next; [finish] unpacking, the clean-up
// and the rename; [download] one stream's download step; [grab] grab_files.
#include <deque>
#include <map>

#include "files/IO_UTILS.h"
#include "files/unpack_jobs.h"
#include "installer/delta.h"
#include "installer/engine.h"
#include "installer/fetch.h"
#include "installer/main.h"
#include "installer/mirrors.h"
#include "installer/serverlist.h"
#include "installer/state.h"
#include "installer/transfer.h"
#include "installer/utils.h"
#include "net/http.h"
#include "net/tls.h"
#include "platform/plat_files.h"
#include "shell/UTL_Debug.h"
#include "shell/hl_alert.h"
#include "shell/xtim.h"

// ---------------------------------------------------------------- [state]

// A stream stays this long on a mirror before its rate may move it to another.
static const double kRankAfterSeconds = 10;
// A mirror that delivered within this many seconds is alive: a broken connection
// to it makes it rest but counts as no failed try of the file.
static const double kAliveSeconds = 60;
// Below this rate per stream a mirror nobody has tried yet is worth a try.
static const double kRateFloor = 64000;
// Pieces of a large archive write their state down at least this often.
static const double kSaveSeconds = 1;
// A note about the mirrors stays on the screen this long.
static const double kNoteSeconds = 10;
// Rounds over all mirrors wait 1, 2, 4 ... seconds, at most this long.
static const double kMaxBackoff = 30;
// While archives are being unpacked a waiting loop looks for their results this
// often: no socket tells when a worker is done.
static const double kUnpackLookSeconds = 0.001;
// A stream queues requests behind its running one while the pieces queued hold
// fewer bytes than this: one piece of a large archive, or many chunks (a chunk's
// answer is a few kilobytes, so one at a time leaves a slow link's round trip
// mostly empty).
static const int64_t kQueueBytes = 256 * 1024;

struct stream_work {
  int file = -1;            // the file (index) whose download it works on; -1 free
  int piece = -1;           // the piece of that file's archive
  int mirror = -1;          // the mirror its requests go to; -1 none chosen yet
  int explorer = 0;         // it was sent to a mirror nobody had tried
  double on_mirror_since = 0;
  int64_t done_at_start = 0;  // the piece's bytes when the running request started
  int64_t seen = 0;           // body bytes of the running request counted for the rate
  double counted_at = 0;      // when they were counted
  // The pieces (file, piece) whose requests went out behind the running one on
  // its connection, in order.
  std::deque<std::pair<int, int>> queued;
};

// True when a request for a piece of `file` is queued behind stream w's.
static bool queues(const stream_work& w, int file) {
  for (const auto& q : w.queued)
    if (q.first == file) return true;
  return false;
}

static stream_work work[4];
// Files being downloaded, by index, and files whose archive is complete until the
// result of its unpacking has been taken.
static std::map<int, fetch_class> fetches;
static unpack_queue unpacks;          // the archives out on the workers
static std::deque<int> s_unpack_wait;  // complete archives waiting for room there, in order
static uint64_t s_unpack_events = 0;   // grows whenever a job is handed out or taken back
static double s_paused_at = -1;

int transfer_paused = 0;
std::string transfer_failure;
static std::string s_note;      // the latest note about the mirrors
static double s_note_at = -1e9;  // and when it was made
uint64_t transfer_activity = 0;
int transfer_max_tries = 3;

static double now_seconds() { return xtim_seconds(); }
static int server_count() { return stg.num_servers < 0 ? 0 : (stg.num_servers > 10 ? 10 : stg.num_servers); }
static file_version_struct& version_of(int index) { return sim_info.files[index].versions.back(); }

// The text after the last slash or backslash, ignoring one trailing separator.
static std::string last_component(const std::string& path) {
  std::string p = path;
  if (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.pop_back();
  size_t sep = p.find_last_of("/\\");
  return sep == std::string::npos ? p : p.substr(sep + 1);
}

// The mirrors file `f` may still be tried on in this round (for chunks, those
// whose chunk store was not found missing).
static void allowed_for(const fetch_class& f, int* allowed) {
  for (int m = 0; m < 10; m++)
    allowed[m] = m < server_count() && !f.failed[m] && !(f.delta && delta_mirror_lacks_store(m));
}

// Where the bytes of piece p's file on the server begin in the partial file: an
// archive's pieces are ranges of one file, a chunk is a file of its own.
static int64_t piece_base(const fetch_class& f, const fetch_piece& p) { return f.delta ? p.start : 0; }

// The bytes of piece p that are still to come (the archive's size as far as it
// is known, for a piece that runs to its end).
static int64_t piece_bytes_left(const fetch_class& f, const fetch_piece& p) {
  const int64_t end = p.end >= 0 ? p.end : f.total >= 0 ? f.total : f.cap;
  return end - p.start - p.done > 0 ? end - p.start - p.done : 0;
}

// Leaves the piece a stream worked on for any stream to take.
static void release(int s) {
  stream_work& w = work[s];
  auto it = fetches.find(w.file);
  if (it != fetches.end() && w.piece >= 0 && w.piece < (int)it->second.pieces.size())
    it->second.pieces[w.piece].stream = -1;
  w.file = w.piece = -1;
}

// Lets go of the pieces whose requests were queued behind stream s's.
static void release_queued(int s) {
  stream_work& w = work[s];
  for (const auto& q : w.queued) {
    auto it = fetches.find(q.first);
    if (it != fetches.end() && q.second >= 0 && q.second < (int)it->second.pieces.size() &&
        it->second.pieces[q.second].stream == s)
      it->second.pieces[q.second].stream = -1;
  }
  w.queued.clear();
}

// The bytes a running request has written count for its piece.
static void note_progress(int s, fetch_class& f) {
  stream_work& w = work[s];
  const down_class* t = http.down[s + 2];
  if (!t || !t->mGotWholeHeader || t->mResponseNum < 200 || t->mResponseNum > 299 || t->mFileErr) return;
  fetch_piece& p = f.pieces[w.piece];
  p.done = t->mStartedOver ? t->mReceivedPayload : w.done_at_start + t->mReceivedPayload;
  if (t->mReceivedPayload > 0 && w.mirror >= 0) f.contributors[w.mirror] = 1;
  if (f.total < 0 && t->mResourceTotal >= 0) {
    fetch_set_total(f, t->mResourceTotal);
    fetch_save(f, now_seconds());
  }
}

// Counts the bytes of stream s's request since the last count for its mirror's rate.
static void count_rate(int s, int64_t payload, double now) {
  stream_work& w = work[s];
  if (w.mirror < 0) return;
  if (payload > w.seen) mirrors[w.mirror].delivered_at = now;
  // A rate limit or a pause says nothing about the mirror.
  if (http.limit_rate <= 0) mirror_account(w.mirror, (double)(payload - w.seen), now - w.counted_at, now);
  w.seen = payload;
  w.counted_at = now;
}

// Abandons stream s's request, keeping the bytes it brought.
static void stop_request(int s) {
  stream_work& w = work[s];
  auto it = fetches.find(w.file);
  if (http.down[s + 2] && it != fetches.end()) {
    note_progress(s, it->second);
    count_rate(s, http.down[s + 2]->mReceivedPayload, now_seconds());
  }
  http.net_abandon(s + 2);
  release_queued(s);  // its request went with the connection
}

static void save_all(double now) {
  for (auto& e : fetches) fetch_save(e.second, now);
}

static void stop_unpacking();
static int submittable();

void transfer_reset() {
  for (int s = 0; s < 4; s++) {
    if (work[s].file >= 0) stop_request(s);
    http.net_abandon(s + 2);
    work[s] = stream_work();
  }
  stop_unpacking();
  save_all(now_seconds());
  fetches.clear();
  s_unpack_wait.clear();
  mirrors_reset();
  s_paused_at = -1;
  transfer_paused = 0;
  s_note.clear();
}

void transfer_pause(int on) {
  if (on == transfer_paused) return;
  const double now = now_seconds();
  transfer_paused = on;
  transfer_activity++;
  if (on) {
    for (int s = 0; s < 4; s++)
      if (work[s].file >= 0) stop_request(s);
    save_all(now);
    http.net_close_idle();
    s_paused_at = now;
    xer << "The install was paused.\n";
  } else {
    // The rate and the time left count time spent installing, not waiting.
    if (s_paused_at >= 0) next.star_time += (float)(now - s_paused_at);
    for (int s = 0; s < 4; s++) {
      work[s].on_mirror_since = now;
      work[s].counted_at = now;
    }
    s_paused_at = -1;
    xer << "The install goes on.\n";
  }
}

double transfer_paused_for() { return transfer_paused && s_paused_at >= 0 ? now_seconds() - s_paused_at : 0; }

// ---------------------------------------------------------------- [notes]

static void note(const std::string& text) {
  s_note = text;
  s_note_at = now_seconds();
  xer << "Transfer: " << text << "\n";
}

std::string transfer_note() { return now_seconds() - s_note_at < kNoteSeconds ? s_note : std::string(); }

double transfer_next_event() {
  const double now = now_seconds();
  double next_at = -1;
  for (auto& e : fetches)
    if (e.second.retry_at > now && e.second.open_piece() >= 0 && (next_at < 0 || e.second.retry_at < next_at))
      next_at = e.second.retry_at;
  for (int m = 0; m < server_count(); m++)
    if (mirrors[m].rest_until > now && (next_at < 0 || mirrors[m].rest_until < next_at)) next_at = mirrors[m].rest_until;
  return next_at < 0 ? -1 : next_at - now;
}

double transfer_wake_within() { return unpacks.busy() > 0 ? kUnpackLookSeconds : transfer_next_event(); }

int transfer_ready_work() {
  if (transfer_paused || stg.got_failed_install) return 0;
  if (submittable()) return 1;  // after a pause, or once a lending file is installed
  const double now = now_seconds();
  bool free_stream = false;
  for (int s = 0; s < 4; s++) free_stream |= next.stream_active[s] && work[s].file < 0;
  if (!free_stream) return 0;
  if (next.next_index < (int)sim_info.files.size() && s_unpack_wait.empty()) return 1;
  for (auto& e : fetches)
    if (e.second.retry_at <= now && e.second.open_piece() >= 0) return 1;
  return 0;
}

// ---------------------------------------------------------------- [failures]

// File f (and any file that borrows chunks from it) goes back to its whole
// archive: the streams on it let go, the chunks collected are deleted and the
// download starts again from the archive's partial file, now.
static void delta_fall_back(fetch_class& f, const std::string& why) {
  for (int file : delta_drop(f.file)) {
    xer << "Chunks: " << version_of(file).path << " comes as its whole archive (" << why << ").\n";
    auto it = fetches.find(file);
    if (it == fetches.end()) continue;
    for (int k = 0; k < 4; k++)
      if (work[k].file == file || queues(work[k], file)) {
        stop_request(k);
        release(k);
      }
    fetch_discard(it->second, version_of(file));
    fetch_open(it->second, file, version_of(file));
  }
}

// A sentence for how a request failed.
static std::string failure_text(const http_result& r) {
  if (r.status > 0 && (r.status < 200 || r.status > 299))
    return "the server answered " + std::to_string(r.status) + (r.reason.empty() ? "" : " " + r.reason);
  if (!r.detail.empty()) return r.detail;
  if (r.error == 20011) return "the server's name could not be found";
  if (r.error != 0) return error_str(r.error);
  return "the connection was closed before the file was complete";
}

// Ends the install: file `f` could not be had from any mirror.
static void fail_install(const fetch_class& f) {
  const file_version_struct& v = version_of(f.file);
  std::string per_mirror;
  for (int m = 0; m < server_count(); m++) {
    if (!per_mirror.empty()) per_mirror += "; ";
    per_mirror += server_name[m] + ": " + (f.errors[m].empty() ? "not tried" : f.errors[m]);
  }
  transfer_failure = "I could not download " + v.path + " from any server (" + std::to_string(f.round) + " round" +
                     (f.round == 1 ? "" : "s") + " over every server). " + per_mirror;
  xer << transfer_failure << "\n";
  stg.got_failed_install = 1;
  stg.got_404 = 0;  // the screens say the install failed, no longer that another server is tried
  __DOVAVI_alert(0, "I could not download a file from any server, so the installation stopped.", "File: " + v.path,
                 per_mirror, "The files already installed stay; install again later to get the rest.", t_alert,
                 "utils", 420);
}

// A counted failure of file `f` on mirror m (its text in `why`; -1 for none):
// stream s goes on with another mirror the file has not failed on, or the file
// waits for its next round, or the install ends. With s -1 (no stream works on
// the file) the next stream to take it chooses the mirror.
static void failed_on_mirror(int s, fetch_class& f, int m, const std::string& why) {
  const double now = now_seconds();
  stg.got_404 = 1;
  if (m >= 0) {
    f.errors[m] = why;
    f.failed[m] = 1;
  }
  int allowed[10];
  allowed_for(f, allowed);
  bool any = false;
  for (int k = 0; k < server_count(); k++) any |= allowed[k] != 0;
  if (!any && f.delta) {
    if (s >= 0) release(s);
    delta_fall_back(f, "its chunks could not be had from any server: " + why);
    return;
  }
  if (!any) {
    f.round++;
    if (f.round >= (transfer_max_tries < 1 ? 1 : transfer_max_tries)) {
      if (s >= 0) release(s);
      fail_install(f);
      return;
    }
    for (int& x : f.failed) x = 0;
    double wait = 1;
    for (int r = 1; r < f.round && wait < kMaxBackoff; r++) wait *= 2;
    if (wait > kMaxBackoff) wait = kMaxBackoff;
    f.retry_at = now + wait;
    note(version_of(f.file).path + " failed on every server (" + why + "); trying again in " +
         std::to_string((int)wait) + " s");
    if (s >= 0) release(s);
    return;
  }
  if (s < 0) return;
  const int to = mirror_choose(allowed, stg.sel_server, 0, now);
  if (to < 0) {  // every mirror left to try rests: the file waits for the first
    f.retry_at = now + (transfer_next_event() > 0 ? transfer_next_event() : 1);
    release(s);
    return;
  }
  if (to != m && m >= 0)
    note("leaving " + server_name[m] + " for " + version_of(f.file).path + " (" + why + "); trying " +
         server_name[to]);
  if (m == stg.sel_server) stg.sel_server = server_chosen_by_program = to;
  work[s].mirror = to;
  work[s].on_mirror_since = now;
  mirrors[to].tried = 1;
}

// ---------------------------------------------------------------- [finish]

// The result of unpacking file j.tag's archive (job j), on the main thread: the
// file counts as installed; or a damaged or wrong archive counts as a failure of
// the mirrors it came from and the file is fetched again; or this computer's
// error (a full disk, no permission) ends the install with the alert. Once the
// install has failed, or while the transfer is reset (`ending`), nothing is tried
// again and no further alert is raised.
static void took_unpacked(const unpack_job& j, int ending) {
  s_unpack_events++;
  xer << j.log;
  auto it = fetches.find(j.tag);
  if (it == fetches.end()) return;
  fetch_class& f = it->second;
  file_version_struct& v = version_of(f.file);
  if (j.stopped) {  // the fetch stays, and the reset writes down that its archive is whole
    xer << "The unpacking of " << j.target << " was stopped; its archive is kept for the next install.\n";
    return;
  }
  const int result = j.result;
  const bool go_on = !ending && !stg.got_failed_install;
  if (result != 0 && unpack_content_error(result)) {
    xer << "The file " << j.target << " could not be had from " << j.archive << " (" << error_str(result) << ")"
        << (go_on ? "; it is fetched again.\n" : ".\n");
  } else if (result != 0 && go_on) {
    stg.got_failed_install = 1;
    __DOVAVI_alert(0, "The installer cannot extract a file.", "Error: " + error_str(result),
                   "Compressed File: " + j.archive, "Destination: " + j.target, t_alert, "utils", 390);
  }
  if (stg.log_actions) xer << "EXPANDING file " << j.target << ", with result=" << result << ".\n";
  if (stg.log_actions) xer << "DELETING  file " << j.archive << ", with result=" << j.deleted << ".\n";
  fetch_forget_state(f);
  if (result == 0) {
    stg.got_404 = 0;
    v.on_disk = 1;
    state_note_installed(f.file);
    next.comp_down += v.down_size;
    next.totl_disk += v.plan_size;
    fetches.erase(it);
    return;
  }
  if (!unpack_content_error(result) || !go_on) {
    fetches.erase(it);
    return;
  }
  if (f.delta) {  // every chunk was checked on arrival: the copy on disk changed
    delta_fall_back(f, "the update from chunks failed: " + error_str(result));
    return;
  }
  const std::string why = "its archive was damaged or held another file (" + error_str(result) + ")";
  int blamed[10];
  for (int m = 0; m < 10; m++) blamed[m] = f.contributors[m];
  fetch_discard(f, v);
  for (int m = 0; m < 10; m++) {
    if (!blamed[m]) continue;
    f.errors[m] = why;
    f.failed[m] = 1;
  }
  // The next try goes to a mirror that did not send this archive.
  failed_on_mirror(-1, f, -1, why);
}

// 1 when file `file`'s complete download may go to a worker: an update from
// chunks waits until the files it borrows chunks from are installed.
static int may_submit(int file) {
  auto plan = delta_plans.find(file);
  auto it = fetches.find(file);
  if (plan == delta_plans.end() || it == fetches.end() || !it->second.delta) return 1;
  for (int l : plan->second.lenders)
    if (!version_of(l).on_disk) return 0;
  return 1;
}

// 1 when a waiting download may go to a worker now.
static int submittable() {
  if (transfer_paused || stg.got_failed_install || !unpacks.has_room()) return 0;
  for (int file : s_unpack_wait)
    if (may_submit(file)) return 1;
  return 0;
}

// The job that makes file `file` from its complete download: unpacking its
// archive, or assembling it from its chunks.
static unpack_job make_job(int file, const fetch_class& f) {
  const file_version_struct& v = version_of(file);
  unpack_job job;
  job.tag = file;
  job.archive = f.partial;
  job.target = disk_path_of(v);
  job.want_sig = v.sig_want;
  auto plan = delta_plans.find(file);
  if (f.delta && plan != delta_plans.end()) {
    std::map<int, std::string> lenders;
    for (int l : plan->second.lenders) lenders[l] = disk_path_of(version_of(l));
    const delta_plan d = plan->second;
    const std::string target = job.target, sig = job.want_sig, partial = f.partial;
    job.make = [d, target, sig, partial, lenders](const std::atomic<int>* stop, std::ostream& log) {
      return delta_assemble(d, target, sig, partial, lenders, stop, log);
    };
  }
  return job;
}

// Hands complete downloads to the workers, in the order they were completed, as
// long as there is room (none while paused, or after the install failed); one
// that waits for the files it borrows from lets the next ones go first.
static void submit_waiting() {
  for (auto w = s_unpack_wait.begin();
       w != s_unpack_wait.end() && !transfer_paused && !stg.got_failed_install && unpacks.has_room();) {
    const int file = *w;
    auto it = fetches.find(file);
    if (it == fetches.end() || !it->second.complete()) {  // gone back to its archive meanwhile
      w = s_unpack_wait.erase(w);
      continue;
    }
    if (!may_submit(file)) {
      ++w;
      continue;
    }
    w = s_unpack_wait.erase(w);
    unpacks.submit(make_job(file, it->second));
    s_unpack_events++;
  }
}

// Takes the results of the jobs that have finished, and fills the room they left.
static void take_unpacked() {
  std::vector<unpack_job> done;
  unpacks.poll(0, &done);
  for (const unpack_job& j : done) took_unpacked(j, 0);
  submit_waiting();
}

// The transfer stops: jobs that are running end early (their archives kept whole
// for the next install), and every result is taken.
static void stop_unpacking() {
  std::vector<unpack_job> done;
  unpacks.stop_all(&done);
  for (const unpack_job& j : done) took_unpacked(j, 1);
}

// Every folder between a deleted file and the destination may now be empty.
static void remember_emptied_folders(const std::string& file_path) {
  std::string folder = file_path.substr(0, file_path.rfind('/') + 1);
  while (folder.size() > dest_dir_path.size()) {
    deleted_files.insert(folder);
    folder.pop_back();
    folder = folder.substr(0, folder.rfind('/') + 1);
  }
}

// A single folder name that keeps the folder where it is.
static bool usable_folder_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

static void finish_install() {
  next.dir_done = 1;
  xer << "Transfers: " << http.requests_made << " requests on " << http.connections_made << " connections; "
      << http.requests_queued << " went out behind another on its connection, " << http.queued_carried
      << " of them answered there.\n";
  for (auto it = deleted_files.rbegin(); it != deleted_files.rend(); ++it) {
    std::vector<std::string> names;
    std::vector<unsigned long> types;
    if (opensave_getitems(*it, 0, names, types) != 0) continue;
    int result = delete_file(*it);
    if (stg.log_actions) xer << "cleanup: DELETING  file " << *it << ", with result=" << result << ".\n";
  }
  if (this_install_has_exes && stg.rename_folder && usable_folder_name(install_name)) {
    const std::string without_slash = dest_dir_path.substr(0, dest_dir_path.size() - 1);
    const size_t slash = without_slash.rfind('/');
    if (slash != std::string::npos) {
      const std::string parent = dest_dir_path.substr(0, slash + 1);
      const std::string last = dest_dir_path.substr(slash + 1);
      if (last != install_name + "/" && rename_file(parent, last, install_name) == 0)
        dest_dir_path = parent + install_name + "/";
    }
  }
}

// How many streams the rate (kilobytes per second since the start) calls for,
// or the number the preferences fix.
static int stream_target() {
  const float elapsed = xtim.real_time - next.star_time > 1.0f ? xtim.real_time - next.star_time : 1.0f;
  const float rate = (next.comp_down + next.file_down) / elapsed;
  int target = 2;
  if (rate > 50) target = 4;
  if (rate > 100) target = 6;
  if (rate > 150) target = 8;
  if (rate > 200) target = 9;
  if (stg.stream_count != 0) target = stg.stream_count;
  return target;
}

// The number of streams follows the rate; called when stream s finished its work.
static void adjust_streams(int s) {
  const int target = stream_target();
  int active = 0;
  for (int k = 0; k < 4; k++) active += next.stream_active[k];
  if (target > active) {
    for (int k = 0; k < 4; k++) {
      if (!next.stream_active[k]) {
        next.stream_active[k] = 1;
        next.stream_waiting[k] = 1;
        break;
      }
    }
  }
  if (target < active) {
    next.stream_active[s] = 0;
  } else {
    next.stream_waiting[s] = 1;
  }
}

// Every byte of file f's archive is in: it goes to a worker to be unpacked in
// place (took_unpacked takes the result). Stream s is free at once.
static void finish_download(int s, fetch_class& f) {
  if (s >= 0) release(s);
  f.finished = 1;
  // Written down whole: an install stopped before the archive was unpacked leaves
  // the next one nothing to download.
  if (f.pieces.size() > 1) fetch_save(f, now_seconds());
  s_unpack_wait.push_back(f.file);
  submit_waiting();
}

// ---------------------------------------------------------------- [download]

// The request for piece `piece` of file f from mirror m.
static http_request piece_request(int m, const fetch_class& f, int piece) {
  const fetch_piece& p = f.pieces[piece];
  const file_version_struct& v = version_of(f.file);
  http_request r;
  r.server = server_name[m];
  r.file = server_path[m] + v.path + ".zip";
  r.local = f.partial;
  r.keep_alive = true;
  r.error_page = false;
  const int64_t from = p.start + p.done;
  if (f.pieces.size() > 1) {
    r.range_from = from;
    r.range_to = p.end >= 0 ? p.end - 1 : -1;
  } else if (from > 0) {
    r.range_from = from;
  }
  r.expect_total = f.total;
  r.max_total = f.cap;
  auto plan = delta_plans.find(f.file);
  if (f.delta && plan != delta_plans.end() && piece < (int)plan->second.piece_chunk.size()) {
    // A chunk: a file of its own in the store, whose bytes go to the piece's place.
    const chunk_ref& c = plan->second.want.chunks[plan->second.piece_chunk[(size_t)piece]];
    r.file = delta_chunk_url(m, c.hash);
    r.local_base = p.start;
    r.range_from = p.done > 0 ? p.done : -1;
    r.range_to = -1;
    r.expect_total = r.max_total = c.packed;
  }
  return r;
}

// A request of stream s ended in failure (http.last of its slot says how).
static void request_failed(int s, fetch_class& f) {
  stream_work& w = work[s];
  const http_result& res = http.last[s + 2];
  const double now = now_seconds();
  fetch_piece& p = f.pieces[w.piece];
  // What the request wrote stays in the partial archive.
  if (res.status >= 200 && res.status <= 299 && res.error != 20016 && res.error != 20017 && res.error != 20018) {
    p.done = res.started_over ? res.body : res.offset + res.body - (p.start - piece_base(f, p));
    if (res.body > 0) f.contributors[w.mirror] = 1;
    count_rate(s, res.body, now);
  }
  const int m = w.mirror;
  if (f.delta && res.status == 404) {
    note(server_name[m] + " has no chunk store; " + version_of(f.file).path + " is taken from another server");
    delta_note_store_missing(m);
  }
  if (res.error == 20017) {
    // The server sends whole files only: the archive comes in one piece.
    note(server_name[m] + " does not send parts of files; " + version_of(f.file).path + " comes whole");
    for (int k = 0; k < 4; k++)
      if (k != s && (work[k].file == f.file || queues(work[k], f.file))) {
        stop_request(k);
        release(k);
      }
    const int64_t total = f.total;
    fetch_discard(f, version_of(f.file));
    f.pieces.resize(1);
    f.pieces[0].end = total;
    f.total = total;
    w.piece = 0;
    f.pieces[0].stream = s;
    return;
  }
  if (res.error == 20016) {
    // The part does not fit what is held: what is held cannot be trusted.
    for (int k = 0; k < 4; k++)
      if (k != s && (work[k].file == f.file || queues(work[k], f.file))) {
        stop_request(k);
        release(k);
      }
    fetch_discard(f, version_of(f.file));
    w.piece = 0;
    f.pieces[0].stream = s;
  }
  const std::string why = failure_text(res);
  // The connection broke (refused, reset, closed early, silent): not the
  // server's answer about the file.
  // A refused certificate or handshake is the server's own doing, as a wrong answer is.
  const bool connection = (res.status == 0 || (res.status >= 200 && res.status <= 299)) && res.error != 20015 &&
                          res.error != 20016 && res.error != 20018 && res.error != TLS_ERR_CERTIFICATE &&
                          res.error != TLS_ERR_HANDSHAKE && res.error != TLS_ERR_TUNNEL;
  if (connection && res.body > 0) {
    mirror_delivered(m);  // it was delivering: the same mirror goes on from the new bytes
    return;
  }
  if (connection) {
    const bool alive = mirrors[m].delivered_at >= 0 && now - mirrors[m].delivered_at < kAliveSeconds;
    mirror_failed(m, now);
    // A flaky connection to a mirror that serves: it rests, the file waits or
    // goes elsewhere, and no try is counted.
    if (alive) return;
    if (m == mirror_pinned) mirror_pinned = -1;  // the chosen server does not serve: the others do
  }
  xer << "Download of " << version_of(f.file).path << " from " << server_name[m] << " failed: " << why << "\n";
  failed_on_mirror(s, f, m, why);
}

// Whether stream s should move to a faster mirror; if so it moves, keeping the bytes.
static void rank_mirror(int s, const fetch_class& f, double now) {
  stream_work& w = work[s];
  if (http.limit_rate > 0 || now - w.on_mirror_since < kRankAfterSeconds) return;
  int allowed[10];
  allowed_for(f, allowed);
  std::string why;
  const int to = mirror_better(w.mirror, allowed, kRateFloor, now, &why);
  if (to < 0) {
    w.explorer = 0;
    return;
  }
  note("leaving " + server_name[w.mirror] + ": " + why);
  stop_request(s);
  if (w.mirror == stg.sel_server) stg.sel_server = server_chosen_by_program = to;
  w.explorer = !mirrors[to].tried;
  mirrors[to].tried = 1;
  w.mirror = to;
  w.on_mirror_since = now;
}

// Picks the mirror stream s starts its requests on, when it has none for file f.
static bool choose_mirror(int s, fetch_class& f, double now) {
  stream_work& w = work[s];
  int allowed[10];
  allowed_for(f, allowed);
  if (w.mirror >= 0 && w.mirror < server_count() && allowed[w.mirror] && mirrors[w.mirror].rest_until <= now &&
      (mirror_pinned < 0 || w.mirror == mirror_pinned))
    return true;
  bool others_chosen = false, exploring = false;
  for (int k = 0; k < 4; k++) {
    if (k == s) continue;
    others_chosen |= work[k].mirror >= 0;
    exploring |= next.stream_active[k] && work[k].explorer;
  }
  // The first stream takes the list's weighted choice; another may try a mirror
  // nobody has tried, one at a time.
  const int to = mirror_choose(allowed, stg.sel_server, others_chosen && !exploring, now);
  bool any = false;
  for (int m = 0; m < server_count(); m++) any |= allowed[m] != 0;
  if (to < 0 && f.delta && !any) {  // no server left with the chunks
    release(s);
    delta_fall_back(f, "no server has its chunks");
    return false;
  }
  if (to < 0) {
    const double wait = transfer_next_event();
    f.retry_at = now + (wait > 0 ? wait : 1);
    release(s);
    return false;
  }
  w.explorer = others_chosen && !exploring && !mirrors[to].tried;
  mirrors[to].tried = 1;
  w.mirror = to;
  w.on_mirror_since = now;
  return true;
}

// While stream s's request is answered, the request for its next piece goes out
// on the same connection, so that the next answer follows without a round trip:
// an open piece of a file in progress, else the next file of the list when it is
// a download that starts from nothing. On a connection the mirror has kept
// before, as soon as the request is out: small pieces (chunks) are answered
// within a round trip, before their header could be looked at; otherwise once
// the header has said the answer is good.
static void queue_next(int s, double now) {
  stream_work& w = work[s];
  const down_class* t = http.down[s + 2];
  if (!t || transfer_paused || (int)w.queued.size() >= http_class::kMaxQueued) return;
  // Enough to keep the connection busy for a round trip of a fast link, and no
  // more: pieces queued on one stream are held from the others.
  int64_t ahead = 0;
  for (const auto& q : w.queued) {
    auto it = fetches.find(q.first);
    if (it != fetches.end()) ahead += piece_bytes_left(it->second, it->second.pieces[(size_t)q.second]);
  }
  if (ahead >= kQueueBytes) return;
  if (t->mGotWholeHeader ? t->mResponseNum < 200 || t->mResponseNum > 299 : !t->mReused) return;
  if (active_stream_count() > stream_target()) return;  // this stream stops after its piece
  int file = -1, piece = -1;
  for (auto& e : fetches) {
    fetch_class& g = e.second;
    const int p = g.open_piece();
    if (g.retry_at > now || g.failed[w.mirror] || p < 0 || (g.delta && delta_mirror_lacks_store(w.mirror))) continue;
    file = g.file;
    piece = p;
    break;
  }
  const int n = (int)sim_info.files.size();
  if (file < 0 && next.next_index < n && s_unpack_wait.empty()) {
    const file_version_struct& v = version_of(next.next_index);
    if (!v.want_to_grab_it || delta_plans.count(next.next_index) || PLAT_path_kind(partial_archive_for(v)) != 0)
      return;
    file = next.next_index++;
    fetch_class& g = fetches[file];
    fetch_open(g, file, v);
    piece = g.open_piece();
  }
  if (file < 0 || piece < 0) return;
  fetch_class& g = fetches[file];
  if (!http.net_queue(s + 2, piece_request(w.mirror, g, piece))) return;  // another stream takes it
  g.pieces[piece].stream = s;
  w.queued.emplace_back(file, piece);
}

// A chunk has arrived in piece w.piece of stream s's file: true when its bytes
// are the chunk they should be. When not, they are dropped and the mirror counts
// a failure of the file (a damaged store), so the chunk comes from another.
static bool chunk_arrived(int s, fetch_class& f) {
  stream_work& w = work[s];
  auto plan = delta_plans.find(f.file);
  fetch_piece& p = f.pieces[w.piece];
  if (plan == delta_plans.end() || p.done != p.end - p.start) return true;
  delta_chunks_fetched++;
  if (delta_piece_intact(plan->second, f.partial, (size_t)w.piece)) return true;
  delta_chunks_damaged++;
  p.done = 0;
  http.net_abandon(s + 2);  // a request queued behind it went to the same server
  release_queued(s);
  const int m = w.mirror;
  const std::string why = "a chunk it sent does not match its name (damaged on the server)";
  xer << "Chunks: " << chunk_hash_hex(plan->second.want.chunks[plan->second.piece_chunk[(size_t)w.piece]].hash)
      << " of " << version_of(f.file).path << " from " << server_name[m] << " is damaged.\n";
  failed_on_mirror(s, f, m, why);
  return false;
}

// Downloads whose last bytes came in while their request was being stopped (a
// pause, a move to another mirror) are complete without a stream to finish
// them: they go to the unpacking now.
static void finish_completed() {
  for (auto& e : fetches) {
    fetch_class& f = e.second;
    if (f.finished || !f.complete()) continue;
    bool worked = false;
    for (int s = 0; s < 4; s++) worked |= work[s].file == f.file || queues(work[s], f.file);
    if (!worked) finish_download(-1, f);
  }
}

// One step of stream s's download of its piece.
static void download_step(int s) {
  stream_work& w = work[s];
  fetch_class& f = fetches[w.file];
  const double now = now_seconds();
  const int slot = s + 2;
  const fetch_piece& held = f.pieces[w.piece];
  if (!http.down[slot] && held.end >= 0 && held.done >= held.end - held.start) {
    // Its bytes had all arrived when its request was stopped.
    if (f.complete()) {
      finish_download(s, f);
    } else {
      release(s);
    }
    if (!stg.got_failed_install) adjust_streams(s);
    return;
  }
  if (!http.down[slot]) {
    if (!choose_mirror(s, f, now)) return;
    w.done_at_start = f.pieces[w.piece].done;
    w.seen = 0;
    w.counted_at = now;
  }
  const http_request r = piece_request(w.mirror, f, w.piece);
  crnt_file_path = r.file;
  crnt_file_name = last_component(r.file);
  stg.crnt_file_stat = 1;
  const int d = http.net_check(slot, r);
  if (d == 0) {
    note_progress(s, f);
    if (const down_class* t = http.down[slot]) count_rate(s, t->mReceivedPayload, now);
    const int64_t size = f.total >= 0 ? f.total : f.cap;
    stg.crnt_file_rat = size > 0 ? (float)((double)f.bytes_held() / (double)size) : 0.0f;
    rank_mirror(s, f, now);
    if (w.file >= 0) queue_next(s, now);
    return;
  }
  if (d == 2) {
    release_queued(s);  // its request went with the connection
    request_failed(s, f);
    return;
  }
  // The piece is in.
  const http_result& res = http.last[slot];
  fetch_piece& p = f.pieces[w.piece];
  p.done = res.status == 206 ? res.offset + res.body - (p.start - piece_base(f, p)) : res.body;
  if (f.delta && !chunk_arrived(s, f)) return;
  if (res.body > 0) f.contributors[w.mirror] = 1;
  if (f.total < 0 && res.total >= 0) fetch_set_total(f, res.total);
  count_rate(s, res.body, now);
  mirror_delivered(w.mirror);
  if (f.complete()) {
    finish_download(s, f);
  } else {
    if (f.pieces.size() > 1 && now - f.saved_at > kSaveSeconds) fetch_save(f, now);
    release(s);
  }
  if (!stg.got_failed_install) adjust_streams(s);
  // The request queued behind this one is the stream's work now; its transfer
  // is in the slot already when the connection could carry it.
  if (w.queued.empty()) return;
  if (!next.stream_active[s] || stg.got_failed_install || !fetches.count(w.queued.front().first)) {
    http.net_abandon(slot);
    release_queued(s);
    return;
  }
  w.file = w.queued.front().first;
  w.piece = w.queued.front().second;
  w.queued.pop_front();
  // Without a transfer in the slot the connection could not carry the queued
  // answers: this piece starts again at the next step, the others are let go.
  if (!http.down[slot]) release_queued(s);
  w.done_at_start = fetches[w.file].pieces[w.piece].done;
  w.seen = 0;
  w.counted_at = now;
  next.stream_index[s] = w.file;
  next.stream_waiting[s] = 0;
}

// ---------------------------------------------------------------- [grab]

// Gives free stream s a piece of a file in progress, when one is open and due.
static bool take_piece(int s, double now) {
  for (auto& e : fetches) {
    fetch_class& f = e.second;
    if (f.retry_at > now) continue;
    const int p = f.open_piece();
    if (p < 0) continue;
    work[s].file = f.file;
    work[s].piece = p;
    f.pieces[p].stream = s;
    next.stream_index[s] = f.file;
    next.stream_waiting[s] = 0;
    return true;
  }
  return false;
}

// Free stream s takes the next file of the list. Returns true when it started a
// download (the stream then has work); a deletion or a pass-over is done at once.
static bool take_next_file(int s, int n) {
  next.stream_index[s] = next.next_index;
  next.next_index = next.next_index + 1 > n ? n : next.next_index + 1;
  next.stream_waiting[s] = 0;
  const int i = next.stream_index[s];
  if (i >= n) return false;
  file_version_struct& v = version_of(i);
  const std::string dest = disk_path_of(v);
  crnt_file_path = server_path[stg.sel_server >= 0 && stg.sel_server < 10 ? stg.sel_server : 0] + v.path + ".zip";
  crnt_file_name = last_component(crnt_file_path);
  if (v.want_to_nuke_it) {
    stg.crnt_file_stat = 0;
    unlock_file(dest);
    int result = delete_file(dest);
    if (stg.log_actions)
      xer << "now we want to nuke a file: DELETING  file " << dest << ", with result=" << result << ".\n";
    remember_emptied_folders(dest);
    adjust_streams(s);
    return false;
  }
  if (!v.want_to_grab_it) {
    stg.crnt_file_stat = v.on_disk ? 2 : 3;
    adjust_streams(s);
    return false;
  }
  stg.crnt_file_stat = 1;
  fetch_class& f = fetches[i];
  fetch_open(f, i, v);
  if (f.bytes_held() > 0)
    xer << "Going on with " << v.path << " from the " << f.bytes_held() << " bytes downloaded before.\n";
  if (f.pieces.size() > 1) fetch_save(f, now_seconds());
  if (f.complete()) {  // downloaded whole before, not yet unpacked
    work[s].file = i;
    work[s].piece = 0;
    finish_download(s, f);
    if (!stg.got_failed_install) adjust_streams(s);
    return false;
  }
  const int p = f.open_piece();
  work[s].file = i;
  work[s].piece = p;
  f.pieces[p].stream = s;
  return true;
}

// The user picked a server (before the install or during it): every stream goes
// there, for as long as it serves.
static void follow_the_users_choice() {
  if (stg.sel_server == server_chosen_by_program || stg.sel_server == mirror_pinned) return;
  if (stg.sel_server < 0 || stg.sel_server >= server_count()) return;
  mirror_pinned = stg.sel_server;
  note("using " + server_name[mirror_pinned] + ", the server you chose");
  for (int s = 0; s < 4; s++) {
    if (work[s].mirror == mirror_pinned) continue;
    if (work[s].file >= 0) stop_request(s);
    work[s].mirror = -1;
  }
}

int grab_files() {
  const int n = (int)sim_info.files.size();
  const double now = now_seconds();
  const uint64_t http_before = http.activity;
  const int fetches_before = (int)fetches.size();
  const int index_before = next.next_index;
  const uint64_t unpack_before = s_unpack_events;
  take_unpacked();
  follow_the_users_choice();
  if (!transfer_paused) {
    for (int s = 0; s < 4 && !stg.got_failed_install; s++) {
      if (!next.stream_active[s]) continue;
      if (work[s].file < 0) {
        if (take_piece(s, now)) {
        } else if (next.next_index < n) {
          // While complete archives wait for a worker no new download starts, so
          // that the temporary folder holds no more of them than it has room for.
          if (!s_unpack_wait.empty() || !take_next_file(s, n)) continue;
        } else {
          next.stream_index[s] = n;  // past the end of the list
          continue;
        }
      }
      if (work[s].file >= 0 && !stg.got_failed_install) download_step(s);
    }
    if (!stg.got_failed_install) finish_completed();
  }
  take_unpacked();  // without worker threads the archives of this pass were unpacked at once
  next.file_down = 0;
  for (auto& e : fetches) {
    const fetch_class& f = e.second;
    const int64_t size = f.total >= 0 ? f.total : f.cap;
    if (size > 0) next.file_down += (float)((double)f.bytes_held() / (double)size) * version_of(f.file).down_size;
    // A complete archive's state was written when it was completed.
    if (f.pieces.size() > 1 && !f.complete() && now - f.saved_at > kSaveSeconds) fetch_save(e.second, now);
  }
  if (http.activity != http_before || (int)fetches.size() != fetches_before || next.next_index != index_before ||
      s_unpack_events != unpack_before)
    transfer_activity++;
  if (stg.got_failed_install) {
    // The install has failed; it ends once the archives out on the workers are
    // unpacked. The streams stop now: their sockets would keep waking the wait.
    for (int s = 0; s < 4; s++) {
      if (work[s].file < 0 && work[s].queued.empty()) continue;
      stop_request(s);
      release(s);
    }
    return unpacks.busy() > 0 ? 0 : 1;
  }

  bool busy = !fetches.empty() || next.next_index < n || unpacks.busy() > 0;
  for (int s = 0; s < 4; s++) busy |= work[s].file >= 0;
  if (busy) return 0;
  finish_install();
  return 1;
}
