"""Detector-like outputs from a seed: a few objects, each predicted by a cluster of anchors
with overlapping boxes and high scores, some of them giving a second, confusable class the
higher score, among anchors of scattered boxes with low scores. So suppression has work in
every group, and by class keeps what class-agnostic suppression removes."""

import numpy as np

from formats import BOX_VALUES

OBJECTS = 8
ANCHORS_PER_OBJECT = 40
CONFUSED_SHARE = 0.3
# Overlapping predictions of one object wander by a few percent of its size.
CENTRE_JITTER = 0.04
SIZE_JITTER = 0.08
# Sizes as shares of the input side.
OBJECT_SIZES = (0.05, 0.5)
NOISE_SIZES = (0.01, 0.3)
# Most noise scores are far below any threshold; the evaluation setting's 0.001 passes many.
NOISE_OBJECTNESS, NOISE_OBJECTNESS_POWER = 0.1, 4
NOISE_CLASS_SCORE, NOISE_CLASS_SCORE_POWER = 0.2, 8
OBJECTNESS = (0.3, 0.97)
CLASS_SCORE = (0.3, 0.95)


def scene(fmt, seed):
    """The float32 values of every anchor, shape (anchors, values per anchor), boxes in the
    format's units."""
    rng = np.random.default_rng(seed)
    values = np.empty((fmt.anchors, fmt.values_per_anchor), np.float32)
    values[:, :BOX_VALUES] = boxes_around(rng, fmt.anchors, uniform_centres(rng, fmt.anchors, fmt),
                                          sides(rng, fmt.anchors, fmt, NOISE_SIZES))
    if fmt.objectness:
        values[:, BOX_VALUES] = NOISE_OBJECTNESS * rng.random(fmt.anchors) ** NOISE_OBJECTNESS_POWER
    values[:, fmt.first_class_score:] = (
        NOISE_CLASS_SCORE * rng.random((fmt.anchors, fmt.classes)) ** NOISE_CLASS_SCORE_POWER)
    clusters = rng.permutation(fmt.anchors)[:OBJECTS * ANCHORS_PER_OBJECT].reshape(OBJECTS, -1)
    for members in clusters:
        predict_object(rng, values, members, fmt)
    if not fmt.in_pixels:
        values[:, [0, 2]] /= np.float32(fmt.width)
        values[:, [1, 3]] /= np.float32(fmt.height)
    return values


def uniform_centres(rng, count, fmt):
    return rng.random((count, 2)) * (fmt.width, fmt.height)


def sides(rng, count, fmt, shares):
    return rng.uniform(*shares, (count, 2)) * (fmt.width, fmt.height)


def boxes_around(rng, count, centres, sizes, jitter=(0.0, 0.0)):
    """Centre x, centre y, width, height in pixels, each box moved and resized by its jitter
    (shares of its size, normally distributed) around the given centre and size."""
    centre_jitter, size_jitter = jitter
    moved = centres + sizes * rng.normal(0.0, centre_jitter, (count, 2))
    resized = sizes * np.maximum(1.0 + rng.normal(0.0, size_jitter, (count, 2)), 0.5)
    return np.concatenate([moved, resized], axis=1)


def predict_object(rng, values, members, fmt):
    """The cluster of anchors `members` predicting one object of random place, size and class."""
    count = len(members)
    centre = uniform_centres(rng, 1, fmt)
    size = sides(rng, 1, fmt, OBJECT_SIZES)
    label = rng.integers(fmt.classes)
    confusable = (label + 1 + rng.integers(fmt.classes - 1)) % fmt.classes if fmt.classes > 1 else label
    values[members, :BOX_VALUES] = boxes_around(rng, count, centre, size, (CENTRE_JITTER, SIZE_JITTER))
    if fmt.objectness:
        values[members, BOX_VALUES] = rng.uniform(*OBJECTNESS, count)
    values[members, fmt.first_class_score + label] = rng.uniform(*CLASS_SCORE, count)
    confused = members[rng.random(count) < CONFUSED_SHARE]
    values[confused, fmt.first_class_score + confusable] = rng.uniform(*CLASS_SCORE, len(confused))


def end_to_end_scene(fmt, seed):
    """The rows of an end-to-end head, shape (rows, 6): corners around a few objects, so that
    rows overlap, scores falling from row to row as the head sorts them, classes below
    `fmt.classes`; corners in the format's units."""
    rng = np.random.default_rng(seed)
    centres = uniform_centres(rng, OBJECTS, fmt)
    sizes = sides(rng, OBJECTS, fmt, OBJECT_SIZES)
    around = rng.integers(OBJECTS, size=fmt.anchors)
    boxes = boxes_around(rng, fmt.anchors, centres[around], sizes[around], (CENTRE_JITTER, SIZE_JITTER))
    centre, size = boxes[:, :2], boxes[:, 2:]
    corners = np.concatenate([centre - size / 2, centre + size / 2], axis=1)
    if not fmt.in_pixels:
        corners /= (fmt.width, fmt.height, fmt.width, fmt.height)
    scores = np.sort(rng.random(fmt.anchors) ** 3)[::-1]
    labels = rng.integers(fmt.classes, size=fmt.anchors)
    return np.column_stack([corners, scores, labels]).astype(np.float32)
