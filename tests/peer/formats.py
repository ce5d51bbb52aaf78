"""The output formats the peer comparison runs, as OutputFormat describes them, and the
bytes of a tensor in each: its layout and element type."""

from dataclasses import dataclass

import numpy as np

BOX_VALUES = 4
END_TO_END_VALUES = 6

ELEMENT_TYPES = {"float32": np.dtype("=f4"), "uint8": np.dtype("u1"), "int8": np.dtype("i1")}


@dataclass(frozen=True)
class Format:
    layout: str  # "rows": (anchors, values); "columns": (values, anchors); "end-to-end": rows
    # of left, top, right, bottom, score and class
    anchors: int
    classes: int
    objectness: bool
    element: str  # a key of ELEMENT_TYPES
    in_pixels: bool  # else in units of the input, scaled by width and height
    width: int
    height: int
    scale: np.float32 = np.float32(1)
    zero_point: int = 0

    @property
    def name(self):
        units = "pixels" if self.in_pixels else f"{self.width}x{self.height}"
        return (f"{self.layout}-{self.anchors}x{self.classes}{'' if self.objectness else '-noobj'}"
                f"-{self.element}-{units}")

    @property
    def end_to_end(self):
        return self.layout == "end-to-end"

    @property
    def first_class_score(self):
        return BOX_VALUES + (1 if self.objectness else 0)

    @property
    def values_per_anchor(self):
        return END_TO_END_VALUES if self.end_to_end else self.first_class_score + self.classes

    def manifest_fields(self):
        """The format as the Java driver reads it."""
        return [self.layout, self.anchors, self.classes, "objectness" if self.objectness else "none",
                self.element, repr(float(self.scale)), self.zero_point,
                "pixels" if self.in_pixels else "input", self.width, self.height]


def encode(fmt, values):
    """The tensor's bytes for values of shape (anchors, values per anchor): quantized to
    the nearest step, clipped to the type, and laid out."""
    dtype = ELEMENT_TYPES[fmt.element]
    if fmt.element == "float32":
        stored = values.astype(dtype)
    else:
        limits = np.iinfo(dtype)
        steps = np.rint(values.astype(np.float64) / float(fmt.scale)) + fmt.zero_point
        stored = np.clip(steps, limits.min, limits.max).astype(dtype)
    if fmt.layout == "columns":
        stored = stored.T
    return np.ascontiguousarray(stored).tobytes()


def read_values(fmt, tensor):
    """The float32 values of a tensor's bytes, shape (anchors, values per anchor); a
    quantized q reads as (float32) (q - zero point) * scale."""
    stored = np.frombuffer(tensor, dtype=ELEMENT_TYPES[fmt.element])
    if fmt.element != "float32":
        stored = (stored.astype(np.int32) - fmt.zero_point).astype(np.float32) * fmt.scale
    if fmt.layout == "columns":
        return stored.reshape(fmt.values_per_anchor, fmt.anchors).T
    return stored.reshape(fmt.anchors, fmt.values_per_anchor)
