// The CAD-level constraint entry points: each runs one recorder of the constraint store on
// the master kernel inside the constraint frame, after the lists are turned into vectors.
#include <cstdint>
#include <vector>

#include "ListVOfQORMshTag.h"
#include "QORIMshKYT.h"
#include "api/constraint_call.hpp"
#include "api/helper_block.hpp"
#include "bridge/bridge.hpp"
#include "foundation/kernel/user_constraints.hpp"
#include "host/system/collections.h"

using Cad = QORIMshKYT<0>;
using kyt::api::ConstraintCall;
using kyt::kernel::Bridge;
using UC = kyt::kernel::UserConstraints;

namespace {

// Owns the converted copy of a face list and its sides for the length of one recorder call. The
// entry points build it inside their lambda, so the conversion runs under ConstraintCall and
// anything it raises is raised there, before the recorder is reached.
struct FaceList {
  FaceList(const QORListPtrQORFace& list, const QORRawCollint& sideList) {
    // Both vectors are already constructed, empty, when this body runs, although they are declared
    // below it. The converter fills the two together, so faces and sides should not be changed
    // separately afterwards.
    kyt::api::ConvertFaceList(list, sideList, faces, sides);
  }
  UC::Faces faces;
  UC::Sides sides;
};

// The same arrangement for polyhedral faces, with its own converter and vector type. The implicit
// domain constraint is its one user here.
struct PolyFaceList {
  PolyFaceList(const QORListPtrQORPolyFace& list, const QORRawCollint& sideList) {
    kyt::api::ConvertPolyFaceList(list, sideList, faces, sides);
  }
  UC::PolyFaces faces;
  UC::Sides sides;
};

// The counterpart for mesh tags, which carry orientations where faces carry sides. The recorders
// take the two vectors as a pair, so keep them in the order tags, orientations.
struct TagList {
  TagList(const QORListValQORMshTag& list, const QORListValQORMshOrientation& orientationList) {
    kyt::api::ConvertTagList(list, orientationList, tags, orientations);
  }
  UC::Tags tags;
  UC::Orientations orientations;
};

}  // namespace

// --- no layer

QORMshStatus Cad::AddBoundaryLayerNullConstraint(QORListPtrQORFace& faces, QORRawCollint& sides) {
  return ConstraintCall(*this, [&](Bridge& b) {
    const FaceList l(faces, sides);
    UC::AddBoundaryLayerNullConstraint_FaceList(b, l.faces, l.sides);
  });
}

// Lists come by reference, so there is no pointer to test as in the body, face and volume
// overloads. An empty list is not singled out here either; it goes through the converter and on to
// the recorder.
QORMshStatus Cad::AddBoundaryLayerNullConstraint(QORListValQORMshTag& tags, QORListValQORMshOrientation& orientations) {
  return ConstraintCall(*this, [&](Bridge& b) {
    const TagList l(tags, orientations);
    UC::AddBoundaryLayerNullConstraint_TagList(b, l.tags, l.orientations);
  });
}

// The null test stands before ConstraintCall, so a null body returns QOR_E_FAIL without the
// constraint frame being entered or the store touched. The other overloads that take a pointer and
// reach a recorder follow the same pattern.
QORMshStatus Cad::AddBoundaryLayerNullConstraint(QORBody* body) {
  if (body == nullptr) return QOR_E_FAIL;
  return ConstraintCall(*this, [&](Bridge& b) { UC::AddBoundaryLayerNullConstraint_Body(b, body); });
}

// Only the pointer is tested. The side goes to the recorder as given, without the list conversion
// that the face list overload uses.
QORMshStatus Cad::AddBoundaryLayerNullConstraint(QORFace* face, short side) {
  if (face == nullptr) return QOR_E_FAIL;
  return ConstraintCall(*this, [&](Bridge& b) { UC::AddBoundaryLayerNullConstraint_Face(b, face, side); });
}

QORMshStatus Cad::AddBoundaryLayerNullConstraint(QORVolume* volume) {
  if (volume == nullptr) return QOR_E_FAIL;
  return ConstraintCall(*this, [&](Bridge& b) { UC::AddBoundaryLayerNullConstraint_Volume(b, volume); });
}

