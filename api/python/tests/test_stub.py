"""The type stub kelmarix.pyi against the module: the same names, the same members of each class and
enum, for every function and method the same parameters with the same defaults and the same
return type, and property values of the types the stub gives."""
import ast
import builtins
import enum
import io
import os
import unittest

try:
    import kelmarix
except ImportError:
    kelmarix = None

STUB = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "kelmarix.pyi")
# The methods of the classes that the stub declares besides their public names.
DUNDERS = {"__iter__", "__next__", "__getstate__", "__setstate__", "__repr__"}


def public(name):
    return not name.startswith("_") or name in DUNDERS


def signature_of(function):
    """The parameters (name, default as a value or None) and the return type of a function of the
    module, read from the signature line that starts its docstring."""
    line = function.__doc__.splitlines()[0]
    tree = ast.parse("def " + line + ": pass").body[0]
    return parameters(tree), return_type(tree)


def parameters(tree):
    args = tree.args.posonlyargs + tree.args.args
    defaults = [None] * (len(args) - len(tree.args.defaults)) + list(tree.args.defaults)
    return [(a.arg, None if d is None else ast.literal_eval(d)) for a, d in zip(args, defaults)
            if a.arg != "self"]


def return_type(tree):
    text = ast.unparse(tree.returns) if tree.returns else "None"
    return text.replace("kelmarix.", "").replace("List[", "list[")


def decorators(tree):
    return {ast.unparse(d) for d in tree.decorator_list}


@unittest.skipIf(kelmarix is None, "the module kelmarix is not built")
class StubTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(STUB, encoding="utf-8") as stub:
            cls.tree = ast.parse(stub.read())

    def stub_names(self, body):
        names = {}
        for node in body:
            if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
                names[node.name] = node
            elif isinstance(node, ast.AnnAssign):
                names[node.target.id] = node
            elif isinstance(node, ast.Assign):
                for target in node.targets:
                    names[target.id] = node
        return {name: node for name, node in names.items() if public(name) or name == "__version__"}

    def test_module_names(self):
        module = {name for name in dir(kelmarix) if not name.startswith("_")} | {"__version__"}
        self.assertEqual(set(self.stub_names(self.tree.body)), module)
        self.assertIsInstance(kelmarix.__version__, str)

    def test_enums(self):
        stub = self.stub_names(self.tree.body)
        enums = [name for name, node in stub.items() if isinstance(node, ast.ClassDef)
                 and any(ast.unparse(b) == "enum.StrEnum" for b in node.bases)]
        runtime = [name for name in dir(kelmarix) if isinstance(getattr(kelmarix, name), enum.EnumMeta)]
        self.assertEqual(sorted(enums), sorted(runtime))
        for name in enums:
            with self.subTest(name):
                members = [(n.targets[0].id, ast.literal_eval(n.value)) for n in stub[name].body
                           if isinstance(n, ast.Assign)]
                self.assertEqual(members, [(m.name, m.value) for m in getattr(kelmarix, name)])

    def test_error(self):
        node = self.stub_names(self.tree.body)["Error"]
        self.assertEqual([ast.unparse(b) for b in node.bases], ["Exception"])
        self.assertTrue(issubclass(kelmarix.Error, Exception))

    def check_function(self, node, function, static=False):
        stub_parameters = parameters(node)
        if static:
            self.assertIn("staticmethod", decorators(node))
        stub_return = return_type(node)
        runtime_parameters, runtime_return = signature_of(function)
        if node.name in DUNDERS:
            # Their parameters are unnamed in the module.
            self.assertEqual(len(stub_parameters), len(runtime_parameters))
            return
        self.assertEqual(stub_parameters, runtime_parameters)
        if runtime_return != "object":
            self.assertEqual(stub_return, runtime_return)

    def test_functions(self):
        stub = self.stub_names(self.tree.body)
        functions = [name for name, node in stub.items() if isinstance(node, ast.FunctionDef)]
        self.assertEqual(sorted(functions), sorted(
            name for name in dir(kelmarix)
            if not name.startswith("_") and callable(getattr(kelmarix, name))
            and not isinstance(getattr(kelmarix, name), type)))
        for name in functions:
            with self.subTest(name):
                self.check_function(stub[name], getattr(kelmarix, name))

    def test_classes(self):
        stub = self.stub_names(self.tree.body)
        classes = [name for name, node in stub.items() if isinstance(node, ast.ClassDef)
                   and not node.bases]
        self.assertEqual(sorted(classes), sorted(
            name for name in dir(kelmarix) if not name.startswith("_")
            and isinstance(getattr(kelmarix, name), type)
            and not issubclass(getattr(kelmarix, name), (enum.Enum, BaseException))))
        for name in classes:
            cls = getattr(kelmarix, name)
            members = self.stub_names(stub[name].body)
            with self.subTest(name):
                self.assertEqual(set(members), {n for n in cls.__dict__ if public(n)})
            for member, node in members.items():
                with self.subTest(name + "." + member):
                    runtime = cls.__dict__[member]
                    if isinstance(runtime, property):
                        self.assertEqual(decorators(node), {"property"})
                    elif isinstance(runtime, staticmethod):
                        self.check_function(node, runtime.__func__, static=True)
                    else:
                        self.assertEqual(decorators(node), set())
                        self.check_function(node, runtime)


    def test_property_types(self):
        # Each property of a result, an index and a finished run holds a value of the type the stub
        # gives it.
        index = kelmarix.Index.from_text("eco\tname\tpgn\nC42\tPetrov Defence\t1. e4 e5 2. Nf3 Nf6\n")
        run = index.classify_file(io.BytesIO(b'[Event "a"]\n[Result "*"]\n\n1.e4 e5 2.Nf3 Nf6 *\n'))
        results = list(run)
        objects = [(results[0], "Result"), (index.classify("1.d4 d5 *"), "Result"), (index, "Index"),
                   (run, "FileRun")]
        stub = self.stub_names(self.tree.body)
        for value, name in objects:
            for member, node in self.stub_names(stub[name].body).items():
                if "property" not in decorators(node):
                    continue
                with self.subTest(name + "." + member):
                    self.assertTrue(holds(getattr(value, member), node.returns),
                                    "%r is not %s" % (getattr(value, member), ast.unparse(node.returns)))


def holds(value, annotation):
    """Whether value is of the type an annotation of the stub names: a class of the module or a
    builtin, X | Y, or dict[K, V] and list[T] with their items checked."""
    if isinstance(annotation, ast.BinOp) and isinstance(annotation.op, ast.BitOr):
        return holds(value, annotation.left) or holds(value, annotation.right)
    if isinstance(annotation, ast.Constant) and annotation.value is None:
        return value is None
    if isinstance(annotation, ast.Subscript):
        container = annotation.value.id
        items = annotation.slice.elts if isinstance(annotation.slice, ast.Tuple) else [annotation.slice]
        if container == "dict":
            return isinstance(value, dict) and all(
                holds(k, items[0]) and holds(v, items[1]) for k, v in value.items())
        if container == "list":
            return isinstance(value, list) and all(holds(v, items[0]) for v in value)
        raise AssertionError("no check for " + ast.unparse(annotation))
    cls = getattr(kelmarix, annotation.id, None) or getattr(builtins, annotation.id)
    return isinstance(value, cls) and not (cls is int and isinstance(value, bool))


if __name__ == "__main__":
    unittest.main()
