#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_sim_receive: what a host sends to a module, in the harness's input form
[form][bytes]. Run from anywhere; rewrites tests/fuzz/corpus/fuzz_sim_receive/."""
import pathlib
import struct

from make_corpus import crc8

SESSION = 0x2B


def frame(channel, ptype, data, seq=[0]):
    seq[0] = (seq[0] + 1) & 0xFF
    head = bytes([0xA5, channel, SESSION, seq[0], ptype]) + struct.pack("<H", len(data)) + data
    return head + bytes([crc8(head)])


def body(channel, ptype, data):
    return bytes([channel, ptype]) + struct.pack("<H", len(data)) + data


def entry(code, value):
    return bytes([code, min(len(value), 0xFF)]) + value


def stage(pos, stype, flags, seconds):
    fields = (0x55, stype, flags, 10000, 12500, 8000, 8300, 3, 2, 1000, 11000, 80, 4500, 2500,
              seconds // 3600, (seconds % 3600) // 60, seconds % 60, pos, 1, 7, 140)
    return struct.pack("<BBBHHHHBBHHHHHBBBBBHH", *fields)


def method(name, stages, cycles=1):
    head = bytes([0xAA]) + name.encode("cp1251").ljust(33, b"\0")
    head += struct.pack("<HHBBBBBBHH", 500, 2400, 0, 30, 0, cycles, len(stages), 2, 7, 1250)
    return head + b"".join(stages)


def session(ch, on=1):
    return (ch, 16, bytes([on]))


def read(ch, codes):
    return (ch, 7, bytes([0]) + bytes(codes))


def write(ch, code, value):
    return (ch, 9, entry(code, value))


RUN = [
    session(1),
    read(1, [22, 64, 65, 66, 67, 68, 69, 74, 75, 76, 77]),
    write(1, 88, method("Test", [stage(1, 1, 0x05, 600), stage(2, 2, 0x21, 300), stage(3, 3, 0x7F, 60)])),
    write(1, 1, struct.pack("<H", 0x20)),
    read(1, [1, 2, 4, 6, 8, 10, 11, 12, 14, 15, 20, 21, 25, 96, 100]),
    write(1, 1, struct.pack("<H", 0x40)),
    write(1, 1, struct.pack("<H", 0x20)),
    write(1, 1, struct.pack("<H", 0x00)),
    read(1, [101]),
    write(1, 109, bytes([1])),
    write(1, 109, bytes([2])),
]
MEMORY = [
    session(2),
    write(2, 21, bytes([7])),
    write(2, 88, method("Первый", [stage(1, 1, 0x01, 10)])),
    write(2, 88, method("Второй", [stage(i, i % 4, 0x01, 10) for i in range(1, 9)], cycles=0)),
    write(2, 87, bytes([0])),
    write(2, 87, bytes([1])),
    write(2, 87, bytes([2])),
]
SETTINGS = [
    session(3),
    write(3, 47, bytes([127, 0, 0, 1, 255, 0, 0, 0, 0x88, 0x13])),
    write(3, 48, struct.pack("<i", 24500)),
    write(3, 49, struct.pack("<i", -2500)),
    write(3, 151, struct.pack("<I", 3)),
    write(3, 156, struct.pack("<I", 600000)),
    write(3, 157, bytes([200])),
    write(3, 159, bytes([1])),
    write(3, 160, struct.pack("<I", 60000)),
    write(3, 250, bytes([0xAA])),
    write(3, 1, struct.pack("<H", 0x80)),
    session(3, 0),
]
MALFORMED = [
    session(4),
    (4, 9, bytes([151, 40, 1, 2])),
    (4, 9, b""),
    (4, 7, b""),
    (4, 16, b""),
    (9, 7, bytes([0, 1])),
    (4, 0x33, bytes([1, 2, 3])),
    (4, 9, entry(88, b"\xAA" * 10)),
    (4, 9, bytes([88, 0xFF]) + b"\xAA" * 300),
]


def stream(items):
    return b"".join(frame(*i) for i in items)


def bodies(items):
    return b"".join(body(*i) for i in items)


def main():
    out = pathlib.Path(__file__).resolve().parent / "corpus" / "fuzz_sim_receive"
    out.mkdir(parents=True, exist_ok=True)
    for old in out.glob("*.bin"):
        old.unlink()
    seeds = {
        "run_bodies_timed": bytes([0x03]) + bodies(RUN),
        "run_stream_whole": bytes([0xFE]) + stream(RUN),
        "run_stream_bytewise_timed": bytes([0x02]) + stream(RUN),
        "memory_bodies": bytes([0x01]) + bodies(MEMORY),
        "memory_stream": bytes([0x40]) + stream(MEMORY),
        "settings_bodies": bytes([0x01]) + bodies(SETTINGS),
        "malformed_bodies": bytes([0x01]) + bodies(MALFORMED),
        "garbage_then_frames": bytes([0x10]) + b"\x00\xa5\xff\x13" + stream(RUN[:3]),
    }
    for name, data in seeds.items():
        (out / f"{name}.bin").write_bytes(data)


if __name__ == "__main__":
    main()