// --- uniform layers

QORMshStatus Cad::AddBoundaryLayerUniformConstraint(QORListPtrQORFace& faces, QORRawCollint& sides, double height,
                                                    int count, bool relative) {
  // The lambda captures by reference, including the scalar parameters, so it is valid only while
  // this call is running. It must not be stored or run later.
  return ConstraintCall(*this, [&](Bridge& b) {
    const FaceList l(faces, sides);
    UC::AddBoundaryLayerUniformConstraint_FaceList(b, l.faces, l.sides, height, count, relative);
  });
}

// Height, count and flag follow the two vectors in the same order as in the face list form; only
// the converter and the recorder differ.
QORMshStatus Cad::AddBoundaryLayerUniformConstraint(QORListValQORMshTag& tags,
                                                    QORListValQORMshOrientation& orientations, double height,
                                                    int count, bool relative) {
  return ConstraintCall(*this, [&](Bridge& b) {
    const TagList l(tags, orientations);
    UC::AddBoundaryLayerUniformConstraint_TagList(b, l.tags, l.orientations, height, count, relative);
  });
}

QORMshStatus Cad::AddBoundaryLayerUniformConstraint(QORBody* body, double height, int count, bool relative) {
  if (body == nullptr) return QOR_E_FAIL;
  return ConstraintCall(*this,
                        [&](Bridge& b) { UC::AddBoundaryLayerUniformConstraint_Body(b, body, height, count, relative); });
}

// Neither the height nor the count is checked at this level: a zero or negative value is passed on
// unchanged. A limit added here would cover this overload alone, as each one calls its own
// recorder.
QORMshStatus Cad::AddBoundaryLayerUniformConstraint(QORFace* face, short side, double height, int count,
                                                    bool relative) {
  if (face == nullptr) return QOR_E_FAIL;
  return ConstraintCall(*this, [&](Bridge& b) {
    UC::AddBoundaryLayerUniformConstraint_Face(b, face, side, height, count, relative);
  });
}

QORMshStatus Cad::AddBoundaryLayerUniformConstraint(QORVolume* volume, double height, int count, bool relative) {
  if (volume == nullptr) return QOR_E_FAIL;
  return ConstraintCall(*this, [&](Bridge& b) {
    UC::AddBoundaryLayerUniformConstraint_Volume(b, volume, height, count, relative);
  });
}

// --- arithmetic layers

QORMshStatus Cad::AddBoundaryLayerArithmeticConstraint(QORListPtrQORFace& faces, QORRawCollint& sides, double r1,
                                                       double r2, double r3, int n1, int n2, bool flag) {
  // The three reals and two integers are forwarded by position. Swapping two of the same type
  // would still compile, so compare the order with the recorder when editing any of these calls.
  return ConstraintCall(*this, [&](Bridge& b) {
    const FaceList l(faces, sides);
    UC::AddBoundaryLayerArithmeticConstraint_FaceList(b, l.faces, l.sides, r1, r2, r3, n1, n2, flag);
  });
}

QORMshStatus Cad::AddBoundaryLayerArithmeticConstraint(QORListValQORMshTag& tags,
                                                       QORListValQORMshOrientation& orientations, double r1,
                                                       double r2, double r3, int n1, int n2, bool flag) {
  return ConstraintCall(*this, [&](Bridge& b) {
    const TagList l(tags, orientations);
    UC::AddBoundaryLayerArithmeticConstraint_TagList(b, l.tags, l.orientations, r1, r2, r3, n1, n2, flag);
  });
}

// A body is one pointer with no side, so no list object is needed and the recorder gets the host
// pointer itself.
QORMshStatus Cad::AddBoundaryLayerArithmeticConstraint(QORBody* body, double r1, double r2, double r3, int n1,
                                                       int n2, bool flag) {
  if (body == nullptr) return QOR_E_FAIL;
  return ConstraintCall(*this, [&](Bridge& b) {
    UC::AddBoundaryLayerArithmeticConstraint_Body(b, body, r1, r2, r3, n1, n2, flag);
  });
}

