#pragma once

#include "geometry/CameraModel.h"

#include <FL/Fl_Window.H>

#include <opencv2/core/mat.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Fl_Box;
class Fl_Button;
class Fl_Float_Input;
class Fl_Int_Input;
class Fl_Output;
class Fl_RGB_Image;
class Fl_Widget;

// The "Camera Calibration" window: calibrates the lens from a video or pictures of a printed
// chessboard (imaging/ChessboardCalibration). "Choose..." names the views, the board's inner
// corners across and down and the squares' side are typed, "Calibrate" runs the calibration and
// shows its reprojection RMS, the views used and skipped, and the first view used as the
// corrected lens sees it. "Load Camera File..." takes a lens model from a file of the imaging
// library's YAML instead, "Save Camera File..." writes the model shown. "Use" hands the model
// to the owner and hides the window; "Cancel", or closing the window, hides it and hands nothing.
// What fails (a file that cannot be read, no board of the size typed, text that is no number)
// shows its message in the window; a failed calibration or load leaves nothing new to use. A
// calibration's outcome is also written to the message log as a "Message".
class CameraCalibrationDialog : public Fl_Window {
public:
    static constexpr const char* title = "Camera Calibration";
    using ChooseViews = std::function<std::vector<std::string>(const std::string& title)>;
    using ChooseFile = std::function<std::string(const std::string& title)>;
    using Use = std::function<void(const CameraModel& lens)>;

    explicit CameraCalibrationDialog(int width);
    ~CameraCalibrationDialog() override;

    // The choosers the buttons ask with (the application's file choosers); a chooser that
    // returns nothing changes nothing.
    void setChoosers(ChooseViews views, ChooseFile cameraFile);
    // Runs on "Use" with the model shown (the owner stores it).
    void setUse(Use use);

    // Shows the project's lens (none: nothing shown), labels the square size with the length
    // unit and shows the window. The views and the board stay as they were typed last.
    void open(const std::optional<CameraModel>& lens, const std::string& unit);

    // The views the next calibration reads: one video, or pictures (one picture is taken as a
    // picture by its extension).
    void setViews(const std::vector<std::string>& paths);
    const std::vector<std::string>& getViews() const { return views; }

    // What the buttons do. False, with the message shown and the model unchanged, when it
    // fails.
    bool chooseViews();
    bool calibrate();
    bool loadCameraFile(const std::string& path);
    bool saveCameraFile(const std::string& path);
    // False when there is no model to use.
    bool use();
    void cancel();

    // The model shown: the project's, one loaded or one calibrated; whether it is new (from
    // this window, not the project's).
    const std::optional<CameraModel>& getModel() const { return model; }
    bool isModelNew() const { return modelIsNew; }
    // The corrected first view of the last calibration (grey); empty when there is none.
    const cv::Mat& getCorrected() const { return corrected; }
    std::string getMessage() const;
    std::string getResult() const;
    bool isCalibrating() const { return calibrating; }

    Fl_Output& getViewsOutput() { return *viewsOutput; }
    Fl_Button& getChooseButton() { return *chooseButton; }
    Fl_Int_Input& getAcrossInput() { return *acrossInput; }
    Fl_Int_Input& getDownInput() { return *downInput; }
    Fl_Float_Input& getSquareInput() { return *squareInput; }
    Fl_Button& getCalibrateButton() { return *calibrateButton; }
    Fl_Box& getPreview() { return *preview; }
    Fl_Button& getLoadButton() { return *loadButton; }
    Fl_Button& getSaveButton() { return *saveButton; }
    Fl_Button& getUseButton() { return *useButton; }
    Fl_Button& getCancelButton() { return *cancelButton; }

    static constexpr int previewWidth = 320;
    static constexpr int previewHeight = 240;

private:
    static void widgetCallback(Fl_Widget* widget, void* dialog);
    void widgetChanged(Fl_Widget* widget);
    // Shows the model's numbers (and the counts of a calibration), the message, the preview and
    // which buttons can be pressed.
    void showModel(const std::string& counts);
    // Shows the project's lens again and the message; returns false.
    bool refuse(const std::string& text);
    // In red unless it tells the progress.
    void showMessage(const std::string& text, bool error = true);
    void showPreview();
    void updateButtons();

    std::vector<std::string> views;
    std::optional<CameraModel> projectLens;
    std::optional<CameraModel> model;
    bool modelIsNew = false;
    bool calibrating = false;
    cv::Mat corrected;
    // The preview's pixels (RGB, the preview's size) that the toolkit's image refers to.
    cv::Mat previewPixels;
    std::unique_ptr<Fl_RGB_Image> previewImage;
    std::string squareLabel;
    std::string message;
    std::string result;
    ChooseViews chooseViewFiles;
    ChooseFile chooseCameraFile;
    Use useModel;

    Fl_Output* viewsOutput;
    Fl_Button* chooseButton;
    Fl_Int_Input* acrossInput;
    Fl_Int_Input* downInput;
    Fl_Float_Input* squareInput;
    Fl_Button* calibrateButton;
    Fl_Box* resultBox;
    Fl_Box* messageBox;
    Fl_Box* preview;
    Fl_Button* loadButton;
    Fl_Button* saveButton;
    Fl_Button* useButton;
    Fl_Button* cancelButton;
};
