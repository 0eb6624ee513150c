#!/usr/bin/env python3
"""Prints the frequency in Hz of the tone in a WAV file's first channel, from
the median time between its rising zero crossings (placed between samples
by the line through them, so that a gap in the sound, as an output that ran
dry leaves, does not count), and its rate as the file's header says: what a
sound device was handed, as ALSA's file plugin keeps it.
Exit status 1 when the file holds no tone. Reads 16- and 32-bit PCM and 32-bit
float, a data chunk of unknown length (a stream cut short) up to the end."""
import struct
import sys


def samples(path):
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(f"{path}: not a WAV file")
    at, fmt = 12, None
    while at + 8 <= len(data):
        kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        body = at + 8
        if kind == b"fmt ":
            tag, channels, rate = struct.unpack("<HHI", data[body:body + 8])
            bits = struct.unpack("<H", data[body + 14:body + 16])[0]
            if tag == 0xFFFE and size >= 26:  # extensible: the format is its sub-format's
                tag = struct.unpack("<H", data[body + 24:body + 26])[0]
            fmt = (tag, channels, rate, bits)
        elif kind == b"data":
            if fmt is None:
                sys.exit(f"{path}: data before its format")
            tag, channels, rate, bits = fmt
            raw = data[body:] if size in (0, 0xFFFFFFFF) or body + size > len(data) else data[body:body + size]
            width = bits // 8
            frames = len(raw) // (width * channels)
            code = {(1, 16): "h", (1, 32): "i", (3, 32): "f"}.get((tag, bits))
            if code is None:
                sys.exit(f"{path}: format {tag} with {bits} bits is not read here")
            values = struct.unpack(f"<{frames * channels}{code}", raw[:frames * channels * width])
            return rate, values[::channels]
        at = body + size + (size & 1)
    sys.exit(f"{path}: no data")


def main():
    rate, left = samples(sys.argv[1])
    peak = max((abs(v) for v in left), default=0)
    loud = [i for i, v in enumerate(left) if abs(v) > peak / 4] if peak else []
    if not loud or loud[-1] - loud[0] < rate // 2:
        print(f"no tone ({len(left)} frames at {rate} Hz)")
        return 1
    first, last = loud[0], loud[-1]
    rises = [i - 1 + left[i - 1] / (left[i - 1] - left[i])
             for i in range(first + 1, last) if left[i - 1] < 0 <= left[i]]
    periods = sorted(b - a for a, b in zip(rises, rises[1:]))
    if len(periods) < 100:
        print(f"no tone ({len(periods)} periods)")
        return 1
    hz = rate / periods[len(periods) // 2]
    print(f"{hz:.1f} Hz over {(rises[-1] - rises[0]) / rate:.2f} s at {rate} Hz")
    return 0


if __name__ == "__main__":
    sys.exit(main())
