"""Rewrites a lowered ONNX model into operators that compute the same function and that OpenCV's
dnn runs faster. Results differ from the op-for-op graph only by float rounding.

- Hard sigmoid and hard swish. The lowering gives every TensorFlow op operators of its own, so
  MobileNetV3's hard sigmoid, relu6(x + 3) / 6, arrives as Add 3, HardSigmoid(1/6, 0), Mul 6 and
  Mul 1/6, and its hard swish, x * relu6(x + 3) / 6, as the same chain times (x * 1/6). Both are
  HardSigmoid(x; 1/6, 1/2), times x for the hard swish: one layer where there were four or five
  (OpenCV fuses x * HardSigmoid(x) into its HardSwish layer).
- Separable depthwise filters. A k x 1 depthwise convolution feeding a 1 x k one (the guided
  filter's box filters) is one k x k depthwise convolution; OpenCV runs 3 x 3 depthwise kernels on
  a fast path and 3 x 1 and 1 x 3 ones on its generic one, some fifteen times slower.
"""

import numpy as np
from onnx import helper, numpy_helper

from graph_edit import GraphNames, attributes_of

_SIXTH = np.float32(1.0 / 6.0)


class _Graph(GraphNames):
    """A graph's nodes with their producers and readers, and the replacements being made."""

    def __init__(self, model):
        super().__init__(model.graph)
        # One list of the node objects, so that every lookup below sees the same objects.
        self.nodes = list(self.graph.node)
        self.constants = {t.name: numpy_helper.to_array(t) for t in self.graph.initializer}
        self.producer = {out: node for node in self.nodes for out in node.output}
        self.readers = {}
        for node in self.nodes:
            for name in node.input:
                self.readers.setdefault(name, []).append(node)
        self.outputs = {o.name for o in self.graph.output}
        self.replaced = {}   # last node of a rewritten group -> the nodes that take its place
        self.removed = set()

    def is_constant(self, name, value):
        array = self.constants.get(name)
        return array is not None and array.size == 1 and np.float32(array.reshape(())) == np.float32(value)

    def only_reader(self, node):
        """The single node that reads node's output, when nothing else (nor the graph) does."""
        readers = self.readers.get(node.output[0], [])
        return readers[0] if len(readers) == 1 and node.output[0] not in self.outputs else None

    def other_input(self, node, value):
        """node's input besides the constant `value`, for a two-input node that has it."""
        if len(node.input) != 2:
            return None
        a, b = node.input
        return a if self.is_constant(b, value) else b if self.is_constant(a, value) else None

    def replace(self, group, nodes):
        """Puts `nodes` where the last node of `group` stood (after every input of the group, before
        every reader of its result) and drops the group."""
        self.replaced[id(group[-1])] = nodes
        self.removed.update(id(node) for node in group)

    def commit(self):
        """Applies the replacements and drops the constants nothing reads any more."""
        rewritten = []
        for node in self.nodes:
            rewritten += self.replaced.get(id(node), [])
            if id(node) not in self.removed:
                rewritten.append(node)
        del self.graph.node[:]
        self.graph.node.extend(rewritten)
        read = {name for node in self.graph.node for name in node.input}
        for tensor in [t for t in self.graph.initializer if t.name not in read]:
            self.graph.initializer.remove(tensor)
        return len(self.replaced)


def hard_sigmoids(model):
    """Rewrites the model's hard sigmoid and hard swish chains in place; returns how many."""
    g = _Graph(model)
    for clamp in g.nodes:
        if clamp.op_type != "HardSigmoid":
            continue
        attributes = attributes_of(clamp)
        if np.float32(attributes.get("alpha", 0.2)) != _SIXTH or attributes.get("beta", 0.5) != 0.0:
            continue
        shift = g.producer.get(clamp.input[0])
        if shift is None or shift.op_type != "Add" or g.only_reader(shift) is not clamp:
            continue
        x = g.other_input(shift, 3.0)
        times_six = g.only_reader(clamp)
        if x is None or times_six is None or times_six.op_type != "Mul" or \
                g.other_input(times_six, 6.0) != clamp.output[0]:
            continue
        last = g.only_reader(times_six)
        if last is None or last.op_type != "Mul":
            continue
        if g.other_input(last, _SIXTH) == times_six.output[0]:
            g.replace([shift, clamp, times_six, last],
                      [helper.make_node("HardSigmoid", [x], [last.output[0]], alpha=float(_SIXTH), beta=0.5)])
            continue
        # Hard swish: the other factor is x / 6, read by nothing else.
        factor = [name for name in last.input if name != times_six.output[0]]
        scaled = g.producer.get(factor[0]) if len(factor) == 1 else None
        if scaled is None or scaled.op_type != "Mul" or g.other_input(scaled, _SIXTH) != x or \
                g.only_reader(scaled) is not last:
            continue
        gate = g.fresh(clamp.output[0] + "_hard")
        g.replace([scaled, shift, clamp, times_six, last],
                  [helper.make_node("HardSigmoid", [x], [gate], alpha=float(_SIXTH), beta=0.5),
                   helper.make_node("Mul", [x, gate], [last.output[0]])])
    return g.commit()


def _depthwise(g, node):
    """(weights, bias or None, attributes) of a depthwise convolution with constant weights."""
    if node.op_type != "Conv" or node.input[1] not in g.constants:
        return None
    weights = g.constants[node.input[1]]
    attributes = attributes_of(node)
    if weights.ndim != 4 or weights.shape[1] != 1 or attributes.get("group", 1) != weights.shape[0]:
        return None
    bias = g.constants.get(node.input[2]) if len(node.input) > 2 else None
    if len(node.input) > 2 and bias is None:
        return None
    return weights, bias, attributes


def _plain(attributes):
    """No padding, stride 1, no dilation."""
    return not any(attributes.get("pads", [0])) and set(attributes.get("strides", [1])) == {1} and \
        set(attributes.get("dilations", [1])) == {1}


def separable_depthwise(model):
    """Merges k x 1 and 1 x k depthwise convolutions that follow each other; returns how many."""
    g = _Graph(model)
    for first in g.nodes:
        a = _depthwise(g, first)
        second = g.only_reader(first) if a else None
        b = _depthwise(g, second) if second is not None and second.input[0] == first.output[0] else None
        if not b or id(first) in g.removed or id(second) in g.removed:
            continue
        if not _plain(a[2]) or not _plain(b[2]) or a[0].shape[0] != b[0].shape[0]:
            continue
        (w1, b1, _), (w2, b2, _) = a, b
        if not ((w1.shape[3] == 1 and w2.shape[2] == 1) or (w1.shape[2] == 1 and w2.shape[3] == 1)):
            continue
        weights = (w1 * w2).astype(np.float32)   # the outer product of each channel's two kernels
        bias = None
        if b1 is not None or b2 is not None:
            bias = np.zeros(w1.shape[0], np.float32)
            if b1 is not None:
                bias += b1 * w2.sum(axis=(1, 2, 3))
            if b2 is not None:
                bias += b2
        inputs = [first.input[0], g.constant(weights, second.output[0] + "_w")]
        if bias is not None:
            inputs.append(g.constant(bias, second.output[0] + "_b"))
        g.replace([first, second], [helper.make_node("Conv", inputs, [second.output[0]], group=weights.shape[0],
                                                     kernel_shape=list(weights.shape[2:]))])
    return g.commit()


def simplify(model):
    """Every rewrite above, in place; returns how many groups of operators each replaced."""
    return {"hard sigmoid chains": hard_sigmoids(model), "separable depthwise pairs": separable_depthwise(model)}
