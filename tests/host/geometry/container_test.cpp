// Factories: reference counting, object iteration, the container file's round trip and
// its refusals, and the datumiser's deep copy.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "geometry_fixture.hpp"
#include "host/geometry/builders.h"
#include "support/message_capture.hpp"

namespace kyt::test {
namespace {

// Exercises the lifetime of geometry factories and the three ways bodies get into them: builders,
// loading a container file, and the datumiser's copy. Bodies are found by walking a factory's
// objects with Next, which starts at nullptr and ends at nullptr. Copies are judged by their tags,
// their summaries and their evaluations, and by which factory owns them. Bodies belong to their
// factory, so a factory has to stay open while its bodies are compared. The last test covers the
// reference count of configurations and the process-wide level that new ones take.
std::vector<QORBody*> BodiesOf(const QORGeoFactory& factory) {
  std::vector<QORBody*> bodies;
  for (QORObject* o = factory.Next(nullptr, 1); o != nullptr; o = factory.Next(o, 1)) {
    if (o->IsA(0x8000004)) bodies.push_back(dynamic_cast<QORBody*>(o));
  }
  return bodies;
}

// Returns the bytes of the saved file, so two saves can be compared as strings. It uses EXPECT
// because the fatal ASSERT macros can't be used in a function that returns a value.
std::string Saved(const QORGeoFactory& factory, const std::string& path) {
  EXPECT_EQ(QORVDNDebug::Save(&factory, path.c_str(), 1, 999), 0);
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The caller would own the factory returned; the broken texts below are expected to throw before
// there is one.
QORGeoFactory* Load(const std::string& text) {
  std::istringstream in(text);
  return QORLoadVDNContainer(in);
}

TEST(GeometryContainerTest, ASavedFactoryLoadsBackWithTagsTopologyAndEvaluations) {
  ScratchDirectory dir("geometry_container");
  QORGeoFactory* source = QORCreateVDNContainer(0.001);
  const std::vector<QORBody*> bodies = AllBuilderBodies(*source);
  const std::string text = Saved(*source, dir.Prefix("all.NVDN"));
  EXPECT_EQ(text.substr(0, text.find('\n')), "NVDN container 1");

  std::ifstream in(dir.Prefix("all.NVDN"), std::ios::binary);
  QORGeoFactory* loaded = QORLoadVDNContainer(in);
  EXPECT_EQ(loaded->GetRefCount(), 1);
  EXPECT_EQ(loaded->GetTolerance(), 0.001);
  // Counts all objects, not only bodies, so geometry lost or duplicated by the round trip shows
  // here.
  EXPECT_EQ(loaded->GetNbObjects(), source->GetNbObjects());
  const std::vector<QORBody*> back = BodiesOf(*loaded);
  ASSERT_EQ(back.size(), bodies.size());
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back[i]->GetPersistentTag(), bodies[i]->GetPersistentTag());
    EXPECT_EQ(back[i]->GetFactory(), loaded);
    EXPECT_EQ(Summarise(*back[i]), Summarise(*bodies[i]));
    EXPECT_EQ(Evaluations(*back[i]), Evaluations(*bodies[i]));  // exactly: the format keeps every bit
  }
  // Saving the loaded factory again gives the same file.
  EXPECT_EQ(Saved(*loaded, dir.Prefix("again.NVDN")), text);

  // Walking the objects: from none to none, and nothing after a stranger.
  int n = 0;
  for (QORObject* o = loaded->Next(nullptr, 1); o != nullptr; o = loaded->Next(o, 1)) ++n;
  EXPECT_EQ(n, loaded->GetNbObjects());
  // The body belongs to the source factory, so the loaded one has no successor for it.
  EXPECT_EQ(loaded->Next(bodies[0], 1), nullptr);

