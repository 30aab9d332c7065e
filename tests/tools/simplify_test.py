#!/usr/bin/python3
"""The converter's rewrites: hard sigmoid and hard swish chains as the lowering emits them become
one HardSigmoid (times x), and k x 1 then 1 x k depthwise convolutions one k x k convolution,
computing the same values; operators whose values are read elsewhere, or that are not those
functions, stay as they are."""

import os
import sys
import unittest

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "tfjs2onnx"))

from simplify import hard_sigmoids, separable_depthwise  # noqa: E402

SIXTH = np.float32(1.0 / 6.0)
SHAPE = [1, 2, 4, 4]


def constant(name, value):
    return numpy_helper.from_array(np.array(value, np.float32), name)


def relu6_chain(x, prefix, three=3.0):
    """Add 3, HardSigmoid(1/6, 0), Mul 6: relu6(x + 3) as the lowering emits it."""
    return [helper.make_node("Add", [x, "three" if three == 3.0 else "two"], [prefix + "_add"]),
            helper.make_node("HardSigmoid", [prefix + "_add"], [prefix + "_clamp"], alpha=float(SIXTH), beta=0.0),
            helper.make_node("Mul", [prefix + "_clamp", "six"], [prefix + "_relu6"])]


def hard_swish(x, out, prefix):
    return [helper.make_node("Mul", ["sixth", x], [prefix + "_scaled"])] + relu6_chain(x, prefix) + \
        [helper.make_node("Mul", [prefix + "_scaled", prefix + "_relu6"], [out])]


def hard_sigmoid(x, out, prefix, three=3.0):
    return relu6_chain(x, prefix, three) + [helper.make_node("Mul", ["sixth", prefix + "_relu6"], [out])]


def model(nodes, outputs, initializers=()):
    initializers = [constant("three", 3.0), constant("two", 2.0), constant("six", 6.0), constant("sixth", SIXTH),
                    *initializers]
    graph = helper.make_graph(
        nodes, "chains", [helper.make_tensor_value_info("x", TensorProto.FLOAT, SHAPE)],
        [helper.make_tensor_value_info(o, TensorProto.FLOAT, ["n", "c", "h", "w"]) for o in outputs], initializers)
    return helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)])


def depthwise(x, out, kernel, bias=True, pads=(0, 0, 0, 0)):
    """A depthwise convolution of SHAPE's channels with a kernel of the given height and width."""
    rng = np.random.default_rng(len(out))
    channels = SHAPE[1]
    inputs = [x, out + "_w"] + ([out + "_b"] if bias else [])
    tensors = [numpy_helper.from_array(rng.uniform(-1, 1, (channels, 1, *kernel)).astype(np.float32), out + "_w")]
    if bias:
        tensors.append(numpy_helper.from_array(rng.uniform(-1, 1, channels).astype(np.float32), out + "_b"))
    node = helper.make_node("Conv", inputs, [out], group=channels, kernel_shape=list(kernel), pads=list(pads))
    return node, tensors


def convolve(x, weights, bias, pads):
    """Depthwise convolution, stride 1."""
    top, left, bottom, right = pads
    x = np.pad(x, ((0, 0), (0, 0), (top, bottom), (left, right)))
    kh, kw = weights.shape[2:]
    height, width = x.shape[2] - kh + 1, x.shape[3] - kw + 1
    out = np.zeros((x.shape[0], x.shape[1], height, width), np.float32)
    for u in range(kh):
        for v in range(kw):
            out += weights[None, :, 0, u, v, None, None] * x[:, :, u:u + height, v:v + width]
    return out if bias is None else out + bias[None, :, None, None]


def run(graph, x):
    """Evaluates the few operators these graphs use, in float32."""
    values = {t.name: numpy_helper.to_array(t) for t in graph.initializer}
    values["x"] = x
    for node in graph.node:
        a = [values[name] for name in node.input]
        attributes = {attr.name: helper.get_attribute_value(attr) for attr in node.attribute}
        if node.op_type == "Add":
            out = a[0] + a[1]
        elif node.op_type == "Mul":
            out = a[0] * a[1]
        elif node.op_type == "Conv":
            out = convolve(a[0], a[1], a[2] if len(a) > 2 else None, attributes.get("pads", [0, 0, 0, 0]))
        elif node.op_type == "HardSigmoid":
            alpha, beta = np.float32(attributes["alpha"]), np.float32(attributes["beta"])
            out = np.clip(alpha * a[0] + beta, np.float32(0), np.float32(1))
        else:
            raise AssertionError(f"unexpected operator {node.op_type}")
        values[node.output[0]] = out.astype(np.float32)
    return [values[o.name] for o in graph.output]


