#!/usr/bin/env python3
"""What SDL's disk sound driver wrote, told apart by pitch.

    heard.py FILE HZ [HZ...]

FILE holds 32-bit float stereo frames at 44100 Hz. Prints one letter per
50 ms block: '.' for silence, 'a' for the first HZ, 'b' for the second, and
so on, '?' for sound that is none of them; run-length coded ("a80 b80 .12").
Then the longest stretch of silent samples between the first sound and the
last: "gap 1" (a tone crosses zero for a sample at a time).
"""
import math
import struct
import sys

RATE = 44100
BLOCK = RATE // 20


def level(samples, hz):
    # Goertzel: the magnitude of one frequency over the block.
    w = 2 * math.pi * hz / RATE
    c = 2 * math.cos(w)
    s1 = s2 = 0.0
    for x in samples:
        s1, s2 = x + c * s1 - s2, s1
    power = s1 * s1 + s2 * s2 - c * s1 * s2
    return math.sqrt(max(power, 0.0)) / len(samples)


def main():
    path, tones = sys.argv[1], [float(t) for t in sys.argv[2:]]
    data = open(path, "rb").read()
    frames = len(data) // 8
    mono = [sum(pair) / 2 for pair in struct.iter_unpack("<2f", data[: frames * 8])]
    runs = []
    for start in range(0, frames - BLOCK + 1, BLOCK):
        block = mono[start : start + BLOCK]
        rms = math.sqrt(sum(x * x for x in block) / BLOCK)
        if rms < 0.01:
            letter = "."
        else:
            levels = [level(block, hz) for hz in tones]
            best = max(range(len(tones)), key=lambda i: levels[i])
            # A pure tone's Goertzel level is about half its amplitude.
            letter = "abcdefgh"[best] if levels[best] > rms * 0.5 else "?"
        if runs and runs[-1][0] == letter:
            runs[-1][1] += 1
        else:
            runs.append([letter, 1])
    print(" ".join(f"{letter}{count}" for letter, count in runs))
    loud = [i for i, x in enumerate(mono) if abs(x) > 0.01]
    gap = run = 0
    for x in mono[loud[0] : loud[-1]] if loud else []:
        run = run + 1 if abs(x) < 1e-4 else 0
        gap = max(gap, run)
    print(f"gap {gap}")


main()
