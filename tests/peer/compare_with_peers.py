"""Holds TfliteRunner.postprocessInto with an OutputFormat to real peers: on generated
detector-like outputs of every element type, layout and box unit, its detections must be,
bit for bit, those of torchvision.ops.nms run group by group on the same decoded boxes, and
keep what cv2.dnn.NMSBoxes keeps. A Detector with the families' validation conventions must
give, bit for bit, what their validation functions give (families.py), multi-label and
single-label; on end-to-end heads, what an app keeps of the rows, suppressed or not. Writes the stage's results ("passed N", "failed N",
"failing NAME", "note TEXT") to RESULTS; every run's verdict, and a failing run's first
differing row, go to standard output.

usage: compare_with_peers.py WORK RESULTS DRIVER...
  WORK      a directory for the tensors, the manifest and the library's detections
  DRIVER    the command running tests/peer's PeerDriver, given the manifest as its last argument
"""

import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path

import numpy as np

from decoding import decode
from families import end_to_end_rows, families_rows
from formats import Format, encode
from peers import PEERS, expected_rows, rows
from scenes import end_to_end_scene, scene
from stage_results import finish

# Quantized scores take few values, so that many candidates share a score.
UINT8 = dict(element="uint8", scale=np.float32(1 / 256), zero_point=3)
INT8 = dict(element="int8", scale=np.float32(1 / 255), zero_point=-128)
FLOAT32 = dict(element="float32")

# The outputs the detector families ship: anchor-based rows with objectness (3 anchors a
# cell of strides 8, 16 and 32), anchor-free columns without it (one a cell); float32 boxes
# in pixels or in units of the input, quantized ones in units of the input. 2185 classes
# come with small inputs, to keep the tensors small.
FORMATS = [
    Format("rows", 25200, 80, True, in_pixels=True, width=640, height=640, **FLOAT32),
    Format("rows", 25200, 80, True, in_pixels=False, width=640, height=640, **UINT8),
    Format("columns", 8400, 80, False, in_pixels=False, width=640, height=640, **INT8),
    Format("columns", 5040, 1, False, in_pixels=True, width=640, height=384, **FLOAT32),
    Format("rows", 6300, 1, True, in_pixels=False, width=320, height=320, **UINT8),
    Format("columns", 2100, 1, False, in_pixels=False, width=320, height=320, **INT8),
    Format("columns", 1260, 2185, False, in_pixels=False, width=320, height=192, **FLOAT32),
    Format("rows", 3780, 2185, True, in_pixels=False, width=320, height=192, **UINT8),
    Format("columns", 2100, 2185, False, in_pixels=False, width=320, height=320, **INT8),
]
# End-to-end heads: 300 rows, float32, as the families export them.
END_TO_END_FORMATS = [
    Format("end-to-end", 300, 80, False, in_pixels=True, width=640, height=640, **FLOAT32),
    Format("end-to-end", 300, 1, False, in_pixels=False, width=640, height=384, **FLOAT32),
    Format("end-to-end", 300, 2185, False, in_pixels=False, width=320, height=320, **FLOAT32),
]
# (conf, IoU): a deployment's setting and the evaluation one.
SETTINGS = [("0.25", "0.45"), ("0.001", "0.65")]
GROUPINGS = ["by-class", "class-agnostic"]
# How the library is run: postprocessInto with the format, or a Detector with the settings
# PeerDriver names; each with its expected rows.
FORMAT_CONVENTIONS = ["format", "validation", "validation-single-label"]
END_TO_END_CONVENTIONS = ["end-to-end", "end-to-end-suppressed"]
CAP = 300


@dataclass(frozen=True)
class Run:
    fmt: Format
    tensor: Path
    detections: Path
    conf: str
    iou: str
    grouping: str
    conventions: str

    @property
    def name(self):
        return f"{self.fmt.name} conf {self.conf} IoU {self.iou} {self.grouping} {self.conventions}"

    def manifest_line(self):
        fields = [self.tensor, self.detections, *self.fmt.manifest_fields(), self.grouping, self.conf, self.iou,
                  self.conventions]
        return "\t".join(str(field) for field in fields)


