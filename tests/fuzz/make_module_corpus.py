#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_module_reports: reports a module sends once its session 0x2B is open, in the
harness's input form [form][bytes]. Run from anywhere; rewrites tests/fuzz/corpus/fuzz_module_reports/."""
import pathlib
import struct

from make_corpus import crc8

SESSION = 0x2B


def entry(code, value):
    return bytes([code, min(len(value), 0xFF)]) + value


def raw_entry(code, length_byte, value):
    return bytes([code, length_byte]) + value


def u16(v):
    return struct.pack("<H", v)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def stage(pos, method_id):
    fields = (0x55, pos % 4, 0x05, 1000 * pos, 10000, 500, 9000, 10, 20, 100, 12000, 30, 4500, 8000, 0, 30, 0,
              pos, 1, method_id, 250)
    return struct.pack("<BBBHHHHBBHHHHHBBBBBHH", *fields)


def method(stages, method_id=42, current=1250, voltage=2880, k=2, rate=1250):
    name = b"Seed method".ljust(33, b"\0")
    header = (bytes([0xAA]) + name + struct.pack("<HHBBBBBBHH", current, voltage, 1, 2, 3, 1, len(stages), k,
                                                 method_id, rate))
    assert len(header) == 48
    return header + b"".join(stage(pos, method_id) for pos in stages)


def result(key):
    return bytes([key, 1]) + struct.pack("<iiiiibbbB", 1000, 900, 12000, 14000, 2500, 0, 30, 0, 0)


def series(index, values):
    return bytes([index, len(values)]) + b"".join(u32(v) for v in values)


def module_frame(kind, data, session=SESSION, channel=1, sequence=9):
    packet = bytes([0x5A, channel, session, sequence, kind, len(data) & 0xFF, len(data) >> 8]) + data
    return packet + bytes([crc8(packet)])


def report(data, session=SESSION):
    return module_frame(18, data, session)


def body(data, kind=18, session=SESSION):
    return bytes([session, kind]) + u16(len(data)) + data


PLAIN = (entry(1, u16(0x20)) + entry(4, u32(12500)) + entry(6, u32(28800)) + entry(2, bytes([5, 4, 3]))
         + entry(15, u32(21500) + u32(-125)) + entry(12, u32(0)))
CELLS = entry(20, u16(4)) + entry(100, b"".join(u32(2000 + i) + u32(25000 - i) for i in range(4)))
RESULTS = raw_entry(101, 0xFF, b"".join(result(k) for k in (3, 1, 2, 1)))
SERIES = entry(109, series(1, [0x0BB80FA0, 0x0BB90FA1])) + entry(109, series(3, [1, 2]))
LONG_METHOD = entry(14, u32(1)) + raw_entry(88, 0xFF, method([3, 1, 2, 5, 4, 7, 6, 9, 8]))
SHORT_METHOD = entry(87, method([2, 1])) + entry(6, u32(1))
MALFORMED = (raw_entry(9, 200, bytes(200)) + entry(20, u16(2)) + entry(100, bytes(32))
             + entry(109, bytes([1, 9, 0, 0])) + raw_entry(88, 60, method([1])[:60]) + raw_entry(6, 9, b"\x01"))

SEEDS = {
    "plain_values_bytewise": (0x00, report(PLAIN)),
    "cells": (0x0E, report(CELLS)),
    "results_to_the_end": (0x40, report(RESULTS)),
    "result_series": (0x20, report(SERIES) + report(entry(109, series(1, [5])))),
    "long_method": (0xFE, report(LONG_METHOD)),
    "memory_method": (0x06, report(SHORT_METHOD)),
    "malformed_entries": (0x00, report(MALFORMED)),
    "other_session_ignored": (0x02, report(PLAIN, session=0x2C) + report(CELLS)),
    "new_session_between": (0x00, report(PLAIN) + module_frame(17, u32(0x002C0001), session=0) + report(PLAIN, 0x2C)),
    "bodies_reports": (0x01, body(PLAIN) + body(CELLS) + body(RESULTS) + body(SERIES)),
    "bodies_methods": (0x01, body(LONG_METHOD) + body(SHORT_METHOD) + body(MALFORMED)),
    "bodies_session_change": (0x01, body(u32(0x00310001), kind=16, session=0) + body(PLAIN, session=0x31)
                              + body(u16(1), kind=17, session=0) + body(CELLS, session=0x31)),
}


def main():
    folder = pathlib.Path(__file__).resolve().parent / "corpus" / "fuzz_module_reports"
    folder.mkdir(parents=True, exist_ok=True)
    for name, (form, stream) in SEEDS.items():
        (folder / f"{name}.bin").write_bytes(bytes([form]) + stream)


if __name__ == "__main__":
    main()