// The side comes directly after the face, ahead of the reals. A short converts to double
// implicitly, so a misplaced argument may compile without an error.
QORMshStatus Cad::AddBoundaryLayerArithmeticConstraint(QORFace* face, short side, double r1, double r2, double r3,
                                                       int n1, int n2, bool flag) {
  if (face == nullptr) return QOR_E_FAIL;
  return ConstraintCall(*this, [&](Bridge& b) {
    UC::AddBoundaryLayerArithmeticConstraint_Face(b, face, side, r1, r2, r3, n1, n2, flag);
  });
}

QORMshStatus Cad::AddBoundaryLayerArithmeticConstraint(QORVolume* volume, double r1, double r2, double r3, int n1,
                                                       int n2, bool flag) {
  if (volume == nullptr) return QOR_E_FAIL;
  return ConstraintCall(*this, [&](Bridge& b) {
    UC::AddBoundaryLayerArithmeticConstraint_Volume(b, volume, r1, r2, r3, n1, n2, flag);
  });
}

// --- geometric layers

QORMshStatus Cad::AddBoundaryLayerGeometricConstraint(QORListPtrQORFace& faces, QORRawCollint& sides, double r1,
                                                      double r2, double r3, int n1, int n2, bool flag) {
  // Takes the same argument types as the arithmetic form; the recorder called is what makes the
  // progression geometric. Copying a call between the two sections therefore compiles even if the
  // recorder name is left unchanged.
  return ConstraintCall(*this, [&](Bridge& b) {
    const FaceList l(faces, sides);
    UC::AddBoundaryLayerGeometricConstraint_FaceList(b, l.faces, l.sides, r1, r2, r3, n1, n2, flag);
  });
}

// The longer form adds a fourth real and a second flag and goes to a separate recorder ending in
// Ext. The argument count tells the overloads apart: 8 for the short form, 10 for this one. In
// this section the face list, the single face and the volume have it, while the tag list and the
// body do not.
QORMshStatus Cad::AddBoundaryLayerGeometricConstraint(QORListPtrQORFace& faces, QORRawCollint& sides, double r1,
                                                      double r2, double r3, double r4, int n1, int n2, bool flag1,
                                                      bool flag2) {
  return ConstraintCall(*this, [&](Bridge& b) {
    const FaceList l(faces, sides);
    UC::AddBoundaryLayerGeometricConstraint_FaceListExt(b, l.faces, l.sides, r1, r2, r3, r4, n1, n2, flag1, flag2);
  });
}

QORMshStatus Cad::AddBoundaryLayerGeometricConstraint(QORListValQORMshTag& tags,
                                                      QORListValQORMshOrientation& orientations, double r1,
                                                      double r2, double r3, int n1, int n2, bool flag) {
  return ConstraintCall(*this, [&](Bridge& b) {
    const TagList l(tags, orientations);
    UC::AddBoundaryLayerGeometricConstraint_TagList(b, l.tags, l.orientations, r1, r2, r3, n1, n2, flag);
  });
}

QORMshStatus Cad::AddBoundaryLayerGeometricConstraint(QORBody* body, double r1, double r2, double r3, int n1,
                                                      int n2, bool flag) {
  if (body == nullptr) return QOR_E_FAIL;
  return ConstraintCall(*this, [&](Bridge& b) {
    UC::AddBoundaryLayerGeometricConstraint_Body(b, body, r1, r2, r3, n1, n2, flag);
  });
}

QORMshStatus Cad::AddBoundaryLayerGeometricConstraint(QORFace* face, short side, double r1, double r2, double r3,
                                                      int n1, int n2, bool flag) {
  if (face == nullptr) return QOR_E_FAIL;
  return ConstraintCall(*this, [&](Bridge& b) {
    UC::AddBoundaryLayerGeometricConstraint_Face(b, face, side, r1, r2, r3, n1, n2, flag);
  });
}

