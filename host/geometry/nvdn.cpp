// The container format, and the deep copy of a body that goes through the same fields.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "host/geometry/geometry.h"

namespace {

// Writes fields as text tokens, objects by their number in `numbers`.
class Writer : public QORArchive {
 public:
  // The map is held by reference and must outlive the writer.
  explicit Writer(const std::unordered_map<const QORObject*, int>& numbers) : numbers_(numbers) {}
  bool IsLoading() const override { return false; }
  // The argument is a mutable reference because one Serialize serves both directions; writing
  // leaves the value as it was.
  void Int(int& value) override { Token(std::to_string(value)); }
  void Double(double& value) override {
    char text[40];
    // 17 significant digits are enough for a double to read back to the same value; 0.1 is written
    // as 0.10000000000000001.
    std::snprintf(text, sizeof text, "%.17g", value);
    Token(text);
  }
  void Object(QORObject*& object) override {
    if (object == nullptr) {
      Token("0");
      return;
    }
    const auto found = numbers_.find(object);
    // An object may only point at objects that are written along with it, since a reference is
    // stored as a number in that list. Save turns this exception into status -1.
    if (found == numbers_.end()) throw QORGeometryError("object refers outside what is written");
    Token(std::to_string(found->second));
  }
  void Count(int& count) override { Int(count); }
  void EndLine() {
    text_ += '\n';
    first_ = true;
  }
  std::string& Text() { return text_; }

 private:
  // Puts a space between tokens but none at the start of a line; EndLine sets first_ again for the
  // next object.
  void Token(const std::string& token) {
    if (!first_) text_ += ' ';
    text_ += token;
    first_ = false;
  }
  const std::unordered_map<const QORObject*, int>& numbers_;
  std::string text_;
  bool first_ = true;
};

// Lists the objects that fields point at.
class Collector : public QORArchive {
 public:
  bool IsLoading() const override { return false; }
  void Int(int&) override {}
  void Double(double&) override {}
  void Count(int&) override {}
  void Object(QORObject*& object) override {
    // The set lets each object into the list once, so shared objects are not repeated and objects
    // that refer to each other do not keep the walk going forever.
    if (object != nullptr && seen_.insert(object).second) order_.push_back(object);
  }
  std::vector<QORObject*>& Order() { return order_; }

 private:
  std::unordered_set<const QORObject*> seen_;
  std::vector<QORObject*> order_;
};

// Reads tokens back; objects are resolved among `objects`.
class Reader : public QORArchive {
 public:
  // The tokens are held by reference and must outlive the reader.
  Reader(const std::vector<std::string>& tokens, std::size_t position) : tokens_(tokens), position_(position) {}
  bool IsLoading() const override { return true; }
  void Int(int& value) override {
    const std::string& t = Next();
    // strtol reports overflow only through errno and does not clear it on success, so an old error
    // must be wiped first. The test on end refuses trailing characters such as "12x", and the
    // range test matters where long is wider than int.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(t.c_str(), &end, 10);
    if (end == t.c_str() || *end != '\0' || errno != 0 || v < std::numeric_limits<int>::min() ||
        v > std::numeric_limits<int>::max()) {
      throw QORGeometryError("container holds a bad integer: " + t);
    }
    value = static_cast<int>(v);
  }
  void Double(double& value) override {
    const std::string& t = Next();
    char* end = nullptr;
    value = std::strtod(t.c_str(), &end);
    if (end == t.c_str() || *end != '\0') throw QORGeometryError("container holds a bad number: " + t);
  }
  void Object(QORObject*& object) override {
    int n = 0;
    Int(n);
    // Numbers run from 1 to the size of the list, and 0 means null: with 8 objects, 8 gives
    // objects[7] and 9 throws. The list must therefore be filled before any fields are read.
    if (n < 0 || n > static_cast<int>(objects.size())) throw QORGeometryError("container refers to no object");
    object = n == 0 ? nullptr : objects[static_cast<std::size_t>(n - 1)];
  }
  void Count(int& count) override {
    Int(count);
    // Bounds a count by the tokens still unread, so a damaged file cannot ask for a huge
    // allocation: with 5 tokens left, a count of 6 throws. position_ never passes the size, so the
    // subtraction cannot wrap.
    if (count < 0 || static_cast<std::size_t>(count) > tokens_.size() - position_) {
      throw QORGeometryError("container count beyond its end");
    }
  }
  const std::string& Next() {
    if (position_ >= tokens_.size()) throw QORGeometryError("container is truncated");
    return tokens_[position_++];
  }
  void Expect(const char* word) {
    if (Next() != word) throw QORGeometryError(std::string("container format error: expected ") + word);
  }
  bool AtEnd() const { return position_ == tokens_.size(); }

