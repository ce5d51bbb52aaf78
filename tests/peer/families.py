"""The detector families' own validation post-processing, emulated in torch as their
functions run it: strict > tests of objectness and of score, the best class the first
largest product of objectness and class score, or with multi-label every (anchor, class)
pair above the threshold in anchor order, then class order; by class, one torchvision nms
over all classes on corners moved by class x 7680 in float32, the decoded corners returned;
the overlap threshold a double; at most `max_detections` kept."""

import numpy as np
import torch
import torchvision

from decoding import corners
from formats import BOX_VALUES, END_TO_END_VALUES, read_values

CLASS_OFFSET = 7680


def families_rows(fmt, tensor, conf, iou, multi_label, class_agnostic, max_detections):
    """Result rows (left, top, right, bottom, score, class as float32) of a tensor's bytes;
    `conf` and `iou` are the settings' decimal strings, taken as Python floats."""
    values = torch.from_numpy(np.array(read_values(fmt, tensor)))
    boxes = torch.from_numpy(corners(fmt, values[:, :BOX_VALUES].numpy()))
    scores = values[:, fmt.first_class_score:fmt.first_class_score + fmt.classes]
    conf = float(conf)
    if fmt.objectness:
        objectness = values[:, BOX_VALUES]
        passing = objectness > conf
        scores = scores[passing] * objectness[passing, None]
    else:
        passing = scores.amax(1) > conf
        scores = scores[passing]
    anchors = torch.nonzero(passing).flatten()
    if multi_label:
        pair, labels = (scores > conf).nonzero(as_tuple=True)
        anchors, scores = anchors[pair], scores[pair, labels]
    else:
        scores, labels = scores.max(1)
        above = scores > conf
        anchors, scores, labels = anchors[above], scores[above], labels[above]
    boxes = boxes[anchors]
    offsets = labels[:, None].to(torch.float32) * (0 if class_agnostic else CLASS_OFFSET)
    kept = grouped_nms(boxes + offsets, scores, labels, float(iou), class_agnostic)[:max_detections]
    return torch.cat([boxes[kept], scores[kept, None], labels[kept, None].to(torch.float32)], 1).numpy()


def grouped_nms(boxes, scores, labels, iou, class_agnostic):
    """torchvision.ops.nms over all the boxes at once, class-agnostic; otherwise a class at a
    time, which for offset boxes is the families' one pass: boxes of two classes lie 7680
    apart and never overlap, so the kept set is the same, and the all-pairs work of a pass
    over tens of thousands is spared. In nms's order: descending score, the earlier first."""
    if class_agnostic:
        return torchvision.ops.nms(boxes, scores, iou)
    by_label = torch.sort(labels, stable=True).indices
    counts = torch.unique_consecutive(labels[by_label], return_counts=True)[1]
    kept = [members[torchvision.ops.nms(boxes[members], scores[members], iou)]
            for members in torch.split(by_label, counts.tolist())]
    kept = torch.cat(kept) if kept else torch.empty(0, dtype=torch.int64)
    kept = kept.sort().values
    return kept[torch.sort(scores[kept], descending=True, stable=True).indices]


def end_to_end_rows(fmt, tensor, conf, iou, suppress, class_agnostic):
    """What an app keeps of an end-to-end head's rows: those whose score is above the
    threshold, corners scaled to pixels unless in them, in the head's own order (by score);
    suppressed by torchvision nms (each class on its own, or all at once) when asked."""
    values = read_values(fmt, tensor)
    rows = np.array(values[values[:, BOX_VALUES] > np.float32(float(conf))][:, :END_TO_END_VALUES])
    if not fmt.in_pixels:
        rows[:, [0, 2]] *= np.float32(fmt.width)
        rows[:, [1, 3]] *= np.float32(fmt.height)
    if suppress:
        boxes, scores = torch.from_numpy(rows[:, :BOX_VALUES]), torch.from_numpy(rows[:, BOX_VALUES])
        labels = torch.from_numpy(rows[:, BOX_VALUES + 1]).to(torch.int64)
        # No offset: by class, each class's rows among themselves on their corners.
        rows = rows[grouped_nms(boxes, scores, labels, float(iou), class_agnostic).numpy()]
    return rows
