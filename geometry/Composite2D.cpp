/*
 * Applies a figure operation by walking a list of owning pointers, and takes figures in by clone,
 * so that two composites share no child. A null child can come in from an archive, so the walks
 * over the list test each pointer. Storage goes through a short-lived wrapper that borrows the
 * list: saving writes straight from it, while loading fills a separate list and swaps it in once
 * the last item has been read.
 */
#include "geometry/Composite2D.h"

#include "geometry/Line2D.h"
#include "geometry/Point2D.h"
#include "imaging/Serialization.h"

#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>
#include <boost/serialization/library_version_type.hpp>
#include <boost/serialization/split_member.hpp>

#include <stdexcept>
#include <utility>

// The children as the serialization library writes a standard collection of pointers, so that
// the stored form is that of a list of figure pointers. Loading reads one child at a time into
// owning pointers: a damaged count runs into the end of the archive instead of reserving room
// for it, and children read before a failure are deleted.
class Composite2D::Children {
public:
    using List = std::vector<std::unique_ptr<Geometry2D>>;

    // Keeps a reference, not a copy, so the wrapper must not outlive the composite's list.
    explicit Children(List& list) : list(list) {}

    // The order count, item version, items is the one load expects; change both together.
    template <class Archive> void save(Archive& archive, unsigned) const {
        const boost::serialization::collection_size_type count(list.size());
        archive << boost::serialization::make_nvp("count", count);
        const boost::serialization::item_version_type itemVersion(0);
        archive << boost::serialization::make_nvp("item_version", itemVersion);
        for (const std::unique_ptr<Geometry2D>& child : list) {
            const Geometry2D* item = child.get();
            archive << boost::serialization::make_nvp("item", item);
        }
    }

    template <class Archive> void load(Archive& archive, unsigned) {
        boost::serialization::collection_size_type count;
        archive >> boost::serialization::make_nvp("count", count);
        // Archives of library versions up to 3 carry no item version.
        boost::serialization::item_version_type itemVersion(0);
        // Version 3 gives 3 < 3, so nothing is read and the item version stays 0; from version 4
        // on it is taken from the archive.
        if (boost::serialization::library_version_type(3) < archive.get_library_version())
            archive >> boost::serialization::make_nvp("item_version", itemVersion);
        // The composite keeps its former children until the whole list has been read, so an
        // exception on the way leaves it unchanged.
        List loaded;
        for (std::size_t i = 0; i < count; ++i) {
            Geometry2D* item = nullptr;
            archive >> boost::serialization::make_nvp("item", item);
            // Ownership is taken before push_back, which can throw while growing the list.
            std::unique_ptr<Geometry2D> child(item);
            loaded.push_back(std::move(child));
        }
        // The former children end up in the local list and are deleted when it goes out of scope.
        list.swap(loaded);
    }

    BOOST_SERIALIZATION_SPLIT_MEMBER()

private:
    List& list;
};

Composite2D::Composite2D(const Composite2D& other) {
    // With the room reserved first, emplace_back has no need to reallocate, so it cannot fail
    // while the fresh clone is still a bare pointer.
    children.reserve(other.children.size());
    for (const std::unique_ptr<Geometry2D>& child : other.children)
        children.emplace_back(child ? child->clone() : nullptr);
}

// The standard leaves the order in which a vector destroys its elements open; popping from the
// back fixes it.
Composite2D::~Composite2D() {
    while (!children.empty())
        children.pop_back();
}

// The clone is complete before the list changes, so a composite can be added to itself: one with 2
// children gets a third, a composite holding copies of those 2.
void Composite2D::add(const Geometry2D& figure) {
    std::unique_ptr<Geometry2D> copy(figure.clone());
    children.push_back(std::move(copy));
}

const Geometry2D* Composite2D::getChild(std::size_t index) const {
    if (index >= children.size())
        throw std::out_of_range("Composite2D::getChild - index out of range");
    return children[index].get();
}

Composite2D* Composite2D::clone() const {
    return new Composite2D(*this);
}

void Composite2D::draw(Image& image) const {
    for (const std::unique_ptr<Geometry2D>& child : children)
        if (child)
            child->draw(image);
}

Composite2D& Composite2D::translate(const Vector2D& offset) {
    for (std::unique_ptr<Geometry2D>& child : children)
        if (child)
            child->translate(offset);
    return *this;
}

Composite2D& Composite2D::rotate(const Point2D& centre, double angle) {
    for (std::unique_ptr<Geometry2D>& child : children)
        if (child)
            child->rotate(centre, angle);
    return *this;
}

Composite2D& Composite2D::scale(const Point2D& centre, double factor) {
    for (std::unique_ptr<Geometry2D>& child : children)
        if (child)
            child->scale(centre, factor);
    return *this;
}

template <class Archive> void Composite2D::serialize(Archive& archive, unsigned) {
    // Registration numbers the classes in the order of these calls, so saving and loading must
    // make the same calls in the same order.
    archive.template register_type<Point2D>();
    archive.template register_type<Line2D>();
    archive.template register_type<Composite2D>();
    archive& boost::serialization::make_nvp("Geometry2D",
                                            boost::serialization::base_object<Geometry2D>(*this));
    Children list(children);
    archive& boost::serialization::make_nvp("Composite2D", list);
}

ODREL_SERIALIZE_INSTANCES(Composite2D);