  // Filled by ReadObjects in file order; it does not own the objects.
  std::vector<QORObject*> objects;

 private:
  const std::vector<std::string>& tokens_;
  std::size_t position_;
};

// Gives an empty object whose fields Serialize fills later. A type that is to be saved or copied
// needs a case here, because QORCopyBody also goes through this function.
std::unique_ptr<QORObject> NewObject(unsigned code) {
  switch (code) {
    case QORTypeVertex:
      return std::make_unique<QORVertex>();
    case QORTypeEdge:
      return std::make_unique<QOREdge>();
    case QORTypeFace:
      return std::make_unique<QORFace>();
    case QORTypeVolume:
      return std::make_unique<QORVolume>();
    case QORTypeBody:
      return std::make_unique<QORBody>();
    case QORTypeDomain:
      return std::make_unique<QORDomain>();
    case QORTypePlane:
      return std::make_unique<QORPlane>();
    case QORTypeLine:
      return std::make_unique<QORLine>();
    case QORTypePCurve:
      return std::make_unique<QORPCurve>();
    case QORTypeCartesianPoint:
      return std::make_unique<QORCartesianPoint>();
    case QORTypeMacroPoint:
      return std::make_unique<QORMacroPoint>();
    case QORTypePointOnSurface:
      return std::make_unique<QORPointOnSurface>();
    case QORTypePointOnCurve:
      return std::make_unique<QORPointOnCurve>();
    case QORTypePolySurfaceCarrier:
      return std::make_unique<QORPolySurfaceCarrier>();
    case QORTypePolyCurve:
      return std::make_unique<QORPolyCurve>();
    case QORTypePolylineCurve:
      return std::make_unique<QORPolylineCurve>();
    case QORTypePolyPointOnFace:
      return std::make_unique<QORPolyPointOnFace>();
    case QORTypeCylinder:
      return std::make_unique<QORCylinder>();
    case QORTypeSphere:
      return std::make_unique<QORSphere>();
    case QORTypeCircle:
      return std::make_unique<QORCircle>();
    case QORTypeCirclePCurve:
      return std::make_unique<QORCirclePCurve>();
    default:
      throw QORGeometryError("container holds an object of unknown type " + std::to_string(code));
  }
}

// "Objects <n>", n lines of code and tag, "Fields", the fields of each object on a line.
std::string WriteObjects(const std::vector<QORObject*>& objects) {
  std::unordered_map<const QORObject*, int> numbers;
  // Numbering starts at 1 because 0 stands for a null reference.
  for (std::size_t i = 0; i < objects.size(); ++i) numbers.emplace(objects[i], static_cast<int>(i + 1));
  Writer w(numbers);
  // A reference to the writer's own buffer: the header lines appended here and the fields written
  // through w end up in one string.
  std::string& text = w.Text();
  text += "Objects " + std::to_string(objects.size()) + "\n";
  for (const QORObject* o : objects)
    text += std::to_string(o->GetTypeCode()) + " " + std::to_string(o->GetPersistentTag()) + "\n";
  text += "Fields\n";
  for (QORObject* o : objects) {
    o->Serialize(w);
    w.EndLine();
  }
  // The explicit move is needed because text is a reference; a plain return would copy the whole
  // string.
  return std::move(text);
}

// Owns its object until a factory takes it, so an exception part way through reading frees
// everything made so far.
struct ReadObject {
  std::unique_ptr<QORObject> object;
  unsigned tag = 0;
};

// The counterpart of WriteObjects: objects made with their tags and fields, not yet in a
// factory.
std::vector<ReadObject> ReadObjects(Reader& r) {
  r.Expect("Objects");
  int n = 0;
  r.Count(n);
  std::vector<ReadObject> read;
  read.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    // Codes and tags are unsigned 32-bit values written in decimal.
    const std::string& codeText = r.Next();
    const std::string& tagText = r.Next();
    char* end = nullptr;
    errno = 0;
    const unsigned long c = std::strtoul(codeText.c_str(), &end, 10);
    if (end == codeText.c_str() || *end != '\0' || errno != 0)
      throw QORGeometryError("container holds a bad type code");
    const unsigned long t = std::strtoul(tagText.c_str(), &end, 10);
    if (end == tagText.c_str() || *end != '\0' || errno != 0 || t > std::numeric_limits<unsigned>::max()) {
      throw QORGeometryError("container holds a bad tag");
    }
    read.push_back({NewObject(static_cast<unsigned>(c)), static_cast<unsigned>(t)});
    // The raw pointer stays valid when the unique_ptr is moved, first within the vector and later
    // into a factory.
    r.objects.push_back(read.back().object.get());
  }
  r.Expect("Fields");
  // A second pass, once every object exists: fields may point forward or in a circle, as when
  // object 1 names object 5.
  for (ReadObject& o : read) o.object->Serialize(r);
  return read;
}

