#!/usr/bin/python3
"""A small Omron PLC on 127.0.0.1 for the VeskBus tests, written from the published FINS
framing: Memory Area Read (01 01) and Write (01 02) over UDP, or over FINS/TCP with its node
address exchange (python3 standard library only).

    fins_fake.py --port P [--udp|--tcp] [--client-node N] [--server-node N]
                 [--dm "WORD=VALUE,..."] [--end-code "ADDRESS=CODE,..."] [--late-sid]
                 [--silent] [--hostile WAY] [--lifetime S]

DM, CIO, WR and HR hold 65536 words each (DM words from --dm). --end-code answers every read
of ADDRESS ("D200", "CIO5", ...) with CODE and no data. --late-sid answers the first request
twice: first with the SID before its own and garbage data, then properly. --silent receives
and never answers. --hostile spoils every answer to a command: "other-sid" carries the next
service id, "other-command" the command code 01 04, "long" 250 bytes of data whatever was
asked, "tcp-command" (FINS/TCP only) comes in a frame of command 7. FINS/TCP hands out --client-node (default: the node the client asked for,
else 0x23) and names itself --server-node (default 1). A write whose data length disagrees
with its item count is answered with end code 0x1003. Prints the port as its first line, then
"REQ <hex>" for every FINS command received. Ends on SIGTERM or after --lifetime seconds.
"""
import argparse
import socket
import struct
import sys
import threading

from plc_peer import end_after, pairs, read_exact, serve_tcp

ARGS = None
WORDS = {code: [0] * 65536 for code in (0x82, 0xB0, 0xB1, 0xB2)}
BIT_AREAS = {0x02: 0x82, 0x30: 0xB0, 0x31: 0xB1, 0x32: 0xB2}
PREFIXES = [("DM", 0x82), ("D", 0x82), ("CIO", 0xB0), ("WR", 0xB1), ("W", 0xB1),
            ("HR", 0xB2), ("H", 0xB2)]
END_CODES = {}
LOCK = threading.Lock()
STATE = {"late": False}


def parse_area(text):
    text = text.strip().upper()
    for prefix, code in PREFIXES:
        if text.startswith(prefix):
            return code, int(text[len(prefix):])
    raise ValueError(text)


def respond(cmd):
    """The response to one FINS command, or None for a command this PLC does not serve."""
    if len(cmd) < 18 or cmd[10] != 0x01 or cmd[11] not in (0x01, 0x02):
        return None
    header = bytes([0xC0, 0, 0x02, cmd[6], cmd[7], cmd[8], cmd[3], cmd[4], cmd[5], cmd[9]])
    area, word, bit, count = cmd[12], struct.unpack(">H", cmd[13:15])[0], cmd[15], \
        struct.unpack(">H", cmd[16:18])[0]
    is_bit = area in BIT_AREAS
    words = WORDS.get(BIT_AREAS.get(area, area))
    end, data = 0, b""
    if words is None:
        end = 0x1101
    elif cmd[11] == 0x01 and (BIT_AREAS.get(area, area), word) in END_CODES:
        end = END_CODES[(BIT_AREAS.get(area, area), word)]
    elif cmd[11] == 0x01:
        if is_bit:
            data = bytes((words[word] >> bit) & 1 for _ in range(count))
        else:
            data = b"".join(struct.pack(">H", words[(word + i) & 0xFFFF]) for i in range(count))
    else:
        value = cmd[18:]
        if len(value) != (count if is_bit else 2 * count):
            end = 0x1003
        elif is_bit:
            words[word] = (words[word] | (1 << bit)) if value[0] else (words[word] & ~(1 << bit))
        else:
            for i in range(count):
                words[(word + i) & 0xFFFF] = struct.unpack(">H", value[2 * i:2 * i + 2])[0]
    if ARGS.hostile == "other-sid":
        header = header[:9] + bytes([(cmd[9] + 1) & 0xFF])
    code = b"\x01\x04" if ARGS.hostile == "other-command" else cmd[10:12]
    if ARGS.hostile == "long" and cmd[11] == 0x01:
        data = bytes(250)
    return header + code + struct.pack(">H", end) + data


def replies(cmd):
    print("REQ " + cmd.hex(), flush=True)
    if ARGS.silent:
        return []
    with LOCK:
        good = respond(cmd)
        if good is None:
            return []
        out = []
        if ARGS.late_sid and not STATE["late"]:
            STATE["late"] = True
            stale = bytearray(good[:14]) + b"\xff" * 8
            stale[9] = (good[9] - 1) & 0xFF
            out.append(bytes(stale))
        out.append(good)
        return out


def tcp_frame(command, payload):
    return b"FINS" + struct.pack(">III", 8 + len(payload), command, 0) + payload


def serve_tcp_client(conn):
    try:
        while True:
            head = read_exact(conn, 16)
            if head[:4] != b"FINS":
                return
            length, command, _ = struct.unpack(">III", head[4:16])
            if length < 8 or length > 4096:
                return
            payload = read_exact(conn, length - 8)
            if command == 0:
                asked = payload[3] if len(payload) >= 4 else 0
                client = ARGS.client_node if ARGS.client_node is not None else (asked or 0x23)
                conn.sendall(tcp_frame(1, struct.pack(">II", client, ARGS.server_node)))
            elif command == 2:
                for reply in replies(payload):
                    conn.sendall(tcp_frame(7 if ARGS.hostile == "tcp-command" else 2, reply))
    except (EOFError, OSError, struct.error):
        return


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--udp", action="store_true")
    parser.add_argument("--tcp", action="store_true")
    parser.add_argument("--client-node", type=lambda v: int(v, 0), default=None)
    parser.add_argument("--server-node", type=lambda v: int(v, 0), default=1)
    parser.add_argument("--dm", default="")
    parser.add_argument("--end-code", default="")
    parser.add_argument("--late-sid", action="store_true")
    parser.add_argument("--silent", action="store_true")
    parser.add_argument("--hostile", default="")
    parser.add_argument("--lifetime", type=float, default=120)
    ARGS = parser.parse_args()
    for word, value in pairs(ARGS.dm):
        WORDS[0x82][int(word, 0)] = value & 0xFFFF
    for address, code in pairs(ARGS.end_code):
        END_CODES[parse_area(address)] = code
    end_after(ARGS.lifetime)
    if ARGS.tcp:
        serve_tcp(ARGS.port, serve_tcp_client)
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", ARGS.port))
    print(sock.getsockname()[1], flush=True)
    while True:
        cmd, peer = sock.recvfrom(4096)
        for reply in replies(cmd):
            sock.sendto(reply, peer)


if __name__ == "__main__":
    sys.exit(main())
