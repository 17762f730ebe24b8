#!/usr/bin/env python3
"""Scripted Studio client for a running `TolvaRuntime`: plays one JSON step per line of a .jsonl
script against its control link.

  client.py (--launch-result FILE | --port P) [--token T] SCRIPT.jsonl
  client.py --exe RUNTIME --project DIR [--stdio] [--token T] SCRIPT.jsonl

The first form connects to a runtime started with --studio-tcp (the port and token are read from
its LaunchResult file unless given). The second starts the runtime itself, with --studio-tcp on
127.0.0.1:0, or with --studio on its standard streams (--stdio), and ends it afterwards.

An optional first line {"header": true, ...} sets: "auth": false (the main connection does not
authenticate by itself), "stdio": true (the script may also be played with --stdio), "project":
DIR (read by tests/studio/CMakeLists.txt: the project the script is played on).

Steps (one JSON object per line):
  {"send": VALUE}            one compact JSON line on the current connection; in strings "$TOKEN",
                             "$TOKEN_CHANGED" (the token with its last character changed),
                             "$INSTANCE", "$TMP" are replaced, {"$var": "PID"} by the runtime's pid
  {"send_raw": TEXT}         the UTF-8 bytes of TEXT as given
  {"expect": PATTERN, "skip": [kinds], "ordered": true, "exact": true, "within_ms": n,
   "decode_png": {"width": W, "height": H}}
                             the next line (lines of the skipped kinds passed over) must match:
                             objects as key subsets ("exact": no other keys), arrays element-wise,
                             scalars by JSON type and value; "$any" matches anything, {"$save": n}
                             saves it, {"$prefix": s}, {"$suffix": s}, {"$contains": s} strings,
                             {"$not_contains": s} any value whose JSON text lacks s (and
                             {"$json_contains": s} one whose text holds it), {"$saved": n} in a
                             pattern or a send the value saved under n, "$absent" a
                             key that must be missing; "ordered" checks key order; "decode_png"
                             decodes the line's "png_base64" and checks the PNG's size
  {"poll": VALUE, "until": PATTERN, "skip": [kinds], "within_ms": n}
                             sends VALUE and reads the answer until one matches PATTERN
  {"silent_ms": n, "skip": [kinds]}  no line (but of the skipped kinds) for n ms
  {"connect": NAME}          opens another TCP connection and makes it current (no auth)
  {"flood": VALUE, "bytes": n}
                             on a connection of its own that never reads: authenticates, sends
                             VALUE as one line after another until n bytes are sent (or the
                             runtime takes nothing for 2 s), then closes it
  {"use": NAME}              makes a connection current ("main" is the first)
  {"eof": true, "skip": [kinds]}     the current connection ends (within 15 s)
  {"close": true}            closes the current connection (under --stdio: the runtime's input)
  {"exit": CODE, "within_ms": n}     the runtime started here exits with CODE

Expects wait 15 s unless "within_ms" says otherwise. Prints "PASS name" or
"FAIL name:line: why" and exits 0 or 1; "SKIP name" for a script without "stdio" under --stdio.
"""

import argparse
import base64
import json
import os
import queue
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

WAIT_S = 15.0


class Failure(Exception):
    pass


def check_line(raw):
    if not raw.endswith(b"\n"):
        raise Failure("line without a final newline: %r" % raw[:200])
    try:
        text = raw[:-1].decode("utf-8")
    except UnicodeDecodeError:
        raise Failure("line is not UTF-8: %r" % raw[:200])
    try:
        value = json.loads(text)
    except ValueError as e:
        raise Failure("line is not JSON (%s): %s" % (e, text[:200]))
    if not isinstance(value, dict):
        raise Failure("line is not a JSON object: " + text[:200])
    return value


class Lines:
    """Lines read by a thread from a byte stream; None marks its end."""

    def __init__(self, read):
        self.queue = queue.Queue()
        self.ended = False
        threading.Thread(target=self._run, args=(read,), daemon=True).start()

    def _run(self, read):
        pending = b""
        while True:
            try:
                data = read()
            except OSError:
                data = b""
            if not data:
                if pending:
                    self.queue.put(pending)
                self.queue.put(None)
                return
            pending += data
            *whole, pending = pending.split(b"\n")
            for line in whole:
                self.queue.put(line + b"\n")

    def next(self, timeout):
        if self.ended:
            return None
        try:
            item = self.queue.get(timeout=max(0.0, timeout))
        except queue.Empty:
            raise Failure("no line within %d ms" % int(timeout * 1000))
        if item is None:
            self.ended = True
            return None
        return check_line(item)


