// The polled HTTP/1.1 download client: six transfer slots, each a GET of one file
// (or of a byte range of it) from one server whose body goes straight into a local
// file. The frame loop calls http.net_check for a slot once or several times per
// frame; every call moves the transfer by at most one send and one receive and
// never waits, except for the name lookup when a new connection is made.
//
// A server is "host[:port]" (plain HTTP, port 80) or "https://host[:port]" (TLS,
// port 443, net/tls.h): the certificate is checked, and a failed check fails the
// transfer like a broken connection, with its reason in http_result::detail.
//
// Slots in use: 0 the server list, 1 the directory file, 2..5 the file streams.
// No redirects, no chunked bodies: a response counts only with a 2xx status and a
// "Content-Length" whose bytes all arrived. A request made with keep_alive leaves
// its connection in a small pool when the answer allows it, and the next request
// to the same server takes it (a kept connection the server has closed meanwhile
// is replaced by a new one without the caller noticing). Main thread only.
#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "net/PCSBSocket.h"

// Orders header field names without regard to ASCII case, as HTTP compares them.
struct http_field_less {
  bool operator()(const std::string& a, const std::string& b) const;
};

// What to fetch, and what an answer may be.
struct http_request {
  std::string server;         // [https://]host[:port] (80, or 443 with TLS); never a trailing slash
  std::string file;           // path on the server, starting with "/"
  std::string local;          // the local file that receives the body
  bool keep_alive = false;    // "Connection: keep-alive" and keep the connection afterwards; else "close"
  int64_t range_from = -1;    // >= 0: ask for the bytes from here on ("Range: bytes=FROM-" or FROM-TO)
  int64_t range_to = -1;      // last byte wanted, inclusive; -1 to the end of the file
  int64_t expect_total = -1;  // size of the whole file when known: a partial answer must name it
  int64_t max_total = -1;     // the file may not be larger than this; -1 no limit
  bool error_page = true;     // an error answer's body goes to the local file too (else it is read past)
  int64_t local_base = -1;    // >= 0: the local file holds other data too, and the file's byte N goes at
                              // local_base + N; the local file is then never truncated. -1: the local
                              // file is this file alone (a whole answer replaces it)
};

// How the last transfer of a slot ended (valid after net_check returned 1 or 2).
struct http_result {
  int status = 0;             // HTTP status of the final response; 0 when none was read
  std::string reason;         // its reason phrase
  int error = 0;              // 0, or the code of the failure (GetOSErr; 20019 for the time-out)
  int64_t offset = 0;         // where in the local file the body began (0 unless a range was served)
  int64_t body = 0;           // body bytes written to the local file
  int64_t total = -1;         // size of the whole file as the answer gave it; -1 unknown
  bool started_over = false;  // a range was asked for and the whole file came (the file was rewritten)
  std::string detail;         // why the connection failed, in words, when the code says too little
                              // (a certificate not trusted, the TLS handshake, the proxy's tunnel)
};

// A server's text taken apart.
struct http_server {
  bool tls = false;           // "https://" before the host
  std::string host;           // name or dotted quad
  unsigned short port = 80;   // the given port, else 80 (443 with TLS)
  std::string authority;      // "host[:port]" as written, for the "Host" field
};
// Takes "[http://|https://]host[:port]" apart (the scheme in any case). A ":"
// not followed by a port of 1..65535 stays part of the host. False when the host
// is empty or holds "/", a blank or a tab (*out is filled all the same).
bool http_parse_server(const std::string& server, http_server* out);

// One request and its response.
class down_class {
 public:
  PCSBSocket* mSocket;            // the connection; owned; null when the server name did not resolve
  std::vector<char> mOutBuf;      // request bytes the socket has not taken yet
  std::vector<char> mInBuf;       // received bytes not yet consumed (header text, then body bytes)
  bool mGotWholeHeader;           // the final response header has been read
  int mResponseNum;               // status code; 0 when no connection was made, -1 while none was read
  std::string mResponseName;      // reason phrase of the status line
  std::map<std::string, std::string, http_field_less> mFields;  // header fields; the first of a name wins
  FILE* mDestFile;                // receives the body; null before the header is complete or when it failed to open
  std::string mDestFileName;      // path of that file (app_path + the caller's path); "" for none
  int mFileErr;                   // latest error the socket does not report: errno, 20010 .. 20019; 0 for none
  int64_t mIncomingLength;        // body length from "Content-Length"; -1 when none was announced
  int64_t mReceivedPayload;       // body bytes written to mDestFile so far (never more than mIncomingLength)
  float last_read_time;           // xtim.real_time at construction and whenever body data arrived
  int64_t mHeaderBytes;           // header bytes consumed so far, interim responses included

