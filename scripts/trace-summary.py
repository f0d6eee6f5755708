#!/usr/bin/env python3
"""Summarise a Vorlo driver trace (VORLO_TRACE=FILE) per driver function.

For each function, in the order it was first called: the number of calls,
the calls that returned a non-zero error flag counted per flag value, and
the call duration in microseconds: minimum, median, 99th percentile
(nearest rank) and maximum.

Standard library only.
"""

import argparse
import math
import statistics
import sys

FIELDS = 6  # time_s, duration_us, function, arguments, result, flag


def read_trace(stream):
    """Returns ({function: [durations]}, {function: {flag: count} or None}, skipped lines)."""
    durations = {}
    flags = {}
    skipped = 0
    for line in stream:
        line = line.rstrip("\n")
        if not line or line.startswith("#"):
            continue
        fields = line.split("\t")
        if len(fields) != FIELDS:
            skipped += 1
            continue
        _, duration, function, _, _, flag = fields
        try:
            micros = float(duration)
            # "-": the function has no flag; "null": the caller passed none.
            flag_value = int(flag) if flag not in ("-", "null") else 0
        except ValueError:
            skipped += 1
            continue
        durations.setdefault(function, []).append(micros)
        if flag == "-":
            flags.setdefault(function, None)
            continue
        counts = flags.get(function)
        if counts is None:
            counts = flags[function] = {}
        if flag_value != 0:
            counts[flag_value] = counts.get(flag_value, 0) + 1
    return durations, flags, skipped


def nearest_rank(sorted_values, percent):
    rank = max(1, math.ceil(percent / 100 * len(sorted_values)))
    return sorted_values[rank - 1]


def errors_text(counts):
    if counts is None:
        return "-"  # the function has no error flag
    if not counts:
        return "none"
    return " ".join(f"{flag}:{n}" for flag, n in sorted(counts.items()))


def summary_rows(durations, flags):
    rows = []
    for function, values in durations.items():
        ordered = sorted(values)
        rows.append(
            (
                function,
                str(len(values)),
                errors_text(flags[function]),
                f"{ordered[0]:.3f}",
                f"{statistics.median(ordered):.3f}",
                f"{nearest_rank(ordered, 99):.3f}",
                f"{ordered[-1]:.3f}",
            )
        )
    return rows


def print_table(rows, out):
    header = ("function", "calls", "errors(flag:n)", "min_us", "median_us", "p99_us", "max_us")
    widths = [max(len(r[i]) for r in [header] + rows) for i in range(len(header))]
    for row in [header] + rows:
        cells = [row[0].ljust(widths[0]), row[1].rjust(widths[1]), row[2].ljust(widths[2])]
        cells += [row[i].rjust(widths[i]) for i in range(3, len(row))]
        print("  ".join(cells).rstrip(), file=out)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("file", metavar="FILE", help="a trace written with VORLO_TRACE=FILE")
    args = parser.parse_args(argv)
    try:
        with open(args.file, encoding="ascii", errors="replace") as stream:
            durations, flags, skipped = read_trace(stream)
    except OSError as error:
        print(f"trace-summary: {error.filename}: {error.strerror}", file=sys.stderr)
        return 2
    if skipped:
        print(f"trace-summary: skipped {skipped} line(s) that are not trace records", file=sys.stderr)
    if not durations:
        print(f"no driver calls in {args.file}")
        return 0
    print_table(summary_rows(durations, flags), sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
