"""The peers' greedy suppression by intersection over union, run on the decoded candidates
group by group, and the library's result order applied to what they keep."""

import cv2
import numpy as np
import torch
import torchvision


def torchvision_keeps(boxes, scores, iou):
    # Of equal scores torchvision takes the earlier box first: its CPU kernel sorts the
    # scores with a stable sort. Its documentation does not promise that order, so the
    # scenes' equal scores (quantized outputs give many) rest on what the installed
    # version does; a version that changed it would fail here first, not in the library.
    kept = torchvision.ops.nms(torch.from_numpy(boxes), torch.from_numpy(scores), float(iou))
    return kept.numpy()


def opencv_keeps(boxes, scores, iou):
    # OpenCV takes left, top, width, height as doubles, exact for float32 corners, and keeps
    # only scores above its own threshold: 0 passes every candidate.
    boxes = boxes.astype(np.float64)
    boxes[:, 2:] -= boxes[:, :2]
    kept = cv2.dnn.NMSBoxes(boxes, scores, 0.0, float(iou))
    return np.asarray(kept, dtype=np.int64).reshape(-1)


PEERS = {"torchvision.ops.nms": torchvision_keeps, "cv2.dnn.NMSBoxes": opencv_keeps}


def groups(candidates, class_agnostic):
    """The candidates' indices by suppression group: one group, or one a class."""
    if class_agnostic:
        return [np.arange(len(candidates.scores))]
    by_label = np.argsort(candidates.labels, kind="stable")
    return np.split(by_label, np.flatnonzero(np.diff(candidates.labels[by_label])) + 1)


def rows(candidates, indices):
    """The candidates as result rows: left, top, right, bottom, score, class (float32)."""
    return np.column_stack([candidates.boxes[indices], candidates.scores[indices],
                            candidates.labels[indices].astype(np.float32)]).astype(np.float32)


def expected_rows(keeps, candidates, iou, class_agnostic):
    """What the library must return when it keeps what the peer `keeps` keeps: rows highest
    score first, then lower anchor."""
    kept = [group[keeps(candidates.boxes[group], candidates.scores[group], iou)]
            for group in groups(candidates, class_agnostic) if len(group)]
    kept = np.concatenate(kept) if kept else np.empty(0, np.int64)
    return rows(candidates, kept[np.lexsort((candidates.anchors[kept], -candidates.scores[kept]))])
