"""Entry of the external CPython host: the JSON-line transport over the standard streams."""

import json
import math
import os
import queue
import sys
import threading
import time

_START = time.perf_counter()

DISCONNECTED = "运行时已断开连接"


def _finite(value):
    """The value with every non-finite float replaced by None."""
    if isinstance(value, float):
        return value if math.isfinite(value) else None
    if isinstance(value, dict):
        return {k: _finite(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [_finite(v) for v in value]
    return value


class Transport:
    def __init__(self, stdin, stdout):
        self._in = stdin
        self._out = stdout
        self._write_lock = threading.Lock()
        self._events = queue.Queue()
        self._debug = queue.Queue()
        self._waiting = {}
        self._waiting_lock = threading.Lock()
        self._last_id = 0
        self.closed = False
        self.prepare = None

    # -- sending -------------------------------------------------------------------------
    def send(self, message):
        try:
            text = json.dumps(_finite(message), ensure_ascii=False, separators=(",", ":"), allow_nan=False)
        except (TypeError, ValueError) as e:
            raise ValueError("cannot encode message: %s" % e) from None
        data = (text + "\n").encode("utf-8", "surrogatepass")
        with self._write_lock:
            try:
                self._out.write(data)
                self._out.flush()
            except (OSError, ValueError):
                raise RuntimeError(DISCONNECTED) from None

    def call(self, message):
        slot = queue.Queue(maxsize=1)
        with self._waiting_lock:
            if self.closed:
                raise RuntimeError(DISCONNECTED)
            self._last_id += 1
            request_id = self._last_id
            self._waiting[request_id] = slot
        message = dict(message)
        message["id"] = request_id
        self.send(message)
        reply = slot.get()
        if reply is None:
            raise RuntimeError(DISCONNECTED)
        return reply

    def next_event(self):
        return None if self.closed and self._events.empty() else self._events.get()

    def debug_wait(self):
        return None if self.closed and self._debug.empty() else self._debug.get()

    def debug_poll(self):
        try:
            return self._debug.get_nowait()
        except queue.Empty:
            return None

    def bundle(self, path):
        import base64
        reply = self.call({"kind": "call", "op": "bundle_file", "path": path})
        value = reply.get("value") if reply.get("ok") else None
        if isinstance(value, dict) and isinstance(value.get("$bytes"), str):
            try:
                return base64.b64decode(value["$bytes"])
            except ValueError:
                return None
        return None

    # -- receiving -----------------------------------------------------------------------
    def _lines(self):
        # Line reads on a pipe are fine here: the reader is a daemon thread of its own.
        for line in self._in:
            yield line

    def _deliver(self, raw):
        try:
            message = json.loads(raw.decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            return
        if not isinstance(message, dict):
            return
        kind = message.get("kind")
        if kind == "reply":
            request_id = message.get("id")
            with self._waiting_lock:
                # An id that is no number (a list, an object) matches no call, like an unknown one.
                slot = self._waiting.pop(request_id, None) if isinstance(request_id, int) else None
            if slot is not None:
                slot.put(message)
        elif kind == "debug":
            self._debug.put(message)
            self._events.put({"kind": "event", "type": "debug"})
        else:
            self._events.put(message)

    def read_loop(self):
        try:
            for line in self._lines():
                self._deliver(line.rstrip(b"\r\n"))
        except (OSError, ValueError):
            pass
        with self._waiting_lock:
            self.closed = True
            slots = list(self._waiting.values())
            self._waiting.clear()
        for slot in slots:
            slot.put(None)
        self._events.put(None)
        self._debug.put(None)

    def start(self):
        threading.Thread(target=self.read_loop, name="tolva-transport", daemon=True).start()


def main():
    if sys.version_info < (3, 10):
        sys.stderr.write("Tolva 需要 Python %d.%d 或更高版本；%s 是 %s\n" % (3, 10, sys.executable, sys.version.split()[0]))
        sys.stderr.flush()
        os._exit(2)
    transport = Transport(sys.stdin.buffer, sys.stdout.buffer)
    transport.start()
    code = 0
    try:
        from tolva import _host
        _host.main(transport, int((time.perf_counter() - _START) * 1e6))
    except SystemExit as e:
        code = e.code if isinstance(e.code, int) else 0
    except BaseException:
        import traceback
        traceback.print_exc(file=sys.__stderr__)
        code = 1
    try:
        sys.__stderr__.flush()
    except (OSError, ValueError):
        pass
    os._exit(code)


if __name__ == "__main__":
    main()
