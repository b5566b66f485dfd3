#pragma once

#include "process/PointSource.h"
#include "process/Recording.h"

// The outermost stage: runs the chain below it and annotates the frame.
class Output : public PointSource {
public:
    Output();
    ~Output() override;

    const Process* getNext() const override { return &recording; }
    Process* getNext() override { return &recording; }
    Recording& getRecording() { return recording; }
    void setup() override;
    void process(Image& image) override;
    bool getPoint(Point2D& point) const override { return recording.getPoint(point); }
    void setPoint(const Point2D& point) override { recording.setPoint(point); }
    void reset() override { recording.reset(); }

    template <class Archive> void serialize(Archive& archive, unsigned version);

private:
    Recording recording;
};
