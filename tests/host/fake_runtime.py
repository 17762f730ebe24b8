#!/usr/bin/env python3
"""Scripted runtime peer for `TolvaRuntime --vp-host`: plays one JSON step per line of a
.jsonl script against the child host's standard streams.

  fake_runtime.py SCRIPT.jsonl [--exe P] [--tmpdir D]

Steps (one JSON object per line; an optional first line {"root": DIR} sets $ROOT, relative to
the script's folder):
  {"send": VALUE}            one compact JSON line; "$ROOT"/"$TMP" replaced in strings,
                             {"$saved": n} replaced by the value saved under n
  {"send_raw": TEXT}         the UTF-8 bytes of TEXT as given
  {"send_hex": "ff fe 0a"}   the bytes as given
  {"expect": PATTERN, "skip": [kinds], "ordered": true, "min_gap_ms": n, "min_ms_after_send": n}
                             the next host line (lines of the skipped kinds passed over) must
                             match: objects as key subsets, arrays element-wise, scalars by JSON
                             type and value (1, 1.0 and true differ); "$any" matches anything,
                             {"$save": n} anything (and saves it), {"$prefix": s}, {"$suffix": s}
                             and {"$contains": s} strings, "$absent" a key that must be
                             missing; "ordered" also checks key order;
                             "min_gap_ms" the time since the line matched before (lines
                             read late make it look shorter: only for a gap of the tool's own);
                             "min_ms_after_send" the time since the last send was written,
                             which a busy machine can only make longer
  {"silent_ms": n}           no host line for n ms
  {"idle_ms": n, "max_cpu_ms": m}  the host uses at most m ms of CPU in n ms
  {"plant_link": {"path": P, "target": T}}
                             makes the folder T and a symbolic link P to it, unless P exists
                             already ("$UID" in strings is the user id)
  {"mkfifo": P}              makes the named pipe P (and its folder), unless P exists already
  {"close": true}            ends the host's input
  {"exit": CODE, "skip": [kinds]}  the host exits with CODE, {"kind":"exit"} came last and
                             nothing else is unread

Every host line must be one compact JSON object without NaN or Infinity; expects wait at most
5 s. Prints "PASS name" or "FAIL name:line: why" and exits 0 or 1.
"""

import argparse
import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time

WAIT_S = 5.0
HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_EXE = os.path.join(HERE, "..", "..", "build", "bin", "TolvaRuntime")


class Failure(Exception):
    pass


def reject_constant(name):
    raise ValueError("not JSON: " + name)


def is_compact(text):
    """No white space outside strings."""
    in_string = False
    escaped = False
    for ch in text:
        if in_string:
            if escaped:
                escaped = False
            elif ch == "\\":
                escaped = True
            elif ch == '"':
                in_string = False
        elif ch == '"':
            in_string = True
        elif ch in " \t\r\n":
            return False
    return True


def check_line(raw):
    """The host line as a Python dict, or a Failure naming what is wrong with it."""
    if not raw.endswith(b"\n"):
        raise Failure("host line without a final newline: %r" % raw[:200])
    body = raw[:-1]
    try:
        text = body.decode("utf-8")
    except UnicodeDecodeError:
        raise Failure("host line is not UTF-8: %r" % body[:200])
    try:
        value = json.loads(text, parse_constant=reject_constant)
    except ValueError as e:
        raise Failure("host line is not JSON (%s): %s" % (e, text[:200]))
    if not isinstance(value, dict):
        raise Failure("host line is not a JSON object: " + text[:200])
    if not is_compact(text):
        raise Failure("host line is not compact JSON: " + text[:200])
    return value


