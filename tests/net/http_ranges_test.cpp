// The HTTP client's requests that go beyond one plain GET, against the scripted
// server: kept connections, byte ranges into a partial file, caps on what a server
// may send, and the download-rate limit on the stepped clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include "net/http.h"
#include "net_test_util.h"
#include "support/script_server.h"

namespace {

std::string request_bytes(const std::string& target, const std::string& host, const std::string& connection,
                          const std::string& range = "") {
  return "GET " + target + " HTTP/1.1\r\nConnection: " + connection + "\r\nHost: " + host + "\r\n" +
         (range.empty() ? "" : "Range: bytes=" + range + "\r\n") + "User-agent: Installer-IBM/a-17\r\n\r\n";
}

std::string ok(const std::string& body, const std::string& extra = "") {
  return "HTTP/1.1 200 OK\r\n" + extra + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string partial(const std::string& body, long first, long total) {
  return "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(first) + "-" +
         std::to_string(first + (long)body.size() - 1) + "/" + std::to_string(total) +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class HttpKeepAlive : public NetTest {
 protected:
  http_request get(const ScriptServer& srv, const std::string& file, const std::string& local) {
    http_request r;
    r.server = srv.host();
    r.file = file;
    r.local = local;
    r.keep_alive = true;
    return r;
  }
};

TEST_F(HttpKeepAlive, NextRequestGoesOverTheSameConnection) {
  ScriptServer srv;
  srv.add_connection({step_send(ok("one")), step_read_request(), step_send(ok("two")), step_hold()});
  const int made = http.connections_made;
  EXPECT_EQ(1, run(2, get(srv, "/a b", dir / "1")));
  EXPECT_EQ(1, http.net_idle_count());
  EXPECT_EQ(1, run(3, get(srv, "/b", dir / "2")));  // any slot may take it
  EXPECT_EQ(1, srv.connections());
  EXPECT_EQ(made + 1, http.connections_made);
  EXPECT_EQ(request_bytes("/a%20b", srv.host(), "keep-alive") + request_bytes("/b", srv.host(), "keep-alive"),
            srv.request(0));
  EXPECT_EQ("one", read_file(dir / "1"));
  EXPECT_EQ("two", read_file(dir / "2"));
  EXPECT_EQ(0, http.last[3].error);
}

TEST_F(HttpKeepAlive, ConnectionsThatCannotCarryAnotherRequestAreNotKept) {
  const struct {
    const char* name;
    std::string response;
  } cases[] = {
      {"the server says close", ok("x", "Connection: close\r\n")},
      {"an HTTP/1.0 server", "HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nx"},
      {"bytes after the body", ok("x") + "garbage"},
  };
  for (const auto& c : cases) {
    ScriptServer srv;
    srv.add_connection({step_send(c.response), step_hold()});
    run(2, get(srv, "/f", dir / "out"));
    EXPECT_EQ(0, http.net_idle_count()) << c.name;
  }
  ScriptServer srv;  // nor one whose request did not ask to keep it
  srv.add_connection({step_send(ok("x")), step_hold()});
  EXPECT_EQ(1, run(2, srv.host(), "/f", dir / "out"));
  EXPECT_EQ(0, http.net_idle_count());
  // An error answer read to its end is a failure, but its connection is as good
  // as any: a mirror without some file keeps serving the others on it.
  ScriptServer missing;
  missing.add_connection({step_send("HTTP/1.1 404 Not Found\r\nContent-Length: 1\r\n\r\nx"), step_hold()});
  EXPECT_EQ(2, run(2, get(missing, "/f", dir / "out")));
  EXPECT_EQ(1, http.net_idle_count());
}

TEST_F(HttpKeepAlive, ConnectionClosedByTheServerIsReplacedUnnoticed) {
  ScriptServer srv;
  // The server reads the second request and closes without an answer, as one
  // does whose idle time-out struck just then.
  srv.add_connection({step_send(ok("one")), step_read_request(), step_close(), step_hold()});
  srv.add_connection({step_send(ok("two")), step_hold()});
  EXPECT_EQ(1, run(2, get(srv, "/a", dir / "1")));
  EXPECT_EQ(1, run(2, get(srv, "/b", dir / "2")));
  EXPECT_EQ("two", read_file(dir / "2"));
  EXPECT_EQ(2, srv.connections());
  EXPECT_EQ(request_bytes("/b", srv.host(), "keep-alive"), srv.request(1));
  EXPECT_EQ("", log_text()) << "the lost request is no failure";
}

TEST_F(HttpKeepAlive, KeptConnectionAlreadyClosedIsNotUsed) {
  ScriptServer srv;
  srv.add_connection({step_send(ok("one")), step_close(), step_hold()});
  srv.add_connection({step_send(ok("two")), step_hold()});
  EXPECT_EQ(1, run(2, get(srv, "/a", dir / "1")));
  ASSERT_TRUE(srv.wait_steps(0, 2));
  EXPECT_EQ(1, run(2, get(srv, "/b", dir / "2")));
  EXPECT_EQ("one", read_file(dir / "1"));
  EXPECT_EQ("two", read_file(dir / "2"));
  EXPECT_EQ(2, srv.connections());
  EXPECT_EQ(request_bytes("/a", srv.host(), "keep-alive"), srv.request(0)) << "nothing more went over the closed one";
}

TEST_F(HttpKeepAlive, QueuedRequestsAnswerFollowsWithoutARoundTrip) {
  ScriptServer srv;
  // The first answer's header, then (once the second request is in) the rest of
  // its body and the whole second answer in one send: the bytes past the first
  // body belong to the second transfer.
  srv.add_connection({step_send("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nfir"), step_read_request(),
                      step_send("st!" + ok("second")), step_hold()});
  const http_request first = get(srv, "/1", dir / "1"), second = get(srv, "/2", dir / "2"),
                     third = get(srv, "/3", dir / "3");
  EXPECT_EQ(0, http.net_queue(2, first)) << "nothing runs in the slot yet";
  for (int i = 0; i < 2000 && !(http.down[2] && http.down[2]->mGotWholeHeader); i++) {
    ASSERT_EQ(0, http.net_check(2, first));
    if (http.down[2]->mOutBuf.empty()) wait_fd_readable(http.down[2]->mSocket->mWinSocket, 5);
  }
  ASSERT_TRUE(http.down[2]->mGotWholeHeader);
  http_request elsewhere = get(srv, "/x", dir / "x");
  elsewhere.server = "127.0.0.1:1";
  EXPECT_EQ(0, http.net_queue(2, elsewhere)) << "only to the same server";
  ASSERT_EQ(1, http.net_queue(2, second));
  EXPECT_EQ(0, http.net_queue(2, third)) << "only once the one before it has gone out";
  EXPECT_EQ(1, run(2, first));
  EXPECT_EQ("first!", read_file(dir / "1"));
  ASSERT_NE(nullptr, http.down[2]) << "the queued request's transfer is in the slot";
  EXPECT_EQ(1, run(2, second));
  EXPECT_EQ("second", read_file(dir / "2"));
  EXPECT_EQ(request_bytes("/1", srv.host(), "keep-alive") + request_bytes("/2", srv.host(), "keep-alive"),
            srv.request(0));
  EXPECT_EQ(1, srv.connections());
}

// On a connection that has carried a kept answer the next requests may go out
// before any byte of the running answer (small answers arrive within a round
// trip), several deep; an error answer ahead of queued requests ends them all,
// and the connection whose next answers nobody takes is closed.
TEST_F(HttpKeepAlive, OnAKeptConnectionTheNextRequestGoesOutBeforeTheAnswer) {
  ScriptServer srv;
  srv.add_connection({step_gate(), step_send(ok("one")), step_gate(), step_read_request(),
                      step_send(ok("two") + ok("three") + ok("four")),
                      step_gate(), step_read_request(),
                      step_send("HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope" + ok("six")),
                      step_hold()});
  const http_request first = get(srv, "/1", dir / "1");
  // Sends `r` on slot 2 until its request is out; no answer can come before the gate.
  auto send_only = [&](const http_request& r) {
    for (int i = 0; i < 2000; i++) {
      ASSERT_EQ(0, http.net_check(2, r));
      if (http.down[2]->mSocket && http.down[2]->mOutBuf.empty()) return;
      usleep(1000);
    }
    FAIL() << "the request did not go out";
  };
  send_only(first);
  EXPECT_EQ(0, http.net_queue(2, get(srv, "/x", dir / "x"))) << "a new connection: its server is not known yet";
  srv.release();
  ASSERT_EQ(1, run(2, first));
  ASSERT_EQ(1, http.net_idle_count());

  const http_request second = get(srv, "/2", dir / "2"), third = get(srv, "/3", dir / "3"),
                     fourth = get(srv, "/4", dir / "4");
  send_only(second);
  ASSERT_FALSE(http.down[2]->mGotWholeHeader);
  ASSERT_EQ(1, http.net_queue(2, third));
  send_only(second);  // the queued request goes out with the running one's steps
  ASSERT_EQ(1, http.net_queue(2, fourth));
  srv.release();
  EXPECT_EQ(1, run(2, second));
  ASSERT_NE(nullptr, http.down[2]) << "the first queued request's transfer is in the slot";
  EXPECT_EQ(1, run(2, third));
  ASSERT_NE(nullptr, http.down[2]) << "and the next behind it";
  EXPECT_EQ(1, run(2, fourth));
  EXPECT_EQ("two", read_file(dir / "2"));
  EXPECT_EQ("three", read_file(dir / "3"));
  EXPECT_EQ("four", read_file(dir / "4"));

  const http_request fifth = get(srv, "/5", dir / "5"), sixth = get(srv, "/6", dir / "6");
  send_only(fifth);
  ASSERT_EQ(1, http.net_queue(2, sixth));
  srv.release();
  EXPECT_EQ(2, run(2, fifth));
  EXPECT_EQ(404, http.last[2].status);
  EXPECT_EQ(nullptr, http.down[2]) << "the queued request ends with the error";
  EXPECT_EQ(0, http.net_idle_count()) << "the answer behind it has no taker";
  EXPECT_EQ(1, srv.connections());
}

// Requests with a range, into a local file that holds "hello" (or ten x's for a
// piece in the middle); every case says what the file holds afterwards.
TEST_F(HttpKeepAlive, RangesAndCaps) {
  const struct {
    const char* name;
    std::string before;       // the local file before the request
    long from, to, expect_total, max_total;
    std::string range;        // as it must appear in the request ("" none)
    std::string response;
    int result;
    std::string after;        // the local file afterwards
    int error;                // http.last[2].error
  } cases[] = {
      {"resume", "hello", 5, -1, 11, 100, "5-", partial(" world", 5, 11), 1, "hello world", 0},
      {"resume of unknown total", "hello", 5, -1, -1, 100, "5-", partial(" world", 5, 11), 1, "hello world", 0},
      {"a piece in the middle", "xxxxxxxxxx", 3, 5, 10, 100, "3-5", partial("abc", 3, 10), 1, "xxxabcxxxx", 0},
      {"the last piece is shorter than asked", "xxxxxxxxxx", 8, 11, -1, 100, "8-11", partial("ab", 8, 10), 1,
       "xxxxxxxxab", 0},
      {"a whole file to an open range starts over", "hello", 5, -1, 11, 100, "5-", ok("HELLO WORLD"), 1,
       "HELLO WORLD", 0},
      {"a part from elsewhere", "hello", 5, -1, 11, 100, "5-", partial(" world", 4, 11), 2, "hello", 20016},
      {"a part of another total", "hello", 5, -1, 11, 100, "5-", partial(" world", 5, 12), 2, "hello", 20016},
      {"a part longer than its range", "hello", 5, -1, 11, 100, "5-",
       "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 5-10/11\r\nContent-Length: 7\r\n\r\n world!", 2,
       "hello", 20016},
      {"no range in the answer", "hello", 5, -1, 11, 100, "5-",
       "HTTP/1.1 206 Partial Content\r\nContent-Length: 6\r\n\r\n world", 2, "hello", 20016},
      {"a whole file to a piece", "xxxxxxxxxx", 3, 5, 10, 100, "3-5", ok("0123456789"), 2, "xxxxxxxxxx", 20017},
      {"an error page keeps the partial file", "hello", 5, -1, 11, 100, "5-",
       "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 4\r\n\r\nnope", 2, "hello", 0},
      {"a length above the cap", "", -1, -1, -1, 1000, "",
       "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\nendless", 2, "", 20018},
      {"a total above the cap", "hello", 5, -1, -1, 10, "5-", partial(" world", 5, 11), 2, "hello", 20018},
      {"no length", "", -1, -1, -1, 1000, "", "HTTP/1.1 200 OK\r\n\r\nendless data", 2, "", 20015},
  };
  for (const auto& c : cases) {
    ScriptServer srv;
    srv.add_connection({step_send(c.response), step_hold()});
    const std::string out = dir / "part";
    remove(out.c_str());
    if (!c.before.empty()) write_file(out, c.before);
    http_request r = get(srv, "/f.zip", out);
    r.range_from = c.from;
    r.range_to = c.to;
    r.expect_total = c.expect_total;
    r.max_total = c.max_total;
    EXPECT_EQ(c.result, run(2, r)) << c.name << ": at once, without the clock";
    EXPECT_EQ(request_bytes("/f.zip", srv.host(), "keep-alive", c.range), srv.request(0)) << c.name;
    EXPECT_EQ(c.after, read_file(out)) << c.name;
    EXPECT_EQ(c.error, http.last[2].error) << c.name;
    if (c.result == 1) {
      const bool whole = c.response.compare(9, 3, "200") == 0;
      EXPECT_EQ(whole, http.last[2].started_over) << c.name;
      EXPECT_EQ(whole ? 0 : c.from, http.last[2].offset) << c.name;
      EXPECT_EQ((long long)(c.response.size() - c.response.find("\r\n\r\n") - 4), http.last[2].body) << c.name;
    }
    http.net_close_idle();
  }
}

TEST_F(HttpKeepAlive, RateLimitHoldsBytesBackUntilTheClockMoves) {
  const std::string body = random_bytes(200000, 9);
  ScriptServer srv;
  srv.add_connection({step_send(ok(body)), step_hold()});
  http.limit_rate = 100000;  // bytes per second
  const std::string out = dir / "limited";
  http_request r = get(srv, "/f", out);
  ASSERT_EQ(0, http.net_check(2, r));
  int64_t got = 0;
  for (int second = 1; second <= 3; second++) {
    // However often it is called, the client takes no more than the bucket holds.
    for (int i = 0; i < 400; i++) {
      ASSERT_EQ(0, http.net_check(2, r));
      if (http.down[2]->mOutBuf.empty()) wait_fd_readable(http.down[2]->mSocket->mWinSocket, 2);
    }
    const int64_t now = http.down[2]->mReceivedPayload;
    EXPECT_LE(now - got, 16384) << "second " << second << ": at most what the bucket holds";
    EXPECT_GT(now, got) << "second " << second;
    EXPECT_GT(http.net_limit_delay(), 0);
    got = now;
    step_clock(1.0);
    EXPECT_EQ(0, http.net_limit_delay()) << "a second later bytes may come again";
  }
  http.limit_rate = 0;
  EXPECT_EQ(1, run(2, r));
  EXPECT_EQ(body, read_file(out));
}

}  // namespace
