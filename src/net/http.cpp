// The polled HTTP/1.1 download client.
//
// Sections: [request] building a transfer, [response] header parsing and the body,
// [status] GetStat and its predicates, [limit] the download-rate limit, [slots]
// net_check, net_abandon and the kept connections.
#include "net/http.h"

#include "net/tls.h"

#include <cerrno>
#include <cstring>
#include <deque>

#include "platform/plat_files.h"
#include "platform/plat_net.h"
#include "shell/UTL_Debug.h"
#include "shell/hl_alert.h"
#include "shell/hl_structs.h"
#include "shell/xtim.h"

http_class http;

// The product's version name; the user agent carries its last four characters.
static const char kVersionName[] = "Vantrel 9.00 Beta-17";
// Seconds without body data (or without a header since the start) before a
// transfer is given up.
static const float kTimeoutSeconds = 30.0f;
// A response header that grows past this without its end fails the transfer:
// a server that never ends its header must not grow our memory without limit.
static const int64_t kMaxHeaderBytes = 65536;

// The receive buffer shared by every transfer; bytes leave it within the call.
static char readChunk[65536];

static bool s_net_started = false;

// Kept connections: at most this many, each for at most this long (servers close
// idle connections after a few seconds to a few minutes; a closed one is noticed
// before it is used).
static const size_t kMaxIdle = 8;
static const double kMaxIdleSeconds = 60;

