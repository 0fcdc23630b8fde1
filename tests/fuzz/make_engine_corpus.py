#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_engine_receive: what a module sends to a station whose channels 1-3 hold session
0x2B, in the harness's input form [form][bytes]. Run from anywhere; rewrites tests/fuzz/corpus/fuzz_engine_receive/."""
import pathlib
import struct

from make_corpus import crc8
from make_module_corpus import CELLS, LONG_METHOD, MALFORMED, PLAIN, RESULTS, SERIES, entry, u16, u32

SESSION = 0x2B


def module_frame(channel, kind, data, session=SESSION, sequence=7):
    packet = bytes([0x5A, channel, session, sequence, kind, len(data) & 0xFF, len(data) >> 8]) + data
    return packet + bytes([crc8(packet)])


def body(channel, data, kind=18, session=SESSION):
    return bytes([channel, session, kind]) + u16(len(data)) + data


RUNNING = entry(1, u16(0x20)) + entry(6, u32(12000))
STOPPED = entry(1, u16(0)) + entry(6, u32(12100))
PAUSED_14 = entry(1, u16(0x40)) + entry(14, u32(3))

SEEDS = {
    "reports_three_channels": (0x00, module_frame(1, 18, PLAIN) + module_frame(2, 18, CELLS) + module_frame(3, 18, SERIES)),
    "run_then_stop_bytewise": (0x00, module_frame(1, 18, RUNNING) + module_frame(1, 18, STOPPED)),
    "paused_code14_chunks": (0x0C, module_frame(2, 18, RUNNING) + module_frame(2, 18, PAUSED_14)),
    "results_and_method": (0x40, module_frame(3, 18, RESULTS) + module_frame(1, 18, LONG_METHOD)),
    "no_session_channel": (0x02, module_frame(200, 18, PLAIN) + module_frame(9, 18, PLAIN)),
    "new_session_reply": (0x00, module_frame(1, 17, u32(0x002C0001), session=0) + module_frame(1, 18, PLAIN, 0x2C)),
    "garbage_and_corrupt": (0x06, b"\x01\x5a\x02" + module_frame(1, 18, PLAIN)[:-1] + b"\x00" + module_frame(2, 18, PLAIN)),
    "bodies_mixed": (0x01, body(1, RUNNING) + body(2, MALFORMED) + body(3, STOPPED) + body(1, u32(0x00310001), 16, 0)
                     + body(1, PLAIN, session=0x31) + body(200, PLAIN)),
    "bodies_removal": (0x01, b"".join(body(1 + i % 3, PLAIN if i % 2 else RUNNING) for i in range(20))),
}


def main():
    folder = pathlib.Path(__file__).resolve().parent / "corpus" / "fuzz_engine_receive"
    folder.mkdir(parents=True, exist_ok=True)
    for name, (form, stream) in SEEDS.items():
        (folder / f"{name}.bin").write_bytes(bytes([form]) + stream)


if __name__ == "__main__":
    main()
