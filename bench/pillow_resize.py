"""Times Pillow's Image.resize on the transfer benchmark's pictures, for the
ratio table of speed_table.py.

The pictures are the raw files of write_bench_pictures. Pillow works on
them in mode "RGBX", its four-channel path without premultiplication, which
does the same straight arithmetic as our resamplers. Only the resize call is
timed, in processor time like Google Benchmark's items_per_second, so that
other work on a shared machine weighs on neither side; the best of several
runs (at least five, and half a second's worth) counts.

Run alone (pillow_resize.py <picture folder>), it prints Pillow's rates.
"""

import sys
import time
from pathlib import Path

from PIL import Image

RUNS = 5
MIN_SECONDS = 0.5
MAX_RUNS = 200

# our filter number -> (name, Pillow filter when reducing, when enlarging)
FILTERS = {
    0: ("sfNearest", Image.NEAREST, Image.NEAREST),
    1: ("sfDraft", Image.BOX, Image.BILINEAR),
    2: ("sfLinear", Image.BILINEAR, Image.BILINEAR),
    3: ("sfCosine", Image.BICUBIC, Image.BICUBIC),
    4: ("sfSpline", Image.BICUBIC, Image.BICUBIC),
    5: ("sfLanczos", Image.LANCZOS, Image.LANCZOS),
    6: ("sfMitchell", Image.BICUBIC, Image.BICUBIC),
}
PILLOW_NAMES = {Image.NEAREST: "NEAREST", Image.BOX: "BOX", Image.BILINEAR: "BILINEAR",
                Image.BICUBIC: "BICUBIC", Image.LANCZOS: "LANCZOS"}
CASES = [(4096, 1024), (256, 1024)]


def load(folder, size):
    data = (Path(folder) / f"{size}x{size}.bgra").read_bytes()
    return Image.frombytes("RGBX", (size, size), data, "raw", "BGRX")


def pillow_filter(number, source, output):
    _, reducing, enlarging = FILTERS[number]
    return reducing if source > output else enlarging


def pillow_rate(picture, output, resample):
    """Output megapixels per second of processor time: the best of at least
    RUNS calls, and of as many more as fit in MIN_SECONDS, so that a fast
    filter's best is not one slow spell of a shared machine."""
    best = float("inf")
    spent = 0.0
    runs = 0
    while runs < RUNS or (spent < MIN_SECONDS and runs < MAX_RUNS):
        start = time.process_time()
        picture.resize((output, output), resample)
        took = time.process_time() - start
        best = min(best, took)
        spent += took
        runs += 1
    return output * output / best / 1e6


def main():
    folder = sys.argv[1]
    for source, output in CASES:
        picture = load(folder, source)
        for number, (name, _, _) in FILTERS.items():
            resample = pillow_filter(number, source, output)
            rate = pillow_rate(picture, output, resample)
            print(f"{source}->{output} {name:<11} {PILLOW_NAMES[resample]:<9} {rate:10.1f} MPix/s")


if __name__ == "__main__":
    main()