  // What the request asked for (see http_request) and what the answer made of it.
  bool mKeepAlive = false;        // keep the connection when the answer allows
  bool mReused = false;           // the connection came from the pool of kept connections
  int64_t mRangeFrom = -1, mRangeTo = -1, mExpectTotal = -1, mMaxTotal = -1;
  int64_t mWriteOffset = 0;       // where the body goes in the file on the server (its first byte's offset)
  int64_t mLocalBase = -1;        // http_request::local_base
  int64_t mResourceTotal = -1;    // size of the whole file, from "Content-Range" or "Content-Length"
  bool mStartedOver = false;      // a range was asked for and the whole file is coming
  bool mExcess = false;           // bytes arrived past the body: the connection cannot carry another request
  bool mErrorPage = true;         // an error answer's body is written to the file (else only counted)
  bool mQueued = false;           // another request went out behind this one on its connection
  std::vector<char> mSurplus;     // bytes past this body: the start of that request's answer

  // Resolves the server (or the proxy, see UseProxy), starts connecting to it and
  // prepares the request: "GET " (or "POST "), with a proxy "http://" + the "Host"
  // field, the URL with spaces sent as "%20", " HTTP/1.1", then the extra fields
  // in byte order of their names, a "Content-Length" when a body is given, an
  // empty line and the body. A name that does not resolve is logged ("Translated
  // server ...") and leaves the object without a socket and mFileErr 20011. With
  // `kept`, that open connection (taken from the pool) carries the request instead.
  // With `tls` the connection is a tls_socket to the server (through the proxy's
  // tunnel when a proxy is set) and the request names no "http://" host.
  down_class(const char* inServerIP, unsigned short inPort, const char* inURL, bool inIsPost,
             std::map<std::string, std::string> inExtraFields, const char* inContentBuffer,
             int inContentBufferLength, const char* rel_path, PCSBSocket* kept = nullptr, bool tls = false);
  // Closes the file if open and the socket.
  ~down_class();
  down_class(const down_class&) = delete;
  down_class& operator=(const down_class&) = delete;

  // One step: looks at the connection, offers the unsent request bytes once,
  // receives once (at most 65,536 bytes, fewer under a rate limit), parses header
  // lines and writes body bytes to the file. Failures that only this side sees set
  // mFileErr: a header beyond 65,536 bytes without its end (EMSGSIZE), a
  // "Content-Length" that is not a non-negative number (EBADMSG), a 2xx answer
  // without "Content-Length" (20015), a partial answer that does not fit the
  // request (20016), a whole file where a piece was asked for (20017), a file
  // larger than mMaxTotal (20018), the file failing to open (errno) or to take
  // bytes (errno or 20010). Without keep-alive the connection is shut down once
  // the announced length is in.
  void DoProcessing();

  // Where the transfer stands, the first that holds of: 0 no socket, 1 connecting,
  // 2 socket error, 3 disconnected (refused, lost, or shut down after the body),
  // 4 request bytes unsent, 5 header read (body arriving), 6 waiting for the header.
  int GetStat();
  std::string GetResponseName() { return mResponseName; }

  // GetStat() is 3.
  bool IsDone();
  // The announced length has arrived (mIncomingLength equals mReceivedPayload).
  bool IsComplete();
  // mFileErr is set, or GetStat() is 0 or 2.
  bool IsErr();
  // mFileErr when set, else the socket's code, else 20009 (there is no socket).
  int GetOSErr();
};

// The client: the proxy settings, the six slots, the kept connections and the
// download-rate limit.
class http_class {
 public:
  std::string ProxyHost;     // proxy host name; empty for none (preferences)
  std::string ProxyPort_str; // proxy port as typed in the preferences window
  int ProxyPort_int = 0;     // proxy port as a number; 0 for none (preferences)
  down_class* down[6] = {};  // the transfer in each slot, or null
  http_result last[6];       // how each slot's last transfer ended

  int64_t limit_rate = 0;    // bytes per second all slots together may receive; 0 no limit
  uint64_t activity = 0;     // grows whenever a transfer moved (bytes, a state change, an end)
  int connections_made = 0;  // connections opened since the start (kept ones are counted once)
  int requests_made = 0;     // requests started since the start, queued ones included
  int requests_queued = 0;   // of them, sent behind another on its connection (net_queue)
  int queued_carried = 0;    // of those, answered on that connection after the one ahead

