#pragma once

#include "process/PointSource.h"

// Records the point of its data source in time-stamped series.
class Recording : public PointSource {
public:
    // dataSource is not owned and may be null.
    explicit Recording(PointSource* dataSource = nullptr);
    ~Recording() override;

    const Process* getNext() const override { return dataSource; }
    Process* getNext() override { return dataSource; }
    void setDataSource(PointSource* source) { dataSource = source; }
    void setup() override;
    void process(Image& image) override;
    // The newest Record of the series in progress.
    bool getPoint(Point2D& point) const override;
    // Closes the series in progress and starts a new one at point, then seeds the data source.
    void setPoint(const Point2D& point) override;
    void reset() override;

    // Records in the series in progress when it holds two or more, otherwise 0.
    unsigned getRecordCount() const;
    // The oldest Record of the series in progress.
    bool getFirstPoint(Point2D& point) const;

    template <class Archive> void serialize(Archive& archive, unsigned version);

private:
    PointSource* dataSource;
};
