// Fuzz target: the HTTP client reading a response. The input is one response,
// received in pieces through the scripted socket backend (fake_net.h), and the
// client is driven through http.net_check as the program drives it, until it
// returns 1 (complete) or 2 (failed).
//
// Input: byte 0 picks the slot (low bits) and whether the peer ends with a
// reset (bit 7); bytes 0 and 1 seed the piece sizes; the rest is the response.
#include <cstring>
#include <vector>

#include "fake_net.h"
#include "fuzz_support.h"
#include "net/http.h"
#include "support/fs_helpers.h"

static const char kServer[] = "127.0.0.1:8080";
static const char kFile[] = "/fuzz/file.zip";

namespace {
// One header block of the response: where its empty line ends, the values of
// its Content-Length fields and whether a line in it reads as a 2xx status.
struct header_block {
  size_t end = 0;
  std::vector<uint64_t> lengths;
  bool status_2xx = false;
};
}  // namespace

static bool same_ignoring_case(const std::string& a, const char* b) {
  if (a.size() != strlen(b)) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (tolower((unsigned char)a[i]) != tolower((unsigned char)b[i])) return false;
  return true;
}

// Every block of CRLF lines ended by an empty line, wherever it is: the check
// below asks only whether some block fits what the client did, so it needs
// none of the client's finer rules (interim responses, the first field winning).
static std::vector<header_block> header_blocks(const std::string& r) {
  std::vector<header_block> blocks(1);
  size_t pos = 0;
  while (true) {
    const size_t eol = r.find("\r\n", pos);
    if (eol == std::string::npos) break;
    const std::string line = r.substr(pos, eol - pos);
    pos = eol + 2;
    header_block& b = blocks.back();
    if (line.empty()) {
      b.end = pos;
      blocks.emplace_back();
      continue;
    }
    if (line.compare(0, 5, "HTTP/") == 0 && line.size() > 9 && line[9] == '2') b.status_2xx = true;
    const size_t colon = line.find(": ");
    if (colon == std::string::npos || !same_ignoring_case(line.substr(0, colon), "Content-Length")) continue;
    std::string v = line.substr(colon + 2);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.pop_back();
    size_t i = v.find_first_not_of(" \t");
    if (i == std::string::npos) continue;
    uint64_t n = 0;
    bool number = true;
    for (; i < v.size() && number; i++) {
      number = v[i] >= '0' && v[i] <= '9' && n <= (UINT64_MAX - 9) / 10;
      n = n * 10 + (uint64_t)(v[i] - '0');
    }
    if (number) b.lengths.push_back(n);
  }
  blocks.pop_back();  // the lines after the last empty one end no block
  return blocks;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& root = fuzz_setup();
  if (size < 2) return 0;
  const int slot = data[0] % 6;
  const bool reset = (data[0] & 0x80) != 0;
  const uint32_t seed = (uint32_t)data[0] << 8 | data[1];
  const std::string response((const char*)data + 2, size - 2);
  const std::string local = root + "body";
  fuzz_clear_folder(root);

  fake_net_start((const uint8_t*)response.data(), response.size(), seed, reset);
  fuzz_guard_arm(root);
  int result = 0;
  // Every step takes a piece or gets a bounded number of "would block" answers.
  const size_t max_steps = 4 * (response.size() + 1024) + 100;
  for (size_t steps = 0; (result = http.net_check(slot, kServer, kFile, local)) == 0; steps++)
    FUZZ_CHECK(steps < max_steps, "the transfer never ended");
  fuzz_guard_disarm();

  FUZZ_CHECK(result == 1 || result == 2, "net_check returned " + std::to_string(result));
  FUZZ_CHECK(http.net_abandon(slot) == 0, "the slot still holds a transfer");
  FUZZ_CHECK(fake_net_open_sockets() == 0, "a socket was left open");
  FUZZ_CHECK(fake_net_misuse() == 0, "a socket was used after it was closed");
  const std::string request = std::string("GET ") + kFile + " HTTP/1.1\r\n";
  const std::string& sent = fake_net_sent();
  const size_t compared = sent.size() < request.size() ? sent.size() : request.size();
  FUZZ_CHECK(sent.compare(0, compared, request, 0, compared) == 0, "the request does not start with its request line");

  const std::vector<std::string> left = list_tree(root);
  FUZZ_CHECK(left.empty() || (left.size() == 1 && left[0] == "body"), "a file other than the body was made");
  if (left.empty()) {
    FUZZ_CHECK(result == 2, "complete without a body file");
    return 0;
  }
  const std::string body = read_file(local);
  bool fits = false, complete = false;
  for (const header_block& b : header_blocks(response)) {
    if (response.size() - b.end < body.size() || response.compare(b.end, body.size(), body) != 0) continue;
    bool within = b.lengths.empty(), exact = false;
    for (uint64_t n : b.lengths) {
      within = within || body.size() <= n;
      exact = exact || body.size() == n;
    }
    fits = fits || within;
    complete = complete || (exact && b.status_2xx);
  }
  FUZZ_CHECK(fits, "the body file (" + std::to_string(body.size()) +
                       " bytes) is not the start of a body the response announced");
  FUZZ_CHECK(result != 1 || complete, "complete, but not a 2xx body of exactly its Content-Length");
  return 0;
}
