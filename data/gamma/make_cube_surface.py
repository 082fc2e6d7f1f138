# Writes cube_surface.mesh: the surface of the unit cube as 12 triangles, two per face, each
# oriented outward (counterclockwise seen from outside); the triangles of a face carry the
# face's reference, 1 to 6 for x = 0, x = 1, y = 0, y = 1, z = 0, z = 1. Plain Python, no
# library:
#   /usr/bin/python3 make_cube_surface.py
vertices = [(x, y, z) for z in (0.0, 1.0) for y in (0.0, 1.0) for x in (0.0, 1.0)]
number = {p: i + 1 for i, p in enumerate(vertices)}

def sub(a, b):
    return [a[i] - b[i] for i in range(3)]

def cross(u, v):
    return [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]

triangles = []
for ref, (axis, side) in enumerate(((0, 0.0), (0, 1.0), (1, 0.0), (1, 1.0), (2, 0.0), (2, 1.0)), start=1):
    corners = [p for p in vertices if p[axis] == side]
    # The face's corners around its boundary: sorted by the two other coordinates, the last
    # two swapped.
    a, b, c, d = sorted(corners, key=lambda p: [p[i] for i in range(3) if i != axis])
    loop = [a, b, d, c]
    outward = [0.0, 0.0, 0.0]
    outward[axis] = 1.0 if side == 1.0 else -1.0
    for tri in ((loop[0], loop[1], loop[2]), (loop[0], loop[2], loop[3])):
        n = cross(sub(tri[1], tri[0]), sub(tri[2], tri[0]))
        if sum(n[i] * outward[i] for i in range(3)) < 0:
            tri = (tri[0], tri[2], tri[1])
        triangles.append(([number[q] for q in tri], ref))

with open("cube_surface.mesh", "w") as out:
    out.write("MeshVersionFormatted 2\n\nDimension 3\n\nVertices\n%d\n" % len(vertices))
    for x, y, z in vertices:
        out.write("%g %g %g 0\n" % (x, y, z))
    out.write("\nTriangles\n%d\n" % len(triangles))
    for ids, ref in triangles:
        out.write("%d %d %d %d\n" % (ids[0], ids[1], ids[2], ref))
    out.write("\nEnd\n")
