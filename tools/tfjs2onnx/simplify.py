"""Rewrites a lowered ONNX graph into cheaper operators that compute the same function.

The lowering gives every TensorFlow op operators of its own, so MobileNetV3's hard sigmoid,
relu6(x + 3) / 6, arrives as Add 3, HardSigmoid(1/6, 0), Mul 6 and Mul 1/6, and its hard swish,
x * relu6(x + 3) / 6, as the same chain times (x * 1/6). Both are HardSigmoid(x; 1/6, 1/2)
(clamp(x / 6 + 1/2, 0, 1)), times x for the hard swish: one OpenCV dnn layer where there were four
or five (OpenCV fuses x * HardSigmoid(x) into its HardSwish layer). Results differ from the chain
only by float rounding.
"""

import numpy as np
from onnx import helper, numpy_helper

_SIXTH = np.float32(1.0 / 6.0)


def hard_sigmoids(graph):
    """Rewrites the graph's hard sigmoid and hard swish chains in place; returns how many."""
    constants = {t.name: numpy_helper.to_array(t) for t in graph.initializer}
    producer = {out: node for node in graph.node for out in node.output}
    consumers = {}
    for node in graph.node:
        for name in node.input:
            consumers.setdefault(name, []).append(node)
    outputs = {o.name for o in graph.output}

    def is_constant(name, value):
        array = constants.get(name)
        return array is not None and array.size == 1 and np.float32(array.reshape(())) == np.float32(value)

    def only_consumer(node):
        """The single node that reads node's output, when nothing else (nor the graph) does."""
        readers = consumers.get(node.output[0], [])
        return readers[0] if len(readers) == 1 and node.output[0] not in outputs else None

    def other_input(node, value):
        """node's input besides the constant `value`, for a two-input node that has it."""
        if len(node.input) != 2:
            return None
        a, b = node.input
        return a if is_constant(b, value) else b if is_constant(a, value) else None

    replaced = {}   # last node of a chain -> the nodes that take its place
    removed = set()
    for clamp in graph.node:
        if clamp.op_type != "HardSigmoid":
            continue
        attributes = {a.name: helper.get_attribute_value(a) for a in clamp.attribute}
        if np.float32(attributes.get("alpha", 0.2)) != _SIXTH or attributes.get("beta", 0.5) != 0.0:
            continue
        shift = producer.get(clamp.input[0])
        if shift is None or shift.op_type != "Add" or only_consumer(shift) is not clamp:
            continue
        x = other_input(shift, 3.0)
        times_six = only_consumer(clamp)
        if x is None or times_six is None or times_six.op_type != "Mul" or other_input(times_six, 6.0) != clamp.output[0]:
            continue
        last = only_consumer(times_six)
        if last is None or last.op_type != "Mul":
            continue
        chain = [shift, clamp, times_six, last]
        if other_input(last, _SIXTH) == times_six.output[0]:
            nodes = [helper.make_node("HardSigmoid", [x], [last.output[0]], alpha=float(_SIXTH), beta=0.5)]
        else:
            # Hard swish: the other factor is x / 6, read by nothing else.
            factor = [name for name in last.input if name != times_six.output[0]]
            scaled = producer.get(factor[0]) if len(factor) == 1 else None
            if scaled is None or scaled.op_type != "Mul" or other_input(scaled, _SIXTH) != x or \
                    only_consumer(scaled) is not last:
                continue
            chain.append(scaled)
            gate = clamp.output[0] + "_hard"
            nodes = [helper.make_node("HardSigmoid", [x], [gate], alpha=float(_SIXTH), beta=0.5),
                     helper.make_node("Mul", [x, gate], [last.output[0]])]
        replaced[id(last)] = nodes
        removed.update(id(node) for node in chain)

    # The new nodes stand where the chain ended, after x and before every reader of the result.
    rewritten = []
    for node in graph.node:
        rewritten += replaced.get(id(node), [])
        if id(node) not in removed:
            rewritten.append(node)
    del graph.node[:]
    graph.node.extend(rewritten)
    read = {name for node in graph.node for name in node.input}
    unread = [t for t in graph.initializer if t.name not in read]
    for tensor in unread:
        graph.initializer.remove(tensor)
    return len(replaced)