  loaded->AddRef();
  EXPECT_EQ(loaded->GetRefCount(), 2);
  loaded->Release();
  EXPECT_EQ(loaded->GetRefCount(), 1);
  loaded->Release();  // deletes it, with its objects (the sanitizer build checks)
  // The source is closed only now because its bodies were compared and passed to Next above.
  QORCloseVDNContainer(source);
  QORCloseVDNContainer(nullptr);
}

TEST(GeometryContainerTest, BrokenFilesFailWithTheModelersError) {
  ScratchDirectory dir("geometry_container");
  QORGeoFactory factory;
  AllBuilderBodies(factory);
  const std::string text = Saved(factory, dir.Prefix("all.NVDN"));
  const std::string fields = "Fields\n";
  // The position splits the text into object list and fields, so the cuts below land inside a
  // chosen part: half of it falls in the object list, and halfway from it to the end falls in the
  // fields.
  const std::size_t fieldsAt = text.find(fields);
  // In the hand-written rows 134217732 is 0x8000004, the type BodiesOf looks for. The row with
  // fields "1 9" lists one reference, to object 9 where only one object exists. The count of
  // 2000000000 must end in the same exception type as the others, not in a failed allocation.
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"header only", text.substr(0, text.find('\n') + 1)},
      {"cut in the object list", text.substr(0, fieldsAt / 2)},
      {"cut in the fields", text.substr(0, fieldsAt + (text.size() - fieldsAt) / 2)},
      {"without its end", text.substr(0, text.size() - 4)},
      {"newer version", "NVDN container 2" + text.substr(text.find('\n'))},
      {"another file", "MeshVersionFormatted 2\nDimension 3\nEnd\n"},
      {"data after the end", text + "1\n"},
      {"a reference past the objects", "NVDN container 1\nTolerance 0.001\nObjects 1\n134217732 1\nFields\n1 9\nEnd\n"},
      {"a reference of the wrong type",
       "NVDN container 1\nTolerance 0.001\nObjects 2\n134217732 1\n134217732 2\nFields\n1 2\n0\nEnd\n"},
      {"an unknown type", "NVDN container 1\nTolerance 0.001\nObjects 1\n77 1\nFields\n\nEnd\n"},
      {"a huge count", "NVDN container 1\nTolerance 0.001\nObjects 1\n134217732 1\nFields\n2000000000\nEnd\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(Load(c.text), QORGeometryError);
  }
  try {
    // Index 5 is the "newer version" row, so a row inserted above it shifts this number. The loop
    // has already shown that the text throws; only the message is checked here.
    Load(cases[5].text);
  } catch (const QORGeometryError& e) {
    EXPECT_STREQ(e.what(), "container format version 2 is newer than this reader's 1");
  }
  // Nothing to write to, nothing to save.
  EXPECT_EQ(QORVDNDebug::Save(&factory, dir.Prefix("missing/x.NVDN").c_str(), 1, 999), -2);
  EXPECT_EQ(QORVDNDebug::Save(nullptr, dir.Prefix("x.NVDN").c_str(), 1, 999), -1);
}

TEST(GeometryContainerTest, TheDatumiserCopiesDeeplyIntoTheContainer) {
  QORGeoFactory models;
  const std::vector<QORBody*> bodies = AllBuilderBodies(models);
  QORGeoFactory* container = QORCreateVDNContainer(0.001);
  QORSoftwareConfiguration* configuration = QORSoftwareConfiguration::New();
  for (QORBody* body : bodies) {
    QORTopData data(configuration);
    QORPGMBodyDatumiser* d = QORPGMCreateBodyDatumiser(container, body, &data, 0);
    // There is no result before Run; the copy is made there and not at creation.
    EXPECT_EQ(d->GetResult(), nullptr);
    d->SetTransformation(QORTransformation::Identity());
    d->Run();
    // The result is fetched before the datumiser is released. The copy is owned by the container
    // and so outlives it.
    auto* copy = dynamic_cast<QORBody*>(d->GetResult());
    d->Release();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, body);
    EXPECT_EQ(copy->GetFactory(), container);
    EXPECT_EQ(copy->GetPersistentTag(), body->GetPersistentTag());
    EXPECT_EQ(Summarise(*copy), Summarise(*body));
    EXPECT_EQ(Evaluations(*copy), Evaluations(*body));
  }
  // Every object of the container is the container's own: nothing points back into the
  // models' factory.
  const int copied = container->GetNbObjects();
  // Equal totals show that each shared object was copied once and that nothing extra was left in
  // the container.
  EXPECT_EQ(copied, models.GetNbObjects());
  for (QORObject* o = container->Next(nullptr, 1); o != nullptr; o = container->Next(o, 1)) {
    EXPECT_EQ(o->GetFactory(), container);
    if (auto* f = dynamic_cast<QORFace*>(o)) {
      // GetGeometry needs a variable for the orientation it reports; only the owner of the surface
      // matters here.
      short os = 0;
      EXPECT_EQ(f->GetGeometry(os)->GetFactory(), container);
      for (const QOROrientedCell& c : f->GetBoundingCells()) EXPECT_EQ(c.cell->GetFactory(), container);
    }
  }

  // The landed rules: a transformation is required and must be the identity; no journal.
  QORTopData data(configuration);
  QORPGMBodyDatumiser* d = QORPGMCreateBodyDatumiser(container, bodies[0], &data, 0);
  // No transformation has been set yet. The same datumiser is then given one that differs from the
  // identity in a single entry and must refuse again.
  EXPECT_THROW(d->Run(), QORGeometryError);
  QORTransformation moved;
  moved.m[0][3] = 1.0;
  d->SetTransformation(moved);
  EXPECT_THROW(d->Run(), QORGeometryError);
  d->Release();
  // Refused runs must leave no partial copy behind in the container.
  EXPECT_EQ(container->GetNbObjects(), copied);
  // These four are refused at creation already, so there is no datumiser to release.
  EXPECT_THROW(QORPGMCreateBodyDatumiser(container, bodies[0], &data, 1), QORGeometryError);
  EXPECT_THROW(QORPGMCreateBodyDatumiser(nullptr, bodies[0], &data, 0), QORGeometryError);
  EXPECT_THROW(QORPGMCreateBodyDatumiser(container, nullptr, &data, 0), QORGeometryError);
  EXPECT_THROW(QORPGMCreateBodyDatumiser(container, bodies[0], nullptr, 0), QORGeometryError);
  // Drops only the test's own reference: data holds another and lives until the end of the test.
  configuration->Release();
  QORCloseVDNContainer(container);
  EXPECT_EQ(QORCreateVDNContainer(0.0), nullptr);
}

