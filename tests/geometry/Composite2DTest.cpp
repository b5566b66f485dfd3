/*
 * Exercises a composite figure through its effect on the children it holds: storing, copying,
 * drawing, transforming, destroying and archiving. Ownership and call order are checked with
 * figures that write to a shared log, so the tests clear the log after the set-up and then compare
 * what is left. Numeric results are checked with real points and lines, found again by index and
 * dynamic type. The archive tests share one sample: it is saved, its XML form inspected or edited
 * as text, and loaded back against the same expected values. Null children and a load that fails
 * part way are covered last.
 */
#include "geometry/Composite2D.h"
#include "geometry/Line2D.h"
#include "geometry/Point2D.h"
#include "imaging/Image.h"

#include "ArchiveTesting.h"
#include "PictureTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using archive_testing::Kind;

// A figure that notes what happens to it in a shared log: "draw 2", "translate 2",
// "destroy 2" (2 being its id). Copies share the log and the id.
class LoggedFigure : public Geometry2D {
public:
    // The log is held by address, so it must outlive each figure and each copy of one. The tests
    // declare the log first, so it is destroyed last.
    LoggedFigure(int id, std::vector<std::string>& log) : id(id), log(&log) {}
    LoggedFigure(const LoggedFigure&) = default;
    // Temporaries write an entry here too. Passing LoggedFigure(1, log) to add leaves a "destroy
    // 1" behind when the statement ends, which is why several tests clear the log after building.
    ~LoggedFigure() override { note("destroy"); }
    // The clone goes through the copy constructor, which logs nothing, so a copy shows up in the
    // log only once it is used or destroyed.
    LoggedFigure* clone() const override { return new LoggedFigure(*this); }
    void draw(Image&) const override { note("draw"); }
    LoggedFigure& translate(const Vector2D&) override {
        note("translate");
        return *this;
    }
    LoggedFigure& rotate(const Point2D&, double) override {
        note("rotate");
        return *this;
    }
    LoggedFigure& scale(const Point2D&, double) override {
        note("scale");
        return *this;
    }

private:
    // Can be const, as draw needs, because only the pointer is a member: the vector it points to
    // stays writable.
    void note(const char* what) const {
        log->push_back(std::string(what) + " " + std::to_string(id));
    }

    int id;
    std::vector<std::string>* log;
};

// The comparison yields 0 or 1, so the sum is the number of entries equal to the given one.
int countOf(const std::vector<std::string>& log, const std::string& entry) {
    int n = 0;
    for (const std::string& e : log)
        n += e == entry;
    return n;
}

// The child at this index must be a Point2D: a failed check is recorded but does not return, and
// the pointer is dereferenced next. The reference points at the composite's own child and ends
// with it.
const Point2D& pointAt(const Composite2D& composite, std::size_t index) {
    const Point2D* point = dynamic_cast<const Point2D*>(composite.getChild(index));
    EXPECT_NE(point, nullptr);
    return *point;
}

TEST(Composite2DTest, AddStoresACopyTheCallerKeepsItsOwn) {
    std::vector<std::string> log;
    LoggedFigure figure(1, log);
    {
        Composite2D composite;
        composite.add(figure);
        ASSERT_EQ(composite.getCount(), 1u);
        EXPECT_NE(composite.getChild(0), &figure);
    }
    // Exactly one entry means add made one copy and the composite deleted it at the end of the
    // block. The caller's figure is still alive here and logs its own end after this check.
    EXPECT_EQ(log, std::vector<std::string>{"destroy 1"});
}

TEST(Composite2DTest, DestructionDeletesEveryChildOnceLastFirst) {
    std::vector<std::string> log;
    {
        Composite2D composite;
        for (int id = 1; id <= 3; ++id)
            composite.add(LoggedFigure(id, log));
        // Drops the entries of the three temporaries, so that only what the composite deletes is
        // compared.
        log.clear();
    }
    EXPECT_EQ(log, (std::vector<std::string>{"destroy 3", "destroy 2", "destroy 1"}));
}

