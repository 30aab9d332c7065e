"""Arranges a converted graph so that a runtime can compute one output without the others' work.

- Channel splits at full size. Where the graph computes several outputs as channels of one
  tensor and splits them at the end (the matting network's guided filter gives foreground and
  alpha as channels 0-2 and 3 of one full-resolution tensor), each part gets its own operators:
  the split is pushed up through elementwise operators, resizes and concatenations of the
  full-size tensor, and lands on the smaller tensors before the resizes as Slice operators. The
  values are the same, channel for channel; an output alone then costs only its own channels.
- Order. Nodes are grouped by output, in the order the outputs are given: first every node the
  first output needs, then those the second needs beyond them, and so on. A runtime that stops
  after the last node the outputs it wants need (OpenCV's dnn does) does none of a later output's
  own work.
"""

import numpy as np
from onnx import helper, numpy_helper, shape_inference

from graph_edit import GraphNames, attributes_of

_ELEMENTWISE = {"Add", "Sub", "Mul", "Div"}


class _Shapes:
    def __init__(self, model):
        inferred = shape_inference.infer_shapes(model)
        self.dims = {}
        for info in list(inferred.graph.value_info) + list(inferred.graph.input) + list(inferred.graph.output):
            dims = [d.dim_value if d.HasField("dim_value") else None for d in info.type.tensor_type.shape.dim]
            if dims and None not in dims:
                self.dims[info.name] = dims
        for tensor in model.graph.initializer:
            self.dims[tensor.name] = list(tensor.dims)


class _SplitPushdown(GraphNames):
    def __init__(self, model):
        super().__init__(model.graph)
        self.shapes = _Shapes(model)
        self.producer = {out: node for node in self.graph.node for out in node.output}
        self.constants = {t.name: numpy_helper.to_array(t) for t in self.graph.initializer}
        self.graph_outputs = {o.name for o in self.graph.output}
        self.added = []

    def node(self, op, inputs, hint, **attributes):
        out = self.fresh(hint)
        self.added.append(helper.make_node(op, inputs, [out], **attributes))
        return out

    def channels(self, name):
        dims = self.shapes.dims.get(name)
        return dims[1] if dims and len(dims) == 4 else None

    def sliced(self, name, start, end, size):
        """A tensor holding channels start..end of `name`, computed from the smallest tensors
        that full-size (`size`, [h, w]) operators allow."""
        dims = self.shapes.dims.get(name)
        if dims is None or len(dims) != 4:
            return None
        if start == 0 and end == dims[1]:
            return name
        node = self.producer.get(name)
        full = dims[2:] == size
        if node is not None and full:
            attributes = attributes_of(node)
            if node.op_type == "Concat" and attributes.get("axis") == 1:
                offset = 0
                for part in node.input:
                    count = self.channels(part)
                    if count is None:
                        break
                    if offset <= start and end <= offset + count:
                        return self.sliced(part, start - offset, end - offset, size)
                    offset += count
            elif node.op_type in _ELEMENTWISE and len(node.input) == 2:
                parts = []
                for operand in node.input:
                    count = self.channels(operand)
                    parts.append(operand if count == 1 else
                                 self.sliced(operand, start, end, size) if count == dims[1] else None)
                if None not in parts:
                    return self.node(node.op_type, parts, f"{name}_c{start}")
            elif node.op_type == "Resize" and len(node.input) == 4 and node.input[3] in self.constants:
                source = self.channels(node.input[0])
                if source == dims[1]:
                    inner = self.sliced_small(node.input[0], start, end)
                    sizes = self.constants[node.input[3]].copy()
                    sizes[1] = end - start
                    return self.node("Resize", [inner, node.input[1], node.input[2],
                                                self.constant(np.array(sizes, np.int64), f"{name}_c{start}_sizes")],
                                     f"{name}_c{start}", **attributes)
        return self.sliced_small(name, start, end)

    def sliced_small(self, name, start, end):
        """A Slice of channels start..end of `name`."""
        return self.node("Slice", [name, self.constant(np.array([start], np.int64), f"{name}_c{start}_starts"),
                                   self.constant(np.array([end], np.int64), f"{name}_c{start}_ends"),
                                   self.constant(np.array([1], np.int64), f"{name}_c{start}_axes")], f"{name}_c{start}")

    def apart(self, parts):
        """Whether no graph output needs two of the tensors `parts`."""
        readers = {}
        for node in self.graph.node:
            for name in node.input:
                readers.setdefault(name, []).append(node)
        seen = set()
        for part in parts:
            reached, pending = set(), [part]
            while pending:
                name = pending.pop()
                if name in reached:
                    continue
                reached.add(name)
                pending += [out for node in readers.get(name, []) for out in node.output]
            outputs = reached & self.graph_outputs
            if outputs & seen:
                return False
            seen |= outputs
        return True

    def split(self, node):
        """Replaces a channel Split with one branch a part; True when it did."""
        attributes = attributes_of(node)
        dims = self.shapes.dims.get(node.input[0])
        if attributes.get("axis") != 1 or "split" not in attributes or len(node.input) != 1 or \
                dims is None or len(dims) != 4:
            return False
        source = self.producer.get(node.input[0])
        if source is None or source.op_type not in _ELEMENTWISE or not self.apart(node.output):
            return False
        mark = len(self.added)
        offset = 0
        renames = []
        for part, count in zip(node.output, attributes["split"]):
            branch = self.sliced(node.input[0], offset, offset + count, dims[2:])
            renames.append((branch, part))
            offset += count
        if any(branch == node.input[0] for branch, _ in renames):
            del self.added[mark:]
            return False
        # The last operator of each branch writes the part's name directly; a part that is a
        # tensor the graph already has is copied.
        for branch, part in renames:
            made = [new for new in self.added[mark:] if branch in new.output]
            if made:
                made[0].output[:] = [part]
            else:
                self.added.append(helper.make_node("Identity", [branch], [part]))
        return True


