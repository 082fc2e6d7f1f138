// Boundary-layer constraints: null, uniform, arithmetic and geometric layers, each on a
// face list, a tag list, a body, a volume, a face with side or a tag with orientation.
#include "bridge/bridge.hpp"
#include "bridge/constraint_frame.hpp"
#include "foundation/errors/exceptions.hpp"

namespace kyt::kernel {
namespace {

using ConstraintFrame::RecordEntityMode;
using ConstraintFrame::RecordListMode;

// The checks reject a value at or below a strict bound or below an inclusive one, so a
// value that is not a number passes.
void CheckUniform(const BoundaryLayerUniformRecord& r) {
  // The height bound is strict and the count bound inclusive: a height of 0.0 with count 3 is
  // refused, while 0.1 with count 1 passes. The record's flag takes no part, so a relative height
  // is held to the same bound as an absolute one.
  if (r.firstReal <= 0.0 || r.firstCount < 1) {
    throw UserConstraintsException("Invalid boundary layer uniform constraint");
  }
}

// Holds the bounds that the arithmetic and geometric kinds share. It answers true for a refused
// set instead of throwing, so that each caller can raise the exception with its own kind's
// message.
bool ArithmeticValuesRejected(double r1, double r2, double r3, std::int32_t n1, std::int32_t n2) {
  // Only the first real has a strict bound; the others may sit exactly on theirs. So 0.1, 1.0, 1.0
  // with counts 1 and 0 is the edge of what passes, while a second real of 0.99 or a second count
  // of -1 is refused. There is no upper bound on any of the five.
  return r1 <= 0.0 || r2 < 1.0 || r3 < 1.0 || n1 < 1 || n2 < 0;
}

void CheckArithmetic(const BoundaryLayerArithmeticRecord& r) {
  // The third argument group keeps reals before counts, as in the helper's signature. The record's
  // flag is not examined, and the one message covers all five bounds, so it does not tell which
  // value failed.
  if (ArithmeticValuesRejected(r.firstReal, r.secondReal, r.thirdReal, r.firstCount, r.secondCount)) {
    throw UserConstraintsException("Invalid boundary layer arithmetic constraint");
  }
}

// Adds one bound to the shared five: the fourth real may not be negative. Zero has to stay
// acceptable, because the short geometric forms below fill that field with 0.0 and would otherwise
// all be refused.
void CheckGeometric(const BoundaryLayerGeometricRecord& r) {
  if (ArithmeticValuesRejected(r.firstReal, r.secondReal, r.thirdReal, r.firstCount, r.secondCount) ||
      r.fourthReal < 0.0) {
    throw UserConstraintsException("Invalid boundary layer geometric constraint");
  }
}

// An empty record has no values to bound, but Recorders takes its check as a template argument and
// calls it in every mode, so the null kind needs a function of this signature too.
void CheckNone(const EmptyRecord&) {}

// One kind's recorders over its five lists, by addressing mode.
template <class Record, void (*Check)(const Record&)>
struct Recorders {
  // Declared here without a general body: each kind supplies its own specialization below. A new
  // alias without one would compile in the recorders but fail to link. The specializations must
  // also stay ahead of the Add methods, whose calls instantiate the recorders that use them.
  static BoundaryLayerLists<Record>& ListsOf(Bridge& bridge);