class Host:
    def __init__(self, exe, tmpdir):
        env = dict(os.environ, TMPDIR=tmpdir)
        self.proc = subprocess.Popen([exe, "--vp-host"], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, env=env)
        self.lines = queue.Queue()
        self.ended = False
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        # Lines are stamped when a read returns them, with the number of that read: lines that came
        # out of one read were already waiting together (a busy machine kept this thread from
        # running), so the time between them says nothing about when the host wrote them.
        fd = self.proc.stdout.fileno()
        pending = b""
        chunk = 0
        while True:
            data = os.read(fd, 65536)
            at = time.monotonic()
            chunk += 1
            if not data:
                if pending:
                    self.lines.put((at, chunk, pending))
                self.lines.put(None)
                return
            pending += data
            *whole, pending = pending.split(b"\n")
            for line in whole:
                self.lines.put((at, chunk, line + b"\n"))

    def next_line(self, timeout):
        """(arrival time, dict), None at the end of the host's output, or a timeout Failure."""
        if self.ended:
            return None
        try:
            item = self.lines.get(timeout=timeout)
        except queue.Empty:
            raise Failure("no host line within %d ms" % int(timeout * 1000))
        if item is None:
            self.ended = True
            return None
        at, chunk, raw = item
        return (at, chunk), check_line(raw)

    def write(self, data):
        try:
            self.proc.stdin.write(data)
            self.proc.stdin.flush()
        except (BrokenPipeError, ValueError):
            raise Failure("the host's input is closed")

    def close(self):
        try:
            self.proc.stdin.close()
        except BrokenPipeError:
            pass

    def cpu_ms(self):
        with open("/proc/%d/stat" % self.proc.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        ticks = int(fields[11]) + int(fields[12])  # utime, stime
        return ticks * 1000.0 / os.sysconf("SC_CLK_TCK")

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()


class Player:
    def __init__(self, host, variables):
        self.host = host
        self.variables = variables
        self.saved = {}
        self.last_at = None
        self.last_send = None

    def substitute(self, value):
        if isinstance(value, str):
            for name, text in self.variables.items():
                value = value.replace(name, text)
            return value
        if isinstance(value, list):
            return [self.substitute(v) for v in value]
        if isinstance(value, dict):
            if len(value) == 1 and "$saved" in value:
                key = str(value["$saved"])
                if key not in self.saved:
                    raise Failure("nothing saved under %s" % key)
                return self.saved[key]
            return {k: self.substitute(v) for k, v in value.items()}
        return value

    def match(self, pat, val, ordered, path):
        if pat == "$any":
            return
        if isinstance(pat, dict) and len(pat) == 1:
            (op, arg), = pat.items()
            if op == "$save":
                self.saved[str(arg)] = val
                return
            if op in ("$prefix", "$suffix", "$contains"):
                if not isinstance(val, str):
                    raise Failure("%s: expected a string, got %s" % (path, json.dumps(val)))
                ok = {"$prefix": val.startswith, "$suffix": val.endswith, "$contains": val.__contains__}[op](arg)
                if not ok:
                    raise Failure("%s: %s %s not met by %s" % (path, op, json.dumps(arg, ensure_ascii=False),
                                                               json.dumps(val, ensure_ascii=False)))
                return
        if isinstance(pat, dict):
            if not isinstance(val, dict):
                raise Failure("%s: expected an object, got %s" % (path, json.dumps(val, ensure_ascii=False)))
            for k, p in pat.items():
                if p == "$absent":
                    if k in val:
                        raise Failure("%s: key %s should be absent" % (path, json.dumps(k, ensure_ascii=False)))
                    continue
                if k not in val:
                    raise Failure("%s: missing key %s" % (path, json.dumps(k, ensure_ascii=False)))
                self.match(p, val[k], ordered, path + "." + k)
            if ordered:
                keys = [k for k in val if k in pat]
                if keys != [k for k in pat if pat[k] != "$absent"]:
                    raise Failure("%s: keys in order %s, expected %s" % (path, keys, list(pat)))
            return
        if isinstance(pat, list):
            if not isinstance(val, list) or len(val) != len(pat):
                raise Failure("%s: expected %d items, got %s" % (path, len(pat), json.dumps(val, ensure_ascii=False)))
            for i, (p, v) in enumerate(zip(pat, val)):
                self.match(p, v, ordered, "%s[%d]" % (path, i))
            return
        if type(pat) is not type(val) or pat != val:
            raise Failure("%s: expected %s, got %s" % (path, json.dumps(pat, ensure_ascii=False),
                                                       json.dumps(val, ensure_ascii=False)))

    def take(self, skip, deadline):
        """The next host line whose kind is not skipped, or None at the end of output."""
        while True:
            got = self.host.next_line(max(0.0, deadline - time.monotonic()))
            if got is None:
                return None
            if got[1].get("kind") in skip:
                continue
            return got

    def step(self, s):
        if "send" in s:
            line = json.dumps(self.substitute(s["send"]), ensure_ascii=False, separators=(",", ":"))
            self.last_send = time.monotonic()
            self.host.write(line.encode("utf-8") + b"\n")
        elif "send_raw" in s:
            self.host.write(s["send_raw"].encode("utf-8"))
        elif "send_hex" in s:
            self.host.write(bytes.fromhex(s["send_hex"]))
        elif "expect" in s:
            got = self.take(set(s.get("skip", [])), time.monotonic() + WAIT_S)
            if got is None:
                raise Failure("the host's output ended")
            at, value = got
            self.match(self.substitute(s["expect"]), value, bool(s.get("ordered")), "$")
            gap = s.get("min_gap_ms")
            if gap is not None and self.last_at is not None and at[1] != self.last_at[1] and \
                    (at[0] - self.last_at[0]) * 1000 < gap:
                raise Failure("line came %.1f ms after the one before, expected at least %s ms"
                              % ((at[0] - self.last_at[0]) * 1000, gap))
            after_send = s.get("min_ms_after_send")
            if after_send is not None and self.last_send is not None and \
                    (at[0] - self.last_send) * 1000 < after_send:
                raise Failure("line came %.1f ms after the last send, expected at least %s ms"
                              % ((at[0] - self.last_send) * 1000, after_send))
            self.last_at = at
        elif "silent_ms" in s:
            try:
                got = self.host.next_line(s["silent_ms"] / 1000.0)
            except Failure:
                return
            if got is not None:
                raise Failure("host sent a line while it should be silent: " +
                              json.dumps(got[1], ensure_ascii=False)[:200])
        elif "idle_ms" in s:
            before = self.host.cpu_ms()
            time.sleep(s["idle_ms"] / 1000.0)
            used = self.host.cpu_ms() - before
            limit = s.get("max_cpu_ms")
            if limit is not None and used > limit:
                raise Failure("host used %.0f ms of CPU while idle, at most %s allowed" % (used, limit))
        elif "plant_link" in s:
            spec = self.substitute(s["plant_link"])
            os.makedirs(spec["target"], exist_ok=True)
            if not os.path.lexists(spec["path"]):
                os.symlink(spec["target"], spec["path"])
        elif "mkfifo" in s:
            path = self.substitute(s["mkfifo"])
            os.makedirs(os.path.dirname(path), exist_ok=True)
            if not os.path.lexists(path):
                os.mkfifo(path)
        elif "close" in s:
            self.host.close()
        elif "exit" in s:
            self.expect_exit(s["exit"], set(s.get("skip", [])))
        else:
            raise Failure("unknown step " + json.dumps(s, ensure_ascii=False))

    def expect_exit(self, code, skip):
        deadline = time.monotonic() + WAIT_S
        rest = []
        while True:
            got = self.take(skip, deadline)
            if got is None:
                break
            rest.append(got[1])
        try:
            rc = self.host.proc.wait(timeout=max(0.1, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            raise Failure("host did not exit within %d s" % WAIT_S)
        if not rest or rest[-1] != {"kind": "exit"}:
            last = json.dumps(rest[-1], ensure_ascii=False) if rest else "nothing"
            raise Failure('the last host line is %s, not {"kind":"exit"}' % last[:200])
        if len(rest) > 1:
            raise Failure("unread host line before exit: " + json.dumps(rest[0], ensure_ascii=False)[:200])
        if rc != code:
            raise Failure("exit code %d, expected %d" % (rc, code))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("script")
    ap.add_argument("--exe", default=DEFAULT_EXE)
    ap.add_argument("--tmpdir")
    args = ap.parse_args()

    name = os.path.splitext(os.path.basename(args.script))[0]
    script_dir = os.path.dirname(os.path.abspath(args.script))
    steps = []
    with open(args.script, encoding="utf-8") as f:
        for number, text in enumerate(f, 1):
            if text.strip():
                try:
                    steps.append((number, json.loads(text)))
                except ValueError as e:
                    print("FAIL %s:%d: the step is not JSON: %s" % (name, number, e))
                    return 1

    fresh = args.tmpdir is None
    tmpdir = tempfile.mkdtemp(prefix="fake-runtime-") if fresh else os.path.abspath(args.tmpdir)
    variables = {"$TMP": tmpdir, "$UID": str(os.getuid())}
    if steps and set(steps[0][1]) == {"root"}:
        variables["$ROOT"] = os.path.normpath(os.path.join(script_dir, steps[0][1]["root"]))
        steps = steps[1:]

    host = Host(os.path.abspath(args.exe), tmpdir)
    player = Player(host, variables)
    number = 0
    try:
        for number, s in steps:
            if not isinstance(s, dict):
                raise Failure("a step is a JSON object")
            player.step(s)
    except Failure as e:
        print("FAIL %s:%d: %s" % (name, number, e))
        return 1
    finally:
        host.kill()
        if fresh:
            shutil.rmtree(tmpdir, ignore_errors=True)
    print("PASS " + name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
