"""Prints the speed goals of the raster core and the picture readers as one
table of ratios, each measured within one run of the benchmarks.

Usage: speed_table.py <picture folder> <benchmark JSON>...

The JSON files are Google Benchmark's --benchmark_out. With
--benchmark_repetitions (interleaved, as `make bench` runs them) a
benchmark appears once per repetition. A ratio of two of our benchmarks
takes their medians, whose repetitions shared the same stretch of time; a
ratio to Pillow, which runs afterwards, takes our best repetition against
Pillow's best call (pillow_resize.py, pillow_png.py), each side at its
quietest moment of a shared machine. BlendRow against memcpy and the JPEG
read against libjpeg and --fit against DrawInto and a blend pass (over A in
place) or the window's Combine at A's size (A kept) come from benchmarks
that time both sides in alternation (BlendRowPerMemcpy,
BM_ReadPictureFileJpegPerBare2048, BM_FitPerDrawAndBlend,
BM_FitInPlacePerDrawAndBlend), the steadiest ratios. A row whose benchmarks are missing (or were skipped on this
processor) reads "n/a". Rates are items per second of processor time; the
reading rows compare processor times. The PNG writing row compares wall
times, as our writer works on every core; the PNG size row compares the
two files' sizes (the counter "Bytes").
"""

import json
import sys
from pathlib import Path

import pillow_png
import pillow_resize as pillow


