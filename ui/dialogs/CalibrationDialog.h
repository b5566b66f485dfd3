#pragma once

#include "geometry/Calibration.h"
#include "geometry/LengthScale.h"
#include "geometry/Point2D.h"
#include "ui/dialogs/Dialog.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class Fl_Box;
class Fl_Button;
class Fl_Check_Button;
class Fl_Choice;
class Fl_Float_Input;
class Fl_Input_Choice;
class Image;

// Edits the world the positions are given in: the unit's name, whether y points up, the origin
// (a clicked picture point, or a followed point), the x axis (an angle, or towards a clicked
// point), the calibration stick (two clicked ends and a length: the project's scale and, if
// ticked, the x axis) and the perspective (four clicked corners of a rectangle of known width
// and height). A "Pick ..." button makes the next clicks in the picture go to the dialog
// (picked) until the pick is complete. Every change that the dialog accepts schedules its
// action, which takes getCalibration() and takeScale(); a change it refuses (a rectangle that is
// none, a unit that is no name) is told in the dialog's message line and stores nothing.
class CalibrationDialog : public Dialog {
public:
    enum class Pick { none, origin, axis, stick, plane };

    // 480 wide, titled "Calibration Setup".
    CalibrationDialog();

    // Loads the calibration and the scale to edit, and offers the points followed now (their
    // numbers) and the one the origin follows as origins. Drops a pick in progress, the stick
    // and the corners; schedules nothing.
    void load(const Calibration& calibration, const LengthScale& scale,
              const std::vector<unsigned>& points);
    // The calibration as edited: the lens as loaded, the perspective and the world frame.
    const Calibration& getCalibration() const { return calibration; }
    // The scale the stick set since the last call, once; nothing when the stick set none.
    std::optional<LengthScale> takeScale();

    Pick getPick() const { return pick; }
    bool isPicking() const { return pick != Pick::none; }
    // A click at a picture position while picking; ignored otherwise.
    void picked(const Point2D& point);
    // Where the origin is in the picture now, for an axis picked from an origin that follows a
    // point; the dialog knows a fixed origin itself.
    void setOriginFinder(std::function<std::optional<Vector2D>()> finder) {
        originFinder = std::move(finder);
    }
    // Called whenever what drawOnto draws changes (a click, a new pick, the dialog hidden).
    void setMarksChanged(std::function<void()> changed) { marksChanged = std::move(changed); }
    // Draws the stick and the clicked corners over the picture (yellow, white on a grey one).
    void drawOnto(Image& picture) const;
    const std::vector<Point2D>& getStickEnds() const { return stickEnds; }
    const std::vector<Point2D>& getCorners() const { return corners; }

    // The message line: what the pick in progress wants next, or why a change was refused.
    std::string getMessage() const;

    // Ends a pick in progress.
    void hide() override;
    void widgetChanged(void* widget) override;

private:
    void startPick(Pick kind);
    void endPick(const std::string& message);
    void originPicked(const Point2D& point);
    void axisPicked(const Point2D& point);
    // Takes the stick or the rectangle when its points are clicked and its lengths typed.
    void applyStick();
    void applyPlane();
    void showFrame();
    void setMessage(const std::string& text);
    void changed();

    Fl_Input_Choice* unit;
    Fl_Check_Button* yUp;
    Fl_Choice* origin;
    Fl_Button* pickOrigin;
    Fl_Float_Input* axisAngle;
    Fl_Button* pickAxis;
    Fl_Float_Input* stickLength;
    Fl_Check_Button* stickAxis;
    Fl_Button* pickStick;
    Fl_Float_Input* planeWidth;
    Fl_Float_Input* planeHeight;
    Fl_Button* pickPlane;
    Fl_Button* clearPlane;
    Fl_Box* message;

    Calibration calibration;
    LengthScale scale;
    bool scaleSet = false;
    // The point numbers the origin choice offers after "Clicked point", in its order.
    std::vector<unsigned> originPoints;
    Pick pick = Pick::none;
    std::vector<Point2D> stickEnds;
    std::vector<Point2D> corners;
    std::function<std::optional<Vector2D>()> originFinder;
    std::function<void()> marksChanged;
};