TEST(Composite2DTest, CopiesAreDeepAndEachDeletesItsOwnChildren) {
    std::vector<std::string> log;
    auto original = std::make_unique<Composite2D>();
    original->add(LoggedFigure(1, log));
    original->add(Point2D(1, 2));
    Composite2D nested;
    nested.add(LoggedFigure(2, log));
    original->add(nested);
    // The nested composite on the stack keeps its own figure 2 until the test ends, so it adds
    // nothing to the counts below.
    log.clear();

    Composite2D copy(*original);
    std::unique_ptr<Composite2D> cloned(original->clone());
    ASSERT_EQ(copy.getCount(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NE(copy.getChild(i), original->getChild(i));
        EXPECT_NE(cloned->getChild(i), original->getChild(i));
        EXPECT_NE(cloned->getChild(i), copy.getChild(i));
    }
    // Different addresses at the top level would not show that the nested composite's children
    // were copied as well, so the test goes one level down.
    const auto* nestedCopy = dynamic_cast<const Composite2D*>(copy.getChild(2));
    const auto* nestedOriginal = dynamic_cast<const Composite2D*>(original->getChild(2));
    ASSERT_TRUE(nestedCopy && nestedOriginal);
    EXPECT_NE(nestedCopy->getChild(0), nestedOriginal->getChild(0));

    // Moving the copy takes its point from x = 1 to x = 11. The original must still read 1, which
    // it would not if the two shared the child.
    copy.translate(Vector2D(10, 10));
    EXPECT_EQ(pointAt(*original, 1).getX(), 1);
    EXPECT_EQ(pointAt(copy, 1).getX(), 11);

    original.reset();
    // One of each after the first composite goes, two after the second. Figure 2 sits inside the
    // nested child, so its entry also shows that deletion reaches down. The stack copy is still
    // alive and must not have lost anything to either reset.
    EXPECT_EQ(countOf(log, "destroy 1"), 1);
    EXPECT_EQ(countOf(log, "destroy 2"), 1);
    cloned.reset();
    EXPECT_EQ(countOf(log, "destroy 1"), 2);
    EXPECT_EQ(countOf(log, "destroy 2"), 2);
}

TEST(Composite2DTest, OperationsReachEveryChildFirstToLast) {
    std::vector<std::string> log;
    Composite2D composite;
    composite.add(LoggedFigure(1, log));
    composite.add(LoggedFigure(2, log));
    log.clear();
    Image image(4, 4, 3, 0);
    composite.draw(image);
    // Each transform has to return the composite itself, not a child or a copy, for calls to be
    // chained.
    EXPECT_EQ(&composite.translate(Vector2D(1, 1)), &composite);
    EXPECT_EQ(&composite.rotate(Point2D(0, 0), 1.0), &composite);
    EXPECT_EQ(&composite.scale(Point2D(0, 0), 2.0), &composite);
    // The log holds names and ids but no arguments, so this proves order and reach only. The
    // values passed on are checked by the next test.
    EXPECT_EQ(log, (std::vector<std::string>{"draw 1", "draw 2", "translate 1", "translate 2",
                                             "rotate 1", "rotate 2", "scale 1", "scale 2"}));
}

TEST(Composite2DTest, TransformsMoveTheChildrenWithTheSameArguments) {
    Composite2D composite;
    composite.add(Point2D(10, 0));
    composite.add(Line2D(Point2D(0, 0), Point2D(0, 10)));
    // The point (10, 0) moves to (11, 2), is scaled about (1, 2) to (31, 2), and a quarter turn
    // about the same centre puts it at (1, 32). The line's start lands on the centre and stays
    // there; its end goes (0, 10), (1, 12), (1, 32), (-29, 2). The tolerance absorbs the rounding
    // of sine and cosine.
    composite.translate(Vector2D(1, 2)).scale(Point2D(1, 2), 3).rotate(Point2D(1, 2), M_PI / 2);
    EXPECT_NEAR(pointAt(composite, 0).getX(), 1, 1e-12);
    EXPECT_NEAR(pointAt(composite, 0).getY(), 32, 1e-12);
    const auto* line = dynamic_cast<const Line2D*>(composite.getChild(1));
    ASSERT_NE(line, nullptr);
    EXPECT_NEAR(line->endpoint(false).getX(), 1, 1e-12);
    EXPECT_NEAR(line->endpoint(false).getY(), 2, 1e-12);
    EXPECT_NEAR(line->endpoint(true).getX(), -29, 1e-12);
    EXPECT_NEAR(line->endpoint(true).getY(), 2, 1e-12);
}

TEST(Composite2DTest, EmptyCompositeDrawsNothingAndTransformsToItself) {
    Composite2D composite;
    Image image(8, 8, 3, 0);
    // Three different channel values, none of them 0, so that drawing black or swapping channels
    // would show in the comparison.
    image.get().setTo(cv::Scalar(7, 8, 9));
    const Image before(image);
    composite.draw(image);
    // The largest difference of any channel in any pixel; 0 means the picture is untouched.
    EXPECT_EQ(cv::norm(image.get(), before.get(), cv::NORM_INF), 0.0);
    EXPECT_EQ(&composite.translate(Vector2D(1, 1)), &composite);
    EXPECT_EQ(composite.getCount(), 0u);
}

TEST(Composite2DTest, DrawingDrawsEveryChild) {
    Composite2D composite;
    composite.add(Point2D(10, 10));
    composite.add(Point2D(30, 10));
    Image image = picture_testing::blackPicture(40, 20);
    composite.draw(image);
    // The matrix is indexed by row, then column, so (10, 30) is the point at x = 30, y = 10. The
    // pixel at column 20 lies between the two and must stay black.
    EXPECT_EQ(image.get().at<cv::Vec3b>(10, 10), cv::Vec3b(0, 255, 0));
    EXPECT_EQ(image.get().at<cv::Vec3b>(10, 30), cv::Vec3b(0, 255, 0));
    EXPECT_EQ(image.get().at<cv::Vec3b>(10, 20), cv::Vec3b(0, 0, 0));
}

TEST(Composite2DTest, GetChildPastTheEndIsARangeError) {
    Composite2D composite;
    composite.add(Point2D(1, 1));
    try {
        // With one child the valid index is 0, so 1 is the first index out of range.
        composite.getChild(1);
        FAIL() << "no exception";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "Composite2D::getChild - index out of range");
    }
}

