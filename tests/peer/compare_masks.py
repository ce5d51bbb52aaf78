"""Holds the library's input-size masks to torch.nn.functional.interpolate(mode="bilinear",
align_corners=False) applied to the same grid sums, zero outside the box scaled to the grid:
every inside/outside decision of the input plane must be equal. Writes the stage's results
("passed N", "failed N", "failing NAME", "note TEXT") to RESULTS.

usage: compare_masks.py WORK RESULTS DRIVER
"""

import subprocess
import sys
from pathlib import Path

import numpy as np
import torch
import torch.nn.functional as F

from stage_results import finish

# (grid height, grid width, input height, input width)
SIZES = [(160, 160, 640, 640), (96, 160, 384, 640), (7, 11, 37, 50)]


def grid_sums(rng, height, width):
    """A segmentation output's sums: 32 prototypes summed in order of k in float32."""
    prototypes = rng.standard_normal((32, height, width)).astype(np.float32)
    coefficients = rng.standard_normal(32).astype(np.float32)
    sums = np.zeros((height, width), np.float32)
    for k in range(32):
        sums = sums + coefficients[k] * prototypes[k]
    return sums


def boxes(rng, width, height):
    w, h = np.float32(width), np.float32(height)
    fixed = [(0, 0, w, h), (-5, -5, w / 3, h / 4), (w / 2, h / 2, w + 9, h + 0.5), (w / 2, h / 2, w / 2 + 1, h / 2 + 1)]
    drawn = [sorted(rng.uniform(-0.1, 1.1, 2) * w) for _ in range(6)], [sorted(rng.uniform(-0.1, 1.1, 2) * h) for _ in range(6)]
    return [tuple(np.float32(v) for v in box) for box in fixed] + [
        (np.float32(x[0]), np.float32(y[0]), np.float32(x[1]), np.float32(y[1])) for x, y in zip(*drawn)]


def expected(sums, box, width, height):
    gh, gw = sums.shape
    xs, ys = np.float32(gw) / np.float32(width), np.float32(gh) / np.float32(height)
    c, r = np.arange(gw, dtype=np.float32), np.arange(gh, dtype=np.float32)
    left, top, right, bottom = box
    inside = (((left * xs) <= c) & (c < right * xs))[None, :] & (((top * ys) <= r) & (r < bottom * ys))[:, None]
    cropped = torch.from_numpy(np.where(inside, sums, np.float32(0)))[None, None]
    return (F.interpolate(cropped, size=(height, width), mode="bilinear", align_corners=False)[0, 0] > 0).numpy()


def library(driver, work, sums, box, width, height):
    grid, out = work / "mask-grid.bin", work / "mask.bin"
    grid.write_bytes(sums.astype("=f4").tobytes())
    gh, gw = sums.shape
    subprocess.run([driver, str(gh), str(gw), str(height), str(width), *(repr(float(v)) for v in box), str(grid),
                    str(out)], check=True)
    data = out.read_bytes()
    left, top, w, h = np.frombuffer(data[:16], dtype="=i4")
    plane = np.zeros((height, width), bool)
    plane[top:top + h, left:left + w] = np.frombuffer(data[16:], dtype=np.uint8).reshape(h, w) == 1
    return plane


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    work, results, driver = Path(sys.argv[1]), Path(sys.argv[2]), sys.argv[3]
    work.mkdir(parents=True, exist_ok=True)
    rng = np.random.default_rng(32)
    passed, failing, pixels = 0, [], 0
    for gh, gw, height, width in SIZES:
        sums = grid_sums(rng, gh, gw)
        for box in boxes(rng, width, height):
            name = f"masks {gh} x {gw} at {height} x {width}, box {[float(v) for v in box]}"
            ours, theirs = library(driver, work, sums, box, width, height), expected(sums, box, width, height)
            differing = int(np.count_nonzero(ours != theirs))
            print(f"{'FAIL' if differing else 'ok  '} {name}: {int(theirs.sum())} inside, {differing} differ", flush=True)
            pixels += ours.size
            if differing:
                failing.append(name)
            else:
                passed += 1
    finish(results, passed + len(failing), failing,
           f"{passed + len(failing)} masks, {pixels} pixels decided as torch interpolate does")


if __name__ == "__main__":
    main()
