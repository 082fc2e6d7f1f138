# Writes two_domain_cube.mesh: the unit cube cut at x = 0.5 into two boxes, each split into
# the six tetrahedra of its Kuhn subdivision (the paths from its lowest to its highest corner
# along the three axes in every order), positively oriented. The tetrahedra of the box
# x < 0.5 carry the reference 1, the others 2. Plain Python, no library:
#   /usr/bin/python3 make_two_domain_cube.py
from itertools import permutations

xs, ys, zs = [0.0, 0.5, 1.0], [0.0, 1.0], [0.0, 1.0]
vertices = [(x, y, z) for z in zs for y in ys for x in xs]
number = {p: i + 1 for i, p in enumerate(vertices)}

def volume(a, b, c, d):
    u = [b[i] - a[i] for i in range(3)]
    v = [c[i] - a[i] for i in range(3)]
    w = [d[i] - a[i] for i in range(3)]
    return (u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0])
            + u[2] * (v[0] * w[1] - v[1] * w[0]))

tetrahedra = []
for ref, (x0, x1) in ((1, (0.0, 0.5)), (2, (0.5, 1.0))):
    step = {0: (x0, x1), 1: (0.0, 1.0), 2: (0.0, 1.0)}
    for order in permutations(range(3)):
        p = [x0, 0.0, 0.0]
        path = [tuple(p)]
        for axis in order:
            p[axis] = step[axis][1]
            path.append(tuple(p))
        if volume(*path) < 0:
            path[0], path[1] = path[1], path[0]
        tetrahedra.append(([number[q] for q in path], ref))

with open("two_domain_cube.mesh", "w") as out:
    out.write("MeshVersionFormatted 2\n\nDimension 3\n\nVertices\n%d\n" % len(vertices))
    for x, y, z in vertices:
        out.write("%g %g %g 0\n" % (x, y, z))
    out.write("\nTetrahedra\n%d\n" % len(tetrahedra))
    for ids, ref in tetrahedra:
        out.write("%d %d %d %d %d\n" % (ids[0], ids[1], ids[2], ids[3], ref))
    out.write("\nEnd\n")