// Two factories whose address order the test fixes: elements of one array.
TEST(GeometryContainerTest, FactoriesBuiltInPlaceKeepTheirAddressesAndOwnership) {
  QORGeoFactory pair[2];
  const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
  // The box in the factory with the higher address is built first, so address order and building
  // order are opposed.
  QORBody* later = QORGeoBuilders::MakeBox(pair[1], lo, hi);
  QORBody* earlier = QORGeoBuilders::MakeBox(pair[0], lo, hi);
  EXPECT_EQ(later->GetFactory(), &pair[1]);
  EXPECT_EQ(earlier->GetFactory(), &pair[0]);
  EXPECT_LT(earlier->GetFactory(), later->GetFactory());
  // Both factories number their own objects: equal tags in each.
  EXPECT_EQ(earlier->GetPersistentTag(), later->GetPersistentTag());
  pair[0].Release();  // never deletes a factory built in place
  EXPECT_EQ(pair[0].GetRefCount(), 0);
  // The count is 0 but the factory and its body are still there; both last until the array goes
  // out of scope.
  EXPECT_EQ(BodiesOf(pair[0]).size(), 1u);
}

TEST(GeometryConfigurationTest, LevelsRiseAndReferencesAreCounted) {
  const short levels[] = {QORVDNVersionLevel_QORMshKYT_LevelA, QORVDNVersionLevel_QORMshKYT_LevelB,
                          QORVDNVersionLevel_PolyCavityExtract_InternalGapSizeReady_V1,
                          QORVDNVersionLevel_QORMshKYT_LevelC, QORVDNVersionLevel_QORMshKYT_LevelD};
  // Callers can compare levels with < only while the constants keep this order.
  for (std::size_t i = 1; i < std::size(levels); ++i) EXPECT_LT(levels[i - 1], levels[i]);

  QORSoftwareConfiguration* c = QORSoftwareConfiguration::New(QORVDNVersionLevel_QORMshKYT_LevelB);
  EXPECT_EQ(c->GetRefCount(), 1);
  c->AddRef();  // the first virtual operation
  EXPECT_EQ(c->GetRefCount(), 2);
  {
    QORTopData data(c);  // holds one more while it lives
    EXPECT_EQ(c->GetRefCount(), 3);
  }
  EXPECT_EQ(c->GetRefCount(), 2);
  // Release deletes only at a count of 0; GCC's optimiser cannot see that here.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
  c->Release();
  EXPECT_EQ(c->GetRefCount(), 1);
  // The configuration is still valid here because the release above left one reference; the
  // release below gives up the last.
  EXPECT_EQ(GetVDNLevel(c, "QORMshKYT::Init"), QORVDNVersionLevel_QORMshKYT_LevelB);
  // Without a configuration the level is 0.
  EXPECT_EQ(GetVDNLevel(nullptr, "QORMshKYT::Init"), 0);
  c->Release();
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif

  EXPECT_EQ(GetWQBVDNLevel(), QORVDNVersionLevel_QORMshKYT_LevelD);
  // Changes the level for the whole process: a configuration made without an argument takes it
  // from here.
  SetWQBVDNLevel(QORVDNVersionLevel_QORMshKYT_LevelC);
  EXPECT_EQ(GetWQBVDNLevel(), QORVDNVersionLevel_QORMshKYT_LevelC);
  QORSoftwareConfiguration* running = QORSoftwareConfiguration::New();
  EXPECT_EQ(running->GetLevel(), QORVDNVersionLevel_QORMshKYT_LevelC);
  running->Release();
  // Puts back the level that the check above expects at the start, so later tests and repeated
  // runs in this process see it unchanged.
  SetWQBVDNLevel(QORVDNVersionLevel_QORMshKYT_LevelD);
}

}  // namespace
}  // namespace kyt::test