def write_runs(work):
    """Writes each format's tensor and returns the runs over them."""
    runs = []
    for seed, (fmt, conventions) in enumerate([(fmt, FORMAT_CONVENTIONS) for fmt in FORMATS]
                                              + [(fmt, END_TO_END_CONVENTIONS) for fmt in END_TO_END_FORMATS]):
        tensor = work / f"tensor-{seed}.bin"
        tensor.write_bytes(encode(fmt, (end_to_end_scene if fmt.end_to_end else scene)(fmt, seed)))
        for conf, iou in SETTINGS:
            for grouping in GROUPINGS:
                for convention in conventions:
                    runs.append(Run(fmt, tensor, work / f"detections-{len(runs)}.bin", conf, iou, grouping,
                                    convention))
    return runs


def run_library(work, runs, driver):
    manifest = work / "manifest.txt"
    manifest.write_text("".join(run.manifest_line() + "\n" for run in runs))
    subprocess.run([*driver, str(manifest)], check=True)


def first_difference(library, expected, decoded):
    """None when the rows are the same bits, else where and how they first differ; `decoded`
    holds the bytes of every candidate's row."""
    if library.shape == expected.shape and np.array_equal(library.view(np.uint32), expected.view(np.uint32)):
        return None
    common = min(len(library), len(expected))
    same = np.all(library[:common].view(np.uint32) == expected[:common].view(np.uint32), axis=1)
    row = common if same.all() else int(np.argmin(same))
    ours = library[row] if row < len(library) else None
    theirs = expected[row] if row < len(expected) else None
    return (f"{len(library)} rows, {len(expected)} expected; row {row} is {shown(ours)}, "
            f"expected {shown(theirs)}{remark(ours, theirs, decoded)}")


def shown(row):
    return "none" if row is None else "[" + " ".join(str(value) for value in row) + "]"


def remark(ours, theirs, decoded):
    """What points at the cause: a row no candidate decodes to was changed after decoding; two
    candidates of one score were taken in another order."""
    if ours is None:
        return ""
    if decoded is not None and ours.tobytes() not in decoded:
        return "; the library's row is no decoded candidate's"
    if theirs is not None and ours[4:5].view(np.uint32) == theirs[4:5].view(np.uint32):
        return "; both candidates have that score"
    return ""


def check(run):
    """The run's library rows, and for each peer that keeps other boxes, the first difference."""
    if run.conventions != "format":
        return check_conventions(run)
    candidates = decode(run.fmt, run.tensor.read_bytes(), np.float32(run.conf))
    decoded = {row.tobytes() for row in rows(candidates, np.arange(len(candidates.scores)))}
    library = np.fromfile(run.detections, dtype="=f4").reshape(-1, 6)
    class_agnostic = run.grouping == "class-agnostic"
    differences = {}
    for peer, keeps in PEERS.items():
        expected = expected_rows(keeps, candidates, np.float32(run.iou), class_agnostic)
        difference = first_difference(library, expected, decoded)
        if difference:
            differences[peer] = difference
    print(f"{'FAIL' if differences else 'ok  '} {run.name}: {len(library)} detections "
          f"of {len(candidates.scores)} candidates", flush=True)
    for peer, difference in differences.items():
        print(f"     against {peer}: {difference}", flush=True)
    return library, differences


def expected_by_conventions(run):
    tensor = run.tensor.read_bytes()
    class_agnostic = run.grouping == "class-agnostic"
    if run.fmt.end_to_end:
        return end_to_end_rows(run.fmt, tensor, run.conf, run.iou, run.conventions == "end-to-end-suppressed",
                               class_agnostic)
    return families_rows(run.fmt, tensor, run.conf, run.iou, run.conventions == "validation", class_agnostic, CAP)


def check_conventions(run):
    """The run's library rows, and the first difference from the families' own functions."""
    library = np.fromfile(run.detections, dtype="=f4").reshape(-1, 6)
    difference = first_difference(library, expected_by_conventions(run), None)
    print(f"{'FAIL' if difference else 'ok  '} {run.name}: {len(library)} detections", flush=True)
    if difference:
        print(f"     against the families' functions: {difference}", flush=True)
    return library, {"families": difference} if difference else {}


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    work, results, driver = Path(sys.argv[1]), Path(sys.argv[2]), sys.argv[3:]
    work.mkdir(parents=True, exist_ok=True)
    runs = write_runs(work)
    run_library(work, runs, driver)
    matched, failing = 0, []
    for run in runs:
        library, differences = check(run)
        if differences:
            failing.append(run.name)
        else:
            matched += len(library)
    finish(results, len(runs), failing, f"{len(runs)} runs, {matched} detections bit for bit to "
                                        "torchvision.ops.nms, kept sets to cv2.dnn.NMSBoxes, or to the "
                                        "families' validation functions and end-to-end rows")


if __name__ == "__main__":
    main()
