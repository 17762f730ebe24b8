// urllib.request and urllib.error through vorara-run against tests/peers/http_peer.py on
// 127.0.0.1 (plain and TLS with a certificate made for the test).
#include <cstdlib>
#include <filesystem>

#include "net_run.h"

namespace net_test {
namespace {

// Built from the source directory macro, so the peer is found whatever directory the tests are
// started in.
const std::string kPeer = std::string(TOLVA_SOURCE_DIR) + "/tests/peers/http_peer.py";

// The peer's first output line is its port number, pasted here into `base`; callers assert that it
// is not empty, or the URL would have no port. count() is itself a request and so moves the number
// it reads. err() returns None when nothing is raised, which caught2 turns into ('NoneType',
// 'None'), so a call that wrongly succeeds shows up as a mismatch.
std::string prelude_for(const Peer& peer) {
  return "import urllib.request as r\n"
         "import urllib.error\n"
         "base = 'http://127.0.0.1:" +
         peer.first_line() +
         "'\n"
         "def body(req, data=None):\n"
         "    return r.urlopen(req, data).read().decode()\n"
         "def count():\n"
         "    return int(body(base + '/count'))\n"
         "def err(f, *a):\n"
         "    try:\n"
         "        f(*a)\n"
         "    except Exception as e:\n"
         "        return e\n"
         "def caught2(f):\n"
         "    e = err(f)\n"
         "    return (type(e).__name__, str(e))\n";
}

TEST(UrlopenExchange, MethodsHeadersAndBodiesAsSent) {
  Peer peer({"python3", kPeer});
  ASSERT_FALSE(peer.first_line().empty());
  // The echo page returns the request as the peer received it, so the filters drop lines such as
  // Host, which holds the varying port. Empty data b'' still makes a POST with length 0; the
  // presence of data decides, not its size. Header names are sent with a capital first letter and
  // the rest in lower case, so 'x-api-KEY' arrives as 'X-api-key', and a given 'user-agent'
  // replaces the default. Data passed to urlopen applies to that call alone: after b'bcd', the
  // same Request sends its own b'a' again.
  expect_cases(prelude_for(peer),
               {
                   {"[l for l in body(base + '/echo').splitlines() if not l.startswith(('H Host', 'H Accept'))]",
                    "['METHOD GET', 'H User-Agent: Python-urllib/3.12', 'BODY 0']"},
                   {"[l for l in body(base + '/echo', b'').splitlines() if l.startswith(('METHOD', 'H Content', 'BODY'))]",
                    "['METHOD POST', 'H Content-Type: application/x-www-form-urlencoded', 'H Content-Length: 0', 'BODY 0']"},
                   // The method goes out exactly as written, lower case included.
                   {"body(r.Request(base + '/echo', b'xy', method='put')).split('\\n')[0]", "METHOD put"},
                   {"body(r.Request(base + '/echo', b'xy', method='put')).endswith('BODY 2\\nxy')", "True"},
                   {"[l for l in body(r.Request(base + '/echo', headers={'user-agent': 'me', 'x-api-KEY': 'k', "
                    "'content-type': 'text/plain'}, data=b'z')).splitlines() if l.startswith(('H User', 'H X', 'H Content-t'))]",
                    "['H User-agent: me', 'H X-api-key: k', 'H Content-type: text/plain']"},
                   {"(lambda q: (body(q, b'bcd').endswith('BODY 3\\nbcd'), q.get_method(), body(q).endswith('BODY 1\\na')))"
                    "(r.Request(base + '/echo', b'a'))",
                    "(True, 'POST', True)"},
                   {"'Expect' in body(base + '/echo', b'x' * 5000)", "False"},
               });
}

TEST(UrlopenExchange, ResponsesAreBufferedWhole) {
  Peer peer({"python3", kPeer});
  ASSERT_FALSE(peer.first_line().empty());
  // Three responses are opened before any is read, which works because each body is already in
  // memory. getheader ignores case and joins repeated headers as 'a, b', while info() gives the
  // last value, 'b'. The reads of `st` share one position: of the ten bytes in 'status 200',
  // read(3) takes 'sta' and leaves length 7, read(0) and read(-1) take nothing, and read() takes
  // the remaining seven. readline(5) returns the whole Host line, whatever the limit.
  expect_cases(prelude_for(peer) +
                   "c = r.urlopen(base + '/cookies')\n"
                   "b = r.urlopen(base + '/bare')\n"
                   "st = r.urlopen(base + '/status/200')\n",
               {
                   {"(c.getheader('set-cookie'), c.getheader('SET-COOKIE', 0), c.getheader('nope'), c.getheader('nope', 5))",
                    "('a, b', 'a, b', None, 5)"},
                   {"([h for h in c.getheaders() if h[0] == 'Set-Cookie'], c.info()['Set-Cookie'])",
                    "([('Set-Cookie', 'a'), ('Set-Cookie', 'b')], 'b')"},
                   {"(b.status, b.reason, b.getheader('x-empty'), b.read())", "(200, '', '', b'ok')"},
                   {"(st.status, st.code, st.reason, st.msg, st.getcode(), st.geturl() == base + '/status/200', repr(st))",
                    "(200, 200, 'OK', 'OK', 200, True, '<http.client.HTTPResponse object>')"},
                   {"(st.read(3), st.length, st.read(0), st.read(-1), st.read(), st.read(), st.length)",
                    "(b'sta', 7, b'', b'', b'tus 200', b'', 0)"},
                   {"st.read(2**64)", "OverflowError: amt 太大"},
                   {"st.getheader(3)", "TypeError: name 要是 str 或 bytes，不是 int"},
                   {"(lambda x: (x.readline(), x.readline(5)))(r.urlopen(base + '/echo'))",
                    "(b'METHOD GET\\n', b'H Host: 127.0.0.1:" + peer.first_line() + "\\n')"},
               });
}

TEST(UrlopenExchange, LoopbackNeverGoesThroughAProxy) {
  Peer peer({"python3", kPeer});
  ASSERT_FALSE(peer.first_line().empty());
  // A proxy that refuses every connection: a loopback request that used it would fail.
  expect_cases(prelude_for(peer),
               {
                   {"body(base + '/status/200')", "status 200"},
                   {"body('http://localhost:" + peer.first_line() + "/status/201')", "status 201"},
               },
               {"http_proxy=http://127.0.0.1:1", "HTTPS_PROXY=http://127.0.0.1:1", "no_proxy="});
}

TEST(UrlopenExchange, CloseAndWith) {
  Peer peer({"python3", kPeer});
  ASSERT_FALSE(peer.first_line().empty());
  // print evaluates its arguments from left to right, so one line shows the state before and after
  // close(). Reading goes on after closing, from where it stopped: 'st' and then 'atus 201' make
  // up the buffered 'status 201'. In the second part the KeyError carries the status 202 out of
  // the block, and y.closed shows that the block closed the response on the way.
  const tolva_test::ProgramResult res = run_script(prelude_for(peer) +
                                                   "x = r.urlopen(base + '/status/201')\n"
                                                   "print(x.closed, x.read(2), x.close(), x.closed, x.read())\n"
                                                   "try:\n"
                                                   "    with r.urlopen(base + '/status/202') as y:\n"
                                                   "        raise KeyError(y.status)\n"
                                                   "except KeyError as k:\n"
                                                   "    print(k, y.closed)\n");
  EXPECT_EQ(res.out, "False b'st' None True b'atus 201'\n202 True\n") << res.err;
}

TEST(UrlopenErrors, StatusesTransportAndArguments) {
  Peer peer({"python3", kPeer});
  ASSERT_FALSE(peer.first_line().empty());
  // Declared in the test body so that the port keeps refusing connections until the cases have
  // run.
  const HeldPort refusing;
  // caught() handles URLError and its subclasses; other exceptions go on to the handler that
  // expect_cases wraps around each expression. The attribute filter gives tuples of different
  // length: an HTTPError yields five items, with reason, code and status, and a plain URLError
  // three, as it has a reason but no code.
  const std::string closed =
      "closed = 'http://127.0.0.1:" + std::to_string(refusing.port()) + "/'\n"
      "def caught(f, *a):\n"
      "    try:\n"
      "        f(*a)\n"
      "    except urllib.error.URLError as e:\n"
      "        return (type(e).__name__, repr(e)) + tuple(getattr(e, n) for n in ('reason', 'code', 'status') if hasattr(e, n))\n";
  // In the counting cases count() runs first to give `n`, then the bad request is tried, then
  // count() runs again: if `n` is 4, the second call reads 5 and the difference is 1, whereas a
  // request that got through would make it 2. Mind the escapes: \\r in this source is a carriage
  // return in the script, while the expected text has doubled backslashes because the method is
  // quoted once in the message and again by the tuple's repr.
  expect_cases(prelude_for(peer) + closed,
               {
                   {"caught(r.urlopen, base + '/status/404')",
                    "('HTTPError', \"urllib.error.HTTPError('HTTP Error 404: Not Found')\", 'Not Found', 404, 404)"},
                   {"caught(r.urlopen, base + '/status/500')[2:]", "('Internal Server Error', 500, 500)"},
                   {"(lambda e: (e.url == base + '/status/404', str(e), isinstance(e, OSError)))(err(r.urlopen, base + '/status/404'))",
                    "(True, 'HTTP Error 404: Not Found', True)"},
                   {"caught(r.urlopen, closed)",
                    "('URLError', \"urllib.error.URLError('<urlopen error 发送：连不上 127.0.0.1>')\", '发送：连不上 127.0.0.1')"},
                   {"caught(r.urlopen, 'ftp://h/x')",
                    "('URLError', \"urllib.error.URLError('<urlopen error unknown url type: ftp>')\", 'unknown url type: ftp')"},
                   {"r.urlopen(base.replace('http', 'HTTP') + '/status/200').status", "200"},
                   {"r.urlopen('127.0.0.1/x')", "ValueError: unknown url type: '127.0.0.1/x'"},
                   {"r.urlopen(base + '/echo', 'text')",
                    "TypeError: POST data should be bytes, an iterable of bytes, or a file object. It cannot be of type str."},
                   {"r.urlopen(base + '/echo', timeout='x')", "TypeError: must be real number, not str（timeout）"},
                   {"r.urlopen(5)", "TypeError: url 要是 str 或 bytes，不是 int"},
                   // Refused before anything reaches the peer: the count moves by the count request only.
                   {"(lambda n: (caught2(lambda: r.urlopen(r.Request(base + '/echo', headers={'X': 'a\\rb'}))), count() - n))(count())",
                    "(('ValueError', 'header 里不能有回车或换行：X'), 1)"},
                   {"(lambda n: (caught2(lambda: r.urlopen(r.Request(base + '/echo', method='GET / HTTP/1.1\\r\\nX: y'))), "
                    "count() - n))(count())",
                    "(('ValueError', \"HTTP 方法名不合法：'GET / HTTP/1.1\\\\r\\\\nX: y'\"), 1)"},
                   {"(lambda n: (caught2(lambda: r.urlopen(base + '/echo x')), count() - n))(count())",
                    "(('URLError', '<urlopen error 地址“http://127.0.0.1:" + peer.first_line() +
                        "/echo x”写得不对（要写成 https://…）>'), 1)"},
               });
}

// The connection itself succeeds, since a bound socket listens and the kernel completes the
// handshake, so it is the wait for an answer that expires. The lower limit of 0.9 s would catch a
// time-out of 0.2 s taken literally; the upper limit of 5 s leaves room for a slow machine.
TEST(UrlopenErrors, ASilentServerRunsOutOfTheWholeSecond) {
  // 0.2 s rounds up to one second; the listener never answers, so the wait ends before any
  // response byte.
  const tolva_test::ProgramResult res = run_script(
      "import socket, time, urllib.request as r\n"
      "s = socket.socket()\n"
      "s.bind(('127.0.0.1', 0))\n"
      "t = time.monotonic()\n"
      "try:\n"
      "    r.urlopen('http://127.0.0.1:%d/' % s.getsockname()[1], timeout=0.2)\n"
      "except OSError as e:\n"
      "    print(e.reason, 0.9 < time.monotonic() - t < 5)\n");
  EXPECT_EQ(res.out, "发送：等 127.0.0.1 回答超时 True\n") << res.err;
}

// A self-signed certificate for 127.0.0.1, made for the test run.
class Tls : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, not a pointer to a literal, because mkdtemp replaces the X characters in
    // place.
    char tmpl[] = "/tmp/tolva-tls-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // Stored before openssl runs, so TearDown removes the directory even when making the
    // certificate fails.
    dir_ = tmpl;
    // The address is given as a subjectAltName of type IP because clients match an IP address
    // against that field; the common name alone may not be enough. -nodes leaves the key without a
    // passphrase, so the peer can load it with nobody to type one.
    const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                            "-addext subjectAltName=IP:127.0.0.1 -keyout " + dir_ + "/key.pem -out " + dir_ +
                            "/cert.pem >/dev/null 2>&1";
    // openssl's output is discarded, so a missing program or an unsupported option shows up here
    // as a non-zero status without further text.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string cert() const { return dir_ + "/cert.pem"; }
  std::string key() const { return dir_ + "/key.pem"; }
  std::string dir_;
};

TEST_F(Tls, CertificatesAreCheckedAndHttpsNeverRedirectsToHttp) {
  Peer plain({"python3", kPeer});
  // The peers are locals of the test body, so they are destroyed before TearDown deletes the key
  // and certificate.
  Peer secure({"python3", kPeer, "--tls", cert(), key()});
  ASSERT_FALSE(plain.first_line().empty());
  ASSERT_FALSE(secure.first_line().empty());
  // The quotes are part of the string, because it is pasted into the script as a Python literal.
  const std::string https = "'https://127.0.0.1:" + secure.first_line() + "'";
  const std::string http = "'http://127.0.0.1:" + plain.first_line() + "'";
  // The two calls below share this prelude but need separate processes, since the trusted store is
  // chosen by an environment variable. reason() returns None if the request succeeds, so an
  // accepted unknown certificate fails the first call. A redirect from https to http is not
  // followed and is no error: the 302 comes back with its own body. One that stays on https is
  // followed, although geturl() keeps the first address. The 307 case shows that a request with
  // data is followed from http to http.
  const std::string prelude = "import urllib.request as r\nhttps = " + https + "\nhttp = " + http +
                              "\n"
                              "def reason(u):\n"
                              "    try:\n"
                              "        r.urlopen(u)\n"
                              "    except OSError as e:\n"
                              "        return e.reason\n";
  // Unknown issuer: refused.
  expect_cases(prelude, {{"reason(https + '/status/200')", "发送：和 127.0.0.1 的安全连接失败（证书）"}},
               {"SSL_CERT_FILE="});
  // The test's certificate as the trusted store.
  expect_cases(prelude,
               {
                   {"r.urlopen(https + '/status/200').read()", "b'status 200'"},
                   {"(lambda x: (x.status, x.getheader('location') == http + '/echo', x.read()))"
                    "(r.urlopen(https + '/redirect?to=' + http + '/echo'))",
                    "(302, True, b'moved')"},
                   {"(lambda x: (x.status, x.read().startswith(b'METHOD GET'), x.geturl() == https + '/redirect?to=/echo'))"
                    "(r.urlopen(https + '/redirect?to=/echo'))",
                    "(200, True, True)"},
                   {"(lambda x: (x.status, x.read()))(r.urlopen(http + '/redirect?code=307&to=' + http + '/status/201', b'p'))",
                    "(201, b'status 201')"},
               },
               {"SSL_CERT_FILE=" + cert()});
}

TEST(UrlRequest, ObjectsWithoutTraffic) {
  // The host 'h' is never looked up, since building a Request sends nothing. Header names are
  // compared without case, so adding 'ACCEPT' replaces the value stored under 'accept'; that case
  // must come after the one that expects '1', the number 1 turned into text. get_method() derives
  // GET or POST from the data while `method` stays None unless given. A method passed as bytes
  // becomes a str and keeps its lower case.
  expect_cases(
      "import urllib.request as r\n"
      "q = r.Request('http://h:8/p?x', headers={'accept': 1, 'x-api-KEY': 'k'})\n",
      {
          {"(q.get_method(), q.full_url, q.type, q.host, q.method, q.get_full_url(), repr(q))",
           "('GET', 'http://h:8/p?x', 'http', 'h:8', None, 'http://h:8/p?x', '<urllib.request.Request object>')"},
          {"(q.has_header('X-API-key'), q.get_header('ACCEPT'), q.get_header('no'), q.get_header('no', 7))",
           "(True, '1', None, 7)"},
          {"(q.add_header('ACCEPT', 'text'), q.get_header('accept'), q.has_header('Accept'))", "(None, 'text', True)"},
          {"(r.Request('http://h', b'').get_method(), r.Request('http://h', method=b'put').method)", "('POST', 'put')"},
          {"r.Request('h')", "ValueError: unknown url type: 'h'"},
          {"r.Request('http://h', 'x')",
           "TypeError: POST data should be bytes, an iterable of bytes, or a file object. It cannot be of type str."},
          {"r.Request('http://h', headers=[('a', 'b')])", "TypeError: headers 要是 dict"},
          {"r.Request('http://h', method=3)", "TypeError: method 要是 str 或 bytes，不是 int"},
          {"q.data", "AttributeError: 'Request' object has no attribute 'data'"},
      });
}

}  // namespace
}  // namespace net_test
