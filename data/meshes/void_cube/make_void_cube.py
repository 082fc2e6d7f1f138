# Writes void_cube.off: the cube [0.1, 1.3]^3 with the cubic void [0.5, 0.9]^3 inside it, as
# 16 vertices and 24 triangles, two per face of each cube. Every triangle faces away from
# the material: the outer cube's outwards, the void's into the void. The material encloses
# 1.2^3 - 0.4^3 = 1.664, the void 0.4^3 = 0.064. The coordinates are decimal fractions that
# no power-of-two scaling returns exactly. Plain Python, no library:
#   /usr/bin/python3 make_void_cube.py
def sub(a, b):
    return [a[i] - b[i] for i in range(3)]

def cross(u, v):
    return [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]

vertices, triangles = [], []

def add_cube(lo, hi, outward):
    first = len(vertices)
    corners = [(x, y, z) for z in (lo, hi) for y in (lo, hi) for x in (lo, hi)]
    vertices.extend(corners)
    number = {p: first + i for i, p in enumerate(corners)}
    for axis in range(3):
        for side in (lo, hi):
            face = [p for p in corners if p[axis] == side]
            # The face's corners around its boundary: sorted by the two other coordinates,
            # the last two swapped.
            a, b, c, d = sorted(face, key=lambda p: [p[i] for i in range(3) if i != axis])
            loop = [a, b, d, c]
            normal = [0.0, 0.0, 0.0]
            normal[axis] = (1.0 if side == hi else -1.0) * (1.0 if outward else -1.0)
            for tri in ((loop[0], loop[1], loop[2]), (loop[0], loop[2], loop[3])):
                n = cross(sub(tri[1], tri[0]), sub(tri[2], tri[0]))
                if sum(n[i] * normal[i] for i in range(3)) < 0:
                    tri = (tri[0], tri[2], tri[1])
                triangles.append([number[q] for q in tri])

add_cube(0.1, 1.3, True)
add_cube(0.5, 0.9, False)
with open("void_cube.off", "w") as out:
    out.write("OFF\n%d %d 0\n" % (len(vertices), len(triangles)))
    for p in vertices:
        out.write("%r %r %r\n" % p)
    for t in triangles:
        out.write("3 %d %d %d\n" % tuple(t))
