#!/usr/bin/python3
"""The converter's rewrite of hard sigmoid and hard swish chains: the chains the lowering emits
become one HardSigmoid (times x), computing the same values; chains whose values are read
elsewhere, or that are not those functions, stay as they are."""

import os
import sys
import unittest

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "tfjs2onnx"))

from simplify import hard_sigmoids  # noqa: E402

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


def model(nodes, outputs):
    initializers = [constant("three", 3.0), constant("two", 2.0), constant("six", 6.0), constant("sixth", SIXTH)]
    graph = helper.make_graph(
        nodes, "chains", [helper.make_tensor_value_info("x", TensorProto.FLOAT, SHAPE)],
        [helper.make_tensor_value_info(o, TensorProto.FLOAT, SHAPE) for o in outputs], initializers)
    return helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)])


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
        elif node.op_type == "HardSigmoid":
            alpha, beta = np.float32(attributes["alpha"]), np.float32(attributes["beta"])
            out = np.clip(alpha * a[0] + beta, np.float32(0), np.float32(1))
        else:
            raise AssertionError(f"unexpected operator {node.op_type}")
        values[node.output[0]] = out.astype(np.float32)
    return [values[o.name] for o in graph.output]


class HardSigmoidRewrite(unittest.TestCase):
    def rewritten(self, nodes, outputs):
        original = model(nodes, outputs)
        changed = model(nodes, outputs)
        count = hard_sigmoids(changed.graph)
        onnx.checker.check_model(changed)
        # Either side of each kink, the kinks themselves, and far out.
        x = np.linspace(-8, 8, np.prod(SHAPE), dtype=np.float32).reshape(SHAPE)
        x.flat[:4] = [-3, 3, -2.9999998, 3.0000002]
        for before, after in zip(run(original.graph, x), run(changed.graph, x)):
            np.testing.assert_allclose(after, before, rtol=1e-6, atol=1e-6)
        return count, [n.op_type for n in changed.graph.node], changed.graph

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


if __name__ == "__main__":
    unittest.main()
