#pragma once

#include "geometry/Scale2D.h"
#include "imaging/Image.h"
#include "process/MeasureDrawing.h"
#include "process/PointSource.h"
#include "process/Setting.h"
#include "process/Trail.h"
#include "process/records/Recording.h"

#include <boost/serialization/version.hpp>

#include <cstddef>
#include <string>
#include <vector>

class Analysis;
class Calibration;
class LengthScale;

// The outermost stage: runs the chain below it (its Recording, which asks the data source for
// the points) and then annotates the frame: it draws each followed point of this frame (green;
// red where it was last seen once the data source has lost it), the trail of its last positions
// (green, broken where the point was lost; it starts again at every pick of the point), with
// several points each point's name beside it, each measure of the analysis it is given with its
// value (setAnalysis), and the scale bar, and writes to the message log a "Message" with the frame
// size whenever that changes and an "Offset" of the newest Record from the start of the series
// whenever a frame added a Record. A one-channel frame that gets a drawing is made a colour frame
// first, so that the drawing keeps its colour. The offsets are measured with the scale the program
// sets (setLengthScale). With a calibration whose world frame is not the picture's
// (setCalibration), the world's x and y axes are drawn from its origin, labelled with the unit;
// with a calibration that measures in the world, the scale bar is as long as a round number of
// world units there.
class Output : public PointSource {
public:
    // The stage's settings, each described once.
    struct Settings {
        static constexpr Setting drawPoint{
            Setting::Kind::Switch, "Output", "DrawPoint", 1,       0, 1, nullptr,
            "Draw Tracking Point", nullptr,  nullptr,     nullptr, 1, 1};
        static constexpr Setting drawScale{
            Setting::Kind::Switch, "Output", "DrawScale", 0,       0, 1, nullptr,
            "Draw Scale",          nullptr,  nullptr,     nullptr, 1, 1};
        static constexpr Setting traceEnabled{
            Setting::Kind::Switch, "Output", "TraceEnabled", 1,       0, 1, nullptr,
            "Textual Output",      nullptr,  nullptr,        nullptr, 1, 1};
        static constexpr Setting trailLength{
            Setting::Kind::Count,
            "Output",
            "TrailLength",
            Trail::defaultLength,
            0,
            Trail::maxLength,
            "Trail - Length out of range",
            "Trail Length",
            "0 to 10000 positions of the followed point drawn as a line behind it; 0 draws none",
            "[positions]",
            "0 to 10000 positions; 0 draws no trail",
            1,
            1};
        static constexpr const Setting* all[] = {&drawPoint, &drawScale, &traceEnabled,
                                                 &trailLength};
    };

    Output();
    ~Output() override;

    const Process* getNext() const override { return &recording; }
    Process* getNext() override { return &recording; }
    Recording& getRecording() { return recording; }
    // Runs the chain, then annotates a frame that holds pixel data. Throws std::runtime_error
    // "Output - Invalid angle" for a scale angle of 90 degrees or more (or not a number) when an
    // offset is due, std::logic_error "Output - No scale" when an offset is due and no scale is
    // set, and whatever the scale's conversion throws.
    void process(Image& image) override;
    bool getPoint(Point2D& point) const override { return recording.getPoint(point); }
    void setPoint(const Point2D& point) override;
    void getPoints(std::vector<FollowedPoint>& points) const override {
        recording.getPoints(points);
    }
    unsigned addPoint(const Point2D& point) override;
    void removePoint(unsigned number) override;
    void movePoint(unsigned number, const Point2D& point) override;
    void reset() override;
    // Ends the recording's series (Recording::endSeries) and empties the trail: after a jump in
    // a video the positions before it are no path over the new frame.
    void endSeries();
    // A jump in the frames of a video (Recording::seekSeries): the series stays, and the frame
    // processed next draws the points of its own Record with their trail of the Records before.
    void seekSeries();
    // The scale the "Offset" items are measured with: its angle and its conversion of pixels
    // to length units. Not owned; it must outlive its use here. Null (the default) for none.
    void setLengthScale(const LengthScale* scale) { lengthScale = scale; }
    // The measures drawn over every frame with their values (MeasureDrawing): a distance in the
    // scale's length unit, a strain against the distance in the series' first Record (or its
    // gauge length) in the analysis' unit, an angle in degrees, continued across +-180 degrees
    // along the series. With a calibration that measures in the world (RecordColumns::hasWorld)
    // the values are the CSV's: taken from the points' world positions
    // (Measure::worldPositionsOf), a distance in the world's unit, an angle in the frame's sense.
    // Not owned; it must outlive its use here. Null (the default) for none. With measures to
    // draw and no scale set, process() throws "Output - No scale".
    void setAnalysis(const Analysis* measures) { analysis = measures; }
    // The calibration the world axes and the scale bar are drawn with (see the class comment).
    // Not owned; it must outlive its use here. Null (the default) for none: the picture's own
    // frame, no axes, the plain scale bar.
    void setCalibration(const Calibration* world) { calibration = world; }
    // The value of the analysis' measure at index on the frame processed last, in the unit it is
    // drawn in; NaN when the measure was not measured (a point missing, no such measure).
    double getMeasureValue(std::size_t index) const;
    // The text drawn beside that measure on the frame processed last; empty for no such measure.
    const std::string& getMeasureText(std::size_t index) const;

