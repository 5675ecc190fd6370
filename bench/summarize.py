#!/usr/bin/env python3
"""Turns the timings gathered by bench/run into the Markdown of bench/results.md."""

import argparse
import datetime
import json
import os
import statistics

NAMES = {
    "quillet-null": "quillet -r, stdout to /dev/null",
    "quillet-again": "quillet -r again, tree already stamped",
    "quillet-keep": "quillet -r, Line_ends = Keep",
    "quillet-keep-again": "quillet -r, Line_ends = Keep, again over the tree it stamped",
    "quillet-refresh-again": "quillet -r, Keep + Refresh naming the Keep description + Add_header, "
                             "over the tree Keep stamped (headers current)",
    "quillet-refresh-stale": "quillet -r, the same with another Project_version (headers stale)",
    "quillet-refresh-only-again": "quillet -r, Keep + Refresh naming the Keep description alone, "
                                  "over the tree Keep stamped",
    "quillet-add-again": "quillet -r, Keep + Add_header alone, over the tree Keep stamped",
    "quillet-file": "quillet -r, stdout to a file",
    "floor": "I/O floor (read, write temp, rename)",
    "floor-unnamed": "unnamed-file floor (read, write O_TMPFILE, link, rename)",
    "read-only": "read every file (xargs cat >/dev/null)",
    "sed-marker": "GNU sed -i, header marker only",
    "sed": "GNU sed -i, marker + flags + CR LF",
    "reuse": "reuse annotate --copyright --license (SPDX header)",
    "diff-again": "quillet-diff -r, tree already stamped",
    "diff-new": "quillet-diff -r, unstamped tree (diff to /dev/null)",
}


HOSTILE = {
    "licence": "a template of 1,000 x$LICENCE$ on one line, its header with a 6-line licence, "
               "now 3 lines",
    "long": "a template of 28,000 lines, its header with another Project_version",
    "shaped": "200,000 lines of headers' first lines, never a whole header (Add_header adds one)",
}


def read_rows(path):
    """Samples (wall, user, sys, rss, oublock bytes, wchar, write_bytes) per (phase, contender).

    The last three are None when the timer did not give them (older timer: four
    figures; a kernel without I/O accounting: -1)."""
    rows = {}
    if not os.path.exists(path):
        return rows
    with open(path) as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) < 7:
                continue
            phase, name, _run = parts[:3]
            wall, user, sys_, rss = (float(x) for x in parts[3:7])
            io = [int(x) if int(x) >= 0 else None for x in parts[7:10]]
            io += [None] * (3 - len(io))
            rows.setdefault((phase, name), []).append((wall, user, sys_, rss, *io))
    return rows


