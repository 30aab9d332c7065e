"""Lowers a TensorFlow.js graph with fixed input shapes to an ONNX graph that OpenCV's dnn
importer runs.

Every value is either a constant (folded here with NumPy) or a 4-D activation. Activations are
NHWC in TensorFlow and NCHW in the ONNX graph; shapes below are always TensorFlow's (NHWC).
Control flow whose predicate folds to a constant is resolved: the branch not taken is dead, and
so is everything that depends on it through data or control inputs.
"""

import sys
from dataclasses import dataclass
from typing import Optional

import numpy as np
from onnx import TensorProto, helper, numpy_helper

from const_eval import evaluate
from tfjs_model import ModelError

OPSET = 11
_NHWC_TO_NCHW_AXIS = {0: 0, 1: 2, 2: 3, 3: 1}


@dataclass
class Value:
    shape: tuple = ()
    name: Optional[str] = None          # ONNX tensor of an activation
    const: Optional[np.ndarray] = None  # folded value
    dead: bool = False                  # on a branch that is not taken
    pattern: Optional[tuple] = None     # an op that only its consumer can lower


DEAD = Value(dead=True)


def _ref(text):
    name, _, index = text.partition(":")
    return name, int(index) if index else 0


def _same_pads(size, kernel, stride, dilation):
    effective = (kernel - 1) * dilation + 1
    out = -(-size // stride)
    total = max((out - 1) * stride + effective - size, 0)
    return total // 2, total - total // 2


def _broadcast_shape(a, b):
    return tuple(np.broadcast_shapes(tuple(a), tuple(b)))


class Lowering:
    def __init__(self, nodes, weights, inputs, constants):
        self.nodes = nodes
        self.weights = weights
        self.inputs = inputs          # placeholder -> NHWC shape, fed at run time
        self.constants = constants    # placeholder -> value fixed at conversion
        self.memo = {}
        self.onnx_nodes = []
        self.initializers = []
        self.counter = 0
        self.consumers = {}
        for node in nodes.values():
            for text in node.inputs:
                self.consumers.setdefault(_ref(text)[0], []).append(node)
        sys.setrecursionlimit(max(sys.getrecursionlimit(), 20 * len(nodes) + 1000))

    # ---- ONNX building -------------------------------------------------------------------

    def _fresh(self, hint):
        self.counter += 1
        return f"{hint.rsplit('/', 1)[-1]}_{self.counter}"

    def initializer(self, array, hint="const"):
        name = self._fresh(hint)
        self.initializers.append(numpy_helper.from_array(np.ascontiguousarray(array), name))
        return name

    def emit(self, op, inputs, shape, hint, outputs=1, **attrs):
        names = [self._fresh(hint) for _ in range(outputs)]
        self.onnx_nodes.append(helper.make_node(op, inputs, names, **attrs))
        if outputs == 1:
            return Value(shape=tuple(shape), name=names[0])
        return names

    def operand(self, value, hint):
        """ONNX tensor name of value as an operand of an NCHW activation."""
        if value.pattern is not None:
            raise ModelError(f"{hint}: {value.pattern[0]} is only supported in front of {value.pattern[1]}")
        if value.const is None:
            return value.name
        array = value.const.astype(np.float32) if value.const.dtype != np.float32 else value.const
        if array.ndim > 0:
            array = array.reshape((1,) * (4 - array.ndim) + array.shape).transpose(0, 3, 1, 2)
        return self.initializer(array, hint)

    # ---- evaluation ----------------------------------------------------------------------

    def value(self, text):
        name, index = _ref(text)
        if name not in self.memo:
            self.memo[name] = self._evaluate(self.nodes[name]) if name in self.nodes else None
            if self.memo[name] is None:
                raise ModelError(f"no node {name} in the graph")
        outputs = self.memo[name]
        if index >= len(outputs):
            raise ModelError(f"{name} has no output {index}")
        return outputs[index]

    def _evaluate(self, node):
        controls = [self.value(c) for c in node.controls]
        if node.op == "Merge":
            return self._merge(node, controls)
        inputs = [self.value(i) for i in node.inputs]
        if any(v.dead for v in inputs + controls):
            return [DEAD] * 8
        if node.op == "Switch":
            return self._switch(node, inputs)
        if inputs and all(v.const is not None for v in inputs):
            folded = evaluate(node.op, [v.const for v in inputs], node.attr)
            if folded is not None:
                return [Value(shape=folded.shape, const=folded)]
        handler = getattr(self, "op_" + node.op.lstrip("_"), None)
        if handler is None:
            raise ModelError(f"{node.name}: operation {node.op} is not supported")
        result = handler(node, inputs)
        return result if isinstance(result, list) else [result]

    def _merge(self, node, controls):
        if any(v.dead for v in controls):
            return [DEAD, DEAD]
        for index, text in enumerate(node.inputs):
            v = self.value(text)
            if not v.dead:
                return [v, Value(const=np.array(index, np.int32))]
        return [DEAD, DEAD]

    def _switch(self, node, inputs):
        data, predicate = inputs
        if predicate.const is None:
            raise ModelError(f"{node.name}: the condition does not fold to a constant with the given inputs")
        taken = bool(predicate.const)
        return [DEAD, data] if taken else [data, DEAD]

    # ---- sources and plumbing ------------------------------------------------------------

    def op_Const(self, node, _):
        array = self.weights[node.name]
        return Value(shape=array.shape, const=array)

    def op_Placeholder(self, node, _):
        if node.name in self.constants:
            array = np.asarray(self.constants[node.name], np.float32)
            return Value(shape=array.shape, const=array)
        if node.name not in self.inputs:
            raise ModelError(f"input {node.name} needs a fixed shape or a constant value")
        return Value(shape=tuple(self.inputs[node.name]), name=node.name)

    def op_Identity(self, _, inputs):
        return inputs[0]

    def op_NoOp(self, _, __):
        return Value()

    def op_Shape(self, _, inputs):
        return Value(shape=(len(inputs[0].shape),), const=np.array(inputs[0].shape, np.int32))

    def op_BroadcastTo(self, node, inputs):
        x, shape = inputs
        if tuple(shape.const) != x.shape:
            raise ModelError(f"{node.name}: {node.inputs[0]} must be fed at its full shape {tuple(shape.const)}")
        return x

    # ---- convolution ---------------------------------------------------------------------

    def _conv_source(self, text):
        """The activation a convolution reads, with a zero Pad in front folded into its pads."""
        name, _ = _ref(text)
        node = self.nodes.get(name)
        if node is not None and node.op == "Pad" and node.controls == []:
            x, paddings = (self.value(i) for i in node.inputs)
            p = paddings.const
            if p is not None and not x.dead and not p[0].any() and not p[3].any():
                return x, [int(p[1][0]), int(p[2][0]), int(p[1][1]), int(p[2][1])]
        return self.value(text), [0, 0, 0, 0]

    def _conv(self, node, inputs, depthwise):
        x, pads = self._conv_source(node.inputs[0])
        filt = inputs[1].const
        if filt is None:
            raise ModelError(f"{node.name}: filter is not constant")
        strides = node.attr.get("strides", [1, 1, 1, 1])[1:3]
        dilations = node.attr.get("dilations", [1, 1, 1, 1])[1:3]
        if node.attr.get("data_format", "NHWC") != "NHWC":
            raise ModelError(f"{node.name}: only NHWC convolutions are supported")
        target = node
        if x.pattern is not None and x.pattern[0] == "SpaceToBatchND":
            x, pads, dilations, target = self._dilated(node, x)
        kh, kw = filt.shape[:2]
        padding = node.attr.get("padding", "VALID")
        if padding == "SAME":
            top, bottom = _same_pads(x.shape[1] + pads[0] + pads[2], kh, strides[0], dilations[0])
            left, right = _same_pads(x.shape[2] + pads[1] + pads[3], kw, strides[1], dilations[1])
            pads = [pads[0] + top, pads[1] + left, pads[2] + bottom, pads[3] + right]
        elif padding == "EXPLICIT":
            e = node.attr["explicit_paddings"]
            pads = [pads[0] + e[2], pads[1] + e[4], pads[2] + e[3], pads[3] + e[5]]
        elif padding != "VALID":
            raise ModelError(f"{node.name}: padding {padding} is not supported")
        if depthwise:
            cin, mult = filt.shape[2:]
            weight = filt.transpose(2, 3, 0, 1).reshape(cin * mult, 1, kh, kw)
            group = cin
        else:
            weight = filt.transpose(3, 2, 0, 1)
            group = 1
        onnx_inputs = [self.operand(x, node.name), self.initializer(weight.astype(np.float32), node.name + "_w")]
        fused = node.attr.get("fused_ops", [])
        if fused and fused[0] == "BiasAdd":
            onnx_inputs.append(self.initializer(inputs[2].const.astype(np.float32), node.name + "_b"))
            fused = fused[1:]
        elif fused:
            raise ModelError(f"{node.name}: fused {fused[0]} is not supported")
        h = (x.shape[1] + pads[0] + pads[2] - (kh - 1) * dilations[0] - 1) // strides[0] + 1
        w = (x.shape[2] + pads[1] + pads[3] - (kw - 1) * dilations[1] - 1) // strides[1] + 1
        out = self.emit("Conv", onnx_inputs, (x.shape[0], h, w, weight.shape[0]), target.name,
                        kernel_shape=[kh, kw], strides=strides, dilations=dilations, pads=pads, group=group)
        for activation in fused:
            out = self._activation(activation, out, node.name)
        if target is not node:
            out.pattern = ("dilated", target.name)
        return out

    def _dilated(self, conv, s2b):
        """SpaceToBatchND -> convolution -> BatchToSpaceND is one dilated convolution."""
        _, x, block, paddings = s2b.pattern
        after = self.consumers.get(conv.name, [])
        if len(after) != 1 or after[0].op != "BatchToSpaceND":
            raise ModelError(f"{conv.name}: SpaceToBatchND must be undone by BatchToSpaceND")
        b2s = after[0]
        if tuple(self.value(b2s.inputs[1]).const) != block:
            raise ModelError(f"{b2s.name}: block shape differs from the SpaceToBatchND in front")
        crops = self.value(b2s.inputs[2]).const
        if conv.attr.get("padding", "VALID") != "VALID" or any(s != 1 for s in conv.attr.get("strides", [1, 1, 1, 1])):
            raise ModelError(f"{conv.name}: dilated convolution must be VALID with stride 1")
        pads = [int(paddings[0][0] - crops[0][0]), int(paddings[1][0] - crops[1][0]),
                int(paddings[0][1] - crops[0][1]), int(paddings[1][1] - crops[1][1])]
        if min(pads) < 0:
            raise ModelError(f"{b2s.name}: crops larger than the paddings")
        return x, pads, list(block), b2s

    def op_FusedConv2D(self, node, inputs):
        return self._conv(node, inputs, depthwise=False)

    def op_Conv2D(self, node, inputs):
        return self._conv(node, inputs, depthwise=False)

    def op_DepthwiseConv2dNative(self, node, inputs):
        return self._conv(node, inputs, depthwise=True)

    def op_FusedDepthwiseConv2dNative(self, node, inputs):
        return self._conv(node, inputs, depthwise=True)

    def op_SpaceToBatchND(self, node, inputs):
        x, block, paddings = inputs
        if block.const is None or paddings.const is None:
            raise ModelError(f"{node.name}: block shape and paddings must be constant")
        return Value(shape=x.shape, pattern=("SpaceToBatchND", x, tuple(int(b) for b in block.const), paddings.const))

    def op_BatchToSpaceND(self, node, inputs):
        x = inputs[0]
        if x.pattern is None or x.pattern != ("dilated", node.name):
            raise ModelError(f"{node.name}: BatchToSpaceND is only supported after SpaceToBatchND and a convolution")
        return Value(shape=x.shape, name=x.name)

    def op_Conv2DBackpropInput(self, node, inputs):
        sizes, filt, x = inputs
        out_shape = tuple(int(v) for v in sizes.const)
        kh, kw, cout, _ = filt.const.shape
        strides = node.attr.get("strides", [1, 1, 1, 1])[1:3]
        if node.attr.get("padding") == "SAME":
            top, bottom = _same_pads(out_shape[1], kh, strides[0], 1)
            left, right = _same_pads(out_shape[2], kw, strides[1], 1)
        else:
            top = bottom = left = right = 0
        natural = [(x.shape[1] - 1) * strides[0] + kh - top - bottom, (x.shape[2] - 1) * strides[1] + kw - left - right]
        output_padding = [out_shape[1] - natural[0], out_shape[2] - natural[1]]
        weight = filt.const.transpose(3, 2, 0, 1).astype(np.float32)
        attrs = {"kernel_shape": [kh, kw], "strides": strides, "pads": [top, left, bottom, right]}
        if any(output_padding):
            attrs["output_padding"] = output_padding
        return self.emit("ConvTranspose", [self.operand(x, node.name), self.initializer(weight, node.name + "_w")],
                         (out_shape[0], out_shape[1], out_shape[2], cout), node.name, **attrs)

    # ---- pooling, reduction, resampling --------------------------------------------------

    def op_AvgPool(self, node, inputs):
        x = inputs[0]
        kh, kw = node.attr["ksize"][1:3]
        sh, sw = node.attr["strides"][1:3]
        if node.attr.get("padding") == "SAME":
            top, bottom = _same_pads(x.shape[1], kh, sh, 1)
            left, right = _same_pads(x.shape[2], kw, sw, 1)
        else:
            top = bottom = left = right = 0
        h = (x.shape[1] + top + bottom - kh) // sh + 1
        w = (x.shape[2] + left + right - kw) // sw + 1
        # TensorFlow averages over the pixels inside the image only.
        return self.emit("AveragePool", [self.operand(x, node.name)], (x.shape[0], h, w, x.shape[3]), node.name,
                         kernel_shape=[kh, kw], strides=[sh, sw], pads=[top, left, bottom, right], count_include_pad=0)

    def op_Mean(self, node, inputs):
        x, axes = inputs
        axes = sorted(int(a) % 4 for a in np.atleast_1d(axes.const))
        if not node.attr.get("keep_dims", False):
            raise ModelError(f"{node.name}: Mean without keep_dims is not supported")
        if axes == [1, 2]:
            return self.emit("GlobalAveragePool", [self.operand(x, node.name)], (x.shape[0], 1, 1, x.shape[3]), node.name)
        if axes == [3]:
            channels = x.shape[3]
            weight = np.full((1, channels, 1, 1), 1.0 / channels, np.float32)
            return self.emit("Conv", [self.operand(x, node.name), self.initializer(weight, node.name + "_w")],
                             x.shape[:3] + (1,), node.name, kernel_shape=[1, 1])
        raise ModelError(f"{node.name}: Mean over axes {axes} is not supported")

    def op_ResizeBilinear(self, node, inputs):
        x, size = inputs
        h, w = (int(v) for v in size.const)
        if node.attr.get("align_corners"):
            mode = "align_corners"
        elif node.attr.get("half_pixel_centers"):
            mode = "half_pixel"
        else:
            mode = "asymmetric"
        sizes = np.array([x.shape[0], x.shape[3], h, w], np.int64)
        return self.emit("Resize", [self.operand(x, node.name), self.initializer(np.zeros(0, np.float32), "roi"),
                                    self.initializer(np.zeros(0, np.float32), "scales"), self.initializer(sizes, "sizes")],
                         (x.shape[0], h, w, x.shape[3]), node.name, mode="linear", coordinate_transformation_mode=mode)

    # ---- layout --------------------------------------------------------------------------

    def op_Pad(self, node, inputs):
        x, paddings = inputs
        p = paddings.const
        pads = [int(p[i][0]) for i in (0, 3, 1, 2)] + [int(p[i][1]) for i in (0, 3, 1, 2)]
        shape = tuple(d + int(p[i][0]) + int(p[i][1]) for i, d in enumerate(x.shape))
        return self.emit("Pad", [self.operand(x, node.name), self.initializer(np.array(pads, np.int64), "pads")],
                         shape, node.name, mode="constant")

    def op_Slice(self, node, inputs):
        x, begin, size = inputs
        starts, ends, axes, shape = [], [], [], []
        for axis, (b, s, d) in enumerate(zip(begin.const, size.const, x.shape)):
            e = d if s < 0 else int(b) + int(s)
            shape.append(e - int(b))
            if int(b) != 0 or e != d:
                starts.append(int(b))
                ends.append(e)
                axes.append(_NHWC_TO_NCHW_AXIS[axis])
        if not axes:
            return x
        return self.emit("Slice", [self.operand(x, node.name), self.initializer(np.array(starts, np.int64), "starts"),
                                   self.initializer(np.array(ends, np.int64), "ends"),
                                   self.initializer(np.array(axes, np.int64), "axes")], shape, node.name)

    def op_ConcatV2(self, node, inputs):
        parts, axis = inputs[:-1], int(inputs[-1].const) % 4
        shape = list(parts[0].shape)
        shape[axis] = sum(p.shape[axis] for p in parts)
        return self.emit("Concat", [self.operand(p, node.name) for p in parts], shape, node.name,
                         axis=_NHWC_TO_NCHW_AXIS[axis])

    def _split(self, node, x, axis, sizes):
        axis = int(axis) % 4
        names = self.emit("Split", [self.operand(x, node.name)], (), node.name, outputs=len(sizes),
                          axis=_NHWC_TO_NCHW_AXIS[axis], split=[int(s) for s in sizes])
        if len(sizes) == 1:
            names = [names.name]
        values = []
        for name, size in zip(names, sizes):
            shape = list(x.shape)
            shape[axis] = int(size)
            values.append(Value(shape=tuple(shape), name=name))
        return values

    def op_Split(self, node, inputs):
        axis, x = inputs
        count = node.attr["num_split"]
        return self._split(node, x, axis.const, [x.shape[int(axis.const) % 4] // count] * count)

    def op_SplitV(self, node, inputs):
        x, sizes, axis = inputs
        sizes = [int(s) for s in sizes.const]
        if -1 in sizes:
            sizes[sizes.index(-1)] = x.shape[int(axis.const) % 4] - (sum(sizes) + 1)
        return self._split(node, x, axis.const, sizes)

    # ---- element-wise --------------------------------------------------------------------

    def _binary(self, op, node, inputs):
        a, b = inputs
        return self.emit(op, [self.operand(a, node.name), self.operand(b, node.name)],
                         _broadcast_shape(a.shape, b.shape), node.name)

    def op_Mul(self, node, inputs):
        return self._binary("Mul", node, inputs)

    def op_Add(self, node, inputs):
        return self._binary("Add", node, inputs)

    def op_AddV2(self, node, inputs):
        return self._binary("Add", node, inputs)

    def op_Sub(self, node, inputs):
        return self._binary("Sub", node, inputs)

    def op_RealDiv(self, node, inputs):
        return self._binary("Div", node, inputs)

    def op_Square(self, node, inputs):
        return self._binary("Mul", node, [inputs[0], inputs[0]])

    def op_AddN(self, node, inputs):
        return self.emit("Sum", [self.operand(v, node.name) for v in inputs], inputs[0].shape, node.name)

    def _activation(self, op, x, hint):
        if op == "Relu6":
            # OpenCV imports Clip only in a form the ONNX checker rejects at this opset;
            # 6 * hard_sigmoid(x / 6) is the same function in operators both accept.
            y = self.emit("HardSigmoid", [self.operand(x, hint)], x.shape, hint, alpha=1.0 / 6.0, beta=0.0)
            return self.emit("Mul", [y.name, self.initializer(np.array(6.0, np.float32), "six")], x.shape, hint)
        if op in ("Relu", "Sigmoid", "Tanh"):
            return self.emit(op, [self.operand(x, hint)], x.shape, hint)
        raise ModelError(f"{hint}: activation {op} is not supported")

    def op_Relu(self, node, inputs):
        return self._activation("Relu", inputs[0], node.name)

    def op_Relu6(self, node, inputs):
        return self._activation("Relu6", inputs[0], node.name)

    def op_Sigmoid(self, node, inputs):
        return self._activation("Sigmoid", inputs[0], node.name)

    def op_Tanh(self, node, inputs):
        return self._activation("Tanh", inputs[0], node.name)

    def op_Minimum(self, node, inputs):
        x, high = inputs
        if high.const is None or high.const.ndim != 0:
            raise ModelError(f"{node.name}: Minimum is only supported against a scalar constant")
        return Value(shape=x.shape, pattern=("Minimum", "Maximum", x, float(high.const)))

    def op_Maximum(self, node, inputs):
        inner, low = inputs
        if inner.pattern is None or inner.pattern[0] != "Minimum" or low.const is None or low.const.ndim != 0:
            raise ModelError(f"{node.name}: Maximum is only supported as a clamp, Maximum(Minimum(x, high), low)")
        _, _, x, high = inner.pattern
        low = float(low.const)
        # clamp(x, low, high) = low + (high - low) * hard_sigmoid(x), hard_sigmoid(x) = clamp(a x + b, 0, 1)
        span = high - low
        out = self.emit("HardSigmoid", [self.operand(x, node.name)], x.shape, node.name, alpha=1.0 / span, beta=-low / span)
        if span != 1.0:
            out = self.emit("Mul", [out.name, self.initializer(np.array(span, np.float32))], x.shape, node.name)
        if low != 0.0:
            out = self.emit("Add", [out.name, self.initializer(np.array(low, np.float32))], x.shape, node.name)
        return out

    # ---- the graph -----------------------------------------------------------------------

    def graph(self, name, outputs):
        """ONNX graph computing outputs (ONNX name -> TensorFlow tensor reference)."""
        results = []
        for out_name, ref in outputs.items():
            v = self.value(ref)
            if v.dead or v.const is not None or v.pattern is not None or len(v.shape) != 4:
                raise ModelError(f"output {out_name} ({ref}) is not an activation of the graph")
            self.onnx_nodes.append(helper.make_node("Identity", [v.name], [out_name]))
            results.append(helper.make_tensor_value_info(out_name, TensorProto.FLOAT, _nchw(v.shape)))
        inputs = [helper.make_tensor_value_info(n, TensorProto.FLOAT, _nchw(s)) for n, s in self.inputs.items()]
        nodes, initializers = self._live(outputs)
        return helper.make_graph(nodes, name, inputs, results, initializers)

    def _live(self, outputs):
        """Nodes and initializers the outputs need (a Pad folded into a convolution is not)."""
        needed = set(outputs)
        nodes = []
        for node in reversed(self.onnx_nodes):
            if needed.intersection(node.output):
                nodes.append(node)
                needed.update(node.input)
        return nodes[::-1], [i for i in self.initializers if i.name in needed]


def _nchw(shape):
    n, h, w, c = shape
    return [n, c, h, w]
