# Writes cube_quad.mesh: the cube of ../meshes/cgal/cube_quad.off ([-1, 1]^3) as a Gamma mesh
# of six quadrilaterals, each oriented outward (counterclockwise seen from outside), with the
# references 1 to 6 for x = -1, x = 1, y = -1, y = 1, z = -1, z = 1. Plain Python, no library:
#   /usr/bin/python3 make_cube_quad.py
vertices = [(x, y, z) for z in (-1.0, 1.0) for y in (-1.0, 1.0) for x in (-1.0, 1.0)]
number = {p: i + 1 for i, p in enumerate(vertices)}

def sub(a, b):
    return [a[i] - b[i] for i in range(3)]

def cross(u, v):
    return [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]

quads = []
for ref, (axis, side) in enumerate(((0, -1.0), (0, 1.0), (1, -1.0), (1, 1.0), (2, -1.0), (2, 1.0)), start=1):
    corners = [p for p in vertices if p[axis] == side]
    a, b, c, d = sorted(corners, key=lambda p: [p[i] for i in range(3) if i != axis])
    loop = [a, b, d, c]
    outward = [0.0, 0.0, 0.0]
    outward[axis] = side
    n = cross(sub(loop[1], loop[0]), sub(loop[2], loop[0]))
    if sum(n[i] * outward[i] for i in range(3)) < 0:
        loop = [loop[0], loop[3], loop[2], loop[1]]
    quads.append(([number[q] for q in loop], ref))

with open("cube_quad.mesh", "w") as out:
    out.write("MeshVersionFormatted 2\n\nDimension 3\n\nVertices\n%d\n" % len(vertices))
    for x, y, z in vertices:
        out.write("%g %g %g 0\n" % (x, y, z))
    out.write("\nQuadrilaterals\n%d\n" % len(quads))
    for ids, ref in quads:
        out.write("%d %d %d %d %d\n" % (ids[0], ids[1], ids[2], ids[3], ref))
    out.write("\nEnd\n")
