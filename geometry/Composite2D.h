#pragma once

#include "geometry/Geometry2D.h"

#include <cstddef>
#include <memory>
#include <vector>

// A figure made of an ordered list of owned figures; every figure operation is applied to each
// of them, first to last. Copies are deep.
class Composite2D : public Geometry2D {
public:
    Composite2D() = default;
    // Copies each child with its clone, in order.
    Composite2D(const Composite2D& other);
    Composite2D& operator=(const Composite2D&) = delete;
    // Deletes the children, last child first.
    ~Composite2D() override;

    // Appends a clone of the figure; the caller keeps its own.
    void add(const Geometry2D& figure);
    std::size_t getCount() const { return children.size(); }
    // The child at index, or null for a missing child read from an archive;
    // std::out_of_range "Composite2D::getChild - index out of range" past the end.
    const Geometry2D* getChild(std::size_t index) const;

    Composite2D* clone() const override;
    // Missing children are skipped.
    void draw(Image& image) const override;
    Composite2D& translate(const Vector2D& offset) override;
    Composite2D& rotate(const Point2D& centre, double angle) override;
    Composite2D& scale(const Point2D& centre, double factor) override;

    // Persistent form: "Geometry2D", then "Composite2D", the children in the serialization
    // library's collection form ("count", "item_version", one "item" per child), each a
    // polymorphic pointer to a figure (the library's null pointer for a missing child). The
    // figures a composite can hold (Point2D, Line2D, Composite2D) are registered with the
    // archive before the children.
    template <class Archive> void serialize(Archive& archive, unsigned version);

private:
    class Children;

    std::vector<std::unique_ptr<Geometry2D>> children;
};
