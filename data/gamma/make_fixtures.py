import numpy as np, meshio
pts = np.array([[0,0,0],[1,0,0],[1,1,0],[0,1,0],[0,0,1],[1,0,1],[1,1,1],[0,1,1],[0.5,0.5,2.25],[-0.125,3e-5,1e10]], dtype=np.float64)
def cells(dt):
    c = [("line", [[1,2],[9,10]]), ("triangle", [[1,2,3]]), ("quad", [[1,2,3,4]]),
         ("tetra", [[1,2,4,5],[2,3,4,7]]), ("pyramid", [[5,6,7,8,9]]),
         ("wedge", [[1,2,3,5,6,7]]), ("hexahedron", [[1,2,3,4,5,6,7,8]])]
    return [(t, np.array(v, dtype=dt) - 1) for t, v in c]
refs = lambda dt: [np.arange(len(v), dtype=dt) * 10 - 7 + i for i, (t, v) in enumerate(cells(dt))]
for name, dt in [("meshio_v3.meshb", np.int32), ("meshio_v4.meshb", np.int64), ("meshio.mesh", np.int32)]:
    m = meshio.Mesh(pts, cells(dt), point_data={"medit:ref": np.arange(10, dtype=dt) + 100}, cell_data={"medit:ref": refs(dt)})
    meshio.write(name, m)
