"""Holds InputPreparation to the detector families' own preparation of a photo, bit for
bit: cv2.resize(INTER_LINEAR) unless the photo already has the resized size, then
cv2.copyMakeBorder with the letterbox's margins, then byte / 255 in float32 or TFLite's
quantization; a frame turned and cropped first with NumPy. YUV frames are converted with
libyuv's Android420ToABGR (through ctypes) first. Writes the stage's results ("passed N",
"failed N", "failing NAME", "note TEXT") to RESULTS.

usage: compare_preparation.py WORK RESULTS DRIVER...
  WORK      a directory for the frames, the manifest and the library's tensors
  DRIVER    the command running tests/peer's PreparationDriver, given the manifest last
"""

import ctypes
import subprocess
import sys
from dataclasses import dataclass, field
from pathlib import Path

import cv2
import numpy as np

from stage_results import finish

REPOSITORY = Path(__file__).resolve().parents[2]
INPUT_SIZES = [(640, 640), (320, 320), (640, 384), (333, 217)]


@dataclass
class Case:
    name: str
    rgb: np.ndarray  # the frame as the library sees it, upright or not, RGB
    source: list  # the driver's source fields
    frame: bytes  # what the driver reads
    rotation: int = 0
    crop: tuple = None  # left, top, width, height
    size: tuple = (640, 640)
    fit: str = "letterbox"
    element: str = "float32"
    scale: np.float32 = np.float32(1 / 255)
    zero_point: int = 0
    layout: str = "nchw"
    channels: str = "rgb"
    pad: int = 114
    out: Path = field(default=None)

    def manifest_line(self, frame_file):
        h, w = self.rgb.shape[:2]
        crop = self.crop or (0, 0, w, h)
        fields = [frame_file, self.out, w, h, self.rotation, *crop, *self.size, self.fit, self.element,
                  repr(float(self.scale)), self.zero_point, self.layout, self.channels, self.pad, *self.source]
        return "\t".join(str(f) for f in fields)