  ~http_class();

  // Drives the transfer in slot `o` (0..5). When the slot is empty it starts `r`;
  // "\" in the server and the path count as "/". Then it advances the transfer
  // once. Returns 0 while it runs, 1 when the body is complete in r.local (status
  // 2xx, every announced byte), 2 when it failed: logged to xer with the "HTTP
  // Error for" block, except after 30 seconds of the frame clock without body data
  // (or without a header since the start), which ends it with error 20019 and
  // nothing logged. After 1 or 2 the slot is empty and last[o] says how it ended.
  // Later calls on a running slot use `r` only for the log. A slot outside 0..5, a
  // server with a trailing slash or a path without a leading one end the program
  // with a t_exit alert. A request queued behind it (net_queue) is in the slot
  // after a 1 when its connection could carry it.
  //
  // Ranges: with r.range_from >= 0 the answer may be 206 with a "Content-Range"
  // that starts at range_from (and ends at range_to when one was asked for) and
  // names expect_total when that is known: its body is written at range_from into
  // the local file, which keeps its other bytes. A 200 to an open range rewrites
  // the file from its start (last[o].started_over); a 200 to a closed range fails
  // with 20017 before anything is written. An answer whose file is larger than
  // r.max_total fails with 20018 before its body.
  int net_check(int o, const http_request& r);
  // The same for a plain GET of `file` from `server` into `rel_path` with
  // "Connection: close".
  int net_check(int o, const std::string& server, const std::string& file, const std::string& rel_path);

  // Sends `r` on the connection of slot o's running transfer, behind the request
  // in flight and any queued before (HTTP/1.1 pipelining), so that its answer
  // follows at once instead of a round trip later. Possible when that transfer
  // asked to keep its connection, its request and those queued are out, fewer
  // than kMaxQueued are queued, `r` goes to the same server with keep_alive, and
  // either the running answer's header is in or its connection has carried a kept
  // answer before. Returns 1 when queued: once the running transfer ends well
  // (net_check returns 1) and the server keeps the connection, the first queued
  // request's transfer is already in the slot (the others queued behind it), and
  // the caller goes on with net_check(o, that request). If the running transfer
  // fails, or the connection cannot carry the answers, the slot is empty as
  // usual and every queued request must be started again. Returns 0 when `r` was
  // not queued.
  int net_queue(int o, const http_request& r);
  static constexpr int kMaxQueued = 16;

  // Abandons the transfer in slot `o`, if any, without logging it: its file is
  // closed (and left as it is on disk, for the caller to keep or delete) and its
  // connection closed, and the slot is empty, so that the next net_check starts a
  // new request. Returns 1 when a transfer was abandoned, 0 when the slot was
  // empty. A slot outside 0..5 ends the program like net_check.
  int net_abandon(int o);
  // Closes every kept connection.
  void net_close_idle();
  // Number of kept connections.
  int net_idle_count() const { return (int)idle.size(); }

  // For a wait that should end as soon as a transfer can move: the sockets of the
  // transfers in flight (at most `max`), with `for_write` 1 for one that is
  // connecting (a TLS handshake: while it waits to send) or has request bytes to
  // send, 0 for one waiting for data. Sockets waiting for data are left out while
  // the rate limit allows no bytes. Returns their count, or -1 when a transfer
  // can move without waiting (its connection ended or failed, or it holds
  // decrypted bytes not yet taken).
  int net_wake_sockets(unsigned int* sockets, int* for_write, int max);
  // Seconds until the rate limit lets bytes in again; 0 when it does now (or there
  // is no limit).
  double net_limit_delay();

  // Kept connections (internal to the client).
  struct idle_conn {
    std::string key;     // "host:port" of the server, or of the proxy, it is connected to;
                         // "https://host:port" (and " via proxy:port") for TLS
    PCSBSocket* socket;  // owned
    double since;        // xtim_seconds() when it was kept
  };
  std::vector<idle_conn> idle;
};

extern http_class http;  // the download client; slots driven by the server list, directory and transfer code

// True when a proxy is set: http.ProxyPort_int is not 0 and http.ProxyHost is not
// empty. The arguments do not change the answer.
bool UseProxy(const char* inIP, unsigned short inPort);

// The "User-agent" value every request carries ("Installer-IBM/" and the last four
// characters of the product's version name).
std::string http_user_agent();
