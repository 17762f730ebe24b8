#!/usr/bin/python3
"""A pymodbus slave on 127.0.0.1 for the Modbus tests (run with Debian's /usr/bin/python3).

    pymodbus_server.py --port P [--port-file F] [--hr 0=1234,1=0x41AD,...] [--ir ...] [--coil ...]
                       [--di ...] [--framer socket|rtu] [--size N] [--lifetime S] [--client-log FILE]

Each area holds --size items from address 0 (default 1000); "--framer rtu" speaks RTU frames
(station, PDU, CRC) over TCP instead of Modbus TCP. Prints "ready" once it listens and ends on
SIGTERM or after --lifetime seconds (default 120), so a test that dies never leaves it behind.
With --port 0 the system picks the port: the line is then "ready P", and --port-file names a file
that receives it too; --client-log appends "client HOST:PORT" to FILE for every connection a
client opens.
"""
import argparse
import asyncio
import logging
import os
import signal
import sys

from pymodbus.datastore import (ModbusSequentialDataBlock, ModbusServerContext,
                                ModbusSlaveContext)
from pymodbus.server import StartAsyncTcpServer
from pymodbus.server.async_io import ModbusConnectedRequestHandler
from pymodbus.transaction import ModbusRtuFramer, ModbusSocketFramer


def values(spec, size, bits):
    out = [0] * size
    for item in filter(None, (spec or "").split(",")):
        address, value = item.split("=", 1)
        v = int(value, 0)
        out[int(address)] = (1 if v else 0) if bits else v & 0xFFFF
    return out


class LoggedHandler(ModbusConnectedRequestHandler):
    log = None

    def connection_made(self, transport):
        super().connection_made(transport)
        host, port = transport.get_extra_info("peername")[:2]
        with open(LoggedHandler.log, "a") as f:
            f.write("client %s:%d\n" % (host, port))


async def serve(args):
    store = ModbusSlaveContext(
        hr=ModbusSequentialDataBlock(0, values(args.hr, args.size, False)),
        ir=ModbusSequentialDataBlock(0, values(args.ir, args.size, False)),
        co=ModbusSequentialDataBlock(0, values(args.coil, args.size, True)),
        di=ModbusSequentialDataBlock(0, values(args.di, args.size, True)),
        zero_mode=True)
    context = ModbusServerContext(slaves=store, single=True)
    framer = ModbusRtuFramer if args.framer == "rtu" else ModbusSocketFramer
    server = await StartAsyncTcpServer(context=context, address=("127.0.0.1", args.port),
                                       framer=framer, defer_start=True,
                                       **({"handler": LoggedHandler} if args.client_log else {}))
    loop = asyncio.get_running_loop()
    # The end is immediate: pymodbus's own shutdown could wait forever on a session the test
    # had already dropped, and leave the test waiting for this process.
    loop.add_signal_handler(signal.SIGTERM, os._exit, 0)
    loop.call_later(args.lifetime, os._exit, 0)
    asyncio.ensure_future(server.serve_forever())
    await server.serving
    port = server.server.sockets[0].getsockname()[1]
    if args.port_file:
        # The port the system picked for --port 0, written whole for the test to read.
        with open(args.port_file + ".tmp", "w") as f:
            f.write(f"{port}\n")
        os.rename(args.port_file + ".tmp", args.port_file)
    if args.port == 0:
        print("ready %d" % port, flush=True)
    else:
        print("ready", flush=True)
    await asyncio.Event().wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--port-file")
    parser.add_argument("--hr")
    parser.add_argument("--ir")
    parser.add_argument("--coil")
    parser.add_argument("--di")
    parser.add_argument("--framer", default="socket", choices=["socket", "rtu"])
    parser.add_argument("--size", type=int, default=1000)
    parser.add_argument("--lifetime", type=float, default=120)
    parser.add_argument("--client-log")
    args = parser.parse_args()
    LoggedHandler.log = args.client_log
    logging.disable(logging.CRITICAL)
    asyncio.run(serve(args))
    return 0


if __name__ == "__main__":
    sys.exit(main())