def upright(case):
    left, top, width, height = case.crop or (0, 0, case.rgb.shape[1], case.rgb.shape[0])
    image = case.rgb[top:top + height, left:left + width]
    return np.ascontiguousarray(np.rot90(image, k=-(case.rotation // 90)))


def prepared(case):
    """The families' preparation of the upright frame."""
    image = upright(case)
    h, w = image.shape[:2]
    width, height = case.size
    if case.fit == "letterbox":
        r = min(width / w, height / h)
        resized = (int(round(w * r)), int(round(h * r)))
        dw, dh = (width - resized[0]) / 2, (height - resized[1]) / 2
        top, bottom = int(round(dh - 0.1)), int(round(dh + 0.1))
        left, right = int(round(dw - 0.1)), int(round(dw + 0.1))
    else:
        resized, top, bottom, left, right = (width, height), 0, 0, 0, 0
    if (w, h) != resized:
        image = cv2.resize(image, resized, interpolation=cv2.INTER_LINEAR)
    image = cv2.copyMakeBorder(image, top, bottom, left, right, cv2.BORDER_CONSTANT, value=(case.pad,) * 3)
    if case.channels == "bgr":
        image = image[:, :, ::-1]
    if case.layout == "nchw":
        image = image.transpose(2, 0, 1)
    values = image.astype(np.float32) / np.float32(255)
    if case.element == "float32":
        return np.ascontiguousarray(values, dtype="=f4")
    quotient = values / np.float32(case.scale)
    rounded = np.sign(quotient) * np.floor(np.abs(quotient) + np.float32(0.5))  # halves away from zero
    lowest, dtype = (-128, np.int8) if case.element == "int8" else (0, np.uint8)
    return np.ascontiguousarray(np.clip(rounded + case.zero_point, lowest, lowest + 255), dtype=dtype)


def rgba_case(name, rng, rgb, padding=None, **settings):
    h, w = rgb.shape[:2]
    stride = 4 * w + (int(rng.integers(0, 4)) * 4 if padding is None else padding)
    rows = rng.integers(0, 256, (h, stride), dtype=np.uint8)
    rows[:, :4 * w] = np.dstack([rgb, rng.integers(0, 256, (h, w), dtype=np.uint8)]).reshape(h, 4 * w)
    return Case(name, rgb, ["rgba", stride], rows.tobytes(), **settings)


LIBYUV = ctypes.CDLL("libyuv.so.0")
LIBYUV.Android420ToABGR.argtypes = [ctypes.c_void_p, ctypes.c_int] * 3 + [ctypes.c_int, ctypes.c_void_p] + [ctypes.c_int] * 3


def yuv_case(name, rng, w, h, yuv_layout, **settings):
    """Random planes at padded strides, and libyuv's RGB of them."""
    cw, ch = (w + 1) // 2, (h + 1) // 2
    y_stride = w + int(rng.integers(0, 16))
    interleaved = yuv_layout != "i420"
    uv_stride = (2 * cw if interleaved else cw) + int(rng.integers(0, 16))
    y = rng.integers(0, 256, (h, y_stride), dtype=np.uint8)
    chroma = rng.integers(0, 256, ((2 if not interleaved else 1) * ch, uv_stride), dtype=np.uint8)
    if interleaved:
        first, second = chroma, chroma.reshape(-1)[1:]
        u, v = (second, first) if yuv_layout == "nv21" else (first, second)
        pixel_stride = 2
    else:
        u, v, pixel_stride = chroma[:ch], chroma[ch:], 1
    abgr = np.zeros((h, 4 * w), np.uint8)
    address = lambda plane: plane.ctypes.data
    status = LIBYUV.Android420ToABGR(address(y), y_stride, address(u), uv_stride, address(v), uv_stride,
                                     pixel_stride, address(abgr), 4 * w, w, h)
    assert status == 0, f"Android420ToABGR gave {status}"
    rgb = abgr.reshape(h, w, 4)[:, :, :3].copy()
    return Case(name, rgb, ["yuv", y_stride, uv_stride, yuv_layout], y.tobytes() + chroma.tobytes(), **settings)


def photos(work):
    """docs/detections.png, and photo-like pictures made here: gradients, shapes and noise."""
    made = []
    rng = np.random.default_rng(2027)
    for w, h in [(1920, 1080), (1280, 720), (777, 555)]:
        yy, xx = np.mgrid[0:h, 0:w]
        picture = np.dstack([(xx * 255 // w), (yy * 255 // h), ((xx + yy) * 127 // (w + h))]).astype(np.uint8)
        for _ in range(12):
            centre = (int(rng.integers(0, w)), int(rng.integers(0, h)))
            colour = tuple(int(c) for c in rng.integers(0, 256, 3))
            cv2.circle(picture, centre, int(rng.integers(5, h // 3)), colour, -1)
        picture = cv2.add(picture, rng.integers(0, 24, picture.shape, dtype=np.uint8))
        path = work / f"picture-{w}x{h}.png"
        cv2.imwrite(str(path), picture)
        made.append(path)
    return [REPOSITORY / "docs" / "detections.png", *made]


def cases(work):
    rng = np.random.default_rng(31)
    found = []
    quantized = [dict(element="uint8"), dict(element="int8", zero_point=-128),
                 dict(element="int8", scale=np.float32(0.0123), zero_point=7),
                 dict(element="uint8", scale=np.float32(0.0029), zero_point=3)]
    for index, path in enumerate(photos(work)):
        rgb = cv2.cvtColor(cv2.imread(str(path), cv2.IMREAD_COLOR), cv2.COLOR_BGR2RGB)
        for size in INPUT_SIZES:
            found.append(rgba_case(f"{path.name} into {size}", rng, rgb, size=size))
        found.append(rgba_case(f"{path.name} uint8 nhwc", rng, rgb, size=(320, 320), layout="nhwc", **quantized[index % 4]))
        found.append(rgba_case(f"{path.name} stretched bgr", rng, rgb, fit="stretch", channels="bgr"))
    random_image = lambda w, h: rng.integers(0, 256, (h, w, 3), dtype=np.uint8)
    # Enlarged and shrunk by every whole factor, and by their inverses' neighbours.
    for factor in range(2, 9):
        for w, h in [(640 // factor, 640 // factor), (640 * factor, 480 * factor), (640 // factor + 1, 37)]:
            found.append(rgba_case(f"factor {factor} {w}x{h}", rng, random_image(w, h)))
    for w, h in [(1, 1), (1, 7), (9, 1), (2, 2), (640, 640), (640, 480), (480, 640), (320, 192), (641, 639), (1279, 719)]:
        found.append(rgba_case(f"edge size {w}x{h}", rng, random_image(w, h)))
        found.append(rgba_case(f"edge size {w}x{h} stretched to 320x256", rng, random_image(w, h), fit="stretch", size=(320, 256)))
    for trial in range(60):
        w, h = (int(v) for v in rng.integers(1, 900, 2))
        settings = dict(size=INPUT_SIZES[trial % 4], fit=["letterbox", "stretch"][trial % 2], rotation=int(rng.integers(0, 4)) * 90,
                        layout=["nchw", "nhwc"][trial // 2 % 2], channels=["rgb", "bgr"][trial // 4 % 2], pad=int(rng.integers(0, 256)))
        if trial % 3 == 0:
            cw, ch = int(rng.integers(1, w + 1)), int(rng.integers(1, h + 1))
            settings["crop"] = (int(rng.integers(0, w - cw + 1)), int(rng.integers(0, h - ch + 1)), cw, ch)
        if trial % 5 == 0:
            settings.update(quantized[trial % 4])
        found.append(rgba_case(f"random {trial} {w}x{h} {settings}", rng, random_image(w, h), **settings))
        layout = ["i420", "nv21", "nv12"][trial % 3]
        found.append(yuv_case(f"yuv {layout} {trial} {w}x{h} {settings}", rng, w, h, layout, **settings))
    for w, h, rotation in [(1920, 1080, 0), (1920, 1080, 90), (1280, 720, 270), (640, 480, 180), (1, 1, 0), (3, 5, 90)]:
        for layout in ["i420", "nv21", "nv12"]:
            found.append(yuv_case(f"camera {layout} {w}x{h} rotated {rotation}", rng, w, h, layout, rotation=rotation))
    return found


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    work, results, driver = Path(sys.argv[1]), Path(sys.argv[2]), sys.argv[3:]
    work.mkdir(parents=True, exist_ok=True)
    runs = cases(work)
    lines = []
    for index, case in enumerate(runs):
        frame_file = work / f"frame-{index}.bin"
        frame_file.write_bytes(case.frame)
        case.out = work / f"input-{index}.bin"
        lines.append(case.manifest_line(frame_file))
    manifest = work / "preparation-manifest.txt"
    manifest.write_text("".join(line + "\n" for line in lines))
    subprocess.run([*driver, str(manifest)], check=True)
    failing = []
    for case in runs:
        expected = prepared(case)
        library = np.fromfile(case.out, dtype=expected.dtype).reshape(expected.shape)
        same = np.array_equal(library.view(np.uint8), expected.view(np.uint8))
        if not same:
            failing.append(case.name)
            wrong = np.argwhere(library.view(np.uint8) != expected.view(np.uint8))
            print(f"FAIL {case.name}: {len(wrong)} bytes differ, the first at {wrong[0].tolist()}", flush=True)
    print(f"{len(runs) - len(failing)} of {len(runs)} inputs bit for bit", flush=True)
    finish(results, len(runs), failing, f"{len(runs)} inputs bit for bit to cv2.resize + copyMakeBorder, "
                                        "YUV through libyuv's Android420ToABGR")


if __name__ == "__main__":
    main()