  static void FaceList(Bridge& bridge, const UserConstraints::Faces& faces, const UserConstraints::Sides& sides,
                       const Record& record) {
    // RecordListMode takes the resolver before the check, the reverse of RecordEntityMode below,
    // so keep the order in mind when adding a mode. Both lambdas capture by reference, and the
    // record is a temporary of the calling Add method, so neither may be kept beyond this call.
    RecordListMode(
        ListsOf(bridge).byImplicitDomain, [&] { return ConstraintFrame::ResolveFaceList(bridge, faces, sides); },
        [&] { Check(record); }, record);
  }
  static void TagList(Bridge& bridge, const UserConstraints::Tags& tags,
                      const UserConstraints::Orientations& orientations, const Record& record) {
    // Tag lists go into the same byImplicitDomain list as face lists; only the resolver differs.
    // Code reading that list therefore meets entries from both ways of addressing.
    RecordListMode(
        ListsOf(bridge).byImplicitDomain, [&] { return ConstraintFrame::ResolveTagList(bridge, tags, orientations); },
        [&] { Check(record); }, record);
  }
  static void Body(Bridge& bridge, QORBody* body, const Record& record) {
    // The entity modes pass the check first and the resolver second. Resolution sits in a lambda,
    // so the body is looked up only when RecordEntityMode calls it, not while the arguments are
    // being evaluated.
    RecordEntityMode(
        ListsOf(bridge).byBody, [&] { Check(record); }, [&] { return ConstraintFrame::ResolveBody(bridge, body); },
        record);
  }
  static void Volume(Bridge& bridge, QORVolume* volume, const Record& record) {
    RecordEntityMode(
        ListsOf(bridge).byVolume, [&] { Check(record); },
        [&] { return ConstraintFrame::ResolveVolume(bridge, volume); }, record);
  }
  static void Face(Bridge& bridge, QORFace* face, std::int16_t side, const Record& record) {
    // The side is turned into a sign inside the resolver, so anything SideSign might throw comes
    // out at that point of RecordEntityMode and not before the call. The list receives the sign,
    // not the caller's raw side, through what ResolveFace returns.
    RecordEntityMode(
        ListsOf(bridge).byFace, [&] { Check(record); },
        [&] { return ConstraintFrame::ResolveFace(bridge, face, ConstraintFrame::SideSign(side)); }, record);
  }
  static void Tag(Bridge& bridge, QORMshTag tag, QORMshElement::Orientation orientation, const Record& record) {
    // Mirrors Face, with the element orientation converted by OrientationSign in place of the
    // side. Single tags have their own byTag list, apart from the tag lists held under
    // byImplicitDomain.
    RecordEntityMode(
        ListsOf(bridge).byTag, [&] { Check(record); },
        [&] { return ConstraintFrame::ResolveTag(bridge, tag, ConstraintFrame::OrientationSign(orientation)); },
        record);
  }
};

using Null = Recorders<EmptyRecord, CheckNone>;
using Uniform = Recorders<BoundaryLayerUniformRecord, CheckUniform>;
using Arithmetic = Recorders<BoundaryLayerArithmeticRecord, CheckArithmetic>;
using Geometric = Recorders<BoundaryLayerGeometricRecord, CheckGeometric>;

// A record carries no mark of its kind; the kind is known only from which member of the
// constraints holds it. The reference is to the bridge's own lists, so what is recorded stays
// there until Bridge::ClearImports clears the constraints.
template <>
BoundaryLayerLists<EmptyRecord>& Null::ListsOf(Bridge& bridge) {
  return bridge.constraints.boundaryLayerNull;
}
template <>
BoundaryLayerLists<BoundaryLayerUniformRecord>& Uniform::ListsOf(Bridge& bridge) {
  return bridge.constraints.boundaryLayerUniform;
}
template <>
BoundaryLayerLists<BoundaryLayerArithmeticRecord>& Arithmetic::ListsOf(Bridge& bridge) {
  return bridge.constraints.boundaryLayerArithmetic;
}
// The specialization belongs to the pair of record type and check named by the alias. A further
// kind needs all four pieces: a record, a check, an alias and a specialization like this one.
template <>
BoundaryLayerLists<BoundaryLayerGeometricRecord>& Geometric::ListsOf(Bridge& bridge) {
  return bridge.constraints.boundaryLayerGeometric;
}

BoundaryLayerArithmeticRecord ArithmeticOf(double r1, double r2, double r3, std::int32_t n1, std::int32_t n2,
                                           bool flag) {
  // Values go in by position: three reals, two counts, the flag. Exchanging two reals or the two
  // counts would still compile, and would then be checked against the wrong bounds.
  return BoundaryLayerArithmeticRecord{r1, r2, r3, n1, n2, flag};
}

// The short geometric form records no fourth real and no second flag.
BoundaryLayerGeometricRecord GeometricOf(double r1, double r2, double r3, double r4, std::int32_t n1, std::int32_t n2,
                                         bool flag1, bool flag2) {
  // Both the short and the extended forms build their record here, so the field order is settled
  // in one place. As in ArithmeticOf, neighbours of the same type can be swapped without a compile
  // error, the two flags included.
  return BoundaryLayerGeometricRecord{r1, r2, r3, r4, n1, n2, flag1, flag2};
}

}  // namespace

// --- null
void UserConstraints::AddBoundaryLayerNullConstraint_FaceList(Bridge& bridge, const Faces& faces,
                                                              const Sides& sides) {
  // A null constraint is an entry of its own in the null lists, not the absence of one. The faces
  // and sides still go through the same resolver as for the other kinds.
  Null::FaceList(bridge, faces, sides, EmptyRecord{});
}
void UserConstraints::AddBoundaryLayerNullConstraint_TagList(Bridge& bridge, const Tags& tags,
                                                             const Orientations& orientations) {
  Null::TagList(bridge, tags, orientations, EmptyRecord{});
}
void UserConstraints::AddBoundaryLayerNullConstraint_Body(Bridge& bridge, QORBody* body) {
  Null::Body(bridge, body, EmptyRecord{});
}
void UserConstraints::AddBoundaryLayerNullConstraint_Volume(Bridge& bridge, QORVolume* volume) {
  Null::Volume(bridge, volume, EmptyRecord{});
}
void UserConstraints::AddBoundaryLayerNullConstraint_Face(Bridge& bridge, QORFace* face, std::int16_t side) {
  Null::Face(bridge, face, side, EmptyRecord{});
}
void UserConstraints::AddBoundaryLayerNullConstraint_Tag(Bridge& bridge, QORMshTag tag,
                                                         QORMshElement::Orientation orientation) {
  Null::Tag(bridge, tag, orientation, EmptyRecord{});
}

// --- uniform
void UserConstraints::AddBoundaryLayerUniformConstraint_FaceList(Bridge& bridge, const Faces& faces,
                                                                 const Sides& sides, double height,
                                                                 std::int32_t count, bool relative) {
  // The height lands in the real that CheckUniform bounds and the count in its integer: 0.2 with 3
  // passes, whereas 0.2 with 0 throws the uniform exception.
  Uniform::FaceList(bridge, faces, sides, BoundaryLayerUniformRecord{height, count, relative});
}
void UserConstraints::AddBoundaryLayerUniformConstraint_TagList(Bridge& bridge, const Tags& tags,
                                                                const Orientations& orientations, double height,
                                                                std::int32_t count, bool relative) {
  Uniform::TagList(bridge, tags, orientations, BoundaryLayerUniformRecord{height, count, relative});
}
void UserConstraints::AddBoundaryLayerUniformConstraint_Body(Bridge& bridge, QORBody* body, double height,
                                                             std::int32_t count, bool relative) {
  Uniform::Body(bridge, body, BoundaryLayerUniformRecord{height, count, relative});
}
void UserConstraints::AddBoundaryLayerUniformConstraint_Volume(Bridge& bridge, QORVolume* volume, double height,
                                                               std::int32_t count, bool relative) {
  Uniform::Volume(bridge, volume, BoundaryLayerUniformRecord{height, count, relative});
}
void UserConstraints::AddBoundaryLayerUniformConstraint_Face(Bridge& bridge, QORFace* face, std::int16_t side,
                                                             double height, std::int32_t count, bool relative) {
  Uniform::Face(bridge, face, side, BoundaryLayerUniformRecord{height, count, relative});
}
void UserConstraints::AddBoundaryLayerUniformConstraint_Tag(Bridge& bridge, QORMshTag tag,
                                                            QORMshElement::Orientation orientation, double height,
                                                            std::int32_t count, bool relative) {
  Uniform::Tag(bridge, tag, orientation, BoundaryLayerUniformRecord{height, count, relative});
}

// --- arithmetic
void UserConstraints::AddBoundaryLayerArithmeticConstraint_FaceList(Bridge& bridge, const Faces& faces,
                                                                    const Sides& sides, double r1, double r2,
                                                                    double r3, std::int32_t n1, std::int32_t n2,
                                                                    bool flag) {
  // For example, reals 0.1, 1.0 and 1.2 with counts 5 and 0 pass, since zero is allowed for the
  // second count; changing the first count to 0 makes the check throw.
  Arithmetic::FaceList(bridge, faces, sides, ArithmeticOf(r1, r2, r3, n1, n2, flag));
}
void UserConstraints::AddBoundaryLayerArithmeticConstraint_TagList(Bridge& bridge, const Tags& tags,
                                                                   const Orientations& orientations, double r1,
                                                                   double r2, double r3, std::int32_t n1,
                                                                   std::int32_t n2, bool flag) {
  Arithmetic::TagList(bridge, tags, orientations, ArithmeticOf(r1, r2, r3, n1, n2, flag));
}
void UserConstraints::AddBoundaryLayerArithmeticConstraint_Body(Bridge& bridge, QORBody* body, double r1, double r2,
                                                                double r3, std::int32_t n1, std::int32_t n2,
                                                                bool flag) {
  Arithmetic::Body(bridge, body, ArithmeticOf(r1, r2, r3, n1, n2, flag));
}
void UserConstraints::AddBoundaryLayerArithmeticConstraint_Volume(Bridge& bridge, QORVolume* volume, double r1,
                                                                  double r2, double r3, std::int32_t n1,
                                                                  std::int32_t n2, bool flag) {
  Arithmetic::Volume(bridge, volume, ArithmeticOf(r1, r2, r3, n1, n2, flag));
}
void UserConstraints::AddBoundaryLayerArithmeticConstraint_Face(Bridge& bridge, QORFace* face, std::int16_t side,
                                                                double r1, double r2, double r3, std::int32_t n1,
                                                                std::int32_t n2, bool flag) {
  Arithmetic::Face(bridge, face, side, ArithmeticOf(r1, r2, r3, n1, n2, flag));
}
void UserConstraints::AddBoundaryLayerArithmeticConstraint_Tag(Bridge& bridge, QORMshTag tag,
                                                               QORMshElement::Orientation orientation, double r1,
                                                               double r2, double r3, std::int32_t n1,
                                                               std::int32_t n2, bool flag) {
  Arithmetic::Tag(bridge, tag, orientation, ArithmeticOf(r1, r2, r3, n1, n2, flag));
}

// --- geometric
void UserConstraints::AddBoundaryLayerGeometricConstraint_FaceList(Bridge& bridge, const Faces& faces,
                                                                   const Sides& sides, double r1, double r2,
                                                                   double r3, std::int32_t n1, std::int32_t n2,
                                                                   bool flag) {
  // The short form is the extended one with a fourth real of 0.0 and a second flag of false. Its
  // entry cannot be told apart from an extended call given those same two values.
  Geometric::FaceList(bridge, faces, sides, GeometricOf(r1, r2, r3, 0.0, n1, n2, flag, false));
}
void UserConstraints::AddBoundaryLayerGeometricConstraint_FaceListExt(Bridge& bridge, const Faces& faces,
                                                                      const Sides& sides, double r1, double r2,
                                                                      double r3, double r4, std::int32_t n1,
                                                                      std::int32_t n2, bool flag1, bool flag2) {
  // Here the fourth real comes from the caller, so the geometric check's extra bound can really
  // fail: -0.5 throws, 0.0 and above pass.
  Geometric::FaceList(bridge, faces, sides, GeometricOf(r1, r2, r3, r4, n1, n2, flag1, flag2));
}
void UserConstraints::AddBoundaryLayerGeometricConstraint_TagList(Bridge& bridge, const Tags& tags,
                                                                  const Orientations& orientations, double r1,
                                                                  double r2, double r3, std::int32_t n1,
                                                                  std::int32_t n2, bool flag) {
  // Tag lists, bodies and single tags have only this short form here, so their geometric entries
  // carry 0.0 and false in the last real and flag.
  Geometric::TagList(bridge, tags, orientations, GeometricOf(r1, r2, r3, 0.0, n1, n2, flag, false));
}
void UserConstraints::AddBoundaryLayerGeometricConstraint_Body(Bridge& bridge, QORBody* body, double r1, double r2,
                                                               double r3, std::int32_t n1, std::int32_t n2,
                                                               bool flag) {
  Geometric::Body(bridge, body, GeometricOf(r1, r2, r3, 0.0, n1, n2, flag, false));
}
void UserConstraints::AddBoundaryLayerGeometricConstraint_Volume(Bridge& bridge, QORVolume* volume, double r1,
                                                                 double r2, double r3, std::int32_t n1,
                                                                 std::int32_t n2, bool flag) {
  Geometric::Volume(bridge, volume, GeometricOf(r1, r2, r3, 0.0, n1, n2, flag, false));
}
void UserConstraints::AddBoundaryLayerGeometricConstraint_VolumeExt(Bridge& bridge, QORVolume* volume, double r1,
                                                                    double r2, double r3, double r4,
                                                                    std::int32_t n1, std::int32_t n2, bool flag1,
                                                                    bool flag2) {
  // Goes into the same byVolume list as the short form above, so readers of that list must take
  // the fourth real and second flag into account for each entry.
  Geometric::Volume(bridge, volume, GeometricOf(r1, r2, r3, r4, n1, n2, flag1, flag2));
}
void UserConstraints::AddBoundaryLayerGeometricConstraint_Face(Bridge& bridge, QORFace* face, std::int16_t side,
                                                               double r1, double r2, double r3, std::int32_t n1,
                                                               std::int32_t n2, bool flag) {
  Geometric::Face(bridge, face, side, GeometricOf(r1, r2, r3, 0.0, n1, n2, flag, false));
}
void UserConstraints::AddBoundaryLayerGeometricConstraint_FaceExt(Bridge& bridge, QORFace* face, std::int16_t side,
                                                                  double r1, double r2, double r3, double r4,
                                                                  std::int32_t n1, std::int32_t n2, bool flag1,
                                                                  bool flag2) {
  // The side is handled as in the short form; only the two additional values differ, and they
  // reach the record unchanged.
  Geometric::Face(bridge, face, side, GeometricOf(r1, r2, r3, r4, n1, n2, flag1, flag2));
}
void UserConstraints::AddBoundaryLayerGeometricConstraint_Tag(Bridge& bridge, QORMshTag tag,
                                                              QORMshElement::Orientation orientation, double r1,
                                                              double r2, double r3, std::int32_t n1,
                                                              std::int32_t n2, bool flag) {
  Geometric::Tag(bridge, tag, orientation, GeometricOf(r1, r2, r3, 0.0, n1, n2, flag, false));
}

}  // namespace kyt::kernel