// Child order and values are relied on by expectSample and by the XML test: point, line, composite
// holding one point, point. A change here has to be made there too.
Composite2D sampleComposite() {
    Composite2D composite;
    composite.add(Point2D(1.5, -2.25));
    composite.add(Line2D(Point2D(3, 4), Point2D(5, 6)));
    Composite2D nested;
    nested.add(Point2D(7, 8));
    composite.add(nested);
    composite.add(Point2D(9, 10));
    return composite;
}

// The name given here becomes the XML element, so a load of this text must ask for "Figure" as
// well.
std::string toXml(const Composite2D& composite) {
    return archive_testing::save(Kind::Xml, "Figure", composite);
}

TEST(Composite2DTest, PersistentFormIsABaseAndAListOfFigurePointers) {
    using archive_testing::childNames;
    const auto tree = archive_testing::parseXml(toXml(sampleComposite()));
    const auto& figure = tree.get_child("boost_serialization.Figure");
    EXPECT_EQ(childNames(figure), (std::vector<std::string>{"Geometry2D", "Composite2D"}));
    const auto& list = figure.get_child("Composite2D");
    // The count and item version come before the items, and the missing-child form below depends
    // on that order.
    EXPECT_EQ(childNames(list),
              (std::vector<std::string>{"count", "item_version", "item", "item", "item", "item"}));
    EXPECT_EQ(list.get<int>("count"), 4);
    const auto items = archive_testing::items(list);
    // Every child is a tracked pointer (it has an object id).
    for (const auto* item : items)
        EXPECT_TRUE(item->get_optional<std::string>("<xmlattr>.object_id")) << "item";
    // The elements inside an item tell its type: a point has "Point", a line "StartPoint" and
    // "EndPoint", a composite a list of its own.
    EXPECT_EQ(childNames(*items[0]), (std::vector<std::string>{"Geometry2D", "Point"}));
    EXPECT_EQ(childNames(*items[1]),
              (std::vector<std::string>{"Geometry2D", "StartPoint", "EndPoint"}));
    EXPECT_EQ(childNames(*items[2]), (std::vector<std::string>{"Geometry2D", "Composite2D"}));
    EXPECT_EQ(items[2]->get<int>("Composite2D.count"), 1);
    EXPECT_EQ(childNames(*items[3]), (std::vector<std::string>{"Geometry2D", "Point"}));
}

