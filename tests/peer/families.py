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
from formats import BOX_VALUES, read_values

CLASS_OFFSET = 7680


def families_rows(fmt, tensor, conf, iou, multi_label, class_agnostic, max_detections):
    """Result rows (left, top, right, bottom, score, class as float32) of a tensor's bytes;
    `conf` and `iou` are the settings' decimal strings, taken as Python floats."""
    values = torch.from_numpy(np.ascontiguousarray(read_values(fmt, tensor)))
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
    kept = torchvision.ops.nms(boxes + offsets, scores, float(iou))[:max_detections]
    return torch.cat([boxes[kept], scores[kept, None], labels[kept, None].to(torch.float32)], 1).numpy()