// Splits at any whitespace, so the line breaks in the format are for people and the reader does
// not depend on them.
std::vector<std::string> Tokens(const std::string& text) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    const std::size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) tokens.push_back(text.substr(start, i - start));
  }
  return tokens;
}

}  // namespace

int QORVDNDebug::Save(const QORGeoFactory* container, const char* fileName, int, int) {
  if (container == nullptr || fileName == nullptr) return -1;
  std::vector<QORObject*> objects;
  // Walks in adoption order, which becomes the order of the object numbers in the file.
  for (QORObject* o = container->Next(nullptr, 1); o != nullptr; o = container->Next(o, 1)) objects.push_back(o);
  std::string text;
  try {
    char tolerance[40];
    std::snprintf(tolerance, sizeof tolerance, "%.17g", container->GetTolerance());
    // The whole text is built before the file is opened, so a failure to serialize leaves an
    // existing file untouched.
    text = "NVDN container " + std::to_string(QORNvdnFormatVersion) + "\nTolerance " + tolerance + "\n" +
           WriteObjects(objects) + "End\n";
  } catch (const QORGeometryError&) {
    return -1;
  }
  std::FILE* f = std::fopen(fileName, "wb");
  if (f == nullptr) return -2;
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose comes first in the test so that the file is closed even after a short write. It also
  // flushes, so a full disk may show up only here.
  if (std::fclose(f) != 0 || !written) {
    std::remove(fileName);
    return -2;
  }
  return 0;
}

QORGeoFactory* QORLoadVDNContainer(std::istream& stream) {
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  if (stream.bad()) throw QORGeometryError("container stream cannot be read");
  const std::vector<std::string> tokens = Tokens(text);
  Reader r(tokens, 0);
  r.Expect("NVDN");
  r.Expect("container");
  int version = 0;
  r.Int(version);
  if (version > QORNvdnFormatVersion) {
    throw QORGeometryError("container format version " + std::to_string(version) + " is newer than this reader's " +
                           std::to_string(QORNvdnFormatVersion));
  }
  if (version < 1) throw QORGeometryError("container format version " + std::to_string(version) + " is not known");
  r.Expect("Tolerance");
  double tolerance = 0.0;
  r.Double(tolerance);
  if (!(tolerance > 0.0)) throw QORGeometryError("container tolerance is not positive");
  std::vector<ReadObject> read = ReadObjects(r);
  r.Expect("End");
  if (!r.AtEnd()) throw QORGeometryError("container has data after its end");
  // Created only after the text has been read through to its end, so none of the format errors
  // above leaves a container to clean up.
  QORGeoFactory* factory = QORCreateVDNContainer(tolerance);
  if (factory == nullptr) throw QORGeometryError("cannot create a container");
  // Handing the objects over in file order makes Next list them as the saved container did.
  for (ReadObject& o : read) factory->Adopt(std::move(o.object), o.tag);
  return factory;
}

// Copies by writing the reached objects to text and reading them back, so the copy shares no
// pointers with the source and a field left out of Serialize would be lost here as well.
QORBody* QORCopyBody(const QORBody& body, QORGeoFactory& target) {
  // Everything the body reaches, the body first.
  Collector collector;
  QORObject* root = const_cast<QORBody*>(&body);
  // Seeds the list with the body, which makes it object 1. Object takes a reference to a pointer,
  // hence the named variable.
  collector.Object(root);
  // The list grows while it is walked, as each Serialize appends the objects it newly meets. An
  // index and a fresh size on every turn are needed, since growth would invalidate iterators.
  for (std::size_t i = 0; i < collector.Order().size(); ++i) collector.Order()[i]->Serialize(collector);
  const std::vector<std::string> tokens = Tokens(WriteObjects(collector.Order()));
  Reader r(tokens, 0);
  std::vector<ReadObject> read = ReadObjects(r);
  // The cast holds because the body was listed first. The pointer is taken before the loop below
  // moves ownership away.
  auto* copy = static_cast<QORBody*>(read.front().object.get());
  // The target is first touched here, so an error while collecting, writing or reading leaves it
  // unchanged.
  for (ReadObject& o : read) target.Adopt(std::move(o.object), o.tag);
  return copy;
}
