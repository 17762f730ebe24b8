# 100,000 boxes made with draw_box and moved with set_position: the cost of native members
# against ordinary method calls. Without the vesk3d module (CPython) a pure-Python stand-in
# with the same call shapes runs: list arguments in, a handle object out.
try:
    import vesk3d
    World3D = vesk3d.World3D
except ImportError:
    class ObjectId:
        __slots__ = ("index", "generation")

        def __init__(self, index, generation):
            self.index = index
            self.generation = generation

        def __repr__(self):
            return "ObjectId(index=%d, generation=%d)" % (self.index, self.generation)

    class World3D:
        def __init__(self):
            self.sizes = []
            self.colors = []
            self.positions = []
            self.generations = []
            self.roots = []

        def draw_box(self, size, color=None):
            if len(size) != 3:
                raise ValueError("size must have 3 numbers, got %d" % len(size))
            index = len(self.sizes)
            self.sizes.append((float(size[0]), float(size[1]), float(size[2])))
            self.colors.append(tuple(color) if color is not None else (0.8, 0.82, 0.85, 1.0))
            self.positions.append((0.0, 0.0, 0.0))
            self.generations.append(1)
            handle = ObjectId(index, 1)
            self.roots.append(handle)
            return handle

        def set_position(self, obj, pos):
            if not isinstance(obj, ObjectId):
                raise TypeError("obj must be a vesk3d.ObjectId")
            if len(pos) != 3:
                raise ValueError("pos must have 3 numbers, got %d" % len(pos))
            if obj.index >= len(self.generations) or self.generations[obj.index] != obj.generation:
                raise ValueError("invalid or disposed ObjectId(%d:%d)" % (obj.index, obj.generation))
            self.positions[obj.index] = (float(pos[0]), float(pos[1]), float(pos[2]))

        def __repr__(self):
            return "<vesk3d.World3D alive=%d>" % len(self.generations)


w = World3D()
b = None
for i in range(100000):
    b = w.draw_box([1.0, 2.0, 0.5], [0.2, 0.6, 1.0])
    w.set_position(b, [i * 0.5, 0.0, -1.0])
print(w, b)
