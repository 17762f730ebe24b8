#!/usr/bin/env python3
"""A stand-in device service on 127.0.0.1 for the runtime's broker and client tests.

Prints its port on the first line, then answers one JSON request line per connection with one
reply line. Every request line is appended to --log as received. --event queues event objects for the "events" action. Actions: configure, attach,
restart, detach, call (program_get / program_set / program_call / io_read / io_write / post)
and events. Modes: "hang" reads the request and never answers; "no newline" answers without
the closing newline and closes.
"""
import argparse
import json
import socketserver
import threading

lock = threading.Lock()
values = {}
queued = []  # events handed out by "events", each once, the cursor counting them


def answer(request):
    cursor = len(queued)
    action = request.get("action")
    if action in ("configure", "restart", "detach"):
        return {"result": None}
    if action == "attach":
        return {"result": {"cursor": 0}}
    if action == "events":
        after = request.get("after", 0)
        return {"result": {"cursor": cursor, "events": queued[after:]}}
    if action == "call":
        op, args = request.get("op"), request.get("args") or []
        if op == "program_get":
            name = args[0] if args else ""
            if name not in values:
                return {"error": "没有公开符号 %s" % name}
            return {"result": {"kind": "variable", "value": values[name]}}
        if op == "program_set" and len(args) >= 2:
            values[args[0]] = args[1]
            return {"result": None}
        if op == "program_call":
            return {"result": None}
        if op == "io_read":
            return {"result": False}
        if op in ("io_write", "post"):
            return {"result": None}
        return {"error": "VoraRa 控制器没有方法 %s" % op}
    return {"error": "unknown action %s" % action}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--token", default="")
    parser.add_argument("--log", required=True)
    parser.add_argument("--mode", default="normal", choices=["normal", "hang", "no newline"])
    parser.add_argument("--value", action="append", default=[], help="NAME=JSON, a public variable")
    parser.add_argument("--event", action="append", default=[], help="an event object (JSON) to hand out")
    opts = parser.parse_args()
    queued.extend(json.loads(e) for e in opts.event)
    for item in opts.value:
        name, _, text = item.partition("=")
        values[name] = json.loads(text)

    class Handler(socketserver.StreamRequestHandler):
        def handle(self):
            line = self.rfile.readline(1048577)
            with lock:
                with open(opts.log, "ab") as log:
                    log.write(line if line.endswith(b"\n") else line + b"\n")
            if opts.mode == "hang":
                self.request.settimeout(120)
                try:
                    self.request.recv(1)
                except OSError:
                    pass
                return
            try:
                message = json.loads(line)
            except ValueError:
                reply = {"error": "malformed request"}
            else:
                if message.get("token") != opts.token:
                    reply = {"error": "bad token"}
                else:
                    with lock:
                        reply = answer(message.get("request") or {})
            data = json.dumps(reply, ensure_ascii=False).encode()
            self.wfile.write(data if opts.mode == "no newline" else data + b"\n")

    class Server(socketserver.ThreadingTCPServer):
        daemon_threads = True
        allow_reuse_address = True

    server = Server(("127.0.0.1", opts.port), Handler)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
