// The server list: the version to install and up to ten mirrors, fetched from the
// server-list host at the start of every run.
#pragma once
#include <string>

// The host ("host[:port]", or "https://host[:port]") that serves "/serverlist.txt":
// the build's setting, or the option --server_list=[https://]HOST[:PORT] for one run.
std::string server_list_host();
// One frame of the fetch while stg.num_servers is -1: polls download slot 0 and,
// once the file is complete, reads it and picks the starting server. With a
// signing key held (installer/trust.h), "/serverlist.txt.sig" is fetched next
// and checked before the list is read; a list that fails the checks ends the run
// (trust_refuse), and so does a missing signature (a 4xx answer for it).
void server_list_step();
// Starts the fetch from the list itself again (a new run).
void server_list_restart();
// Reads a downloaded server list into the server arrays, install_name and
// stg.num_servers. A server whose host ends with a separator or whose folder
// does not start with one cannot be fetched from: it is logged and left out.
// Returns 1, or 0 after new_format when the file is refused.
int read_server_list(const std::string& path);
// A starting or replacement server, biased toward the first ones of the list.
void pick_weighted_server();
// The server the program itself chose last (from the list, after a failure);
// when stg.sel_server differs from it, the user chose a server.
extern int server_chosen_by_program;