// An ASSERT leaves only this function, not the calling test, so calls placed after it in a test
// would still run.
void expectSample(const Composite2D& loaded) {
    ASSERT_EQ(loaded.getCount(), 4u);
    EXPECT_EQ(pointAt(loaded, 0).getX(), 1.5);
    EXPECT_EQ(pointAt(loaded, 0).getY(), -2.25);
    const auto* line = dynamic_cast<const Line2D*>(loaded.getChild(1));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->endpoint(false).getX(), 3);
    EXPECT_EQ(line->endpoint(true).getY(), 6);
    const auto* nested = dynamic_cast<const Composite2D*>(loaded.getChild(2));
    ASSERT_NE(nested, nullptr);
    ASSERT_EQ(nested->getCount(), 1u);
    EXPECT_EQ(pointAt(*nested, 0).getY(), 8);
    EXPECT_EQ(pointAt(loaded, 3).getX(), 9);
}

class Composite2DArchiveTest : public testing::TestWithParam<Kind> {};

TEST_P(Composite2DArchiveTest, RoundTripKeepsEveryChild) {
    Composite2D loaded;
    loaded.add(Point2D(100, 100)); // replaced by the load
    archive_testing::roundTrip(GetParam(), "Figure", sampleComposite(), loaded);
    expectSample(loaded);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Composite2DArchiveTest,
                         testing::ValuesIn(archive_testing::allKinds), archive_testing::kindName);

// The form of an empty composite with one null pointer written into its list.
std::string xmlWithOneMissingChild() {
    // Starts from the form with no children, where both markers have the value 0, then raises the
    // count to match the item added. The item goes straight after the version, where the list's
    // items begin. Class id -1 is how the archive library marks a null pointer.
    std::string xml = toXml(Composite2D());
    const std::string count = "<count>0</count>";
    const std::string version = "<item_version>0</item_version>";
    xml.replace(xml.find(count), count.size(), "<count>1</count>");
    xml.insert(xml.find(version) + version.size(), "<item class_id=\"-1\"></item>");
    return xml;
}

TEST(Composite2DTest, MissingChildIsKeptSkippedAndWrittenAsNull) {
    Composite2D loaded;
    archive_testing::load(Kind::Xml, xmlWithOneMissingChild(), "Figure", loaded);
    // The null takes up an index and is counted. Drawing and translating have to pass over it, and
    // the copy and its saved form must hold it still.
    ASSERT_EQ(loaded.getCount(), 1u);
    EXPECT_EQ(loaded.getChild(0), nullptr);
    Image image(4, 4, 3, 0);
    loaded.draw(image);
    loaded.translate(Vector2D(1, 1));
    const Composite2D copy(loaded);
    EXPECT_EQ(copy.getChild(0), nullptr);
    EXPECT_NE(toXml(copy).find("<item class_id=\"-1\"></item>"), std::string::npos);
}

// A damaged count must fail at the end of the archive, not reserve room for it.
TEST(Composite2DTest, DamagedCountFailsWithoutLoadingAnything) {
    std::string xml = toXml(sampleComposite());
    const std::string count = "<count>4</count>";
    // The first match is the outer list's count, as that list comes before its children; the
    // nested composite's own count is 1.
    xml.replace(xml.find(count), count.size(), "<count>4000000000000</count>");
    Composite2D loaded;
    loaded.add(Point2D(1, 1));
    EXPECT_ANY_THROW(archive_testing::load(Kind::Xml, xml, "Figure", loaded));
    // The earlier child is still in place although four good items came before the failure, so the
    // children are replaced only after the whole list has been read.
    ASSERT_EQ(loaded.getCount(), 1u);
    EXPECT_EQ(pointAt(loaded, 0).getX(), 1);
}

} // namespace
