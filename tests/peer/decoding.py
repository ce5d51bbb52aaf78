"""How the library decodes a tensor into candidates, in float32 step by step: the one
statement of the rule the peers' input is built by. The generated tensors hold no NaN."""

from dataclasses import dataclass

import numpy as np

from formats import BOX_VALUES, read_values


@dataclass(frozen=True)
class Candidates:
    anchors: np.ndarray  # ascending
    boxes: np.ndarray  # (n, 4) float32: left, top, right, bottom in input pixels
    scores: np.ndarray  # float32
    labels: np.ndarray


def decode(fmt, tensor, conf):
    """The accepted anchors of a tensor's bytes at threshold `conf` (a float32)."""
    values = read_values(fmt, tensor)
    class_scores = values[:, fmt.first_class_score:]
    # The first highest score: ties keep the lower class.
    labels = np.argmax(class_scores, axis=1)
    best = class_scores[np.arange(fmt.anchors), labels]
    if fmt.objectness:
        objectness = values[:, BOX_VALUES]
        scores = objectness * best
        accepted = (objectness >= conf) & ~(scores < conf)
    else:
        scores = best
        accepted = best >= conf
    anchors = np.flatnonzero(accepted)
    return Candidates(anchors, corners(fmt, values[anchors, :BOX_VALUES]), scores[anchors], labels[anchors])


def corners(fmt, boxes):
    """Centre and size, scaled to pixels unless already in them, to corners."""
    centre_x, centre_y, width, height = boxes.T
    if not fmt.in_pixels:
        input_width, input_height = np.float32(fmt.width), np.float32(fmt.height)
        centre_x, width = centre_x * input_width, width * input_width
        centre_y, height = centre_y * input_height, height * input_height
    half_width = width * np.float32(0.5)
    half_height = height * np.float32(0.5)
    return np.stack([centre_x - half_width, centre_y - half_height,
                     centre_x + half_width, centre_y + half_height], axis=1)