// Chosen over the short form by its 10 arguments against 8. The fourth real sits before the
// integers, so a call that drops one flag does not fall back to the short form: 9 arguments match
// neither signature.
QORMshStatus Cad::AddBoundaryLayerGeometricConstraint(QORFace* face, short side, double r1, double r2, double r3,
                                                      double r4, int n1, int n2, bool flag1, bool flag2) {
  if (face == nullptr) return QOR_E_FAIL;
  return ConstraintCall(*this, [&](Bridge& b) {
    UC::AddBoundaryLayerGeometricConstraint_FaceExt(b, face, side, r1, r2, r3, r4, n1, n2, flag1, flag2);
  });
}

QORMshStatus Cad::AddBoundaryLayerGeometricConstraint(QORVolume* volume, double r1, double r2, double r3, int n1,
                                                      int n2, bool flag) {
  if (volume == nullptr) return QOR_E_FAIL;
  return ConstraintCall(*this, [&](Bridge& b) {
    UC::AddBoundaryLayerGeometricConstraint_Volume(b, volume, r1, r2, r3, n1, n2, flag);
  });
}

// Here the counts are 9 against 7 for the short form, because a volume has no side.
QORMshStatus Cad::AddBoundaryLayerGeometricConstraint(QORVolume* volume, double r1, double r2, double r3, double r4,
                                                      int n1, int n2, bool flag1, bool flag2) {
  if (volume == nullptr) return QOR_E_FAIL;
  return ConstraintCall(*this, [&](Bridge& b) {
    UC::AddBoundaryLayerGeometricConstraint_VolumeExt(b, volume, r1, r2, r3, r4, n1, n2, flag1, flag2);
  });
}

// --- boxes, domains, wraps, priorities, surface geometry

QORMshStatus Cad::AddBoxConstraint(QORFace* face) {
  if (face == nullptr) return QOR_E_FAIL;
  return ConstraintCall(*this, [&](Bridge& b) { UC::AddBoxConstraint_Face(b, face); });
}

// The three flags are passed on in order and not interpreted here.
QORMshStatus Cad::AddExplicitDomainConstraint(QORBody* body, bool first, bool second, bool third) {
  if (body == nullptr) return QOR_E_FAIL;
  return ConstraintCall(*this,
                        [&](Bridge& b) { UC::AddExplicitDomainConstraint_Body(b, body, first, second, third); });
}

QORMshStatus Cad::AddExplicitDomainConstraint(QORPolyVolume* volume, bool first, bool second, bool third) {
  if (volume == nullptr) return QOR_E_FAIL;
  return ConstraintCall(*this, [&](Bridge& b) {
    UC::AddExplicitDomainConstraint_PolyVolume(b, volume, first, second, third);
  });
}

// ImportVolumes uses this same recorder for each volume of an imported body, with false, true,
// false, which it describes as a domain to keep. The same three values here make the same request,
// and a call made after the import comes on top of that earlier one.
QORMshStatus Cad::AddExplicitDomainConstraint(QORVolume* volume, bool first, bool second, bool third) {
  if (volume == nullptr) return QOR_E_FAIL;
  return ConstraintCall(*this,
                        [&](Bridge& b) { UC::AddExplicitDomainConstraint_Volume(b, volume, first, second, third); });
}

// The face list and tag list forms take one flag, while the polyhedral face form below takes
// three, so flags cannot be carried over from one form to the other by position.
QORMshStatus Cad::AddImplicitDomainConstraint(QORListPtrQORFace& faces, QORRawCollint& sides, bool flag) {
  return ConstraintCall(*this, [&](Bridge& b) {
    const FaceList l(faces, sides);
    UC::AddImplicitDomainConstraint_FaceList(b, l.faces, l.sides, flag);
  });
}

// The argument types select this overload: a list of polyhedral faces and three flags. The
// conversion goes through PolyFaceList, as its recorder expects that vector type.
QORMshStatus Cad::AddImplicitDomainConstraint(QORListPtrQORPolyFace& faces, QORRawCollint& sides, bool first,
                                              bool second, bool third) {
  return ConstraintCall(*this, [&](Bridge& b) {
    const PolyFaceList l(faces, sides);
    UC::AddImplicitDomainConstraint_PolyFaceList(b, l.faces, l.sides, first, second, third);
  });
}

