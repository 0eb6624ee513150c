#!/usr/bin/env python3
"""Compares two spectrum traces (nani-spectrum-trace's lines: the frame that
ends the analysed window, then 1024 magnitudes) line by line, frame against
frame. Exact by default; --tolerance T allows each magnitude to differ by T
times the line's strongest one (builds whose compilers round differently).
--peak-hz F also asks that every line that is not near silence has its
strongest value within one bin of F Hz at 44100 frames a second: a trace taken
at another rate puts it elsewhere. Exit status 0 when they agree, 1 with the
first disagreements named, 2 on a bad command line or trace."""
import argparse
import sys

BINS = 1024
RATE = 44100
FFT = 2048


def read(path):
    lines = []
    with open(path) as f:
        for number, line in enumerate(f, 1):
            words = line.split()
            if not words:
                continue
            if len(words) != BINS + 1:
                sys.exit(f"{path}:{number}: {len(words)} fields, not {BINS + 1}")
            try:
                lines.append((int(words[0]), [float(w) for w in words[1:]]))
            except ValueError as error:
                sys.exit(f"{path}:{number}: {error}")
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("trace")
    parser.add_argument("reference")
    parser.add_argument("--tolerance", type=float, default=0.0)
    parser.add_argument("--peak-hz", type=float)
    parser.add_argument("--min-lines", type=int, default=1)
    args = parser.parse_args()
    trace, reference = read(args.trace), read(args.reference)
    problems = []
    if len(trace) < args.min_lines:
        problems.append(f"{args.trace}: {len(trace)} lines, fewer than {args.min_lines}")
    if [end for end, _ in trace] != [end for end, _ in reference]:
        problems.append(f"the traces are not of the same frames ({len(trace)} and {len(reference)} lines)")
    worst = 0.0
    for (end, values), (_, wanted) in zip(trace, reference):
        peak = max(wanted)
        allowed = args.tolerance * peak
        diff, at = max((abs(a - b), i) for i, (a, b) in enumerate(zip(values, wanted)))
        if peak > 0:
            worst = max(worst, diff / peak)
        if diff > allowed:
            problems.append(f"frame {end}: bin {at} is {values[at]!r}, the reference {wanted[at]!r}")
        if args.peak_hz is not None and max(values) > 0.01:
            strongest = max(range(BINS), key=lambda i: values[i])
            expected = round(args.peak_hz * FFT / RATE)
            if abs(strongest - expected) > 1:
                problems.append(f"frame {end}: strongest bin {strongest}, not {expected} ({args.peak_hz:g} Hz)")
    for problem in problems[:10]:
        print(problem, file=sys.stderr)
    print(f"{len(trace)} lines, largest difference {worst:.3g} of the line's peak")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
