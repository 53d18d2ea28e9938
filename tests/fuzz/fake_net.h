// A socket backend without a network, for the HTTP fuzz target: it defines the
// PLAT_ socket functions of platform/plat_net.h, and every connection it makes
// receives the bytes of one script, in pieces and with "would block" answers
// that the script's seed decides. The fuzz build links it instead of the real
// backend.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The next connections receive `data` (kept by the caller until the transfer
// ends), then an orderly close, or a reset when `end_with_reset`. `seed` picks
// the sizes of received and sent pieces, when "would block" is answered and how
// many looks a connection attempt takes. Forgets what the last script recorded.
void fake_net_start(const uint8_t* data, size_t size, uint32_t seed, bool end_with_reset);

// The bytes the client sent since fake_net_start.
const std::string& fake_net_sent();
// Sockets created and not closed yet.
int fake_net_open_sockets();
// Calls on a handle that was never made or was already closed, and double closes.
int fake_net_misuse();