bool http_field_less::operator()(const std::string& a, const std::string& b) const {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; i++) {
    unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
    if (x >= 'A' && x <= 'Z') x = (unsigned char)(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = (unsigned char)(y - 'A' + 'a');
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

bool UseProxy(const char*, unsigned short) { return http.ProxyPort_int != 0 && !http.ProxyHost.empty(); }

std::string http_user_agent() {
  const std::string v = kVersionName;
  return "Installer-IBM/" + v.substr(v.size() - 4);
}

// ---------------------------------------------------------------- [request]

// The request's text up to its body: "GET " (or "POST "), with a proxy "http://"
// + the "Host" field, the URL with spaces sent as "%20", " HTTP/1.1", the fields
// in byte order of their names, a "Content-Length" when a body comes, an empty line.
static std::string request_text(const char* inURL, bool inIsPost, const std::map<std::string, std::string>& fields,
                                bool proxy, bool with_body, int body_length) {
  std::string url;
  for (const char* p = inURL ? inURL : ""; *p; p++) {
    if (*p == ' ')
      url += "%20";
    else
      url += *p;
  }
  std::string req = inIsPost ? "POST " : "GET ";
  if (proxy) {
    auto host = fields.find("Host");
    req += "http://" + (host != fields.end() ? host->second : std::string());
  }
  req += url + " HTTP/1.1\r\n";
  for (const auto& f : fields) req += f.first + ": " + f.second + "\r\n";
  if (with_body) req += "Content-Length: " + std::to_string(body_length) + "\r\n";
  req += "\r\n";
  return req;
}

down_class::down_class(const char* inServerIP, unsigned short inPort, const char* inURL, bool inIsPost,
                       std::map<std::string, std::string> inExtraFields, const char* inContentBuffer,
                       int inContentBufferLength, const char* rel_path, PCSBSocket* kept, bool tls)
    : mSocket(nullptr),
      mGotWholeHeader(false),
      mResponseNum(0),
      mDestFile(nullptr),
      mFileErr(0),
      mIncomingLength(-1),
      mReceivedPayload(0),
      last_read_time(xtim.real_time),
      mHeaderBytes(0) {
  mDestFileName = rel_path ? app_path + rel_path : std::string();

  const bool proxy = UseProxy(inServerIP, inPort);
  if (kept) {
    mSocket = kept;
    mReused = true;
  } else {
    const unsigned long address = PCSBSocket::LookupAddress(proxy ? http.ProxyHost.c_str() : inServerIP);
    if (address == 0) {
      const unsigned char* b = (const unsigned char*)&address;
      xer << "Translated server " << inServerIP << " to IP addy: " << (int)b[0] << "." << (int)b[1] << "."
          << (int)b[2] << "." << (int)b[3] << " and port = " << inPort << "\n";
      mFileErr = 20011;
      return;
    }
    mSocket = tls ? new tls_socket(inServerIP, inPort, proxy) : new PCSBSocket(0, false);
    mSocket->Connect(address, proxy ? (unsigned short)http.ProxyPort_int : inPort);
    http.connections_made++;
  }
  mResponseNum = -1;

  // Through a proxy's tunnel the request goes to the server as it would directly.
  const std::string req = request_text(inURL, inIsPost, inExtraFields, proxy && !tls, inContentBuffer != nullptr,
                                       inContentBufferLength);
  mOutBuf.assign(req.begin(), req.end());
  if (inContentBuffer && inContentBufferLength > 0)
    mOutBuf.insert(mOutBuf.end(), inContentBuffer, inContentBuffer + inContentBufferLength);
}

down_class::~down_class() {
  if (mDestFile) fclose(mDestFile);
  delete mSocket;
}

// ---------------------------------------------------------------- [response]

// A decimal number of one or more digits between s[i] and s[end], no sign. -1 for
// anything else, or for a number too large to count.
static int64_t parse_decimal(const std::string& s, size_t i, size_t end) {
  if (i >= end) return -1;
  int64_t n = 0;
  for (; i < end; i++) {
    if (s[i] < '0' || s[i] > '9') return -1;
    if (n > (INT64_MAX - 9) / 10) return -1;
    n = n * 10 + (s[i] - '0');
  }
  return n;
}

// A "Content-Length" value: optional blanks around one or more decimal digits.
// Returns -1 for anything else, or for a length too large to count.
static int64_t parse_content_length(const std::string& v) {
  size_t i = 0, end = v.size();
  while (i < end && (v[i] == ' ' || v[i] == '\t')) i++;
  while (end > i && (v[end - 1] == ' ' || v[end - 1] == '\t')) end--;
  return parse_decimal(v, i, end);
}

// A "Content-Range" value "bytes FIRST-LAST/TOTAL", TOTAL a number above LAST or
// "*" (unknown: -1). False for anything else.
static bool parse_content_range(const std::string& v, int64_t* first, int64_t* last, int64_t* total) {
  size_t i = 0, end = v.size();
  while (i < end && (v[i] == ' ' || v[i] == '\t')) i++;
  while (end > i && (v[end - 1] == ' ' || v[end - 1] == '\t')) end--;
  if (v.compare(i, 6, "bytes ") != 0) return false;
  i += 6;
  const size_t dash = v.find('-', i), slash = v.find('/', i);
  if (dash == std::string::npos || slash == std::string::npos || dash > slash || slash >= end) return false;
  *first = parse_decimal(v, i, dash);
  *last = parse_decimal(v, dash + 1, slash);
  if (*first < 0 || *last < *first) return false;
  if (slash + 2 == end && v[slash + 1] == '*') {
    *total = -1;
    return true;
  }
  *total = parse_decimal(v, slash + 1, end);
  return *total > *last;
}

// The status number: the decimal value of up to three digits at offset 9.
static int status_number(const std::string& line) {
  int n = 0;
  for (size_t i = 9; i < 12 && i < line.size() && line[i] >= '0' && line[i] <= '9'; i++)
    n = n * 10 + (line[i] - '0');
  return n;
}

static void open_dest(down_class& d, bool truncate) {
  if (d.mDestFileName.empty()) return;
  int err = 0;
  // In a local file shared with other data nothing is truncated.
  const int64_t at = d.mLocalBase >= 0 ? d.mLocalBase + d.mWriteOffset : d.mWriteOffset;
  d.mDestFile = PLAT_open_write_at(d.mDestFileName, at, truncate && d.mLocalBase < 0 ? 1 : 0, &err);
  if (!d.mDestFile)
    d.mFileErr = err ? err : 20010;
  else  // every write reaches the system at once, so that its failure is seen at once
    setvbuf(d.mDestFile, nullptr, _IONBF, 0);
}

// The final header is in: decides what the body is and where it goes.
static void take_final_header(down_class& d) {
  d.mGotWholeHeader = true;
  auto cl = d.mFields.find("Content-Length");
  if (cl == d.mFields.end()) {
    d.mFileErr = 20015;  // without a length the end of the body cannot be told
    return;
  }
  d.mIncomingLength = parse_content_length(cl->second);
  if (d.mIncomingLength < 0) {
    d.mFileErr = EBADMSG;
    return;
  }
  if (d.mResponseNum < 200 || d.mResponseNum > 299) {
    // An error page. A file that holds part of a download keeps its bytes: the
    // page is read past, not written.
    if (d.mRangeFrom < 0 && d.mErrorPage) open_dest(d, true);
    return;
  }
  if (d.mResponseNum == 206 && d.mRangeFrom >= 0) {
    auto cr = d.mFields.find("Content-Range");
    int64_t first = 0, last = 0, total = -1;
    if (cr == d.mFields.end() || !parse_content_range(cr->second, &first, &last, &total) ||
        first != d.mRangeFrom || last - first + 1 != d.mIncomingLength ||
        (d.mRangeTo >= 0 && last != d.mRangeTo && !(last < d.mRangeTo && total == last + 1)) ||
        (d.mExpectTotal >= 0 && total != d.mExpectTotal)) {
      d.mFileErr = 20016;
      return;
    }
    d.mWriteOffset = first;
    d.mResourceTotal = total >= 0 ? total : (d.mRangeTo < 0 ? last + 1 : -1);
  } else {
    if (d.mRangeFrom >= 0 && d.mRangeTo >= 0) {
      d.mFileErr = 20017;  // a piece was asked for: the whole file must not overwrite the others
      return;
    }
    d.mResourceTotal = d.mIncomingLength;
    d.mStartedOver = d.mRangeFrom > 0;
    d.mWriteOffset = 0;
  }
  const int64_t known = d.mResourceTotal >= 0 ? d.mResourceTotal : d.mWriteOffset + d.mIncomingLength;
  if (d.mMaxTotal >= 0 && known > d.mMaxTotal) {
    d.mFileErr = 20018;
    return;
  }
  // A part goes between the bytes already there; a whole file replaces them.
  open_dest(d, !(d.mResponseNum == 206 && d.mRangeFrom >= 0));
}

// Consumes the complete header lines at the front of mInBuf. Stops after the
// empty line of the final (status 200 or more) response; an interim response's
// end is passed over and parsing goes on with the bytes already received.
static void parse_header(down_class& d) {
  const char* buf = d.mInBuf.data();
  const size_t size = d.mInBuf.size();
  size_t pos = 0;
  while (!d.mGotWholeHeader && d.mFileErr == 0) {
    const char* cr = nullptr;
    for (size_t i = pos; i + 1 < size; i++) {
      if (buf[i] == '\r' && buf[i + 1] == '\n') {
        cr = buf + i;
        break;
      }
    }
    if (!cr) break;
    const size_t len = (size_t)(cr - (buf + pos));
    if (len == 0) {
      pos += 2;
      d.mHeaderBytes += 2;
      if (d.mResponseNum >= 200)
        take_final_header(d);
      else
        d.mFields.clear();  // an interim response's fields say nothing about the final one
      continue;
    }
    std::string line(buf + pos, len);
    pos += len + 2;
    d.mHeaderBytes += (int64_t)len + 2;
    if (d.mHeaderBytes > kMaxHeaderBytes) {
      d.mFileErr = EMSGSIZE;
      break;
    }
    if (line.compare(0, 5, "HTTP/") == 0 && line.size() > 13) {
      d.mResponseNum = status_number(line);
      d.mResponseName = line.substr(13);
      // Only an HTTP/1.1 server keeps a connection open without being asked twice.
      if (line.compare(0, 9, "HTTP/1.1 ") != 0) d.mExcess = true;
    } else {
      size_t sep = line.find(": ");
      if (sep != std::string::npos) d.mFields.emplace(line.substr(0, sep), line.substr(sep + 2));
    }
  }
  d.mInBuf.erase(d.mInBuf.begin(), d.mInBuf.begin() + (long)pos);
  if (!d.mGotWholeHeader && d.mFileErr == 0 && d.mHeaderBytes + (int64_t)d.mInBuf.size() > kMaxHeaderBytes)
    d.mFileErr = EMSGSIZE;
}

// Closes the body file. A failure there (data the system could not put on disk
// after all) counts like a failed write.
static void close_dest(down_class& d) {
  if (!d.mDestFile) return;
  errno = 0;
  const int rc = fclose(d.mDestFile);
  d.mDestFile = nullptr;
  if (rc != 0 && d.mFileErr == 0) d.mFileErr = errno ? errno : 20010;
}

// Takes body bytes: written to the file when there is one (an error page for a
// partial file is only counted); bytes past the announced length are dropped.
static void take_body(down_class& d, const char* data, size_t size) {
  d.last_read_time = xtim.real_time;
  size_t take = size;
  const int64_t room = d.mIncomingLength - d.mReceivedPayload;
  if ((int64_t)take > room) {
    take = room > 0 ? (size_t)room : 0;
    // Behind a queued request the bytes past the body are its answer's first ones.
    if (d.mQueued && d.mSurplus.size() + (size - take) <= kMaxHeaderBytes)
      d.mSurplus.insert(d.mSurplus.end(), data + take, data + size);
    else
      d.mExcess = true;
  }
  if (d.mReceivedPayload + (int64_t)take >= d.mIncomingLength && !d.mKeepAlive) d.mSocket->Disconnect();
  const bool discard = (d.mRangeFrom >= 0 || !d.mErrorPage) && (d.mResponseNum < 200 || d.mResponseNum > 299);
  if (take == 0 || (!d.mDestFile && !discard)) return;  // without a file there is nowhere to keep them
  d.mReceivedPayload += (int64_t)take;
  if (discard) return;
  errno = 0;
  const size_t written = fwrite(data, 1, take, d.mDestFile);
  if (written < take) d.mFileErr = errno ? errno : 20010;
}

// ---------------------------------------------------------------- [limit]

// A token bucket: bytes may be received while it holds some; it fills at
// http.limit_rate and holds at most a twentieth of a second's worth (at least
// 16 KiB, so that reads stay large).
static double s_tokens = 0, s_refilled_at = -1;

static double limit_burst() { return http.limit_rate / 20.0 > 16384.0 ? http.limit_rate / 20.0 : 16384.0; }

static void limit_refill() {
  const double now = xtim_seconds();
  if (http.limit_rate <= 0 || s_refilled_at < 0) {
    s_tokens = limit_burst();
  } else {
    s_tokens += (now - s_refilled_at) * (double)http.limit_rate;
    if (s_tokens > limit_burst()) s_tokens = limit_burst();
  }
  s_refilled_at = now;
}

// The most bytes the next receive may take.
static long limit_allowance() {
  if (http.limit_rate <= 0) return (long)sizeof readChunk;
  limit_refill();
  // Tiny reads would cost a call each: wait for a useful amount.
  if (s_tokens < 4096) return 0;
  return s_tokens < (double)sizeof readChunk ? (long)s_tokens : (long)sizeof readChunk;
}

double http_class::net_limit_delay() {
  if (limit_rate <= 0) return 0;
  limit_refill();
  return s_tokens >= 4096 ? 0 : (4096 - s_tokens) / (double)limit_rate;
}

void down_class::DoProcessing() {
  if (!mSocket) return;
  const PCSB_Status before = mSocket->mSocketStatus;
  const PCSB_Status st = mSocket->GetStatus();
  if (st != before) http.activity++;
  if (st == pcsbstatus_Disconnected || st == pcsbstatus_Error) {
    close_dest(*this);
    return;
  }
  if (st != pcsbstatus_Connected) return;

  if (!mOutBuf.empty()) {
    long n = mSocket->http_WriteData(mOutBuf.data(), (long)mOutBuf.size());
    if (n > 0) {
      mOutBuf.erase(mOutBuf.begin(), mOutBuf.begin() + n);
      http.activity++;
    }
  }

  // A whole answer takes no more bytes: those behind it are the queued requests'
  // answers, read by their own transfers once this one has ended.
  if (mGotWholeHeader && IsComplete()) return;
  const long allowed = limit_allowance();
  if (allowed <= 0) return;
  const long n = mSocket->ReadData(readChunk, allowed);
  if (n <= 0) {
    // The server closed its side before the whole response arrived: nothing more
    // can come, so the transfer has failed now rather than at the time-out.
    if (n == 0 && mSocket->ReceivedRelease() && !(mGotWholeHeader && IsComplete()) && mFileErr == 0)
      mFileErr = PLAT_NET_CONNRESET;
    if (n < 0) http.activity++;
    return;
  }
  http.activity++;
  if (http.limit_rate > 0) s_tokens -= (double)n;

  if (mGotWholeHeader && mInBuf.empty()) {
    take_body(*this, readChunk, (size_t)n);  // the usual case: straight from the shared buffer
    return;
  }
  mInBuf.insert(mInBuf.end(), readChunk, readChunk + n);
  if (!mGotWholeHeader) {
    parse_header(*this);
    if (!mGotWholeHeader || mFileErr != 0) return;
  }
  take_body(*this, mInBuf.data(), mInBuf.size());
  mInBuf.clear();
}

// ---------------------------------------------------------------- [status]

int down_class::GetStat() {
  if (!mSocket) return 0;
  // The stored state: DoProcessing has just looked at the connection.
  switch (mSocket->mSocketStatus) {
    case pcsbstatus_Connecting: return 1;
    case pcsbstatus_Error: return 2;
    case pcsbstatus_Disconnected: return 3;
    default: break;
  }
  if (!mOutBuf.empty()) return 4;
  return mGotWholeHeader ? 5 : 6;
}

bool down_class::IsDone() { return GetStat() == 3; }
bool down_class::IsComplete() { return mIncomingLength == mReceivedPayload; }
bool down_class::IsErr() {
  if (mFileErr != 0) return true;
  const int s = GetStat();
  return s == 0 || s == 2;
}
int down_class::GetOSErr() {
  if (mFileErr != 0) return mFileErr;
  if (mSocket) return mSocket->GetOSError();
  return 20009;
}

// ---------------------------------------------------------------- [slots]

static void slot_range_alert(int o) {
  if (o >= 0 && o < 6) return;
  __DOVAVI_alert(0, "Too many download objects requested!", "", "", "", t_exit, "http", 232);
}

bool http_parse_server(const std::string& server, http_server* out) {
  http_server r;
  std::string rest = server;
  auto scheme = [&](const char* prefix) {
    const size_t n = strlen(prefix);
    if (rest.size() < n) return false;
    for (size_t i = 0; i < n; i++)
      if (tolower((unsigned char)rest[i]) != prefix[i]) return false;
    rest.erase(0, n);
    return true;
  };
  if (scheme("https://"))
    r.tls = true;
  else
    scheme("http://");
  r.port = r.tls ? 443 : 80;
  r.host = rest;
  const size_t colon = rest.rfind(':');
  if (colon != std::string::npos && colon + 1 < rest.size() && rest.size() - colon - 1 <= 5) {
    long p = 0;
    bool digits = true;
    for (size_t i = colon + 1; i < rest.size(); i++) {
      digits &= rest[i] >= '0' && rest[i] <= '9';
      if (digits) p = p * 10 + (rest[i] - '0');
    }
    if (digits && p >= 1 && p <= 65535) {
      r.host = rest.substr(0, colon);
      r.port = (unsigned short)p;
    }
  }
  r.authority = rest;
  *out = r;
  return !r.host.empty() && r.host.find_first_of("/ \t") == std::string::npos;
}

static void log_http_error(down_class& d, const std::string& server, const std::string& file,
                           const std::string& rel_path) {
  std::string block = "HTTP Error for " + rel_path + "\n";
  block += "   server     =" + server + "\n";
  block += "   file       =" + file + "\n";
  block += "   IsDone     =" + std::to_string(d.IsDone() ? 1 : 0) + "\n";
  block += "   IsComplete =" + std::to_string(d.IsComplete() ? 1 : 0) + "\n";
  block += "   IsErr      =" + std::to_string(d.IsErr() ? 1 : 0) + "\n";
  block += "   GetStat    =" + std::to_string(d.GetStat()) + "\n";
  block += "   GetOSErr   =" + std::to_string(d.GetOSErr()) + "\n";
  block += "   response   =" + d.mResponseName + " (#" + std::to_string(d.mResponseNum) + ")\n";
  if (d.mSocket && !d.mSocket->FailureDetail().empty()) block += "   why        =" + d.mSocket->FailureDetail() + "\n";
  block += "\n";
  UTL_log_repeatable(block);
}

http_class::~http_class() {
  for (down_class*& d : down) {
    delete d;
    d = nullptr;
  }
  net_close_idle();
}

// The requests in flight, kept to start one again on a new connection, and the
// requests queued behind them (net_queue).
static http_request s_pending[6];
static std::deque<http_request> s_queued[6];

// What a connection for `s` is: plain HTTP to the server or the proxy ("host:port"),
// or TLS to the server, directly or through the proxy's tunnel. Only connections
// of the same key can carry each other's requests.
static std::string connection_key(const http_server& s) {
  const std::string target = s.host + ":" + std::to_string(s.port);
  const bool proxy = UseProxy(s.host.c_str(), s.port);
  const std::string via = proxy ? http.ProxyHost + ":" + std::to_string(http.ProxyPort_int) : std::string();
  if (s.tls) return "https://" + target + (proxy ? " via " + via : std::string());
  return proxy ? via : target;
}

// A kept connection to `key` that is still usable, taken out of the pool; null
// when there is none. One the server closed (or that has bytes nobody asked for,
// on the socket or already inside the TLS connection) is closed.
static PCSBSocket* take_idle(const std::string& key) {
  const double now = xtim_seconds();
  for (size_t i = 0; i < http.idle.size();) {
    http_class::idle_conn c = http.idle[i];
    const bool expired = now - c.since > kMaxIdleSeconds;
    if (!expired && c.key != key) {
      i++;
      continue;
    }
    http.idle.erase(http.idle.begin() + (long)i);
    const plat_socket sock = c.socket->mWinSocket;
    const int for_write = 0;
    if (expired || c.socket->HasBuffered() || PLAT_wait_sockets(0, &sock, &for_write, 1)) {
      delete c.socket;
      continue;
    }
    return c.socket;
  }
  return nullptr;
}

static void keep_idle(const std::string& key, PCSBSocket* s) {
  if (http.idle.size() >= kMaxIdle) {
    delete http.idle.front().socket;
    http.idle.erase(http.idle.begin());
  }
  http.idle.push_back({key, s, xtim_seconds()});
}

// The fields of a request (and its server and path with "/" for "\\").
static std::map<std::string, std::string> request_fields(const http_request& r, std::string* server,
                                                         std::string* file) {
  *server = r.server;
  *file = r.file;
  for (char& c : *server)
    if (c == '\\') c = '/';
  for (char& c : *file)
    if (c == '\\') c = '/';
  std::map<std::string, std::string> fields;
  http_server where;
  http_parse_server(*server, &where);
  fields["Host"] = where.authority;
  fields["User-agent"] = http_user_agent();
  fields["Connection"] = r.keep_alive ? "keep-alive" : "close";
  if (r.range_from >= 0)
    fields["Range"] = "bytes=" + std::to_string(r.range_from) + "-" +
                      (r.range_to >= 0 ? std::to_string(r.range_to) : std::string());
  return fields;
}

// A transfer for `r` in slot o: on `kept` (a connection carrying nothing else,
// or one the request already went out on, with `sent`), else on a kept
// connection when `reuse` allows and one is there, else on a new one.
static down_class* make_transfer(int o, const http_request& r, bool reuse, PCSBSocket* kept = nullptr,
                                 bool sent = false) {
  std::string server, file;
  const std::map<std::string, std::string> fields = request_fields(r, &server, &file);
  http_server where;
  http_parse_server(server, &where);
  if (!kept && reuse && r.keep_alive) kept = take_idle(connection_key(where));
  down_class* d = new down_class(where.host.c_str(), where.port, file.c_str(), false, fields, nullptr, 0,
                                 r.local.c_str(), kept, where.tls);
  if (sent) d->mOutBuf.clear();
  d->mKeepAlive = r.keep_alive;
  d->mRangeFrom = r.range_from;
  d->mRangeTo = r.range_to;
  d->mExpectTotal = r.expect_total;
  d->mMaxTotal = r.max_total;
  d->mLocalBase = r.local_base;
  d->mErrorPage = r.error_page;
  http.down[o] = d;
  s_pending[o] = r;
  http.activity++;
  return d;
}

static void start_transfer(int o, const http_request& r, bool reuse) {
  s_queued[o].clear();
  make_transfer(o, r, reuse);
  http.requests_made++;
}

int http_class::net_queue(int o, const http_request& r) {
  slot_range_alert(o);
  if (o < 0 || o >= 6) return 0;
  down_class* d = down[o];
  // Before the running answer's header is in, only on a connection that has
  // already carried a kept answer: the server is known to keep it.
  if (!d || (int)s_queued[o].size() >= kMaxQueued || !d->mKeepAlive || !r.keep_alive || !d->mSocket ||
      !d->mOutBuf.empty() || (!d->mGotWholeHeader && !d->mReused) || d->mExcess || d->mFileErr ||
      d->mSocket->mSocketStatus != pcsbstatus_Connected)
    return 0;
  std::string server, file;
  const std::map<std::string, std::string> fields = request_fields(r, &server, &file);
  http_server where, running;
  http_parse_server(server, &where);
  http_parse_server(s_pending[o].server, &running);
  if (connection_key(where) != connection_key(running)) return 0;
  const std::string req =
      request_text(file.c_str(), false, fields, UseProxy(where.host.c_str(), where.port) && !where.tls, false, 0);
  d->mOutBuf.assign(req.begin(), req.end());
  d->mQueued = true;
  s_queued[o].push_back(r);
  activity++;
  requests_queued++;
  return 1;
}

// Ends slot o's transfer: its result into http.last[o], its connection kept when
// it may carry another request (`reusable`: the answer, a failure's too, was read
// whole), the slot emptied.
static void end_transfer(int o, bool ok, int error, bool reusable) {
  down_class* d = http.down[o];
  http_result& res = http.last[o];
  res = http_result();
  res.status = d->mGotWholeHeader ? d->mResponseNum : 0;
  res.reason = d->mResponseName;
  res.error = error;
  res.offset = d->mWriteOffset;
  res.body = (d->mResponseNum >= 200 && d->mResponseNum <= 299) ? d->mReceivedPayload : 0;
  res.total = d->mResourceTotal;
  res.started_over = d->mStartedOver;
  if (!ok && d->mSocket) res.detail = d->mSocket->FailureDetail();
  PCSBSocket* carry = nullptr;  // the connection, when it may carry another request
  if (reusable && d->mKeepAlive && !d->mExcess && d->mSocket && d->mInBuf.empty() &&
      d->mSocket->mSocketStatus == pcsbstatus_Connected && !d->mSocket->ReceivedRelease()) {
    auto conn = d->mFields.find("Connection");
    if (conn == d->mFields.end() || conn->second.find("close") == std::string::npos) {
      carry = d->mSocket;
      d->mSocket = nullptr;
    }
  }
  std::deque<http_request> queued;
  queued.swap(s_queued[o]);
  http.down[o] = nullptr;
  http.activity++;
  if (carry && !queued.empty() && !ok) {
    // An error answer went before the queued requests' answers: the caller gives
    // them up with it, so the answers behind it have no taker.
    delete carry;
  } else if (carry && !queued.empty()) {
    // The first queued request went out on this connection: its transfer goes on
    // here, with whatever of its answer came behind this body; the others stay
    // queued behind it.
    down_class* next = make_transfer(o, queued.front(), false, carry, true);
    queued.pop_front();
    s_queued[o].swap(queued);
    next->mQueued = !s_queued[o].empty();
    http.requests_made++;
    http.queued_carried++;
    next->mOutBuf.swap(d->mOutBuf);  // what of the queued request has not gone out yet
    next->mInBuf.swap(d->mSurplus);
    if (!next->mInBuf.empty()) {
      parse_header(*next);
      if (next->mGotWholeHeader && next->mFileErr == 0 && !next->mInBuf.empty()) {
        take_body(*next, next->mInBuf.data(), next->mInBuf.size());
        next->mInBuf.clear();
      }
    }
  } else if (carry && !d->mQueued) {
    http_server where;
    http_parse_server(s_pending[o].server, &where);
    keep_idle(connection_key(where), carry);
  } else {
    delete carry;  // a request went out on it whose answer nobody takes
  }
  delete d;
}

int http_class::net_check(int o, const std::string& server, const std::string& file, const std::string& rel_path) {
  http_request r;
  r.server = server;
  r.file = file;
  r.local = rel_path;
  return net_check(o, r);
}

int http_class::net_check(int o, const http_request& r) {
  slot_range_alert(o);
  if (o < 0 || o >= 6) return 2;
  if (!s_net_started) {
    s_net_started = true;
    for (down_class*& d : down) {
      delete d;
      d = nullptr;
    }
    PCSBSocket::StartupNetworking(true);
  }

  if (!down[o]) {
    if (!r.server.empty() && (r.server.back() == '/' || r.server.back() == '\\')) {
      __DOVAVI_alert(0, "net_check error! You have a dirchar at the end of the server name!", "You should not!",
                     "Our convention is that a server name is simply a server name... with no slash!", r.server,
                     t_exit, "http", 247);
      return 2;
    }
    if (r.file.empty() || (r.file[0] != '/' && r.file[0] != '\\')) {
      __DOVAVI_alert(0, "net_check error! You do not have a dirchar at the beginning of the directory name!",
                     "You should!",
                     "Our convention is that a directory name does start with a slash because it must include "
                     "the hard drive,which is a dir char on unix!",
                     r.file, t_exit, "http", 248);
      return 2;
    }
    start_transfer(o, r, true);
  }

  down_class* d = down[o];
  d->DoProcessing();
  // A kept connection the server closed while it was idle fails before any byte
  // of an answer: the request goes again on a new connection.
  if (d->mReused && d->mHeaderBytes == 0 && d->mInBuf.empty() && !d->mGotWholeHeader &&
      (d->IsErr() || d->IsDone())) {
    const http_request again = s_pending[o];
    delete d;
    down[o] = nullptr;
    start_transfer(o, again, false);  // alone: what was queued behind it is lost with the connection
    return 0;
  }
  if (!d->IsDone() && !(d->mGotWholeHeader && d->IsComplete()) && !d->IsErr()) {
    if (xtim.real_time > d->last_read_time + kTimeoutSeconds) {
      end_transfer(o, false, 20019, false);
      return 2;
    }
    return 0;
  }

  close_dest(*d);  // before judging: the body is only complete once it is on disk
  const bool ok = d->mResponseNum >= 200 && d->mResponseNum <= 299 && d->IsComplete() && !d->IsErr();
  if (!ok) log_http_error(*d, s_pending[o].server, s_pending[o].file, s_pending[o].local);
  int error = ok ? 0 : d->GetOSErr();
  if (!ok && error == 0) error = d->IsComplete() ? 0 : PLAT_NET_CONNRESET;
  // An error page read to its end leaves the connection fit for the next request.
  end_transfer(o, ok, error, ok || (d->mGotWholeHeader && d->IsComplete() && !d->IsErr()));
  return ok ? 1 : 2;
}

int http_class::net_abandon(int o) {
  slot_range_alert(o);
  if (o < 0 || o >= 6 || !down[o]) return 0;
  s_queued[o].clear();
  delete down[o];
  down[o] = nullptr;
  activity++;
  return 1;
}

void http_class::net_close_idle() {
  for (idle_conn& c : idle) delete c.socket;
  idle.clear();
}

int http_class::net_wake_sockets(unsigned int* sockets, int* for_write, int max) {
  const bool limited = net_limit_delay() > 0;
  int n = 0;
  for (int o = 0; o < 6; o++) {
    down_class* t = down[o];
    if (!t) continue;
    const int stat = t->GetStat();
    if (stat == 0 || stat == 2 || stat == 3 || t->mFileErr != 0 || t->mSocket->HasBuffered()) return -1;
    const int w = (stat == 1 && t->mSocket->WaitsToSend()) || stat == 4;
    if (n >= max || (limited && !w)) continue;
    sockets[n] = t->mSocket->mWinSocket;
    for_write[n] = w;
    n++;
  }
  return n;
}
