// What the installer trusts: the vendor's public keys (built in with the build's
// VANTREL_TRUSTED_KEYS, plus files given with --trusted_key=FILE or the
// preference _trusted_key), and the checks a signed server list and directory
// must pass before anything is created, downloaded or deleted: a signature file
// that is there and well formed, made by a held key, matching the file's bytes,
// not expired, for the server list's release, and not older than the release
// last installed into the destination (unless --allow_downgrade). Holding no key,
// the installer takes unsigned mirrors as before and says so once in its log.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "installer/signature_file.h"

class trust_class {
 public:
  std::vector<std::string> keys;  // public keys held, 32 bytes each
  int allow_downgrade = 0;        // --allow_downgrade: an older release may replace a newer one
  int64_t release_serial = -1;    // serial of the directory that passed the checks; -1 none
};

extern trust_class trust;  // the keys and the verified release (set-up, server list, directory)
// The preference _trusted_key: a public key file to trust, "" for none (preferences).
extern std::string trust_key_preference;

// Takes the keys: the built-in ones, every --trusted_key=FILE and the preference
// _trusted_key (a file's text is one public key line, see ed25519.h). A key that
// cannot be read ends the run with an alert naming the file: a key asked for
// must never be quietly left out. Logs the keys' ids, or once that none is held.
void trust_setup();
// Reads a list of public keys (64 hex digits each, separated by blanks, commas
// or line ends), as the build's VANTREL_TRUSTED_KEYS holds them, adding each to
// *keys. Returns the words that are not keys, separated by blanks ("" when all
// were read).
std::string trust_parse_key_list(const std::string& text, std::vector<std::string>* keys);
// 1 when at least one key is held: the server list and the directory must be signed.
int trust_keys_held();

// Checks a signature file's text against the bytes it signs: its format, that it
// is for `file_name`, made by a held key, that the signature matches, and that
// it has not expired at `now` (seconds since 1970). Returns "" with *out filled
// when every check passes, else the first failed check in one sentence.
std::string trust_check(const std::string& sig_text, const std::string& signed_bytes, const std::string& file_name,
                        int64_t now, signature_file* out);
// The release-name check: "" when the signature is for `final_name`, else why not.
std::string trust_name_problem(const signature_file& s, const std::string& final_name);
// The rollback check: "" when `serial` may be installed over a destination whose
// state file records `installed_serial` ("" when unknown), else why not.
std::string trust_rollback_problem(int64_t serial, const std::string& installed_serial, int allow_downgrade);

// Refuses the mirror: an alert (in the window; on standard error without one)
// naming the file ("server list", "directory") and the failed check (`why`, a
// sentence from the checks above), then the run ends with status 1. Nothing has
// been created, downloaded or deleted at the points it is called from.
void trust_refuse(const std::string& what, const std::string& server, const std::string& why);

// Seconds since 1970 of the system's clock (expiry checks; signing times).
int64_t trust_now();
// "2026-01-31 12:00 UTC" for seconds since 1970.
std::string trust_time_text(int64_t t);
