#!/usr/bin/python3
"""Writes a small compiled-model folder for tests, with the features of the matting model:

  src (image, 32BGRA, WIDTH x HEIGHT)  ->  pha = the red channel of src (0..1, float)
                                           fgr = src
  r1i..r4i (optional [1,1,2,2])        ->  r1o..r4o = r*i + 1

  make_test_model.py OUT.mlmodelc --width W --height H [--pha-from-state]

With --pha-from-state, r1 is [1,1,HEIGHT,WIDTH] and pha = r1i / 10: the matte tells how many
predictions in a row handed their state on to this one (0 for a cold start).
"""

import argparse
import json
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

STATES = ["r1", "r2", "r3", "r4"]
STATE_SHAPE = [1, 1, 2, 2]


def state_shapes(width, height, pha_from_state):
    return {s: [1, 1, height, width] if pha_from_state and s == "r1" else STATE_SHAPE for s in STATES}


def network(width, height, pha_from_state):
    image = [1, 3, height, width]
    shapes = state_shapes(width, height, pha_from_state)
    pha = helper.make_node("Mul", ["r1i", "tenth"], ["pha"]) if pha_from_state else \
        helper.make_node("Slice", ["src", "starts", "ends", "axes"], ["pha"])
    nodes = [pha, helper.make_node("Mul", ["src", "one"], ["fgr"])]
    nodes += [helper.make_node("Add", [s + "i", "one"], [s + "o"]) for s in STATES]
    initializers = [
        numpy_helper.from_array(np.array([0], np.int64), "starts"),
        numpy_helper.from_array(np.array([1], np.int64), "ends"),
        numpy_helper.from_array(np.array([1], np.int64), "axes"),
        numpy_helper.from_array(np.array(1, np.float32), "one"),
    ]
    if pha_from_state:
        initializers.append(numpy_helper.from_array(np.array(0.1, np.float32), "tenth"))
    inputs = [helper.make_tensor_value_info("src", TensorProto.FLOAT, image)]
    inputs += [helper.make_tensor_value_info(s + "i", TensorProto.FLOAT, shapes[s]) for s in STATES]
    outputs = [helper.make_tensor_value_info("fgr", TensorProto.FLOAT, image),
               helper.make_tensor_value_info("pha", TensorProto.FLOAT, [1, 1, height, width])]
    outputs += [helper.make_tensor_value_info(s + "o", TensorProto.FLOAT, shapes[s]) for s in STATES]
    model = helper.make_model(helper.make_graph(nodes, "red_channel", inputs, outputs, initializers),
                              opset_imports=[helper.make_opsetid("", 11)])
    onnx.checker.check_model(model)
    return model


def description(width, height, pha_from_state):
    shapes = state_shapes(width, height, pha_from_state)
    image = {"type": "image", "width": width, "height": height, "pixelFormat": "32BGRA", "channels": "RGB"}
    inputs = [dict(image, name="src", scale=1 / 255)]
    inputs += [{"name": s + "i", "type": "multiArray", "shape": shapes[s], "optional": True} for s in STATES]
    outputs = [dict(image, name="fgr", scale=255),
               {"name": "pha", "type": "image", "width": width, "height": height, "pixelFormat": "OneComponent32Float"}]
    outputs += [{"name": s + "o", "type": "multiArray", "shape": shapes[s]} for s in STATES]
    return {"network": "model.onnx", "inputs": inputs, "outputs": outputs}


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("out")
    parser.add_argument("--width", type=int, required=True)
    parser.add_argument("--height", type=int, required=True)
    parser.add_argument("--pha-from-state", action="store_true", help="pha = r1i / 10")
    args = parser.parse_args(argv)
    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, "description.json"), "w", encoding="utf-8") as f:
        json.dump(description(args.width, args.height, args.pha_from_state), f, indent=1)
    onnx.save(network(args.width, args.height, args.pha_from_state), os.path.join(args.out, "model.onnx"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
