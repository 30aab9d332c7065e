"""NumPy evaluation of the TensorFlow operations that only shape and index arithmetic uses,
so that everything depending on constants and fixed input shapes folds away."""

import numpy as np

_TF_DTYPES = {"DT_FLOAT": np.float32, "DT_INT32": np.int32, "DT_INT64": np.int64, "DT_BOOL": np.bool_}


def strided_slice(x, begin, end, strides, attr):
    if attr.get("ellipsis_mask", 0) or attr.get("new_axis_mask", 0):
        raise NotImplementedError("StridedSlice with ellipsis or new axes")
    index = []
    for axis in range(len(begin)):
        b = None if attr.get("begin_mask", 0) >> axis & 1 else int(begin[axis])
        e = None if attr.get("end_mask", 0) >> axis & 1 else int(end[axis])
        if attr.get("shrink_axis_mask", 0) >> axis & 1:
            index.append(int(begin[axis]))
        else:
            index.append(slice(b, e, int(strides[axis])))
    return np.asarray(x[tuple(index)])


def _squeeze(x, attr):
    dims = attr.get("squeeze_dims") or None
    return np.squeeze(x, axis=tuple(dims) if dims else None)


def _cast(x, attr):
    return x.astype(_TF_DTYPES[attr["DstT"]])


def _floor_mod(a, b):
    return np.mod(a, b).astype(np.result_type(a, b))


def _real_div(a, b):
    return (a / b).astype(np.result_type(a, b))


_BINARY = {
    "Mul": np.multiply, "Add": np.add, "AddV2": np.add, "Sub": np.subtract, "RealDiv": _real_div,
    "FloorMod": _floor_mod, "Maximum": np.maximum, "Minimum": np.minimum, "Equal": np.equal,
}


def evaluate(op, values, attr):
    """Value of op applied to constant inputs, or None when op is not foldable here."""
    if op in _BINARY:
        a, b = values
        return np.asarray(_BINARY[op](a, b))
    if op == "StridedSlice":
        return strided_slice(*values, attr)
    if op == "Pack":
        return np.stack(values, axis=attr.get("axis", 0))
    if op == "ConcatV2":
        return np.concatenate(values[:-1], axis=int(values[-1]))
    if op == "Cast":
        return _cast(values[0], attr)
    if op == "Squeeze":
        return _squeeze(values[0], attr)
    return None
