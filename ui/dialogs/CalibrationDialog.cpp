/*
 * Turns field edits and clicks in the picture into changes of a working copy of the calibration
 * and the scale. A pick button sets the pick state, picked() routes each click by it, and the last
 * click of a pick applies the result. The stick and the plane need clicks and typed lengths, which
 * may come in either order, so both the last click and a later edit of a length call applyStick or
 * applyPlane. An accepted change ends in Dialog::widgetChanged, while one refused with
 * std::invalid_argument ends in the message line. load() must come first, since it fills the
 * origin choice that widgetChanged reads by index.
 */
#include "ui/dialogs/CalibrationDialog.h"

#include "geometry/CalibrationStick.h"
#include "imaging/Image.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Float_Input.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Input_Choice.H>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <stdexcept>

namespace {

constexpr int width = 480;
// One for each step of y in the constructor plus the message line; the two plane buttons share a
// row. A new row needs this raised, as the window's height is computed from it.
constexpr int rows = 13;

// The reason of a refused change as the message line tells it: the exception's text after its
// class's name, starting in lower case.
std::string reason(const std::exception& error) {
    // For example "Axis - The angle must be a number" becomes "the angle must be a number", ready
    // to follow "Not set: ". A text without " - " is kept whole, and only an ASCII capital is
    // lowered.
    std::string text = error.what();
    const std::size_t dash = text.find(" - ");
    if (dash != std::string::npos)
        text = text.substr(dash + 3);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

// The number in the field when it is one above 0.
bool positiveField(const Fl_Input& field, double& value) {
    // The comparison also refuses a not-a-number value, for which it is false.
    return Dialog::readNumber(field.value(), value) && value > 0.0;
}

void drawCross(cv::Mat& target, const Point2D& at, const cv::Scalar& colour) {
    const cv::Point centre = at.toCvPoint();
    cv::line(target, centre - cv::Point(5, 0), centre + cv::Point(5, 0), colour, 1);
    cv::line(target, centre - cv::Point(0, 5), centre + cv::Point(0, 5), colour, 1);
}

} // namespace

CalibrationDialog::CalibrationDialog() : Dialog(width, rows * rowHeight, "Calibration Setup") {
    const int x = valueX();
    const int w = valueWidth();
    int y = 0;
    unit = new Fl_Input_Choice(x, y, w, rowHeight, "Unit");
    unit->add("mm|cm|m|in");
    unit->callback(widgetCallback, unit);
    unit->tooltip("The name of the world's length unit: choose one or type your own");
    unit->input()->tooltip(unit->tooltip());
    y += rowHeight;
    yUp = new Fl_Check_Button(x, y, w, rowHeight, "Y axis points up");
    yUp->callback(widgetCallback, yUp);
    y += rowHeight;
    origin = new Fl_Choice(x, y, w, rowHeight, "Origin");
    origin->callback(widgetCallback, origin);
    origin->tooltip(
        "A clicked point of the picture, or a followed point that the origin moves with");
    y += rowHeight;
    pickOrigin = new Fl_Button(x, y, w, rowHeight, "Pick Origin");
    pickOrigin->callback(widgetCallback, pickOrigin);
    pickOrigin->tooltip("The next click in the picture sets the origin");
    y += rowHeight;
    // The degree sign is the single Latin-1 byte 0xB0, as in the scale dialog.
    axisAngle = new Fl_Float_Input(x, y, w, rowHeight, "X axis angle [\xB0]");
    axisAngle->callback(widgetCallback, axisAngle);
    axisAngle->tooltip("-360 to 360 degrees counter-clockwise from the picture's x axis");
    y += rowHeight;
    pickAxis = new Fl_Button(x, y, w, rowHeight, "Pick Axis");
    pickAxis->callback(widgetCallback, pickAxis);
    pickAxis->tooltip("The next click in the picture is a point on the x axis");
    y += rowHeight;
    stickLength = new Fl_Float_Input(x, y, w, rowHeight, "Stick length");
    stickLength->callback(widgetCallback, stickLength);
    stickLength->tooltip("The stick's real length in the unit: a number above 0");
    y += rowHeight;
    stickAxis = new Fl_Check_Button(x, y, w, rowHeight, "The stick sets the x axis");
    stickAxis->callback(widgetCallback, stickAxis);
    y += rowHeight;
    pickStick = new Fl_Button(x, y, w, rowHeight, "Pick Stick");
    pickStick->callback(widgetCallback, pickStick);
    pickStick->tooltip(
        "The next two clicks in the picture are the stick's ends: they set the scale");
    y += rowHeight;
    planeWidth = new Fl_Float_Input(x, y, w, rowHeight, "Rectangle width");
    planeWidth->callback(widgetCallback, planeWidth);
    planeWidth->tooltip("The rectangle's width, from its first corner to its second: above 0");
    y += rowHeight;
    planeHeight = new Fl_Float_Input(x, y, w, rowHeight, "Rectangle height");
    planeHeight->callback(widgetCallback, planeHeight);
    planeHeight->tooltip("The rectangle's height, from its first corner to its fourth: above 0");
    y += rowHeight;
    pickPlane = new Fl_Button(x, y, w / 2, rowHeight, "Pick Plane");
    pickPlane->callback(widgetCallback, pickPlane);
    pickPlane->tooltip("The next four clicks are the rectangle's corners, in order around it");
    // Takes w - w / 2 rather than w / 2, so that an odd width leaves no pixel uncovered at the
    // right.
    clearPlane = new Fl_Button(x + w / 2, y, w - w / 2, rowHeight, "Clear Plane");
    clearPlane->callback(widgetCallback, clearPlane);
    clearPlane->tooltip("Measure with the scale again instead of the perspective");
    y += rowHeight;
    message = new Fl_Box(0, y, width, rowHeight);
    message->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
    message->labelsize(12);
    end();
}

void CalibrationDialog::load(const Calibration& loaded, const LengthScale& loadedScale,
                             const std::vector<unsigned>& points) {
    calibration = loaded;
    scale = loadedScale;
    // A scale from an earlier stick must not be handed out by takeScale() as if it belonged to the
    // project loaded now.
    scaleSet = false;
    originPoints = points;
    // 0 means that the origin follows no point. A followed point is added even if the caller did
    // not list it, since showFrame() needs its entry; sorting and unique then drop the double.
    // Points 3 and 1 with 3 followed give 3, 1, 3 and end as 1, 3.
    if (const unsigned followed = calibration.frame().getFollowedPoint())
        originPoints.push_back(followed);
    std::sort(originPoints.begin(), originPoints.end());
    originPoints.erase(std::unique(originPoints.begin(), originPoints.end()), originPoints.end());
    origin->clear();
    addChoiceItem(*origin, "Clicked point");
    // Entry 0 is the clicked point, so originPoints[i] is entry i + 1. widgetChanged counts on
    // this offset, and showFrame() on the exact wording.
    for (const unsigned number : originPoints)
        addChoiceItem(*origin, "Follows P" + std::to_string(number));
    pick = Pick::none;
    stickEnds.clear();
    corners.clear();
    if (const std::optional<PlaneHomography>& plane = calibration.getPlane()) {
        planeWidth->value(toText(plane->getWidth()).c_str());
        planeHeight->value(toText(plane->getHeight()).c_str());
    }
    showFrame();
    setMessage("");
    cancelApply();
}

std::optional<LengthScale> CalibrationDialog::takeScale() {
    if (!scaleSet)
        return std::nullopt;
    // Cleared on reading, so that one stick changes the project's scale once and later edits of
    // other fields do not set it again.
    scaleSet = false;
    return scale;
}

void CalibrationDialog::showFrame() {
    const WorldFrame& frame = calibration.frame();
    unit->value(frame.getUnit().c_str());
    yUp->value(frame.isYUp() ? 1 : 0);
    const unsigned followed = frame.getFollowedPoint();
    // The entry is found by its text, which must match what load() added.
    selectChoiceItem(*origin,
                     followed == 0 ? "Clicked point" : "Follows P" + std::to_string(followed));
    axisAngle->value(toText(frame.getAxisAngle()).c_str());
}

void CalibrationDialog::widgetChanged(void* widget) {
    WorldFrame& frame = calibration.frame();
    try {
        // The pick buttons return early: starting a pick changes no value yet, so no action is
        // scheduled until the clicks are in.
        if (widget == pickOrigin) {
            startPick(Pick::origin);
            return;
        }
        if (widget == pickAxis) {
            startPick(Pick::axis);
            return;
        }
        if (widget == pickStick) {
            startPick(Pick::stick);
            return;
        }
        if (widget == pickPlane) {
            startPick(Pick::plane);
            return;
        }
        if (widget == unit) {
            frame.setUnit(unit->value());
        } else if (widget == yUp) {
            frame.setYUp(yUp->value() != 0);
        } else if (widget == origin) {
            const int index = origin->value();
            // Setting the fixed origin again is how following ends: the origin returns to the last
            // fixed place. Otherwise the index is shifted by one, so with points 1 and 3 offered,
            // entry 2 follows originPoints[1], which is point 3.
            if (index <= 0)
                frame.setOrigin(frame.getFixedOrigin());
            else if (static_cast<std::size_t>(index) <= originPoints.size())
                frame.followPoint(originPoints[static_cast<std::size_t>(index) - 1]);
        } else if (widget == axisAngle) {
            double angle = 0.0;
            if (!readNumber(axisAngle->value(), angle))
                throw std::invalid_argument("Axis - The angle must be a number");
            frame.setAxisAngle(angle);
        } else if (widget == stickLength || widget == stickAxis) {
            // A new length or tick applies a stick whose two ends are already clicked; before that
            // the field just keeps its text for applyStick to read later. applyStick sets the
            // message and schedules by itself, hence the return.
            if (stickEnds.size() == 2)
                applyStick();
            return;
        } else if (widget == planeWidth || widget == planeHeight) {
            if (corners.size() == 4)
                applyPlane();
            return;
        } else if (widget == clearPlane) {
            calibration.clearPlane();
            corners.clear();
            changed();
        }
    } catch (const std::invalid_argument& error) {
        // The field goes back to what the frame holds; nothing is applied.
        showFrame();
        setMessage("Not set: " + reason(error));
        return;
    }
    // Reached only by changes made directly in the branches above and accepted; the message of an
    // earlier refusal is cleared before the action is scheduled.
    setMessage("");
    Dialog::widgetChanged(widget);
}

void CalibrationDialog::startPick(Pick kind) {
    // Replaces a pick in progress. Only the stick and the plane clear their own points, so marks
    // of the other kind stay in the picture.
    pick = kind;
    switch (kind) {
    case Pick::origin:
        setMessage("Click the origin in the picture");
        break;
    case Pick::axis:
        setMessage("Click a point on the x axis in the picture");
        break;
    case Pick::stick:
        stickEnds.clear();
        setMessage("Click one end of the stick");
        break;
    case Pick::plane:
        corners.clear();
        setMessage("Click the rectangle's first corner (width: first to second, height: first "
                   "to fourth)");
        break;
    case Pick::none:
        break;
    }
    changed();
}

void CalibrationDialog::endPick(const std::string& text) {
    pick = Pick::none;
    setMessage(text);
    changed();
}

// The origin and the axis need one click, the stick two and the plane four. Until the count is
// reached the pick stays on and the message asks for the next click.
void CalibrationDialog::picked(const Point2D& point) {
    switch (pick) {
    case Pick::origin:
        originPicked(point);
        break;
    case Pick::axis:
        axisPicked(point);
        break;
    case Pick::stick:
        stickEnds.push_back(point);
        if (stickEnds.size() < 2) {
            setMessage("Click the other end of the stick");
            changed();
            return;
        }
        // The pick ends before the stick is applied, so further clicks are ignored even if the
        // length is still missing. The two ends are kept for when it is typed.
        pick = Pick::none;
        applyStick();
        changed();
        break;
    case Pick::plane:
        corners.push_back(point);
        if (corners.size() < 4) {
            // The size already counts this click: after the first it is 1 and the text asks for
            // corner 2 of 4.
            setMessage("Click corner " + std::to_string(corners.size() + 1) + " of 4");
            changed();
            return;
        }
        pick = Pick::none;
        applyPlane();
        changed();
        break;
    case Pick::none:
        break;
    }
}

void CalibrationDialog::originPicked(const Point2D& point) {
    try {
        calibration.frame().setOrigin(Vector2D(point));
    } catch (const std::invalid_argument& error) {
        endPick("Origin not set: " + reason(error));
        return;
    }
    showFrame();
    endPick("Origin set");
    // The base class's method is called, not this class's own, which would take pickOrigin for a
    // press of the button and start another pick.
    Dialog::widgetChanged(pickOrigin);
}

void CalibrationDialog::axisPicked(const Point2D& point) {
    WorldFrame& frame = calibration.frame();
    // Stays empty when the origin follows a point and no finder is set or the finder has no
    // position; an axis needs both its points, so the pick then ends without one.
    std::optional<Vector2D> from;
    if (frame.getFollowedPoint() == 0)
        from = frame.getFixedOrigin();
    else if (originFinder)
        from = originFinder();
    if (!from) {
        endPick("Axis not set: the origin's point is not in the picture");
        return;
    }
    try {
        // Both points are converted with the same scale, so that the direction is taken in the
        // plane's coordinates and not in the picture's.
        frame.setAxis(calibration.toPlane(*from, scale),
                      calibration.toPlane(Vector2D(point), scale));
    } catch (const std::invalid_argument& error) {
        endPick("Axis not set: " + reason(error));
        return;
    }
    showFrame();
    endPick("Axis set");
    Dialog::widgetChanged(pickAxis);
}

void CalibrationDialog::applyStick() {
    double length = 0.0;
    // Not an error: the ends are already stored, and typing the length brings the call back here.
    if (!positiveField(*stickLength, length)) {
        setMessage("Type the stick's length: a number above 0");
        return;
    }
    try {
        // The stick's ends are measured where the lens would have shown them.
        const Vector2D from = calibration.corrected(Vector2D(stickEnds[0]));
        const Vector2D to = calibration.corrected(Vector2D(stickEnds[1]));
        const CalibrationStick stick(from, to, length);
        const LengthScale measured = stick.scale();
        // The angle stays the project's: it is the offsets' own setting, not the stick's.
        scale.m = measured.m;
        scale.n = measured.n;
        // The axis is converted with the scale just measured, so this has to come after m and n
        // are set. It starts from the ends as clicked, while the length above was measured between
        // the corrected ones.
        if (stickAxis->value())
            calibration.frame().setAxis(calibration.toPlane(Vector2D(stickEnds[0]), scale),
                                        calibration.toPlane(Vector2D(stickEnds[1]), scale));
    } catch (const std::invalid_argument& error) {
        setMessage("Stick not set: " + reason(error));
        return;
    }
    // Set only once nothing above has thrown, so a refused stick is not offered by takeScale().
    scaleSet = true;
    showFrame();
    // The pixels told are the distance between the ends as clicked, without the lens correction.
    setMessage("Scale set: " + toText(length) + " " + calibration.frame().getUnit() + " for " +
               toText(Vector2D(stickEnds[1] - stickEnds[0]).length()) + " px");
    Dialog::widgetChanged(pickStick);
}

void CalibrationDialog::applyPlane() {
    double w = 0.0;
    double h = 0.0;
    if (!positiveField(*planeWidth, w) || !positiveField(*planeHeight, h)) {
        setMessage("Type the rectangle's width and height: numbers above 0");
        return;
    }
    // The plane is tried on a copy, so that a rectangle refused by an exception leaves the present
    // calibration as it was.
    Calibration updated = calibration;
    try {
        updated.setPlane({Vector2D(corners[0]), Vector2D(corners[1]), Vector2D(corners[2]),
                          Vector2D(corners[3])},
                         w, h);
    } catch (const std::invalid_argument& error) {
        setMessage("Plane not set: " + reason(error));
        return;
    }
    calibration = updated;
    setMessage("Plane set");
    Dialog::widgetChanged(pickPlane);
}

void CalibrationDialog::hide() {
    // Ends the pick first, so that clicks made after the dialog is gone are ignored and the
    // listener told by changed() already finds no pick.
    pick = Pick::none;
    Dialog::hide();
    changed();
}

void CalibrationDialog::drawOnto(Image& picture) const {
    if (!picture.hasData() || (stickEnds.empty() && corners.empty()))
        return;
    cv::Mat target = picture.view();
    // Colours are in OpenCV's blue, green, red order, which makes 0, 255, 255 yellow.
    const cv::Scalar colour = target.channels() == 1 ? cv::Scalar(255) : cv::Scalar(0, 255, 255);
    for (std::size_t i = 0; i < stickEnds.size(); ++i) {
        drawCross(target, stickEnds[i], colour);
        if (i > 0)
            cv::line(target, stickEnds[i - 1].toCvPoint(), stickEnds[i].toCvPoint(), colour, 1);
    }
    // Each corner is joined to the one before it, so three clicks show two sides; the last side,
    // back to the first corner, is drawn only when all four are there.
    for (std::size_t i = 0; i < corners.size(); ++i) {
        drawCross(target, corners[i], colour);
        if (i > 0)
            cv::line(target, corners[i - 1].toCvPoint(), corners[i].toCvPoint(), colour, 1);
    }
    if (corners.size() == 4)
        cv::line(target, corners[3].toCvPoint(), corners[0].toCvPoint(), colour, 1);
}

std::string CalibrationDialog::getMessage() const {
    // A label may be null, from which a std::string must not be built.
    return message->label() ? message->label() : "";
}

void CalibrationDialog::setMessage(const std::string& text) {
    // The widget takes its own copy, as the text is often a temporary.
    message->copy_label(text.c_str());
    message->redraw();
}

void CalibrationDialog::changed() {
    // Calling an empty std::function would throw, so the dialog also works without a listener.
    if (marksChanged)
        marksChanged();
}
