"""What the converter's graph rewrites share: node attributes as a dict, names no tensor of the
graph has yet, and constants added under such names."""

from onnx import helper, numpy_helper


def attributes_of(node):
    return {a.name: helper.get_attribute_value(a) for a in node.attribute}


class GraphNames:
    """The names a graph's nodes read and write, and new ones made from hints."""

    def __init__(self, graph):
        self.graph = graph
        self.names = {name for node in graph.node for name in list(node.input) + list(node.output)}

    def fresh(self, hint):
        name, n = hint, 0
        while name in self.names:
            n += 1
            name = f"{hint}_{n}"
        self.names.add(name)
        return name

    def constant(self, array, hint):
        name = self.fresh(hint)
        self.graph.initializer.append(numpy_helper.from_array(array, name))
        return name
