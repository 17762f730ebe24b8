#!/usr/bin/env python3
"""A chat-completions stub on 127.0.0.1 and a free port, replaying one transcript.

    chat_stub.py TRANSCRIPT.json [--log LOG.jsonl] [--tls CERT KEY] [--lifetime N]

Prints "PORT n" on its first line of stdout, then serves until its lifetime (seconds, default
120) is over, so a test that dies never leaves it behind.

A transcript is {"responses": [R0, R1, ...]}: request number i (counted from 0 over the stub's
life, whatever its path) is answered by Ri, the last one answering every later request. Each R
is {"status": 200, "headers": {name: value}, "body": [piece, ...]} where a piece is a text
(sent and flushed as it stands), {"pause": seconds}, or {"repeat": text, "count": n} (the text
sent n times, in writes of about 64 KiB). The response has no Content-Length: the connection
closes after the last piece.

With --log every request is appended to LOG as one JSON line {"index", "method", "path",
"headers", "body"}; the body is the parsed JSON when it is JSON, else its text.
"""
import http.server
import json
import ssl
import sys
import threading
import time

lock = threading.Lock()
state = {"count": 0}


def parse_args(argv):
    opts = {"transcript": None, "log": None, "tls": None, "lifetime": 120.0}
    i = 0
    while i < len(argv):
        a = argv[i]
        if a == "--log":
            opts["log"] = argv[i + 1]
            i += 2
        elif a == "--tls":
            opts["tls"] = (argv[i + 1], argv[i + 2])
            i += 3
        elif a == "--lifetime":
            opts["lifetime"] = float(argv[i + 1])
            i += 2
        else:
            opts["transcript"] = a
            i += 1
    if not opts["transcript"]:
        sys.exit("usage: chat_stub.py TRANSCRIPT.json [--log LOG] [--tls CERT KEY] [--lifetime N]")
    return opts


OPTS = parse_args(sys.argv[1:])
with open(OPTS["transcript"], encoding="utf-8") as f:
    RESPONSES = json.load(f)["responses"]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length else b""
        with lock:
            index = state["count"]
            state["count"] += 1
            if OPTS["log"]:
                try:
                    body = json.loads(raw.decode("utf-8"))
                except ValueError:
                    body = raw.decode("utf-8", "replace")
                entry = {"index": index, "method": self.command, "path": self.path,
                         "headers": {k: v for k, v in self.headers.items()}, "body": body}
                with open(OPTS["log"], "a", encoding="utf-8") as log:
                    log.write(json.dumps(entry, ensure_ascii=False) + "\n")
        r = RESPONSES[min(index, len(RESPONSES) - 1)]
        self.send_response(r.get("status", 200))
        for k, v in r.get("headers", {"Content-Type": "text/event-stream"}).items():
            self.send_header(k, v)
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.flush()
        try:
            for piece in r.get("body", []):
                if isinstance(piece, str):
                    self.wfile.write(piece.encode("utf-8"))
                    self.wfile.flush()
                elif "pause" in piece:
                    time.sleep(piece["pause"])
                elif "repeat" in piece:
                    unit = piece["repeat"].encode("utf-8")
                    per = max(1, 65536 // max(1, len(unit)))
                    block = unit * per
                    left = piece["count"]
                    while left >= per:
                        self.wfile.write(block)
                        left -= per
                    if left:
                        self.wfile.write(unit * left)
                    self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass

    do_GET = do_POST


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    if OPTS["tls"]:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(*OPTS["tls"])
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    print("PORT", server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    time.sleep(OPTS["lifetime"])


if __name__ == "__main__":
    main()
