"""Times Pillow's PNG writing and reading on the picture bench_pictures
writes and reads, for the ratio table of speed_table.py.

The picture is the 4096 x 4096 raw file of write_bench_pictures, opaque, so
Pillow holds it as "RGB" and writes a 24-bit PNG as our writer does. Writing
is Pillow's save at compress_level 6 into memory, timed as wall time as our
writer's is (it works on every core); reading is Image.open and load of the
4096x4096.png that write_bench_pictures wrote with our writer, timed in
processor time as our reader's is. The best of several runs counts, each
side at its quietest moment of a shared machine.

Run alone (pillow_png.py <picture folder>), it prints the figures.
"""

import io
import sys
import time
from pathlib import Path

from PIL import Image

SIZE = 4096
WRITE_RUNS = 3
READ_RUNS = 5


def load(folder, size=SIZE):
    data = (Path(folder) / f"{size}x{size}.bgra").read_bytes()
    return Image.frombytes("RGB", (size, size), data, "raw", "BGRX")


def save_level6(picture):
    """(best wall seconds, bytes) of saving picture as PNG at level 6."""
    best = float("inf")
    size = 0
    for _ in range(WRITE_RUNS):
        out = io.BytesIO()
        start = time.perf_counter()
        picture.save(out, "PNG", compress_level=6)
        best = min(best, time.perf_counter() - start)
        size = out.getbuffer().nbytes
    return best, size


def read_seconds(path):
    """Best processor seconds of opening and loading the PNG file."""
    best = float("inf")
    for _ in range(READ_RUNS):
        start = time.process_time()
        with Image.open(path) as picture:
            picture.load()
        best = min(best, time.process_time() - start)
    return best


def png_path(folder, size=SIZE):
    return Path(folder) / f"{size}x{size}.png"


def main():
    folder = sys.argv[1]
    seconds, size = save_level6(load(folder))
    print(f"save level 6: {seconds * 1e3:8.0f} ms, {size} bytes")
    print(f"open + load:  {read_seconds(png_path(folder)) * 1e3:8.0f} ms of processor time")


if __name__ == "__main__":
    main()
