#!/usr/bin/env python3
"""A small HTTP peer for the urlopen tests, on 127.0.0.1 and a free port.

Prints its port on the first line of stdout, then serves until its lifetime (seconds, default
60) is over, so a test that dies never leaves it behind.

Paths:
  /echo[...]          200, body: "METHOD m", one "H name: value" line per header, "BODY n" and
                      the body itself
  /status/N           status N with its usual reason, body "status N"
  /bare               status line "HTTP/1.1 200" without a reason
  /cookies            two Set-Cookie headers, a and b
  /redirect?to=URL&code=N   status N (302 by default) with Location URL
  /count              how many requests reached the peer so far (this one not counted)

Options: --tls CERT KEY serves https with that certificate; --lifetime N.
"""
import http
import http.server
import os
import ssl
import sys
import threading
import urllib.parse

requests_seen = 0
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Small writes go out at once (TLS records after the handshake would otherwise wait for
    # the delayed acknowledgement).
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def __getattr__(self, name):
        if name.startswith("do_"):
            return self.answer
        raise AttributeError(name)

    def send_body(self, status, body, headers=(), reason=None):
        self.send_response(status, reason)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def answer(self):
        global requests_seen
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        with lock:
            seen = requests_seen
            requests_seen += 1
        if url.path == "/count":
            self.send_body(200, str(seen).encode())
        elif url.path.startswith("/status/"):
            code = int(url.path.split("/")[2])
            try:
                reason = http.HTTPStatus(code).phrase
            except ValueError:
                reason = "Whatever"
            self.send_body(code, b"status %d" % code, reason=reason)
        elif url.path == "/bare":
            self.wfile.write(b"HTTP/1.1 200\r\nContent-Length: 2\r\nX-Empty:\r\n\r\nok")
        elif url.path == "/cookies":
            self.send_body(200, b"cookies", [("Set-Cookie", "a"), ("Set-Cookie", "b")])
        elif url.path == "/redirect":
            code = int(query.get("code", "302"))
            self.send_body(code, b"moved", [("Location", query["to"])])
        else:
            lines = ["METHOD " + self.command]
            lines += ["H %s: %s" % (k, v) for k, v in self.headers.items()]
            lines.append("BODY %d" % len(body))
            self.send_body(200, ("\n".join(lines) + "\n").encode() + body)


def main():
    args = sys.argv[1:]
    cert = key = None
    lifetime = 60.0
    while args:
        a = args.pop(0)
        if a == "--tls":
            cert, key = args.pop(0), args.pop(0)
        elif a == "--lifetime":
            lifetime = float(args.pop(0))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    if cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(cert, key)
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    threading.Timer(lifetime, lambda: os._exit(0)).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