class TcpConnection:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=WAIT_S)
        self.sock.settimeout(None)
        self.lines = Lines(lambda: self.sock.recv(65536))

    def write(self, data):
        try:
            self.sock.sendall(data)
        except OSError as e:
            raise Failure("cannot write to the runtime: %s" % e)

    def close(self):
        try:
            self.sock.shutdown(socket.SHUT_WR)
        except OSError:
            pass


class StdioConnection:
    def __init__(self, proc):
        self.proc = proc
        fd = proc.stdout.fileno()
        self.lines = Lines(lambda: os.read(fd, 65536))

    def write(self, data):
        try:
            self.proc.stdin.write(data)
            self.proc.stdin.flush()
        except (BrokenPipeError, ValueError):
            raise Failure("the runtime's input is closed")

    def close(self):
        try:
            self.proc.stdin.close()
        except BrokenPipeError:
            pass


def read_launch_result(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    port = re.search(r"^    debug_port = (\d+)$", text, re.M)
    token = re.search(r'^    session_token = "((?:[^"\\]|\\.)*)"$', text, re.M)
    pid = re.search(r"^    pid = (\d+)$", text, re.M)
    instance = re.search(r'^    instance_id = "((?:[^"\\]|\\.)*)"$', text, re.M)
    if not port or not token or not pid or not instance:
        raise Failure("the LaunchResult file lacks a line: " + text[:300])
    unescape = lambda s: re.sub(r"\\(.)", r"\1", s)
    return int(port.group(1)), unescape(token.group(1)), int(pid.group(1)), unescape(instance.group(1))


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise Failure("png_base64 is not a PNG")
    return struct.unpack(">II", data[16:24])


class Player:
    def __init__(self, variables, pid, port):
        self.variables = variables
        self.pid = pid
        self.port = port
        self.saved = {}
        self.connections = {}
        self.current = None
        self.proc = None

    def substitute(self, value):
        if isinstance(value, str):
            for name in sorted(self.variables, key=len, reverse=True):
                value = value.replace(name, self.variables[name])
            return value
        if isinstance(value, list):
            return [self.substitute(v) for v in value]
        if isinstance(value, dict):
            if len(value) == 1 and "$saved" in value:
                key = str(value["$saved"])
                if key not in self.saved:
                    raise Failure("nothing saved under %s" % key)
                return self.saved[key]
            if len(value) == 1 and "$var" in value:
                if value["$var"] == "PID":
                    return self.pid
                raise Failure("unknown variable %s" % value["$var"])
            return {k: self.substitute(v) for k, v in value.items()}
        return value

    def match(self, pat, val, ordered, exact, path):
        if pat == "$any":
            return
        if isinstance(pat, dict) and len(pat) == 1:
            (op, arg), = pat.items()
            if op == "$save":
                self.saved[str(arg)] = val
                return
            if op in ("$not_contains", "$json_contains"):
                held = arg in json.dumps(val, ensure_ascii=False)
                if held != (op == "$json_contains"):
                    raise Failure("%s: %s %s not met by %s" % (path, op, json.dumps(arg, ensure_ascii=False),
                                                               json.dumps(val, ensure_ascii=False)[:300]))
                return
            if op in ("$prefix", "$suffix", "$contains"):
                if not isinstance(val, str):
                    raise Failure("%s: expected a string, got %s" % (path, json.dumps(val)))
                ok = {"$prefix": val.startswith, "$suffix": val.endswith, "$contains": val.__contains__}[op](arg)
                if not ok:
                    raise Failure("%s: %s %s not met by %s" % (path, op, json.dumps(arg, ensure_ascii=False),
                                                               json.dumps(val, ensure_ascii=False)[:300]))
                return
        if isinstance(pat, dict):
            if not isinstance(val, dict):
                raise Failure("%s: expected an object, got %s" % (path, json.dumps(val, ensure_ascii=False)[:300]))
            for k, p in pat.items():
                if p == "$absent":
                    if k in val:
                        raise Failure("%s: key %s should be absent" % (path, json.dumps(k, ensure_ascii=False)))
                    continue
                if k not in val:
                    raise Failure("%s: missing key %s in %s" % (path, json.dumps(k, ensure_ascii=False),
                                                                json.dumps(val, ensure_ascii=False)[:300]))
                self.match(p, val[k], ordered, False, path + "." + k)
            if ordered:
                keys = [k for k in val if k in pat]
                if keys != [k for k in pat if pat[k] != "$absent"]:
                    raise Failure("%s: keys in order %s, expected %s" % (path, keys, list(pat)))
            if exact:
                extra = [k for k in val if k not in pat]
                if extra:
                    raise Failure("%s: unexpected keys %s" % (path, extra))
            return
        if isinstance(pat, list):
            if not isinstance(val, list) or len(val) != len(pat):
                raise Failure("%s: expected %d items, got %s" % (path, len(pat), json.dumps(val, ensure_ascii=False)[:300]))
            for i, (p, v) in enumerate(zip(pat, val)):
                self.match(p, v, ordered, False, "%s[%d]" % (path, i))
            return
        if type(pat) is not type(val) or pat != val:
            raise Failure("%s: expected %s, got %s" % (path, json.dumps(pat, ensure_ascii=False),
                                                       json.dumps(val, ensure_ascii=False)[:300]))

    def take(self, skip, deadline):
        while True:
            got = self.current.lines.next(deadline - time.monotonic())
            if got is None or got.get("kind") not in skip:
                return got

    def step(self, s):
        skip = set(s.get("skip", []))
        if "send" in s:
            line = json.dumps(self.substitute(s["send"]), ensure_ascii=False, separators=(",", ":"))
            self.current.write(line.encode("utf-8") + b"\n")
        elif "send_raw" in s:
            self.current.write(s["send_raw"].encode("utf-8"))
        elif "expect" in s:
            wait = s.get("within_ms", WAIT_S * 1000) / 1000.0
            got = self.take(skip, time.monotonic() + wait)
            if got is None:
                raise Failure("the runtime's output ended")
            self.match(self.substitute(s["expect"]), got, bool(s.get("ordered")), bool(s.get("exact")), "$")
            want = s.get("decode_png")
            if want is not None:
                data = base64.b64decode(got.get("png_base64", ""), validate=True)
                w, h = png_size(data)
                if (w, h) != (want["width"], want["height"]):
                    raise Failure("PNG is %d x %d, expected %d x %d" % (w, h, want["width"], want["height"]))
                if got.get("bytes") != len(data):
                    raise Failure("\"bytes\" is %s, the PNG has %d" % (got.get("bytes"), len(data)))
        elif "poll" in s:
            # Asks again until the answer matches: for a state the runtime reaches on its own
            # time (a window opened by the scripts).
            deadline = time.monotonic() + s.get("within_ms", WAIT_S * 1000) / 1000.0
            pattern = self.substitute(s["until"])
            while True:
                line = json.dumps(self.substitute(s["poll"]), ensure_ascii=False, separators=(",", ":"))
                self.current.write(line.encode("utf-8") + b"\n")
                got = self.take(skip, deadline)
                if got is None:
                    raise Failure("the runtime's output ended")
                try:
                    self.match(pattern, got, False, False, "$")
                    return
                except Failure:
                    if time.monotonic() > deadline:
                        raise
                time.sleep(0.02)
        elif "silent_ms" in s:
            deadline = time.monotonic() + s["silent_ms"] / 1000.0
            try:
                got = self.take(skip, deadline)
            except Failure:
                return
            if got is not None:
                raise Failure("a line came while the runtime should be silent: " +
                              json.dumps(got, ensure_ascii=False)[:300])
        elif "connect" in s:
            if self.port is None:
                raise Failure("no TCP link to connect to")
            conn = TcpConnection(self.port)
            self.connections[s["connect"]] = conn
            self.current = conn
        elif "flood" in s:
            if self.port is None:
                raise Failure("no TCP link to connect to")
            sock = socket.create_connection(("127.0.0.1", self.port), timeout=WAIT_S)
            auth = {"kind": "auth", "token": self.substitute("$TOKEN")}
            line = json.dumps(self.substitute(s["flood"]), ensure_ascii=False, separators=(",", ":"))
            chunk = (line.encode("utf-8") + b"\n") * max(1, 65536 // (len(line) + 1))
            sock.sendall(json.dumps(auth).encode("utf-8") + b"\n")
            sock.settimeout(2.0)
            sent = 0
            try:
                while sent < s["bytes"]:
                    sock.sendall(chunk)
                    sent += len(chunk)
            except (socket.timeout, OSError):
                pass
            sock.close()
        elif "use" in s:
            self.current = self.connections[s["use"]]
        elif "eof" in s:
            got = self.take(skip, time.monotonic() + WAIT_S)
            if got is not None:
                raise Failure("expected the end of the stream, got " + json.dumps(got, ensure_ascii=False)[:300])
        elif "close" in s:
            self.current.close()
        elif "exit" in s:
            if self.proc is None:
                raise Failure("the runtime was not started here")
            try:
                rc = self.proc.wait(timeout=s.get("within_ms", WAIT_S * 1000) / 1000.0)
            except subprocess.TimeoutExpired:
                raise Failure("the runtime did not exit in time")
            if rc != s["exit"]:
                raise Failure("exit code %d, expected %d" % (rc, s["exit"]))
        else:
            raise Failure("unknown step " + json.dumps(s, ensure_ascii=False))


def start_runtime(exe, project, stdio, token, tmpdir):
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", TOLVA_SCRIPTED_INPUT="1", TMPDIR=tmpdir)
    env.pop("TOLVA_HOST_SUBPROCESS", None)
    env.pop("TOLVA_PYTHON", None)
    if stdio:
        return subprocess.Popen([exe, "--studio", project], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, env=env), None
    lr = os.path.join(tmpdir, "lr.fm")
    args = [exe, "--studio-tcp", "127.0.0.1:0", project, "--launch-result", lr]
    if token is not None:
        args += ["--session-token", token]
    proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, env=env)
    # The file appears once the listener is bound; a busy machine only makes that later.
    deadline = time.monotonic() + 30
    while not os.path.exists(lr):
        if proc.poll() is not None:
            raise Failure("the runtime exited with %d before announcing itself" % proc.returncode)
        if time.monotonic() > deadline:
            raise Failure("no LaunchResult file within 30 s")
        time.sleep(0.02)
    return proc, lr


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("script")
    ap.add_argument("--launch-result")
    ap.add_argument("--port", type=int)
    ap.add_argument("--token")
    ap.add_argument("--exe")
    ap.add_argument("--project")
    ap.add_argument("--stdio", action="store_true")
    args = ap.parse_args()

    name = os.path.splitext(os.path.basename(args.script))[0]
    steps = []
    with open(args.script, encoding="utf-8") as f:
        for number, text in enumerate(f, 1):
            if text.strip():
                try:
                    steps.append((number, json.loads(text)))
                except ValueError as e:
                    print("FAIL %s:%d: the step is not JSON: %s" % (name, number, e))
                    return 1
    header = {}
    if steps and steps[0][1].get("header"):
        header = steps[0][1]
        steps = steps[1:]
    if args.stdio and not header.get("stdio"):
        print("SKIP " + name)
        return 0

    tmpdir = tempfile.mkdtemp(prefix="studio-client-")
    proc = None
    number = 0
    try:
        launch_result = args.launch_result
        if args.exe:
            proc, launch_result = start_runtime(args.exe, args.project, args.stdio, args.token, tmpdir)
        token, pid, instance, port = args.token, None, "", args.port
        if launch_result:
            port, file_token, pid, instance = read_launch_result(launch_result)
            if token is None:
                token = file_token
        if proc is not None:
            pid = proc.pid
        token = token or ""
        changed = token[:-1] + ("A" if token[-1:] != "A" else "B")
        player = Player({"$TOKEN_CHANGED": changed, "$TOKEN": token, "$INSTANCE": instance, "$TMP": tmpdir},
                        pid, None if args.stdio else port)
        player.proc = proc
        if args.stdio:
            player.current = StdioConnection(proc)
        else:
            if port is None:
                raise Failure("no port: give --launch-result or --port")
            player.current = TcpConnection(port)
            if header.get("auth", True):
                player.current.write(json.dumps({"kind": "auth", "token": token}).encode("utf-8") + b"\n")
                reply = player.current.lines.next(WAIT_S)
                if not reply or reply.get("ok") is not True:
                    raise Failure("authentication failed: %s" % json.dumps(reply, ensure_ascii=False))
        player.connections["main"] = player.current
        for number, s in steps:
            if not isinstance(s, dict):
                raise Failure("a step is a JSON object")
            player.step(s)
    except Failure as e:
        print("FAIL %s:%d: %s" % (name, number, e))
        return 1
    finally:
        if proc is not None:
            if proc.poll() is None:
                proc.kill()
            proc.wait()
        shutil.rmtree(tmpdir, ignore_errors=True)
    print("PASS " + name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
