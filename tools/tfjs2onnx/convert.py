#!/usr/bin/python3
"""Converts a TensorFlow.js graph model to ONNX for fixed input shapes.

  convert.py MODEL.json OUT.onnx --input NAME=N,H,W,C ... [--constant NAME=VALUE ...] --output NAME=TENSOR ...

Inputs are given in TensorFlow's NHWC order and become NCHW inputs of the ONNX graph; outputs
likewise. Placeholders given a --constant are folded into the graph. The graph's nodes come
output by output in the order of --output (outputs.py): list the outputs most often wanted first.
"""

import argparse
import os
import sys
import tempfile

import onnx
from onnx import helper

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import tfjs_model  # noqa: E402
from lowering import OPSET, Lowering  # noqa: E402
from outputs import channel_splits, order_by_outputs  # noqa: E402
from simplify import simplify  # noqa: E402


def _pair(text):
    name, sep, value = text.partition("=")
    if not sep or not name or not value:
        raise argparse.ArgumentTypeError(f"expected NAME=VALUE, got {text!r}")
    return name, value


def _shape(text):
    dims = [int(d) for d in text.split(",")]
    if len(dims) != 4 or min(dims) < 1:
        raise argparse.ArgumentTypeError(f"expected N,H,W,C, got {text!r}")
    return dims


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("model")
    parser.add_argument("out")
    parser.add_argument("--input", type=_pair, action="append", default=[], help="NAME=N,H,W,C")
    parser.add_argument("--constant", type=_pair, action="append", default=[], help="NAME=VALUE")
    parser.add_argument("--output", type=_pair, action="append", required=True, help="NAME=TENSOR")
    parser.add_argument("--name", default="network")
    args = parser.parse_args(argv)
    try:
        inputs = {name: _shape(value) for name, value in args.input}
        constants = {name: float(value) for name, value in args.constant}
    except (argparse.ArgumentTypeError, ValueError) as e:
        parser.error(str(e))
    try:
        nodes, weights, _ = tfjs_model.load(args.model)
        lowering = Lowering(nodes, weights, inputs, constants)
        graph = lowering.graph(args.name, dict(args.output))
        model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)],
                                  producer_name="quillmatte-tfjs2onnx")
        rewrites = simplify(model)
        rewrites["full-size channel splits"] = channel_splits(model)
        order_by_outputs(model)
        onnx.checker.check_model(model)
    except tfjs_model.ModelError as e:
        message = str(e) if str(e).startswith(args.model) else f"{args.model}: {e}"
        print(f"tfjs2onnx: {message}", file=sys.stderr)
        return 1
    except onnx.checker.ValidationError as e:
        print(f"tfjs2onnx: {args.model}: the converted graph is not valid ONNX: {e}", file=sys.stderr)
        return 1
    folder = os.path.dirname(os.path.abspath(args.out))
    os.makedirs(folder, exist_ok=True)
    with tempfile.NamedTemporaryFile(dir=folder, suffix=".part", delete=False) as f:
        f.write(model.SerializeToString())
    os.chmod(f.name, 0o644)
    os.replace(f.name, args.out)
    rewritten = ", ".join(f"{count} {what}" for what, count in rewrites.items() if count)
    print(f"{args.out}: {len(model.graph.node)} operators, {len(model.graph.initializer)} tensors"
          + (f" ({rewritten} rewritten)" if rewritten else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
