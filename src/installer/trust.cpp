// The installer's keys and the checks of signed server lists and directories.
#include "installer/trust.h"

#include <ctime>

#include "files/IO_UTILS.h"
#include "files/ed25519.h"
#include "shell/UTL_Debug.h"
#include "shell/UTL_cmdline.h"
#include "shell/hl_alert.h"

trust_class trust;
std::string trust_key_preference;

int64_t trust_now() { return (int64_t)time(nullptr); }

std::string trust_time_text(int64_t t) {
  // Civil date from days since 1970 (proleptic Gregorian), without the C
  // library's time-zone handling.
  int64_t days = t / 86400, secs = t % 86400;
  if (secs < 0) {
    secs += 86400;
    days--;
  }
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (m <= 2);
  char buf[64];
  snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld UTC", (long long)y, (long long)m, (long long)d,
           (long long)(secs / 3600), (long long)(secs / 60 % 60));
  return buf;
}

std::string trust_parse_key_list(const std::string& text, std::vector<std::string>* keys) {
  std::string unread;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t start = text.find_first_not_of(" ,\t\r\n", pos);
    if (start == std::string::npos) break;
    size_t end = text.find_first_of(" ,\t\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    std::string pub;
    if (ed25519_parse_public_text(word, &pub))
      keys->push_back(pub);
    else
      unread += (unread.empty() ? "" : " ") + word;
    pos = end;
  }
  return unread;
}

// Adds a key unless it is held already.
static void hold_key(const std::string& pub, const std::string& from) {
  for (const std::string& k : trust.keys)
    if (k == pub) return;
  trust.keys.push_back(pub);
  xer << "Trusting signing key " << ed25519_key_id(pub) << " (" << from << ").\n";
}

static void take_key_file(const std::string& path) {
  std::string text, pub;
  if (read_whole_file(path, &text, 4096) != 0 || !ed25519_parse_public_text(text, &pub))
    __DOVAVI_alert(0, "I cannot read the signing key you asked me to trust.",
                   "A key file holds one line: \"ed25519\" and 64 hex digits, as vantrel-publish keygen writes it.",
                   "The file is:", path, t_exit, "trust", 60);
  hold_key(pub, path);
}

void trust_setup() {
  trust = trust_class();
  trust.allow_downgrade = cmdline.has_option("--allow_downgrade");
  std::vector<std::string> built_in;
  const std::string unread = trust_parse_key_list(VANTREL_TRUSTED_KEYS, &built_in);
  if (!unread.empty()) xer << "WARNING: built-in signing keys that are not 64 hex digits are left out: " << unread << "\n";
  for (const std::string& pub : built_in) hold_key(pub, "built in");
  for (const std::string& path : cmdline.get_options("--trusted_key")) take_key_file(path);
  if (!trust_key_preference.empty()) take_key_file(trust_key_preference);
  if (trust.keys.empty())
    xer << "No signing key is built in or given: server lists and directories are taken without signatures.\n";
}

int trust_keys_held() { return !trust.keys.empty(); }

std::string trust_check(const std::string& sig_text, const std::string& signed_bytes, const std::string& file_name,
                        int64_t now, signature_file* out) {
  signature_file s;
  std::string problem;
  if (!signature_read(sig_text, &s, &problem)) return "Its signature file is malformed: " + problem + ".";
  if (s.file != file_name) return "Its signature file is for another file (" + s.file + ").";
  const std::string* key = nullptr;
  for (const std::string& k : trust.keys)
    if (ed25519_key_id(k) == s.key_id) key = &k;
  if (!key) return "It is signed by a key I do not know (id " + s.key_id + ").";
  if (!ed25519_verify(*key, signature_message(s, signed_bytes), s.signature))
    return "Its signature does not match its content: it was changed after it was signed.";
  if (now > s.expires)
    return "Its signature expired on " + trust_time_text(s.expires) +
           ": the server is not being kept up to date (it may be stuck on an old release).";
  *out = s;
  return std::string();
}

std::string trust_name_problem(const signature_file& s, const std::string& final_name) {
  if (s.name == final_name) return std::string();
  return "It is signed for the release \"" + s.name + "\", but the server list names \"" + final_name + "\".";
}

std::string trust_rollback_problem(int64_t serial, const std::string& installed_serial, int allow_downgrade) {
  if (installed_serial.empty() || allow_downgrade) return std::string();
  int64_t installed = 0;
  for (char c : installed_serial) {
    if (c < '0' || c > '9' || installed > (INT64_MAX - 9) / 10) return std::string();  // not ours: unknown
    installed = installed * 10 + (c - '0');
  }
  if (serial >= installed) return std::string();
  return "It is older (serial " + std::to_string(serial) + ") than the release already installed in this folder "
         "(serial " + installed_serial + "). To go back to it knowingly, start the installer with --allow_downgrade.";
}

void trust_refuse(const std::string& what, const std::string& server, const std::string& why) {
  xer << "Refused the " << what << " from " << server << ": " << why << "\n";
  __DOVAVI_alert(0, "I will not install from " + server + ": its " + what + " did not pass the security checks.", why,
                 "Nothing in your folder has been created, downloaded or deleted.",
                 "Try again later, or ask the vendor's support which server to use.", t_exit, "trust", 130);
}