def read_runs(paths):
    """name -> {"median": ..., "best": ...} of each benchmark's repetitions,
    each a pair (million items per second, cpu time in ns)."""
    repetitions = {}
    for path in paths:
        # A program whose benchmarks a filter left out writes an empty file.
        text = Path(path).read_text() if Path(path).exists() else ""
        if not text.strip():
            continue
        for b in json.loads(text)["benchmarks"]:
            if b.get("error_occurred") or b.get("run_type") == "aggregate":
                continue
            name = b.get("run_name", b["name"])
            scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
            items = b.get("items_per_second")
            repetitions.setdefault(name, []).append(
                (items / 1e6 if items else None, b["cpu_time"] * scale,
                 b.get("PerMemcpy", b.get("PerBare", b.get("PerReference"))),
                 b["real_time"] * scale, b.get("Bytes"), b.get("PerDrawAndCombine")))
    runs = {}
    for name, values in repetitions.items():
        by_time = sorted(values, key=lambda v: v[1])
        runs[name] = {"median": by_time[(len(by_time) - 1) // 2], "best": by_time[0],
                      "best_real": min(v[3] for v in values)}
        for key, index in (("ratio", 2), ("combineRatio", 5)):
            ratios = sorted(v[index] for v in values if v[index] is not None)
            if ratios:
                runs[name][key] = ratios[(len(ratios) - 1) // 2]
    return runs


class Table:
    def __init__(self):
        self.rows = []

    def add(self, what, ratio, goal, at_least=True):
        self.rows.append((what, ratio, goal, at_least))

    def print(self):
        width = max(len(r[0]) for r in self.rows)
        print(f"\n{'ratio':<{width}}  {'now':>6}  goal")
        missed = unknown = 0
        for what, ratio, goal, at_least in self.rows:
            sign = ">=" if at_least else "<="
            if ratio is None:
                unknown += 1
                print(f"{what:<{width}}  {'n/a':>6}  {sign} {goal}")
                continue
            ok = ratio >= goal if at_least else ratio <= goal
            missed += not ok
            print(f"{what:<{width}}  {ratio:6.2f}  {sign} {goal}  {'met' if ok else 'MISSED'}")
        print(f"\n{missed} goal(s) missed" + (f", {unknown} not measured" if unknown else ""))


def rate(runs, name, statistic="median"):
    run = runs.get(name)
    return run[statistic][0] if run and run[statistic][0] else None


def time_of(runs, name):
    run = runs.get(name)
    return run["median"][1] if run else None


def quotient(a, b):
    return a / b if a is not None and b else None


_pillow_rates = {}


def pillow_rate(picture, source, output, number):
    """Pillow's rate for our filter number, measured once per run."""
    resample = pillow.pillow_filter(number, source, output)
    key = (source, output, resample)
    if key not in _pillow_rates:
        _pillow_rates[key] = pillow.pillow_rate(picture, output, resample)
    return _pillow_rates[key]


def add_png_rows(table, runs, folder):
    """PNG writing (time and size) against Pillow at level 6, and reading
    against Pillow's open and load, on the 4096 x 4096 texture."""
    write = runs.get("BM_WritePng4096/real_time")
    read = runs.get("BM_ReadPng4096")
    theirs_write = theirs_size = theirs_read = None
    if write:
        theirs_write, theirs_size = pillow_png.save_level6(pillow_png.load(folder))
    if read:
        theirs_read = pillow_png.read_seconds(pillow_png.png_path(folder))
    table.add("PNG write 4096 / Pillow save level 6 (wall time)",
              quotient(write["best_real"] / 1e9 if write else None, theirs_write), 0.25, at_least=False)
    table.add("PNG size 4096 / Pillow level 6",
              quotient(write["best"][4] if write else None, theirs_size), 1.10, at_least=False)
    table.add("PNG read 4096 / Pillow open + load (time)",
              quotient(read["best"][1] / 1e9 if read else None, theirs_read), 0.8, at_least=False)


def main():
    folder, paths = sys.argv[1], sys.argv[2:]
    runs = read_runs(paths)
    table = Table()

    widest = next((s for s in ("avx512", "avx2", "sse2", "plain")
                   if rate(runs, f"BlendRow/{s}/mixed/4096x4096")), None)
    for source in ("mixed", "random"):
        # Timed in alternation with memcpy in one benchmark when it ran, else
        # from the two benchmarks' medians.
        paired = runs.get(f"BlendRowPerMemcpy/{widest}/{source}/4096x4096", {}).get("ratio")
        memcpy = rate(runs, f"Memcpy/-/{source}/4096x4096")
        mine = rate(runs, f"BlendRow/{widest}/{source}/4096x4096") if widest else None
        table.add(f"BlendRow {widest or 'widest'} {source} 4096x4096 / memcpy",
                  paired if paired else quotient(mine, memcpy), 0.9)
    for source in ("mixed", "random"):
        table.add(f"BlendRow sse2 {source} 4096x4096 / pixman OVER",
                  quotient(rate(runs, f"BlendRow/sse2/{source}/4096x4096"),
                           rate(runs, f"PixmanOver/-/{source}/4096x4096")), 1.0)
    table.add("SampleNearest 512->256 / memcpy of the output",
              quotient(rate(runs, "BM_SampleNearest/512/256"), rate(runs, "BM_MemcpyOutput/256")),
              0.5)

    # Every filter against Pillow's counterpart; nearest reduction, which
    # streams its source rows from memory, against reading those rows alone
    # (BM_ReadSampledRows), the most any resampler can reach here.
    pictures = {}
    for source, output in pillow.CASES:
        for number, (name, _, _) in pillow.FILTERS.items():
            mine = rate(runs, f"BM_DrawInto/filter:{number}/from:{source}/to:{output}", "best")
            if number == 0 and source > output:
                table.add(f"DrawInto {name} {source}->{output} / reading its sampled rows",
                          quotient(mine, rate(runs, f"BM_ReadSampledRows/{source}/{output}", "best")),
                          0.85)
                continue
            theirs = None
            if mine is not None:
                if source not in pictures:
                    pictures[source] = pillow.load(folder, source)
                theirs = pillow_rate(pictures[source], source, output, number)
            label = pillow.PILLOW_NAMES[pillow.pillow_filter(number, source, output)]
            table.add(f"DrawInto {name} {source}->{output} / Pillow {label}",
                      quotient(mine, theirs), 2.5 if number == 0 else 5.0)

    for b_size, filter_number, filter_name in ((2048, 2, "linear"), (1024, 2, "linear"),
                                               (2048, 3, "cosine")):
        case = f"B:{b_size}/filter:{filter_number}"
        table.add(f"DrawInto B {b_size}->4096 {filter_name} + a blend pass / --fit over A in place"
                  " (time ratio)",
                  runs.get(f"BM_FitInPlacePerDrawAndBlend/{case}", {}).get("ratio"), 1.0)
        table.add(f"DrawInto B {b_size}->4096 {filter_name} + Combine at A's size / the mixer's --fit,"
                  " A kept (time ratio)",
                  runs.get(f"BM_FitPerDrawAndBlend/{case}", {}).get("combineRatio"), 1.0)

    paired = runs.get("BM_ReadPictureFileJpegPerBare2048", {}).get("ratio")
    table.add("ReadPictureFile JPEG 2048 / bare libjpeg (time)",
              paired if paired else quotient(time_of(runs, "BM_ReadPictureFileJpeg2048"),
                                             time_of(runs, "BM_BareLibjpegDecode2048")), 1.05, at_least=False)
    for preview, read, label in (("", "", "JPEG"), ("Progressive", "Progressive", "progressive JPEG"),
                                 ("Camera", "", "JPEG with Exif thumbnail")):
        table.add(f"Preview {label} 2048 / its ReadPictureFile (time)",
                  quotient(time_of(runs, f"BM_PicturePreview{preview}Jpeg2048"),
                           time_of(runs, f"BM_ReadPictureFile{read}Jpeg2048")), 0.10, at_least=False)
    table.add("ReadPictureFile BMP 4096 / memcpy of its bytes (time)",
              quotient(time_of(runs, "BM_ReadPictureFileBmp4096"),
                       time_of(runs, "BM_MemcpyBmpBytes4096")), 2.0, at_least=False)
    add_png_rows(table, runs, folder)
    table.print()

    eighth = quotient(time_of(runs, "BM_BareLibjpegDecodeEighth2048"),
                      time_of(runs, "BM_BareLibjpegDecode2048"))
    if eighth is not None:
        print(f"\nA sequential JPEG's preview cannot cost less than libjpeg's own decode at an eighth: "
              f"{eighth:.2f} of its full decode here")

    # Nearest reduction streams its source rows from memory: reading them
    # alone bounds how far it can get ahead of any peer on this machine.
    floor = rate(runs, "BM_ReadSampledRows/4096/1024", "best")
    nearest = rate(runs, "BM_DrawInto/filter:0/from:4096/to:1024", "best")
    theirs = pillow_nearest = None
    if floor and nearest:
        if 4096 not in pictures:
            pictures[4096] = pillow.load(folder, 4096)
        pillow_nearest = pillow_rate(pictures[4096], 4096, 1024, 0)
        print(f"\nsfNearest 4096->1024 reads 16 MiB of source rows; reading them alone runs at "
              f"{floor:.0f} MPix/s of output here, {floor / pillow_nearest:.2f} x Pillow NEAREST "
              f"(sfNearest itself: {nearest / pillow_nearest:.2f} x, {nearest / floor:.2f} of that bound)")


if __name__ == "__main__":
    main()