def _prune(graph):
    """Drops nodes whose results nothing reads, and constants nothing reads."""
    outputs = {o.name for o in graph.output}
    while True:
        read = {name for node in graph.node for name in node.input} | outputs
        dead = [node for node in graph.node if not any(out in read for out in node.output)]
        if not dead:
            break
        for node in dead:
            graph.node.remove(node)
    read = {name for node in graph.node for name in node.input}
    for tensor in [t for t in graph.initializer if t.name not in read]:
        graph.initializer.remove(tensor)


def channel_splits(model):
    """Gives each part of a full-size channel Split its own operators, in place; returns how many
    splits."""
    pushdown = _SplitPushdown(model)
    nodes = list(model.graph.node)
    placed = []
    count = 0
    for node in nodes:
        mark = len(pushdown.added)
        if node.op_type == "Split" and pushdown.split(node):
            placed += pushdown.added[mark:]
            count += 1
            continue
        placed.append(node)
    del model.graph.node[:]
    model.graph.node.extend(placed)
    _prune(model.graph)
    return count


def order_by_outputs(model):
    """Reorders the nodes output by output, in the order of the graph's outputs, in place."""
    graph = model.graph
    nodes = list(graph.node)
    producer = {out: i for i, node in enumerate(nodes) for out in node.output}
    emitted = set()
    order = []
    for output in graph.output:
        cone = set()
        pending = [output.name]
        while pending:
            index = producer.get(pending.pop())
            if index is None or index in cone or index in emitted:
                continue
            cone.add(index)
            pending += list(nodes[index].input)
        order += sorted(cone)   # the original order is topological, and so is any part of it
        emitted |= cone
    order += [i for i in range(len(nodes)) if i not in emitted]
    del graph.node[:]
    graph.node.extend(nodes[i] for i in order)