    // Draw the followed point and its trail (default on).
    bool isPointDrawn() const { return drawPoint; }
    void setPointDrawn(bool on) { drawPoint = on; }
    // Draw the scale bar (default off).
    bool isScaleDrawn() const { return drawScale; }
    void setScaleDrawn(bool on) { drawScale = on; }
    // The number of positions the trail holds (Settings::trailLength: default 50, at most
    // Trail::maxLength; 0 draws no trail). It holds them while the point is not drawn too. Setting
    // it empties the trail; throws std::invalid_argument "Trail - Length out of range" above the
    // most.
    unsigned getTrailLength() const { return trailLength; }
    void setTrailLength(unsigned length);
    // Show the frame as it came from its source under the drawing, while the chain below still
    // works on the prepared frame (default off). Each frame is then copied once before the chain
    // runs, into a buffer kept from frame to frame. Not stored with the stage: the project holds
    // it.
    bool isOriginalShown() const { return originalShown; }
    void setOriginalShown(bool on) { originalShown = on; }
    // Write the "Offset" items (default on).
    bool isTraceEnabled() const { return traceEnabled; }
    void setTraceEnabled(bool on) { traceEnabled = on; }

    // Persistent form: "PointSource", "Recording", "DrawPoint", "DrawScale", "TraceEnabled", and
    // from class version 1 on "TrailLength" (a form without it loads with the default length).
    // Loading refuses a switch stored as anything but 0 or 1, and a trail length above
    // Trail::maxLength, with std::runtime_error "Output::serialize - <item> out of range".
    template <class Archive> void serialize(Archive& archive, unsigned version);

private:
    // The trail of one followed point and where the point was last seen.
    struct PointTrail {
        unsigned number;
        Trail trail;
        Point2D lastSeen;
    };

    // The trail of the point with that number, made for it when it has none.
    PointTrail& trailOf(unsigned number, const Point2D& start);
    void breakTrailsOfTheUnfollowed();
    // After a jump, the trails are those of the Records before the frame.
    void trailsFromRecords();
    void drawNameOnto(Image& image, const FollowedPoint& point, const Point2D& at);
    void reportSize(const Image& image);
    void reportOffset(const Point2D& point, unsigned recordsBefore);
    void drawScaleOnto(Image& image);
    // The world's x and y axes from the frame's origin, traced through the calibration so that a
    // lens or a perspective bends them as it bends the world; nothing while the origin's point
    // is not followed.
    void drawAxesOnto(Image& image);
    // The bar's length in pixels downwards from start for a round number of world units, and
    // that number; false when the calibration gives no length there.
    bool worldBar(const Point2D& start, double most, double& pixels, double& length) const;
    void drawLabel(Image& image, const std::string& text, const cv::Point& at,
                   const cv::Scalar& colour);
    // Measures and draws the analysis' measures over the frame's points.
    void drawMeasuresOnto(Image& image);
    // The distance Pi-Pj in the series' first Record, for a strain: in pixels, or in the world
    // with world on; 0 without one.
    double firstLength(const Measure& measure, bool world);
    // Forgets the last angles, which a new series does not continue.
    void forgetAngles();
    void toColour(Image& image);

    Recording recording;
    const LengthScale* lengthScale = nullptr;
    const Analysis* analysis = nullptr;
    const Calibration* calibration = nullptr;
    Scale2D scale;
    bool drawPoint = Settings::drawPoint.byDefault != 0;
    bool drawScale = Settings::drawScale.byDefault != 0;
    bool traceEnabled = Settings::traceEnabled.byDefault != 0;
    bool originalShown = false;
    unsigned lastWidth = 0;
    unsigned lastHeight = 0;
    unsigned trailLength = Trail::defaultLength;
    // One per followed point, by increasing number.
    std::vector<PointTrail> trails;
    // The data source's points of the frame, kept from frame to frame.
    std::vector<FollowedPoint> followed;
    // The colour picture a one-channel frame is drawn on.
    Image colour;
    // The frame as it came, while the original is shown.
    Image original;
    // What the measures are drawn with, kept from frame to frame so that a fixed set of measures
    // allocates nothing: the positions of this frame's points and of the series' first Record
    // (in pixels, and in the world with a calibration that measures there), the measures the
    // values belong to, their values, the last angle of each (NaN before the first) and their
    // texts.
    MeasureDrawing measureDrawing;
    Measure::Positions positions;
    Measure::Positions worldPositions;
    std::vector<FollowedPoint> firstPoints;
    Measure::Positions firstPositions;
    Measure::Positions firstWorldPositions;
    std::vector<Measure> measured;
    std::vector<double> values;
    std::vector<double> lastAngles;
    std::vector<std::string> texts;
    // The axes' and the bar's labels, made again only when their text changes.
    std::string axesUnit;
    std::string xLabel;
    std::string yLabel;
    std::string barUnit;
    std::string barLabel;
    double barLength = 0.0;
};

BOOST_CLASS_VERSION(Output, 1)
