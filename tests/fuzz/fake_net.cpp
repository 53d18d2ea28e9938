// The scripted socket backend of the HTTP fuzz target.
#include "fake_net.h"

#include <arpa/inet.h>
#include <cstring>
#include <iterator>
#include <map>

#include "platform/plat_net.h"

namespace {
struct fake_socket {
  bool open = true;
  bool connecting = false;
  int looks_until_connected = 0;
  size_t pos = 0;  // script bytes already received
};

struct script_state {
  const uint8_t* data = nullptr;
  size_t size = 0;
  uint32_t rng = 1;
  int mode = 0;
  bool end_with_reset = false;
  int blocks_in_a_row = 0;
  std::string sent;
  std::map<plat_socket, fake_socket> sockets;
  plat_socket next_handle = 100;
  int misuse = 0;
};
}  // namespace

static script_state s;

static uint32_t next_random() {
  s.rng ^= s.rng << 13;
  s.rng ^= s.rng >> 17;
  s.rng ^= s.rng << 5;
  return s.rng;
}

// A piece of at most `left` bytes (left > 0), by the script's mode: all at once,
// byte by byte, small pieces or any size.
static size_t piece(size_t left) {
  size_t n = left;
  switch (s.mode) {
    case 1: n = 1; break;
    case 2: n = 1 + next_random() % 16; break;
    case 3: n = 1 + next_random() % left; break;
    default: break;
  }
  return n < left ? n : left;
}

// Now and then the system has nothing to offer; never many times in a row, so
// that every transfer keeps moving.
static bool would_block() {
  if (s.mode != 0 && s.blocks_in_a_row < 2 && next_random() % 4 == 0) {
    s.blocks_in_a_row++;
    return true;
  }
  s.blocks_in_a_row = 0;
  return false;
}

static fake_socket* find(plat_socket h) {
  auto it = s.sockets.find(h);
  if (it == s.sockets.end() || !it->second.open) {
    s.misuse++;
    return nullptr;
  }
  return &it->second;
}

void fake_net_start(const uint8_t* data, size_t size, uint32_t seed, bool end_with_reset) {
  s.data = data;
  s.size = size;
  s.rng = seed | 1u;
  s.mode = (int)(seed % 4);
  s.end_with_reset = end_with_reset;
  s.blocks_in_a_row = 0;
  s.sent.clear();
  s.misuse = 0;
  for (auto it = s.sockets.begin(); it != s.sockets.end();) it = it->second.open ? std::next(it) : s.sockets.erase(it);
}

const std::string& fake_net_sent() { return s.sent; }

int fake_net_open_sockets() {
  int n = 0;
  for (const auto& e : s.sockets) n += e.second.open;
  return n;
}

int fake_net_misuse() { return s.misuse; }

int PLAT_net_startup() { return 1; }
int PLAT_net_code(int system_error) { return system_error; }

plat_socket PLAT_tcp_socket(int* err) {
  *err = 0;
  const plat_socket h = s.next_handle++;
  s.sockets[h] = fake_socket();
  return h;
}

int PLAT_socket_nodelay(plat_socket h) { return find(h) ? 0 : PLAT_NET_NOTCONN; }
int PLAT_socket_bind_any(plat_socket h, unsigned short) { return find(h) ? 0 : PLAT_NET_NOTCONN; }
int PLAT_socket_nonblocking(plat_socket h) { return find(h) ? 0 : PLAT_NET_NOTCONN; }

int PLAT_socket_connect(plat_socket h, unsigned long, unsigned short) {
  fake_socket* f = find(h);
  if (!f) return PLAT_NET_NOTCONN;
  f->connecting = true;
  f->looks_until_connected = (int)(next_random() % 3);
  return PLAT_NET_WOULDBLOCK;
}

int PLAT_socket_poll_connect(plat_socket h, int* writable, int* failed) {
  *writable = *failed = 0;
  fake_socket* f = find(h);
  if (!f) return PLAT_NET_NOTCONN;
  if (f->looks_until_connected > 0) {
    f->looks_until_connected--;
    return 0;
  }
  f->connecting = false;
  *writable = 1;
  return 0;
}

long PLAT_socket_send(plat_socket h, const void* data, long size, int* err) {
  *err = 0;
  fake_socket* f = find(h);
  if (!f || f->connecting) {
    *err = PLAT_NET_NOTCONN;
    return -1;
  }
  if (size <= 0) return 0;
  if (would_block()) {
    *err = PLAT_NET_WOULDBLOCK;
    return -1;
  }
  const long n = (long)piece((size_t)size);
  s.sent.append((const char*)data, (size_t)n);
  return n;
}

long PLAT_socket_recv(plat_socket h, void* buffer, long size, int* err) {
  *err = 0;
  fake_socket* f = find(h);
  if (!f || f->connecting) {
    *err = PLAT_NET_NOTCONN;
    return -1;
  }
  if (f->pos >= s.size) {
    if (!s.end_with_reset) return 0;
    *err = PLAT_NET_CONNRESET;
    return -1;
  }
  if (size <= 0 || would_block()) {
    *err = PLAT_NET_WOULDBLOCK;
    return -1;
  }
  size_t n = piece(s.size - f->pos);
  if (n > (size_t)size) n = (size_t)size;
  memcpy(buffer, s.data + f->pos, n);
  f->pos += n;
  return (long)n;
}

int PLAT_socket_shutdown_send(plat_socket h) { return find(h) ? 0 : PLAT_NET_NOTCONN; }

void PLAT_socket_close(plat_socket h) {
  if (h == PLAT_NET_NO_SOCKET) return;
  if (find(h)) s.sockets[h].open = false;
}

unsigned long PLAT_lookup_ipv4(const char* host) {
  struct in_addr a;
  if (host && inet_pton(AF_INET, host, &a) == 1) return a.s_addr;
  return 0;  // no resolver here: a name stays unresolved
}

int PLAT_wait_sockets(int, const plat_socket* sockets, const int* for_write, int count) {
  // Ready: writable, or something left of the script to read (or its end).
  for (int i = 0; i < count; i++) {
    auto it = s.sockets.find(sockets[i]);
    if (it == s.sockets.end() || !it->second.open) continue;
    if (for_write[i] || it->second.pos <= s.size) return 1;
  }
  return 0;
}

void PLAT_system_root_certificates(std::vector<std::string>*) {}