QORMshStatus Cad::AddImplicitDomainConstraint(QORListValQORMshTag& tags, QORListValQORMshOrientation& orientations,
                                              bool flag) {
  return ConstraintCall(*this, [&](Bridge& b) {
    const TagList l(tags, orientations);
    UC::AddImplicitDomainConstraint_TagList(b, l.tags, l.orientations, flag);
  });
}

// The external wrap is recorded for a whole body, while the internal one below is recorded for
// lists of faces or tags. The gap size is not range-checked in any of them.
QORMshStatus Cad::AddExternalWrapConstraint(QORBody* body, double gapSize) {
  if (body == nullptr) return QOR_E_FAIL;
  return ConstraintCall(*this, [&](Bridge& b) { UC::AddExternalWrapConstraint_Body(b, body, gapSize); });
}

QORMshStatus Cad::AddInternalWrapConstraint(QORListPtrQORFace& faces, QORRawCollint& sides, double gapSize) {
  return ConstraintCall(*this, [&](Bridge& b) {
    const FaceList l(faces, sides);
    UC::AddInternalWrapConstraint_FaceList(b, l.faces, l.sides, gapSize);
  });
}

QORMshStatus Cad::AddInternalWrapConstraint(QORListValQORMshTag& tags, QORListValQORMshOrientation& orientations,
                                            double gapSize) {
  return ConstraintCall(*this, [&](Bridge& b) {
    const TagList l(tags, orientations);
    UC::AddInternalWrapConstraint_TagList(b, l.tags, l.orientations, gapSize);
  });
}

// The priority is unsigned, so a negative int given by a caller arrives as a large number: with
// 32-bit integers, -1 becomes 4294967295. No upper limit is applied here.
QORMshStatus Cad::AddPriorityConstraint(QORBody* body, unsigned int priority) {
  if (body == nullptr) return QOR_E_FAIL;
  return ConstraintCall(*this, [&](Bridge& b) { UC::AddPriorityConstraint_Body(b, body, priority); });
}

QORMshStatus Cad::AddPriorityConstraint(QORFace* face, unsigned int priority) {
  if (face == nullptr) return QOR_E_FAIL;
  return ConstraintCall(*this, [&](Bridge& b) { UC::AddPriorityConstraint_Face(b, face, priority); });
}

QORMshStatus Cad::AddPriorityConstraint(QORVolume* volume, unsigned int priority) {
  if (volume == nullptr) return QOR_E_FAIL;
  return ConstraintCall(*this, [&](Bridge& b) { UC::AddPriorityConstraint_Volume(b, volume, priority); });
}

// The type of the index selects between this overload and the next, so the domain index and the
// face index must remain distinct types; as aliases of one type, the two would collide. Only the
// mesh pointer is tested, and the index goes to the recorder unchecked.
QORMshStatus Cad::AddPriorityConstraint(QORIMshMesh* mesh, QORMshTopoDomainIndex domain, unsigned int priority) {
  if (mesh == nullptr) return QOR_E_FAIL;
  return ConstraintCall(*this, [&](Bridge& b) { UC::AddPriorityConstraint_MeshDomain(b, mesh, domain, priority); });
}

QORMshStatus Cad::AddPriorityConstraint(QORIMshMesh* mesh, QORMshTopoFaceIndex face, unsigned int priority) {
  if (mesh == nullptr) return QOR_E_FAIL;
  return ConstraintCall(*this, [&](Bridge& b) { UC::AddPriorityConstraint_MeshTopoFace(b, mesh, face, priority); });
}

// The edge and face forms take the same four reals in the same order but use separate recorders.
// The values are forwarded without any check.
QORMshStatus Cad::AddSurfaceGeometricConstraint(QOREdge* edge, double r1, double r2, double r3, double r4) {
  if (edge == nullptr) return QOR_E_FAIL;
  return ConstraintCall(*this, [&](Bridge& b) { UC::AddSurfaceGeometricConstraint_Edge(b, edge, r1, r2, r3, r4); });
}

