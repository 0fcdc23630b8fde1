#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_frame_assembler: real frames of both directions in the harness's input form,
[split][repeat][stream]. Run from anywhere; rewrites tests/fuzz/corpus/fuzz_frame_assembler/."""
import pathlib


def crc8(data):
    crc = 0
    for byte in data:
        for _ in range(8):
            crc = (crc >> 1) ^ 0x8C if (crc ^ byte) & 1 else crc >> 1
            byte >>= 1
    return crc


def frame(start, channel, sequence, kind, data=b""):
    packet = bytes([start, channel, 0x2B, sequence, kind, len(data) & 0xFF, len(data) >> 8]) + data
    return packet + bytes([crc8(packet)])


def to_module(channel, sequence, kind, data=b""):
    return frame(0xA5, channel, sequence, kind, data)


def from_module(channel, sequence, kind, data=b""):
    return frame(0x5A, channel, sequence, kind, data)


def corrupt(frame_bytes):
    return frame_bytes[:-1] + bytes([frame_bytes[-1] ^ 0x01])


# split: top three bits choose the largest chunk (0 whole, 1, 2, 7, 33, 300, 5000, 70000 bytes).
WHOLE, BYTES, SMALL, MEDIUM, LARGE = 0x00, 0x20, 0x60, 0xA0, 0xE0

report = from_module(1, 40, 18, bytes([1, 2, 0x20, 0, 4, 2, 0xE8, 0x03, 6, 2, 0x10, 0x27]))
session_reply = from_module(1, 41, 16, (555).to_bytes(4, "little"))
method_report = from_module(2, 42, 18, bytes([88, 0xFF]) + bytes(range(256)) * 2)

SEEDS = {
    "session_reply": (WHOLE, 0, session_reply),
    "session_reply_17": (BYTES | 3, 0, from_module(3, 7, 17, (1).to_bytes(4, "little"))),
    "report_in_small_chunks": (SMALL | 5, 0, report + session_reply),
    "long_method_report": (MEDIUM | 1, 0, method_report),
    "station_frames": (SMALL | 9, 0, to_module(1, 1, 16, b"\x01") + to_module(1, 2, 7, b"\x00\x01\x04\x06")
                       + to_module(3, 3, 9, b"\x01\x02\x20\x00")),
    "garbage_between_frames": (MEDIUM | 2, 0, b"\x00\x13\xa5" + report + b"\x5a" + session_reply + b"\x77\x5a"),
    "corrupt_then_good": (SMALL | 4, 3, corrupt(report) + session_reply),
    "both_directions": (BYTES | 6, 1, to_module(1, 9, 9, b"\x01\x02\x40\x00") + report),
    # Repeated, the false start's length swallows the frames that follow until its checksum fails.
    "false_start_large_length": (LARGE | 3, 255, b"\x5a\x01\x00\x00\x12\xff\xff" + bytes(900) + report),
}


def main():
    folder = pathlib.Path(__file__).resolve().parent / "corpus" / "fuzz_frame_assembler"
    folder.mkdir(parents=True, exist_ok=True)
    for name, (split, repeat, stream) in SEEDS.items():
        (folder / f"{name}.bin").write_bytes(bytes([split, repeat]) + stream)


if __name__ == "__main__":
    main()