def median_of(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def medians(samples):
    wall = statistics.median(s[0] for s in samples)
    user = statistics.median(s[1] for s in samples)
    sys_ = statistics.median(s[2] for s in samples)
    cpu = statistics.median(s[1] + s[2] for s in samples)
    rss = statistics.median(s[3] for s in samples) / 1024.0
    return {"wall": wall, "user": user, "sys": sys_, "cpu": cpu, "rss": rss, "n": len(samples),
            "oublock": median_of(s[4] for s in samples), "wchar": median_of(s[5] for s in samples),
            "write_bytes": median_of(s[6] for s in samples),
            # The most any run wrote: "writes nothing" must hold for every run.
            "max_oublock": max((s[4] for s in samples if s[4] is not None), default=None),
            "max_write_bytes": max((s[6] for s in samples if s[6] is not None), default=None)}


def mb(nbytes):
    return "-" if nbytes is None else "%.1f" % (nbytes / 1e6)


def ratio(a, b):
    return a / b if b > 0 else float("nan")


def no_bytes_written(what, m):
    """A target row: a run that changes nothing writes no file byte, in any run."""
    wb, ob = m["max_write_bytes"], m["max_oublock"]
    known = [x for x in (wb, ob) if x is not None]
    return ("%s writes no file bytes (write_bytes and ru_oublock, every run)" % what,
            "write_bytes %s B, ru_oublock %s B; wchar %s B (its console lines)" % (
                "-" if wb is None else wb, "-" if ob is None else ob,
                "-" if m["wchar"] is None else "%.0f" % m["wchar"]),
            (max(known) == 0) if known else None)


def read_tsv(path):
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [line.rstrip("\n").split("\t") for line in f if line.strip()]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--work", required=True)
    p.add_argument("--machine", required=True)
    p.add_argument("--label", required=True)
    p.add_argument("--main", nargs=2, type=int, required=True)
    p.add_argument("--runs", type=int, required=True)
    p.add_argument("--revision", default="unknown")
    p.add_argument("--section", default="", help="what the results are of, after the date")
    p.add_argument("--keep", metavar="RESULTS_MD",
                   help="earlier results: their sections follow the new one")
    a = p.parse_args()
    rows = read_rows(os.path.join(a.work, "raw.tsv"))
    out = []
    targets = []  # (target, measured, met)

    count, size = a.main
    today = datetime.date.today().isoformat()
    out.append("# Quillet benchmark results\n")
    out.append("Newest first; each section is one invocation of bench/run.\n")
    out.append("## %s%s\n" % (today, ", " + a.section if a.section else ""))
    out.append("- Machine: %s" % a.machine)
    out.append("- Date: %s; revision %s" % (today, a.revision))
    out.append("- Tree: %d C sources, %.1f MB (%s); medians of %d interleaved runs, "
               "each from a fresh copy of the tree with a warm cache\n" % (
                   count, size / 1e6, a.label, a.runs))

    main = {name: medians(s) for (phase, name), s in rows.items() if phase == "main"}
    order = [n for n in NAMES if n in main]
    fl = main.get("floor")
    out.append("### Recursive run\n")
    out.append("| contender | wall s | user s | sys s | CPU s | peak RSS MB | file MB written "
               "| wchar MB | wall / floor | CPU / floor |")
    out.append("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for n in order:
        m = main[n]
        out.append("| %s | %.3f | %.3f | %.3f | %.3f | %.1f | %s | %s | %.2f | %.2f |" % (
            NAMES[n], m["wall"], m["user"], m["sys"], m["cpu"], m["rss"], mb(m["write_bytes"]),
            mb(m["wchar"]), ratio(m["wall"], fl["wall"]) if fl else float("nan"),
            ratio(m["cpu"], fl["cpu"]) if fl else float("nan")))
    out.append("")
    # Refresh = Yes beside the runs it is to be weighed against.
    fresh, noop = main.get("quillet-refresh-again"), main.get("quillet-keep-again")
    stale, first = main.get("quillet-refresh-stale"), main.get("quillet-keep")
    said = []
    if fresh and noop:
        said.append("Refresh naming the description that stamped the tree (Line_ends = Keep), with "
                    "Add_header = Yes, over the tree Keep stamped: %.2f x the wall and %.2f x the "
                    "CPU of the same run without either item (%.3f s, %.3f s CPU)." % (
                        ratio(fresh["wall"], noop["wall"]), ratio(fresh["cpu"], noop["cpu"]),
                        noop["wall"], noop["cpu"]))
        for n, what in (("quillet-refresh-only-again", "Refresh alone"),
                        ("quillet-add-again", "Add_header alone")):
            if n in main:
                said.append("%s: %.2f x the wall and %.2f x the CPU of that run without it." % (
                    what, ratio(main[n]["wall"], noop["wall"]), ratio(main[n]["cpu"], noop["cpu"])))
    if stale and first:
        said.append("With another Project_version, so that every header changes: %.2f x the wall "
                    "and %.2f x the CPU of the first stamping run (Line_ends = Keep, %.3f s)." % (
                        ratio(stale["wall"], first["wall"]), ratio(stale["cpu"], first["cpu"]),
                        first["wall"]))
    if said:
        out.extend(said + [""])
    if fl and "quillet-null" in main:
        q = main["quillet-null"]
        w, c = ratio(q["wall"], fl["wall"]), ratio(q["cpu"], fl["cpu"])
        targets.append(("recursive run, wall <= 1.25 x floor", "%.2f x" % w, w <= 1.25))
        targets.append(("recursive run, CPU <= 1.25 x floor", "%.2f x" % c, c <= 1.25))
        if "quillet-again" in main:
            a2 = main["quillet-again"]
            g = ratio(a2["wall"], q["wall"])
            read = ""
            if "read-only" in main:
                read = " (reading every file: %.2f x)" % ratio(main["read-only"]["wall"], q["wall"])
            targets.append(("second run over the stamped tree, wall <= 0.25 x first run (quillet -r)",
                            "%.2f x%s" % (g, read), g <= 0.25))
            targets.append(no_bytes_written("second run", a2))
        if "quillet-keep" in main:
            k = ratio(main["quillet-keep"]["cpu"], q["cpu"])
            targets.append(("Line_ends = Keep, CPU <= 1.05 x default CPU", "%.2f x" % k, k <= 1.05))
        fresh, noop = main.get("quillet-refresh-again"), main.get("quillet-keep-again")
        if fresh and noop:
            w, c = ratio(fresh["wall"], noop["wall"]), ratio(fresh["cpu"], noop["cpu"])
            targets.append(("Refresh and Add_header over the current tree, wall <= 1.1 x the Keep "
                            "run over it without them", "%.2f x (CPU %.2f x)" % (w, c), w <= 1.1))
        if fresh:
            targets.append(no_bytes_written("Refresh and Add_header over the current tree", fresh))
        if "quillet-file" in main:
            w2 = ratio(main["quillet-file"]["wall"], fl["wall"])
            c2 = ratio(main["quillet-file"]["cpu"], fl["cpu"])
            targets.append(("recursive run to a file, wall <= 1.25 x floor", "%.2f x" % w2, w2 <= 1.25))
            targets.append(("recursive run to a file, CPU <= 1.25 x floor", "%.2f x" % c2, c2 <= 1.25))
        un = main.get("floor-unnamed")
        if un:
            w, c = ratio(q["wall"], un["wall"]), ratio(q["cpu"], un["cpu"])
            targets.append(("recursive run, wall <= 1.10 x unnamed-file floor", "%.2f x" % w, w <= 1.10))
            targets.append(("recursive run, CPU <= 1.20 x unnamed-file floor", "%.2f x" % c, c <= 1.20))
            if "quillet-again" in main:
                g = ratio(main["quillet-again"]["wall"], un["wall"])
                targets.append(("second run, wall <= 0.3 x unnamed-file floor", "%.2f x" % g, g <= 0.3))
        if un and "diff-again" in main:
            d = ratio(main["diff-again"]["wall"], un["wall"])
            targets.append(("quillet-diff over the stamped tree, wall <= 0.3 x unnamed-file floor",
                            "%.2f x" % d, d <= 0.3))
        if "diff-new" in main:
            d = ratio(main["diff-new"]["wall"], q["wall"])
            targets.append(("quillet-diff over the unstamped tree, wall <= the quillet run's",
                            "%.2f x" % d, d <= 1.0))
        if "quillet-file" in main:
            f = ratio(main["quillet-file"]["wall"], q["wall"])
            targets.append(("stdout to a file, wall within 5 % of stdout to /dev/null", "%.2f x" % f,
                            f <= 1.05))
        for n, what, most in (("sed-marker", "marker only", 0.8), ("sed", "marker + flags + CR LF", 0.9)):
            if n in main:
                s = ratio(q["wall"], main[n]["wall"])
                targets.append(("wall <= %.1f x sed -i (%s)" % (most, what),
                                "%.2f x (sed is %.2f x floor)" % (s, ratio(main[n]["wall"], fl["wall"])),
                                s <= most))

    peer_info = read_tsv(os.path.join(a.work, "peer.txt"))
    peer = {name: medians(s) for (phase, name), s in rows.items() if phase == "peer"}
    if peer_info and "reuse" in peer and "quillet-null" in peer:
        pcount, psize, pruns = int(peer_info[0][1]), int(peer_info[0][2]), int(peer_info[0][3])
        out.append("### Against reuse annotate: %d files (%.1f MB), medians of %d runs\n" % (
            pcount, psize / 1e6, pruns))
        out.append("| contender | wall s | CPU s | peak RSS MB | ms per file | wall / floor |")
        out.append("|---|---:|---:|---:|---:|---:|")
        for n in ("quillet-null", "floor", "reuse"):
            if n in peer:
                m = peer[n]
                out.append("| %s | %.3f | %.3f | %.1f | %.3f | %.2f |" % (
                    NAMES[n], m["wall"], m["cpu"], m["rss"], 1000 * m["wall"] / pcount,
                    ratio(m["wall"], peer["floor"]["wall"]) if "floor" in peer else float("nan")))
        out.append("")
        r = ratio(peer["quillet-null"]["wall"], peer["reuse"]["wall"])
        targets.append(("far ahead of reuse annotate (wall <= 0.2 x)", "%.3f x reuse" % r, r <= 0.2))
    elif main:
        targets.append(("far ahead of reuse annotate", "not measured (see the notes)", None))

    half_info = read_tsv(os.path.join(a.work, "half.txt"))
    half = {name: medians(s) for (phase, name), s in rows.items() if phase == "half"}
    if half_info and half:
        hcount, hsize = int(half_info[0][1]), int(half_info[0][2])
        out.append("### Growth: %d files (%.1f MB) against %d files (%.1f MB)\n" % (
            count, size / 1e6, hcount, hsize / 1e6))
        out.append("| contender | wall s, %d | wall s, %d | wall ratio | CPU ratio |" % (count, hcount))
        out.append("|---|---:|---:|---:|---:|")
        for n in ("quillet-null", "floor"):
            if n in half and n in main:
                out.append("| %s | %.3f | %.3f | %.2f | %.2f |" % (
                    NAMES[n], main[n]["wall"], half[n]["wall"], ratio(main[n]["wall"], half[n]["wall"]),
                    ratio(main[n]["cpu"], half[n]["cpu"])))
        out.append("\nBytes ratio of the two trees: %.2f.\n" % ratio(size, hsize))
        if "quillet-null" in half and "quillet-null" in main:
            g = ratio(main["quillet-null"]["wall"], half["quillet-null"]["wall"])
            targets.append(("%d files <= 2.2 x time of %d files" % (count, hcount), "%.2f x" % g, g <= 2.2))

    singles = read_tsv(os.path.join(a.work, "single.txt"))
    if singles:
        out.append("### One large input\n")
        out.append("| input | size MB | contender | wall s | CPU s | peak RSS MB | RSS / size "
                   "| file MB written |")
        out.append("|---|---:|---|---:|---:|---:|---:|---:|")
        for kind, nbytes in singles:
            nbytes = int(nbytes)
            what = {"big": "one file of many lines (-f)", "line": "one line, no line end (-f)",
                    "plain": "one file without header, marker or flag (-f)"}[kind]
            for n in ("quillet-null", "diff-new", "quillet-keep", "quillet-refresh",
                      "quillet-refresh-add", "floor", "read-only"):
                if (kind, n) not in rows:
                    continue
                m = medians(rows[(kind, n)])
                who = {"quillet-null": "quillet", "diff-new": "quillet-diff",
                       "quillet-keep": "quillet, Line_ends = Keep",
                       "quillet-refresh": "quillet, Keep + Refresh (no Add_header)",
                       "quillet-refresh-add": "quillet, Keep + Refresh + Add_header (header added)",
                       "floor": "floor",
                       "read-only": "cat"}[n]
                out.append("| %s | %.1f | %s | %.3f | %.3f | %.1f | %.3f | %s |" % (
                    what, nbytes / 1048576, who, m["wall"],
                    m["cpu"], m["rss"], m["rss"] * 1048576 / nbytes, mb(m["write_bytes"])))
                if n == "diff-new" and kind == "big":
                    targets.append(("quillet-diff, %.0f MB file, peak RSS < 8 MB" % (nbytes / 1048576),
                                    "%.1f MB" % m["rss"], m["rss"] < 8))
                if n == "quillet-null" and kind == "big":
                    targets.append(("%.0f MB file, peak RSS < 8 MB" % (nbytes / 1048576),
                                    "%.1f MB" % m["rss"], m["rss"] < 8))
                if n == "quillet-refresh" and kind == "plain":
                    size_mb = nbytes / 1048576
                    without = ""
                    if (kind, "quillet-keep") in rows:
                        k = medians(rows[(kind, "quillet-keep")])
                        without = "; without Refresh: %.1f MB, %.3f s" % (k["rss"], k["wall"])
                    if (kind, "read-only") in rows:
                        c = medians(rows[(kind, "read-only")])
                        without += "; cat: %.3f s, so %.2f x the read" % (
                            c["wall"], ratio(m["wall"], c["wall"]))
                    targets.append(("Refresh, %.0f MB file without a header, peak RSS < 8 MB"
                                    % size_mb, "%.1f MB, wall %.3f s%s" % (m["rss"], m["wall"], without),
                                    m["rss"] < 8))
                    targets.append(no_bytes_written(
                        "Refresh over a %.0f MB file without a header" % size_mb, m))
                if n == "quillet-refresh-add" and kind == "plain":
                    floor_wall = ""
                    if (kind, "floor") in rows:
                        f = medians(rows[(kind, "floor")])
                        floor_wall = ", %.2f x the floor's wall" % ratio(m["wall"], f["wall"])
                    targets.append(("Refresh and Add_header, %.0f MB file without a header (one "
                                    "added), peak RSS < 8 MB" % (nbytes / 1048576),
                                    "%.1f MB, wall %.3f s%s" % (m["rss"], m["wall"], floor_wall),
                                    m["rss"] < 8))
                if n == "quillet-null" and kind == "line":
                    r = m["rss"] * 1048576 / nbytes
                    targets.append(("%.0f MB single line, peak RSS < 3 x size" % (nbytes / 1048576),
                                    "%.1f MB = %.2f x" % (m["rss"], r), r < 3))
        out.append("")

    hostile_inputs = read_tsv(os.path.join(a.work, "hostile-inputs.tsv"))
    hostile_runs = read_tsv(os.path.join(a.work, "hostile.tsv"))
    if hostile_inputs:
        out.append("### Hostile inputs (-f, the file refreshed with an older description named)\n")
        out.append("| input | file MB | file lines | old description lines | wall s | most wall s "
                   "| CPU s | most peak RSS MB | exit statuses | file after the run |")
        out.append("|---|---:|---:|---:|---:|---:|---:|---:|---|---|")
        for kind, nbytes, nlines, desc_lines in hostile_inputs:
            samples = rows.get(("hostile", kind), [])
            runs = [r for r in hostile_runs if r[0] == kind]
            statuses = ", ".join(r[2] for r in runs)
            results = sorted({r[4] for r in runs})
            ok = bool(samples) and len(runs) == len(samples) and all(r[3] == "1" for r in runs)
            what = HOSTILE.get(kind, kind)
            if not samples:
                out.append("| %s | %.1f | %s | %s | - | - | - | - | %s | %s |" % (
                    what, int(nbytes) / 1048576, nlines, desc_lines, statuses, "; ".join(results)))
                targets.append(("hostile input %s: under 5 s, peak RSS under 100 MB" % kind,
                                "not measured", False))
                continue
            m = medians(samples)
            most_wall = max(x[0] for x in samples)
            most_rss = max(x[3] for x in samples) / 1024.0
            out.append("| %s | %.1f | %s | %s | %.3f | %.3f | %.3f | %.1f | %s | %s |" % (
                what, int(nbytes) / 1048576, nlines, desc_lines, m["wall"], most_wall, m["cpu"],
                most_rss, statuses, "; ".join(results)))
            targets.append(("hostile input %s: every run under 5 s, peak RSS under 100 MB, the file "
                            "as the current description stamps it" % kind,
                            "most %.3f s, %.1f MB" % (most_wall, most_rss),
                            ok and most_wall < 5 and most_rss < 100))
        out.append("")

    cg = read_tsv(os.path.join(a.work, "callgrind.tsv"))
    if cg:
        out.append("### Instructions (valgrind --tool=callgrind, one run)\n")
        out.append("| program | files | input bytes | instructions | per input byte |")
        out.append("|---|---:|---:|---:|---:|")
        for name, files, nbytes, ir in cg:
            ir_n = int(ir) if ir.isdigit() else 0
            out.append("| %s | %s | %s | %s | %.2f |" % (name, files, nbytes, f"{ir_n:,}",
                                                        ratio(ir_n, int(nbytes))))
        out.append("")

    micro_path = os.path.join(a.work, "micro.json")
    if os.path.exists(micro_path) and os.path.getsize(micro_path) > 0:
        with open(micro_path) as f:
            bench = json.load(f)["benchmarks"]
        out.append("### Micro-benchmarks (Google Benchmark)\n")
        out.append("| benchmark | CPU time / iteration | MB/s |")
        out.append("|---|---:|---:|")
        bps = {}
        cpu = {}
        to_ns = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}
        for b in bench:
            bps[b["name"]] = b.get("bytes_per_second", 0)
            unit = b.get("time_unit", "ns")
            cpu[b["name"]] = b["cpu_time"] * to_ns.get(unit, 1)
            out.append("| %s | %.1f %s | %.0f |" % (b["name"], b["cpu_time"], unit,
                                                    b.get("bytes_per_second", 0) / 1e6))
        out.append("")
        # A long line of flags whose value holds a "$" goes through the passes:
        # 16,000 flags within 2 s, and at most 16 times 2,000.
        small = cpu.get("BM_TraiteLigne_AuthorsWithDollarValue/2000")
        large = cpu.get("BM_TraiteLigne_AuthorsWithDollarValue/16000")
        if small and large:
            targets.append(("a line of 16,000 flags: under 2 s and <= 16 x a line of 2,000",
                            "%.1f ms, %.1f x" % (large / 1e6, ratio(large, small)),
                            large < 2e9 and ratio(large, small) <= 16))
        # A rewrite passes lines without "$" from the read buffer to the write
        # buffer; per byte, that must cost no more than copying the line.
        if "BM_CopyLine" in bps and "BM_Rewrite_NoDollarLines" in bps:
            r = ratio(bps["BM_CopyLine"], bps["BM_Rewrite_NoDollarLines"])
            targets.append(('a line without "$" costs no more than copying it (rewrite of such '
                            'lines against BM_CopyLine, per byte)', "%.2f x the copy" % r, r <= 1.0))

    if targets:
        out.append("### Targets\n")
        out.append("| target | measured | met |")
        out.append("|---|---|---|")
        for t, m, ok in targets:
            out.append("| %s | %s | %s |" % (t, m, "-" if ok is None else ("yes" if ok else "**no**")))
        out.append("")

    notes_path = os.path.join(a.work, "notes.txt")
    notes = open(notes_path).read().split("\n") if os.path.exists(notes_path) else []
    notes = [n for n in notes if n.strip()]
    notes.append("Both sed runs are one sed process over the whole list (xargs -s at the "
                 "system's limit), the header read with `r` and the marker line deleted. "
                 "The full one also replaces every flag (one fixed file name for $FILE_NAME$: "
                 "one process cannot know each file's name) and turns line ends to CR LF, so "
                 "its output is Quillet's.")
    notes.append("All processes are timed with wait4 (bench/rusage.cpp): wall, user and sys "
                 "seconds and the peak RSS of the largest process.")
    notes.append("File MB written is the kernel's write_bytes of the command and the children it "
                 "waited for (/proc/PID/io read before the reap; ru_oublock gives the same in "
                 "512-byte units): the bytes dirtied in files. wchar counts every byte handed to "
                 "write(), to /dev/null too. The second run starts from a copy of the tree that "
                 "the default description stamped once, outside the timing; it runs the same "
                 "command as the first. The Keep run again and the refreshing runs start "
                 "from a copy that the Keep description stamped once, outside the timing; "
                 "their descriptions are the Keep one with Refresh naming it (the description "
                 "the tree was stamped with) and Add_header = Yes, and the stale one that with "
                 "another Project_version.")
    out.append("### Notes\n")
    out.extend("- " + n for n in notes)
    out.append("")
    out.extend(earlier_sections(a.keep))
    print("\n".join(out).rstrip("\n"))


def earlier_sections(path):
    """The sections of an earlier results file, its title and preamble left out."""
    if not path or not os.path.exists(path):
        return []
    with open(path) as f:
        lines = f.read().rstrip("\n").split("\n")
    first = next((i for i, line in enumerate(lines) if line.startswith("## ")), None)
    return [] if first is None else lines[first:]


if __name__ == "__main__":
    main()
