// Signature files: "directory.txt.sig" beside a release's "directory.txt.zip" and
// "serverlist.txt.sig" beside "serverlist.txt". The one reader and the one writer
// of the format, shared by the installer (installer/trust), vantrel-publish and
// the fuzz targets. Installers that do not know the format never fetch it.
//
// The format (text, "\n" line ends, every line present, in this order):
//   VANTREL-SIGNATURE 1
//   KEY <key id: 16 lower-case hex digits, see ed25519_key_id>
//   FILE <name of the signed file: directory.txt.zip or serverlist.txt>
//   NAME <release name: the server list's FINAL>
//   SERIAL <decimal, 0 .. 2^63-1, no leading zero: grows with every release>
//   EXPIRES <seconds since 1970 (UTC) after which the signature is refused>
//   SIGNATURE <128 lower-case hex digits: Ed25519 of the signed message>
// The signed message is every byte of the file before the SIGNATURE line (the
// six lines above it, as written) followed by every byte of the signed file, so
// nothing in either can change without the signature failing.
#pragma once
#include <cstdint>
#include <string>

// The largest signature file the reader takes (and the installer fetches).
const int64_t kSignatureFileMax = 4096;

struct signature_file {
  std::string key_id;     // 16 hex digits
  std::string file;       // the signed file's name
  std::string name;       // the release name
  int64_t serial = 0;
  int64_t expires = 0;    // seconds since 1970, UTC
  std::string signature;  // 64 bytes
};

// Reads a signature file's bytes. Returns 1 with *out filled when `text` is
// exactly of the format above: no other or repeated line, no "\r", no byte after
// the last line's "\n", no control character in the names, and at most
// kSignatureFileMax bytes. Returns 0 for anything else, with *problem (when
// given) saying what is wrong in a few words. Never reads past `text`; any bytes
// are safe to pass.
int signature_read(const std::string& text, signature_file* out, std::string* problem);

// The fields' lines of `s` (everything before the SIGNATURE line), as the writer
// writes them and the signature covers them.
std::string signature_fields_text(const signature_file& s);
// The whole file for `s`: its fields' lines, then the SIGNATURE line. The fields
// must be valid for the reader (names without line ends); the writer does not
// check them.
std::string signature_file_text(const signature_file& s);
// The message an Ed25519 signature in `s` covers: the fields' lines followed by
// the signed file's bytes.
std::string signature_message(const signature_file& s, const std::string& signed_bytes);
