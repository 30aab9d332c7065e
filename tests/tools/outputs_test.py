#!/usr/bin/python3
"""The converter's arrangement of outputs: a full-size channel Split of outputs that no graph
output shares becomes one branch a part, pushed up through elementwise operators, resizes and
concatenations onto the smaller tensors, with the same values; other splits stay; nodes come
output by output in the order of the graph's outputs."""

import os
import sys
import unittest

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "tfjs2onnx"))

from outputs import channel_splits, order_by_outputs  # noqa: E402

SMALL, FULL = [1, 4, 3, 5], [1, 4, 6, 10]


def tensor(name, shape):
    return helper.make_tensor_value_info(name, TensorProto.FLOAT, shape)


def ints(name, values):
    return numpy_helper.from_array(np.array(values, np.int64), name)


def guided_tail(split_readers=("fgr_raw", "pha_raw")):
    """The guided filter's end: resize(a) * concat(x, mean(x)) + resize(b), split 3 + 1 into a
    foreground and an alpha, each clamped, as the converted matting network has it."""
    nodes = [
        helper.make_node("ReduceMean", ["x"], ["mean"], axes=[1], keepdims=1),
        helper.make_node("Concat", ["x", "mean"], ["guide"], axis=1),
        helper.make_node("Resize", ["a", "roi", "scales", "sizes"], ["a_up"], mode="linear",
                         coordinate_transformation_mode="half_pixel"),
        helper.make_node("Resize", ["b", "roi", "scales", "sizes"], ["b_up"], mode="linear",
                         coordinate_transformation_mode="half_pixel"),
        helper.make_node("Mul", ["a_up", "guide"], ["scaled"]),
        helper.make_node("Add", ["scaled", "b_up"], ["sum"]),
        helper.make_node("Split", ["sum"], list(split_readers), axis=1, split=[3, 1]),
        helper.make_node("HardSigmoid", ["pha_raw"], ["pha"], alpha=1.0, beta=0.0),
        helper.make_node("HardSigmoid", ["fgr_raw"], ["fgr"], alpha=1.0, beta=0.0),
    ]
    initializers = [numpy_helper.from_array(np.zeros(0, np.float32), "roi"),
                    numpy_helper.from_array(np.zeros(0, np.float32), "scales"), ints("sizes", FULL)]
    return nodes, initializers


def model(nodes, initializers, outputs):
    graph = helper.make_graph(nodes, "tail", [tensor("x", [1, 3] + FULL[2:]), tensor("a", SMALL), tensor("b", SMALL)],
                              [tensor(o, ["n", "c", "h", "w"]) for o in outputs], initializers)
    return helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)])


def resize_linear(x, size):
    """ONNX Resize, linear, half_pixel, as numpy."""
    out = x
    for axis, n in ((2, size[2]), (3, size[3])):
        m = out.shape[axis]
        pos = np.clip((np.arange(n) + 0.5) * m / n - 0.5, 0, m - 1)
        lo = np.floor(pos).astype(int)
        hi = np.minimum(lo + 1, m - 1)
        w = (pos - lo).astype(np.float32)
        shape = [1] * 4
        shape[axis] = n
        out = np.take(out, lo, axis) * (1 - w.reshape(shape)) + np.take(out, hi, axis) * w.reshape(shape)
    return out.astype(np.float32)


def run(graph, feeds):
    """Evaluates the few operators these graphs use."""
    values = {t.name: numpy_helper.to_array(t) for t in graph.initializer}
    values.update(feeds)
    for node in graph.node:
        a = [values[name] for name in node.input]
        attributes = {attr.name: helper.get_attribute_value(attr) for attr in node.attribute}
        op = node.op_type
        if op == "ReduceMean":
            out = [a[0].mean(axis=1, keepdims=True)]
        elif op == "Concat":
            out = [np.concatenate(a, axis=attributes["axis"])]
        elif op == "Resize":
            out = [resize_linear(a[0], a[3])]
        elif op in ("Mul", "Add"):
            out = [a[0] * a[1] if op == "Mul" else a[0] + a[1]]
        elif op == "Split":
            out = np.split(a[0], np.cumsum(attributes["split"])[:-1], axis=1)
        elif op == "Slice":
            out = [a[0][:, a[1][0]:a[2][0]]]
        elif op == "HardSigmoid":
            out = [np.clip(a[0], 0, 1)]
        elif op == "Identity":
            out = [a[0]]
        else:
            raise AssertionError(f"unexpected operator {op}")
        for name, value in zip(node.output, out):
            values[name] = value.astype(np.float32)
    return [values[o.name] for o in graph.output]


class ChannelSplits(unittest.TestCase):
    def feeds(self):
        rng = np.random.default_rng(7)
        return {"x": rng.uniform(0, 1, [1, 3] + FULL[2:]).astype(np.float32),
                "a": rng.uniform(-1, 1, SMALL).astype(np.float32), "b": rng.uniform(-1, 1, SMALL).astype(np.float32)}

    def test_each_output_gets_its_own_channels_from_the_small_tensors(self):
        original = model(*guided_tail(), ["pha", "fgr"])
        changed = model(*guided_tail(), ["pha", "fgr"])
        self.assertEqual(channel_splits(changed), 1)
        onnx.checker.check_model(changed)
        ops = [n.op_type for n in changed.graph.node]
        self.assertNotIn("Split", ops)
        self.assertNotIn("Concat", ops, "the guide's parts are read directly")
        # Slices only of the small tensors, resizes of one and of three channels.
        slices = [n for n in changed.graph.node if n.op_type == "Slice"]
        self.assertEqual(sorted(n.input[0] for n in slices), ["a", "a", "b", "b"])
        sizes = sorted(int(numpy_helper.to_array(t)[1]) for t in changed.graph.initializer if t.name.endswith("_sizes"))
        self.assertEqual(sizes, [1, 1, 3, 3])
        feeds = self.feeds()
        for before, after in zip(run(original.graph, feeds), run(changed.graph, feeds)):
            np.testing.assert_array_equal(after, before)

    def test_splits_whose_parts_meet_again_stay(self):
        nodes, initializers = guided_tail()
        nodes += [helper.make_node("Mul", ["pha", "fgr"], ["both"])]
        changed = model(nodes, initializers, ["both"])
        self.assertEqual(channel_splits(changed), 0)
        self.assertIn("Split", [n.op_type for n in changed.graph.node])

    def test_nodes_come_output_by_output(self):
        changed = model(*guided_tail(), ["pha", "fgr"])
        channel_splits(changed)
        order_by_outputs(changed)
        onnx.checker.check_model(changed)
        producer = {out: i for i, node in enumerate(changed.graph.node) for out in node.output}
        cone = set()
        pending = ["pha"]
        while pending:
            i = producer.get(pending.pop())
            if i is not None and i not in cone:
                cone.add(i)
                pending += list(changed.graph.node[i].input)
        self.assertEqual(sorted(cone), list(range(len(cone))), "the alpha's nodes come first")
        self.assertLess(len(cone), len(changed.graph.node))
        feeds = self.feeds()
        for before, after in zip(run(model(*guided_tail(), ["pha", "fgr"]).graph, feeds), run(changed.graph, feeds)):
            np.testing.assert_array_equal(after, before)


if __name__ == "__main__":
    unittest.main()
