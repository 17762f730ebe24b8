#!/usr/bin/python3
"""A small Mitsubishi PLC on 127.0.0.1 for the VeskBus tests, written from the published MC
protocol: 3E frames in binary code, batch read (0401) and batch write (1401) in word and bit
units (python3 standard library only).

    mc_fake.py --port P [--d "N=VALUE,..."] [--end-code "ADDRESS=CODE,..."] [--subheader HEX]
               [--close-each] [--lifetime S]

D, W and R hold 16-bit words (D from --d), X, Y, M and B bits. --end-code answers requests
whose head device is ADDRESS ("D20", decimal for D, M and R, hexadecimal for the others) with
CODE and the error information. --subheader puts HEX (e.g. "D400") in place of the response
subheader D0 00. --close-each accepts every connection and closes it at its first request,
printing "CONN" for each. A write whose data length disagrees with its points is answered 0xC051.
Prints the port as its first line, then "REQ <hex>" for every request received. Ends on SIGTERM
or after --lifetime seconds.
"""
import argparse
import struct
import sys
import threading

from plc_peer import end_after, pairs, read_exact, serve_tcp

ARGS = None
DEVICES = {0x9C: ("X", True, 16), 0x9D: ("Y", True, 16), 0x90: ("M", True, 10),
           0xA0: ("B", True, 16), 0xA8: ("D", False, 10), 0xB4: ("W", False, 16),
           0xAF: ("R", False, 10)}
MEMORY = {code: {} for code in DEVICES}
END_CODES = {}
LOCK = threading.Lock()


def serve(body):
    """(end code, data) for the request body after the request data length."""
    if len(body) < 12:
        return 0xC050, b""
    command, sub = struct.unpack("<HH", body[2:6])
    head = body[6] | (body[7] << 8) | (body[8] << 16)
    code, points = body[9], struct.unpack("<H", body[10:12])[0]
    if code not in DEVICES or command not in (0x0401, 0x1401) or sub not in (0, 1):
        return 0xC059, b""
    if (code, head) in END_CODES:
        return END_CODES[(code, head)], b""
    mem, bits = MEMORY[code], sub == 1
    if command == 0x0401:
        if bits:
            values = [mem.get(head + i, 0) & 1 for i in range(points)] + [0]
            return 0, bytes((values[i] << 4) | values[i + 1] for i in range(0, points, 2))
        return 0, b"".join(struct.pack("<H", mem.get(head + i, 0)) for i in range(points))
    data = body[12:]
    if len(data) != ((points + 1) // 2 if bits else 2 * points):
        return 0xC051, b""
    for i in range(points):
        if bits:
            mem[head + i] = (data[i // 2] >> (0 if i % 2 else 4)) & 1
        else:
            mem[head + i] = struct.unpack("<H", data[2 * i:2 * i + 2])[0]
    return 0, b""


def handle(conn):
    if ARGS.close_each:
        print("CONN", flush=True)
        try:
            read_exact(conn, 9)
        except (EOFError, OSError):
            pass
        return
    try:
        while True:
            head = read_exact(conn, 9)
            if head[:2] != b"\x50\x00":
                return
            length = struct.unpack("<H", head[7:9])[0]
            body = read_exact(conn, length)
            print("REQ " + (head + body).hex(), flush=True)
            with LOCK:
                end, data = serve(body)
            if end:
                data = head[2:7] + body[2:6]
            reply = ARGS.subheader + head[2:7] + struct.pack("<HH", 2 + len(data), end) + data
            conn.sendall(reply)
    except (EOFError, OSError, struct.error):
        return


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--d", default="")
    parser.add_argument("--end-code", default="")
    parser.add_argument("--subheader", type=bytes.fromhex, default=b"\xd0\x00")
    parser.add_argument("--close-each", action="store_true")
    parser.add_argument("--lifetime", type=float, default=120)
    ARGS = parser.parse_args()
    for number, value in pairs(ARGS.d):
        MEMORY[0xA8][int(number, 0)] = value & 0xFFFF
    letters = {letter: (code, radix) for code, (letter, _, radix) in DEVICES.items()}
    for address, end in pairs(ARGS.end_code):
        code, radix = letters[address.upper()[0]]
        END_CODES[(code, int(address[1:], radix))] = end
    end_after(ARGS.lifetime)
    serve_tcp(ARGS.port, handle)


if __name__ == "__main__":
    sys.exit(main())
