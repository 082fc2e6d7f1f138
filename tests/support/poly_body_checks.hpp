#pragma once
// The consistency checker of host polyhedral bodies (the host has none): each problem
// found appends one readable line.
#include <string>
#include <vector>

#include "host/polyhedral/poly_body.h"

namespace kyt::test {

struct PolyBodyReport {
  std::vector<std::string> problems;
  bool ok() const { return problems.empty(); }
  std::string Text() const;
};

// Every face mesh edge-manifold and consistently ordered; every edge line a path of its
// face mesh's boundary edges (or of seam edges, inside the face, for an edge added with
// the inner qualifier) ending at the edge's two vertices; every volume's faces, each
// turned by its orientation (faces seen as inner skipped), a closed shell in which each
// side runs once each way; every vertex normal of a used mesh vertex of unit length.
PolyBodyReport CheckPolyBody(const QORPolyBody& body);

// The volume a polyhedral volume's faces enclose, each turned by its orientation
// (positive when the faces' triangles turn counterclockwise seen from outside).
double EnclosedVolume(const QORPolyVolume& volume);

// One report of the observer: the kind's letter ('v', 'e', 'f', 'V'), the new cell and
// its sources as (body, cell, data, value).
struct PolyReport {
  char kind;
  QORPolyCell* cell;
  struct Source {
    QORPolyBody* body;
    QORPolyCell* cell;
    void* data;
    int value;
  };
  std::vector<Source> sources;
  bool withIterator;
};

// Records every call of the polyhedral observer, with the sources each report walks.
class RecordingObserver : public QORPolyBodyNaryObserver {
 public:
  void VertexCreated(QORPolyVertex* v, QORPolyBodyOperandCellIterator* it) override { Add('v', v, it); }
  void BeginEdges() override { calls += 'E'; }
  void EdgeCreated(QORPolyEdge* e, QORPolyBodyOperandCellIterator* it) override { Add('e', e, it); }
  void BeginFaces() override { calls += 'F'; }
  void FaceCreated(QORPolyFace* f, QORPolyBodyOperandCellIterator* it) override { Add('f', f, it); }
  void BeginVolumes() override { calls += 'W'; }
  void VolumeCreated(QORPolyVolume* v, QORPolyBodyOperandCellIterator* it) override { Add('V', v, it); }

  std::vector<PolyReport> reports;
  std::string calls;  // every call in order: its letter

 private:
  void Add(char kind, QORPolyCell* cell, QORPolyBodyOperandCellIterator* it) {
    calls += kind;
    PolyReport r{kind, cell, {}, it != nullptr};
    if (it != nullptr) {
      for (it->Begin(); !it->IsDone(); it->Next()) {
        r.sources.push_back({it->GetOperandBody(), it->GetOperandCell(), it->GetOperandData(), it->GetOperandValue()});
      }
    }
    reports.push_back(r);
  }
};

}  // namespace kyt::test
