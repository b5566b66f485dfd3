#pragma once

#include "geometry/Point2D.h"
#include "process/PointSource.h"
#include "process/Preparation.h"

// The innermost point source: follows the user's point through the prepared frames.
class Tracking : public PointSource {
public:
    Tracking();
    ~Tracking() override;

    const Process* getNext() const override { return &preparation; }
    Process* getNext() override { return &preparation; }
    void setup() override;
    void process(Image& image) override;
    bool getPoint(Point2D& point) const override;
    void setPoint(const Point2D& point) override;
    void reset() override;

    template <class Archive> void serialize(Archive& archive, unsigned version);

private:
    Preparation preparation;
    Point2D point;
};
