"""Reads a TensorFlow.js graph model: the JSON topology and its weight files."""

import base64
import json
import os
from dataclasses import dataclass, field

import numpy as np


class ModelError(Exception):
    """A model file that cannot be read as a TensorFlow.js graph model."""


@dataclass
class Node:
    name: str
    op: str
    inputs: list          # data inputs as "node" or "node:k"
    controls: list        # control inputs, names without the leading "^"
    attr: dict = field(default_factory=dict)


_RAW_DTYPES = {"float32": np.float32, "int32": np.int32, "bool": np.bool_}
_QUANTISED_DTYPES = {"uint8": np.uint8, "uint16": np.uint16, "float16": np.float16}


def _decode_weight(spec, buffer, offset, path):
    shape = [int(d) for d in spec["shape"]]
    count = int(np.prod(shape, dtype=np.int64))
    quantization = spec.get("quantization")
    if quantization:
        stored = _QUANTISED_DTYPES.get(quantization["dtype"])
        if stored is None:
            raise ModelError(f"{path}: weight {spec['name']} has unsupported quantisation {quantization['dtype']}")
    else:
        stored = _RAW_DTYPES.get(spec["dtype"])
        if stored is None:
            raise ModelError(f"{path}: weight {spec['name']} has unsupported dtype {spec['dtype']}")
    size = count * np.dtype(stored).itemsize
    if offset + size > len(buffer):
        raise ModelError(f"{path}: weight {spec['name']} runs past the end of the weight data")
    data = np.frombuffer(buffer, dtype=np.dtype(stored).newbyteorder("<"), count=count, offset=offset)
    if quantization and quantization["dtype"] in ("uint8", "uint16"):
        # Affine quantisation: w = q * scale + min, computed in double precision.
        data = (data.astype(np.float64) * quantization["scale"] + quantization["min"]).astype(np.float32)
    elif quantization:
        data = data.astype(np.float32)
    else:
        data = data.astype(stored)
    return data.reshape(shape), size


def _read_weights(model, folder, path):
    weights = {}
    for group in model.get("weightsManifest", []):
        chunks = []
        for name in group["paths"]:
            file = os.path.join(folder, name)
            try:
                with open(file, "rb") as f:
                    chunks.append(f.read())
            except OSError as e:
                raise ModelError(f"{file}: cannot read weights: {e.strerror}") from e
        buffer = b"".join(chunks)
        offset = 0
        for spec in group["weights"]:
            weights[spec["name"]], size = _decode_weight(spec, buffer, offset, path)
            offset += size
        if offset != len(buffer):
            raise ModelError(f"{path}: weight data holds {len(buffer)} bytes, the manifest describes {offset}")
    return weights


def attr_value(attr):
    """Plain Python value of one attribute of a node."""
    if "list" in attr:
        items = attr["list"]
        if "i" in items:
            return [int(v) for v in items["i"]]
        if "s" in items:
            return [base64.b64decode(v).decode() for v in items["s"]]
        if "f" in items:
            return [float(v) for v in items["f"]]
        return []
    if "i" in attr:
        return int(attr["i"])
    if "f" in attr:
        return float(attr["f"])
    if "b" in attr:
        return bool(attr["b"])
    if "s" in attr:
        return base64.b64decode(attr["s"]).decode()
    if "type" in attr:
        return attr["type"]
    return attr


def load(path):
    """Returns (nodes by name, weights by name) of the graph model at path."""
    try:
        with open(path, encoding="utf-8") as f:
            model = json.load(f)
    except OSError as e:
        raise ModelError(f"{path}: cannot read: {e.strerror}") from e
    except json.JSONDecodeError as e:
        raise ModelError(f"{path}: not JSON: {e}") from e
    if model.get("format") != "graph-model" or "modelTopology" not in model:
        raise ModelError(f"{path}: not a TensorFlow.js graph model")
    weights = _read_weights(model, os.path.dirname(path), path)
    nodes = {}
    for raw in model["modelTopology"].get("node", []):
        inputs = raw.get("input", [])
        nodes[raw["name"]] = Node(
            name=raw["name"], op=raw["op"],
            inputs=[i for i in inputs if not i.startswith("^")],
            controls=[i[1:] for i in inputs if i.startswith("^")],
            attr={k: attr_value(v) for k, v in raw.get("attr", {}).items()})
    for name in weights:
        if name not in nodes:
            raise ModelError(f"{path}: weight {name} belongs to no node of the graph")
    for node in nodes.values():
        if node.op == "Const" and node.name not in weights:
            raise ModelError(f"{path}: constant {node.name} has no weight data")
    return nodes, weights, model.get("signature", {})
