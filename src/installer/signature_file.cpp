// The signature file's reader and writer (the format is in the header).
#include "installer/signature_file.h"

#include "files/ed25519.h"

static const char kFormatLine[] = "VANTREL-SIGNATURE 1";

// A decimal of 1 to 19 digits without a leading zero (except "0") that fits
// int64_t; -1 otherwise.
static int64_t parse_count(const std::string& s) {
  if (s.empty() || s.size() > 19 || (s.size() > 1 && s[0] == '0')) return -1;
  int64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    if (n > (INT64_MAX - (c - '0')) / 10) return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

static bool is_lower_hex(const std::string& s, size_t digits) {
  if (s.size() != digits) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

static bool is_clean_name(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

int signature_read(const std::string& text, signature_file* out, std::string* problem) {
  auto refuse = [&](const std::string& w) {
    if (problem) *problem = w;
    return 0;
  };
  if ((int64_t)text.size() > kSignatureFileMax) return refuse("the file is too large");
  const char* keywords[] = {nullptr, "KEY", "FILE", "NAME", "SERIAL", "EXPIRES", "SIGNATURE"};
  std::string values[7];
  size_t pos = 0;
  for (int i = 0; i < 7; i++) {
    const size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) return refuse(i == 0 && text.empty() ? "the file is empty" : "a line is missing");
    const std::string line = text.substr(pos, eol - pos);
    pos = eol + 1;
    if (line.find('\r') != std::string::npos) return refuse("a line ends with a carriage return");
    if (i == 0) {
      if (line != kFormatLine) return refuse("the first line is not \"" + std::string(kFormatLine) + "\"");
      continue;
    }
    const std::string key = keywords[i];
    if (line.compare(0, key.size() + 1, key + " ") != 0) return refuse("the line " + key + " is missing");
    values[i] = line.substr(key.size() + 1);
  }
  if (pos != text.size()) return refuse("bytes follow the SIGNATURE line");
  signature_file s;
  if (!is_lower_hex(values[1], 16)) return refuse("the key id is not 16 hex digits");
  s.key_id = values[1];
  if (!is_clean_name(values[2]) || values[2].find('/') != std::string::npos) return refuse("the file name is not valid");
  s.file = values[2];
  if (!is_clean_name(values[3])) return refuse("the release name is not valid");
  s.name = values[3];
  s.serial = parse_count(values[4]);
  if (s.serial < 0) return refuse("the serial is not a number");
  s.expires = parse_count(values[5]);
  if (s.expires < 0) return refuse("the expiry time is not a number");
  if (!is_lower_hex(values[6], 128) || !bytes_of_hex(values[6], &s.signature))
    return refuse("the signature is not 128 hex digits");
  *out = s;
  if (problem) problem->clear();
  return 1;
}

std::string signature_fields_text(const signature_file& s) {
  return std::string(kFormatLine) + "\nKEY " + s.key_id + "\nFILE " + s.file + "\nNAME " + s.name + "\nSERIAL " +
         std::to_string(s.serial) + "\nEXPIRES " + std::to_string(s.expires) + "\n";
}

std::string signature_file_text(const signature_file& s) {
  return signature_fields_text(s) + "SIGNATURE " + hex_of(s.signature) + "\n";
}

std::string signature_message(const signature_file& s, const std::string& signed_bytes) {
  return signature_fields_text(s) + signed_bytes;
}