QORMshStatus Cad::AddSurfaceGeometricConstraint(QORFace* face, double r1, double r2, double r3, double r4) {
  if (face == nullptr) return QOR_E_FAIL;
  return ConstraintCall(*this, [&](Bridge& b) { UC::AddSurfaceGeometricConstraint_Face(b, face, r1, r2, r3, r4); });
}

// --- exported but not implemented

QORMshStatus Cad::AddIdealizationConstraint(QORVolume*, double) { return QOR_E_FAIL; }
// The result is the same QOR_E_FAIL that a null pointer gives elsewhere, so a caller cannot tell
// the two cases apart by status. The arguments are unnamed and never read, and no constraint is
// recorded. Internal wraps do work through the face list and tag list overloads above.
QORMshStatus Cad::AddInternalWrapConstraint(QORListPtrQORPolyFace&, QORRawCollint&, double) { return QOR_E_FAIL; }
QORMshStatus Cad::AddInternalWrapConstraint(QORVolume*, double) { return QOR_E_FAIL; }
// The tensor and the scalar form both fail whatever the body is, even for a valid one.
QORMshStatus Cad::AddShapeSizeConstraint(QORBody*, const Tensor&) { return QOR_E_FAIL; }
QORMshStatus Cad::AddShapeSizeConstraint(QORBody*, double) { return QOR_E_FAIL; }

// --- debug lookups

namespace {

// Gives a reference to the mesher's own master kernel, not a copy, and a const one, so the lookups
// below can read its tables but not register anything. They go to it directly, outside
// ConstraintCall, and return a pointer instead of a status.
const Bridge& MasterOf(const QORIMshKYTCore<0>& mesher) { return kyt::api::MesherAccess::Require(mesher).Master(); }

// Handles are signed on the bridge's side.
kyt::kernel::Handle<int> HandleOf(unsigned int handle) { return {static_cast<std::int32_t>(handle)}; }

}  // namespace

// The handle is the number that the import drew from NextHandle for the body, not the index that
// ImportBodyWork returns. Values above 2147483647 turn negative in the conversion: 4294967295 is
// looked up as -1.
QORBody* Cad::DebugGetBodyForGivenID(unsigned int handle) const {
  return MasterOf(*this).GetBodyOfHandle(HandleOf(handle));
}
// Volumes draw their handles from the same NextHandle as bodies, so the numbers do not start again
// for each kind; the handle must be one given to a volume.
QORVolume* Cad::DebugGetVolumeForGivenID(unsigned int handle) const {
  return MasterOf(*this).GetVolumeOfHandle(HandleOf(handle));
}
QORFace* Cad::DebugGetFaceForGivenID(unsigned int handle) const {
  return MasterOf(*this).GetFaceOfHandle(HandleOf(handle));
}
QOREdge* Cad::DebugGetEdgeForGivenID(unsigned int handle) const {
  return MasterOf(*this).GetEdgeOfHandle(HandleOf(handle));
}
QORVertex* Cad::DebugGetVertexForGivenID(unsigned int handle) const {
  return MasterOf(*this).GetVertexOfHandle(HandleOf(handle));
}
// Polyhedral objects have lookups of their own, so a handle must be passed to the function of the
// matching kind; none of these functions tries another kind when its own lookup finds nothing.
QORPolyBody* Cad::DebugGetPolyBodyForGivenID(unsigned int handle) const {
  return MasterOf(*this).GetPolyBodyOfHandle(HandleOf(handle));
}
QORPolyVolume* Cad::DebugGetPolyVolumeForGivenID(unsigned int handle) const {
  return MasterOf(*this).GetPolyVolumeOfHandle(HandleOf(handle));
}
QORPolyFace* Cad::DebugGetPolyFaceForGivenID(unsigned int handle) const {
  return MasterOf(*this).GetPolyFaceOfHandle(HandleOf(handle));
}
