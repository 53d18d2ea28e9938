// The nginx configuration the test servers run with: one server on a loopback
// port serving a folder, its files and logs in a folder of its own, a probe page
// that answers a token so that a test knows it reached its own server. A TLS
// server also listens in plain HTTP on a second port, for that probe.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

inline const char kProbePath[] = "/.vantrel-fixture-probe";

// A string for the nginx configuration, in double quotes.
inline std::string conf_quote(const std::string& s) {
  std::string q = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') q += '\\';
    q += c;
  }
  return q + "\"";
}

// The certificate and key of a TLS server (PEM files); both empty for plain HTTP.
struct nginx_tls {
  std::string cert, key;
};

inline std::string make_conf(const std::string& dir, const std::string& root, int port, long limit_rate,
                             const std::string& token, const nginx_tls& tls = nginx_tls(), int probe_port = 0) {
  std::string c;
  c += "daemon off;\nmaster_process off;\nworker_processes 1;\n";
  c += "pid " + conf_quote(dir + "nginx.pid") + ";\n";
  c += "error_log " + conf_quote(dir + "error.log") + " warn;\n";
  c += "events { worker_connections 512; }\n";
  c += "http {\n";
  // The usual combined format, then the connection, its request count and the
  // range asked for: tests read kept connections and resumed transfers there.
  c += "  log_format vantrel '$remote_addr - $remote_user [$time_local] \"$request\" $status $body_bytes_sent "
       "\"$http_referer\" \"$http_user_agent\" conn=$connection req=$connection_requests range=\"$http_range\"';\n";
  c += "  access_log " + conf_quote(dir + "access.log") + " vantrel;\n";
  const char* temps[] = {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"};
  for (const char* t : temps) c += std::string("  ") + t + "_temp_path " + conf_quote(dir + t) + ";\n";
  c += "  default_type application/octet-stream;\n";
  c += "  sendfile on;\n  tcp_nopush on;\n  keepalive_timeout 5;\n";
  c += "  server {\n";
  c += "    listen 127.0.0.1:" + std::to_string(port) + (tls.cert.empty() ? "" : " ssl") + ";\n";
  if (!tls.cert.empty()) {
    c += "    listen 127.0.0.1:" + std::to_string(probe_port) + ";\n";
    c += "    ssl_certificate " + conf_quote(tls.cert) + ";\n";
    c += "    ssl_certificate_key " + conf_quote(tls.key) + ";\n";
    c += "    ssl_protocols TLSv1.2 TLSv1.3;\n";
  }
  c += "    server_name localhost;\n";
  c += "    root " + conf_quote(root) + ";\n";
  c += "    autoindex off;\n";
  if (limit_rate > 0) c += "    limit_rate " + std::to_string(limit_rate) + ";\n";
  c += "    location = " + std::string(kProbePath) + " { return 200 " + conf_quote(token) + "; }\n";
  c += "  }\n}\n";
  return c;
}

// One line of the access log the configuration above writes.
struct nginx_access {
  std::string request;    // "GET /path HTTP/1.1"
  int status = 0;
  long long bytes = 0;    // body bytes sent
  long long conn = 0;     // the connection's number
  int nth = 0;            // the request's number on its connection (1 for the first)
  std::string range;      // the Range field asked for; "-" for none
};

// The lines of an access log, in order; lines of another form are skipped.
inline std::vector<nginx_access> parse_access_log(const std::string& text) {
  std::vector<nginx_access> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    const std::string line = text.substr(pos, eol - pos);
    pos = eol + 1;
    const size_t q1 = line.find('"'), q2 = q1 == std::string::npos ? q1 : line.find('"', q1 + 1);
    const size_t c = line.find(" conn="), r = line.find(" req="), g = line.find(" range=\"");
    if (q2 == std::string::npos || c == std::string::npos || r == std::string::npos || g == std::string::npos)
      continue;
    nginx_access a;
    a.request = line.substr(q1 + 1, q2 - q1 - 1);
    sscanf(line.c_str() + q2 + 1, "%d %lld", &a.status, &a.bytes);
    a.conn = atoll(line.c_str() + c + 6);
    a.nth = atoi(line.c_str() + r + 5);
    a.range = line.substr(g + 8, line.size() - g - 9);
    out.push_back(a);
  }
  return out;
}