class Rewrite(unittest.TestCase):
    def rewritten(self, rewrite, nodes, outputs, initializers=()):
        original = model(nodes, outputs, initializers)
        changed = model(nodes, outputs, initializers)
        count = rewrite(changed)
        onnx.checker.check_model(changed)
        # Either side of each kink, the kinks themselves, and far out.
        x = np.linspace(-8, 8, np.prod(SHAPE), dtype=np.float32).reshape(SHAPE)
        x.flat[:4] = [-3, 3, -2.9999998, 3.0000002]
        for before, after in zip(run(original.graph, x), run(changed.graph, x)):
            np.testing.assert_allclose(after, before, rtol=1e-5, atol=1e-5)
        return count, [n.op_type for n in changed.graph.node], changed.graph


class HardSigmoidRewrite(Rewrite):
    def rewritten(self, nodes, outputs):
        return super().rewritten(hard_sigmoids, nodes, outputs)

    def test_hard_swish_becomes_x_times_one_hard_sigmoid(self):
        count, ops, graph = self.rewritten(hard_swish("x", "y", "a"), ["y"])
        self.assertEqual((count, ops), (1, ["HardSigmoid", "Mul"]))
        gate = graph.node[0]
        self.assertEqual([helper.get_attribute_value(a) for a in gate.attribute], [float(SIXTH), 0.5])
        self.assertEqual((list(gate.input), list(graph.node[1].input)), (["x"], ["x", gate.output[0]]))
        # The constants nothing reads any more are gone.
        self.assertEqual([t.name for t in graph.initializer], [])

    def test_hard_sigmoid_becomes_one_hard_sigmoid(self):
        count, ops, _ = self.rewritten(hard_sigmoid("x", "y", "a"), ["y"])
        self.assertEqual((count, ops), (1, ["HardSigmoid"]))

    def test_chains_in_sequence_are_all_rewritten(self):
        nodes = hard_swish("x", "h", "a") + hard_sigmoid("h", "g", "b") + hard_swish("g", "y", "c")
        count, ops, _ = self.rewritten(nodes, ["y"])
        self.assertEqual((count, ops), (3, ["HardSigmoid", "Mul", "HardSigmoid", "HardSigmoid", "Mul"]))

    def test_other_chains_stay(self):
        cases = {
            # A value inside the chain is also a graph output, or is read by another node.
            "relu6 read as an output": (hard_swish("x", "y", "a"), ["y", "a_relu6"]),
            "sum read elsewhere": (hard_sigmoid("x", "y", "a") + [helper.make_node("Mul", ["a_add", "y"], ["z"])],
                                   ["z"]),
            # relu6(x + 2) / 6 is not the hard sigmoid.
            "another shift": (hard_sigmoid("x", "y", "a", three=2.0), ["y"]),
            # relu6(x + 3) alone, not divided by 6.
            "relu6 alone": (relu6_chain("x", "a"), ["a_relu6"]),
        }
        for name, (nodes, outputs) in cases.items():
            with self.subTest(name):
                count, ops, _ = self.rewritten(nodes, outputs)
                self.assertEqual(count, 0)
                self.assertEqual(ops, [n.op_type for n in nodes])


class SeparableDepthwiseRewrite(Rewrite):
    def pair(self, first_kernel, second_kernel, first_bias=True, second_bias=True, **first):
        a, wa = depthwise("x", "a", first_kernel, first_bias, **first)
        b, wb = depthwise("a", "b", second_kernel, second_bias)
        return [a, b], wa + wb

    def test_pairs_become_one_convolution_with_both_biases(self):
        for first, second in (((3, 1), (1, 3)), ((1, 3), (3, 1)), ((2, 1), (1, 3))):
            for biases in ((True, True), (False, False), (True, False), (False, True)):
                with self.subTest(kernels=(first, second), biases=biases):
                    nodes, weights = self.pair(first, second, *biases)
                    count, ops, graph = self.rewritten(separable_depthwise, nodes, ["b"], weights)
                    self.assertEqual((count, ops), (1, ["Conv"]))
                    merged = graph.node[0]
                    kernel = {a.name: helper.get_attribute_value(a) for a in merged.attribute}["kernel_shape"]
                    self.assertEqual(kernel, [max(first[0], second[0]), max(first[1], second[1])])
                    self.assertEqual(len(merged.input), 3 if any(biases) else 2)

    def test_other_convolutions_stay(self):
        nodes, weights = self.pair((3, 1), (1, 3))
        padded, padded_weights = self.pair((3, 1), (1, 3), pads=(1, 0, 1, 0))
        cases = {
            "first read as an output": (nodes, ["b", "a"], weights),
            "first padded": (padded, ["b"], padded_weights),
        }
        for name, (case_nodes, outputs, case_weights) in cases.items():
            with self.subTest(name):
                count, ops, _ = self.rewritten(separable_depthwise, case_nodes, outputs, case_weights)
                self.assertEqual((count, ops), (0, ["Conv", "Conv"]))


if __name__ == "__main__":
    unittest.main()
