/*
 * Fits a lens model to views of a chessboard, or loads one from a file, and hands it to the
 * project when the user accepts it. open() remembers the project's lens and shows it; calibrate()
 * and loadCameraFile() replace the shown model and mark it as new, and use() passes on only a new
 * one. When either of them fails, refuse() goes back to the project's lens. The texts, the preview
 * and the buttons' state are derived from the model, the corrected view and the calibrating flag,
 * so code that changes these must refresh them through showModel() or updateButtons().
 */
#include "ui/dialogs/CameraCalibrationDialog.h"

#include "imaging/ChessboardCalibration.h"
#include "process/MessageLog.h"
#include "ui/dialogs/Dialog.h"

#include <boost/serialization/string.hpp>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Float_Input.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Return_Button.H>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <exception>
#include <utility>

namespace {

constexpr int rowHeight = Dialog::rowHeight;
constexpr int gap = 8;
constexpr int chooseWidth = 90;
constexpr int resultRows = 3;
constexpr int messageRows = 2;

constexpr const char* noViewsText = "Choose a video or pictures of the chessboard first.";
constexpr const char* cornersText =
    "The inner corners across and down must be whole numbers from 2 to 100.";
constexpr const char* squareText = "The square size must be a number above 0.";
constexpr const char* noModelText = "Calibrate or load a camera file first.";

// Accepts "9" but not "9.5", whose floor is 9. The bound of a million keeps the conversion to int
// defined, and not-a-number fails as it never equals its floor. The narrower range of 2 to 100 is
// the caller's to check.
bool readWhole(const char* text, int& value) {
    double number = 0.0;
    if (!Dialog::readNumber(text, number) || std::fabs(number) > 1e6 ||
        number != std::floor(number))
        return false;
    value = static_cast<int>(number);
    return true;
}

// Whether the name ends in the extension of a picture the imaging library reads.
bool isPictureName(const std::string& path) {
    static const char* const extensions[] = {".jpg", ".jpeg", ".jpe", ".png", ".tif", ".tiff",
                                             ".bmp", ".dib",  ".pbm", ".pgm", ".ppm"};
    const std::string::size_type dot = path.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string extension = path.substr(dot);
    // The extension is compared in lower case, so "Board.JPG" counts as a picture. The lambda
    // takes an unsigned char because std::tolower is undefined for negative values.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(std::begin(extensions), std::end(extensions), extension) !=
           std::end(extensions);
}

std::string fixed(double value, int decimals) {
    char text[64];
    // Always writes the given number of decimals: 0.5 with 4 gives "0.5000".
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void setActive(Fl_Widget& widget, bool active) {
    if (active)
        widget.activate();
    else
        widget.deactivate();
}

} // namespace

CameraCalibrationDialog::CameraCalibrationDialog(int width)
    : Fl_Window(width, 0, title), squareLabel("Square Size [length unit]") {
    const int x = static_cast<int>(width * Dialog::labelRatio);
    const int w = static_cast<int>(width * (1 - Dialog::labelRatio));
    int y = 0;
    viewsOutput = new Fl_Output(x, y, w - chooseWidth, rowHeight, "Board Views");
    viewsOutput->tooltip("A video, or pictures, of a printed chessboard seen by the camera");
    chooseButton = new Fl_Button(x + w - chooseWidth, y, chooseWidth, rowHeight, "Choose...");
    y += rowHeight;
    acrossInput = new Fl_Int_Input(x, y, w, rowHeight, "Inner Corners Across");
    acrossInput->tooltip("2 to 100: the corners where four squares meet, along a row");
    acrossInput->value("9");
    y += rowHeight;
    downInput = new Fl_Int_Input(x, y, w, rowHeight, "Inner Corners Down");
    downInput->tooltip("2 to 100: the corners where four squares meet, along a column");
    downInput->value("6");
    y += rowHeight;
    // FLTK keeps the pointer to a label and not a copy, so the text lives in a member for as long
    // as the field does.
    squareInput = new Fl_Float_Input(x, y, w, rowHeight, squareLabel.c_str());
    squareInput->tooltip("Above 0: the side of a square of the printed board");
    squareInput->value("25");
    y += rowHeight;
    calibrateButton = new Fl_Button(x, y, w, rowHeight, "Calibrate");
    calibrateButton->tooltip("Finds the board in the views and fits the lens to it");
    y += rowHeight + gap;
    resultBox = new Fl_Box(0, y, width, resultRows * rowHeight);
    resultBox->align(FL_ALIGN_INSIDE | FL_ALIGN_WRAP | FL_ALIGN_LEFT | FL_ALIGN_TOP);
    y += resultRows * rowHeight;
    preview = new Fl_Box((width - previewWidth) / 2, y, previewWidth, previewHeight);
    preview->box(FL_DOWN_BOX);
    preview->tooltip("The first view used, as the corrected lens sees it");
    y += previewHeight + gap;
    messageBox = new Fl_Box(0, y, width, messageRows * rowHeight);
    messageBox->align(FL_ALIGN_INSIDE | FL_ALIGN_WRAP | FL_ALIGN_LEFT);
    messageBox->labelcolor(FL_RED);
    y += messageRows * rowHeight;
    loadButton = new Fl_Button(0, y, width / 2, rowHeight, "Load Camera File...");
    saveButton = new Fl_Button(width / 2, y, width - width / 2, rowHeight, "Save Camera File...");
    y += rowHeight;
    useButton = new Fl_Return_Button(x, y, w / 2, rowHeight, "Use");
    cancelButton = new Fl_Button(x + w / 2, y, w - w / 2, rowHeight, "Cancel");
    end();
    // The height is set directly: resizing would scale the widgets from a height of 0.
    Fl_Widget::h(y + rowHeight);
    // The buttons share one callback with the dialog as its data. The input fields have none:
    // their text is read when Calibrate is pressed.
    Fl_Widget* const widgets[] = {chooseButton, calibrateButton, loadButton,
                                  saveButton,   useButton,       cancelButton};
    for (Fl_Widget* widget : widgets)
        widget->callback(widgetCallback, this);
    // Closing the window is a Cancel.
    callback(widgetCallback, this);
    // Modal, so that nothing else changes the project while the window shows it (the
    // calibration lets the toolkit run between views).
    set_modal();
    showModel("");
}

CameraCalibrationDialog::~CameraCalibrationDialog() {
    // The preview image is a member and goes before the base class deletes the box, so the box
    // must let go of it first.
    preview->image(nullptr);
}

void CameraCalibrationDialog::setChoosers(ChooseViews views, ChooseFile cameraFile) {
    chooseViewFiles = std::move(views);
    chooseCameraFile = std::move(cameraFile);
}

void CameraCalibrationDialog::setUse(Use use) {
    useModel = std::move(use);
}

void CameraCalibrationDialog::open(const std::optional<CameraModel>& lens,
                                   const std::string& unit) {
    // The assignment may move the string's characters, so the field has to be given the pointer
    // anew.
    squareLabel = "Square Size [" + unit + "]";
    squareInput->label(squareLabel.c_str());
    // Kept apart from the model being shown, as the state refuse() returns to. The project's own
    // lens is not new, so Use stays inactive until a calibration or a loaded file brings another.
    projectLens = lens;
    model = lens;
    modelIsNew = false;
    corrected.release();
    message.clear();
    showModel("");
    show();
}

void CameraCalibrationDialog::setViews(const std::vector<std::string>& paths) {
    views = paths;
    if (views.empty())
        viewsOutput->value("");
    else if (views.size() == 1)
        viewsOutput->value(views.front().c_str());
    else
        viewsOutput->value((std::to_string(views.size()) + " pictures").c_str());
    updateButtons();
}

bool CameraCalibrationDialog::chooseViews() {
    if (!chooseViewFiles)
        return false;
    const std::vector<std::string> chosen = chooseViewFiles("Choose the chessboard's views");
    // Nothing chosen leaves the earlier views in place.
    if (chosen.empty())
        return false;
    setViews(chosen);
    showMessage("");
    return true;
}

bool CameraCalibrationDialog::calibrate() {
    if (views.empty())
        return refuse(noViewsText);
    int across = 0;
    int down = 0;
    // Both counts are checked before any work starts, and a refusal here also drops a model
    // calibrated earlier but not yet used.
    if (!readWhole(acrossInput->value(), across) || !readWhole(downInput->value(), down) ||
        across < 2 || down < 2 || across > ChessboardCalibration::maxCorners ||
        down > ChessboardCalibration::maxCorners)
        return refuse(cornersText);
    double square = 0.0;
    // Written as a negation so that not-a-number is refused too.
    if (!Dialog::readNumber(squareInput->value(), square) || !(square > 0.0))
        return refuse(squareText);
    // Set before the toolkit is first allowed to run: from then on callbacks can arrive in the
    // middle of this method, and widgetChanged ignores them while the flag is set.
    calibrating = true;
    updateButtons();
    const std::string source = views.size() == 1 ? "\"" + views.front() + "\""
                                                 : std::to_string(views.size()) + " pictures";
    // The toolkit runs between views, so that the window keeps drawing and tells how far it
    // is; the window is modal and its buttons are inactive meanwhile.
    const ChessboardCalibration::Progress progress = [this, &source](int looked) {
        showMessage("Looking for the board in " + source + ": " + std::to_string(looked) +
                        (looked == 1 ? " view" : " views"),
                    false);
        // Handles the events that are waiting and redraws, without waiting for new ones.
        Fl::check();
    };
    showMessage("Looking for the board in " + source, false);
    // Draws the message and the inactive buttons before the first view is looked at.
    Fl::check();
    bool done = false;
    try {
        const ChessboardCalibration calibration(cv::Size(across, down), square);
        // Only a single file without a picture's extension is read as a video. One picture, or
        // several files of whatever name, go to fromPictures.
        const ChessboardCalibration::Result found =
            views.size() == 1 && !isPictureName(views.front())
                ? calibration.fromVideo(views.front(), progress)
                : calibration.fromPictures(views, progress);
        model = CameraModel(found.cameraMatrix, found.distortion, found.imageSize);
        modelIsNew = true;
        // The view that showPreview() scales down, so it has to be set before showModel() below.
        corrected = found.corrected;
        MessageLog::instance().write(
            "Message", "Camera Calibration - Calibrated from " + source + ": reprojection RMS " +
                           fixed(found.rms, 4) + " px, views used " + std::to_string(found.used) +
                           ", skipped " + std::to_string(found.skipped()));
        showModel("Views used: " + std::to_string(found.used) +
                  ", skipped: " + std::to_string(found.skipped()) + " (" +
                  std::to_string(found.notFound) + " without the board, " +
                  std::to_string(found.blurred) + " blurred, " + std::to_string(found.otherSize) +
                  " unreadable or of another size)\nReprojection RMS: " + fixed(found.rms, 4) +
                  " px");
        done = true;
    } catch (const std::exception& error) {
        // Only noted here; the clean-up follows after the flag is reset.
        message = error.what();
    }
    // Has to come before refuse(), which updates the buttons by this flag and would otherwise
    // leave them inactive.
    calibrating = false;
    if (!done) {
        MessageLog::instance().write("Message", "Camera Calibration - " + message);
        return refuse(message);
    }
    showMessage("");
    // showModel() ran while the flag was still set and left the buttons inactive; this call brings
    // them back.
    updateButtons();
    return true;
}

bool CameraCalibrationDialog::loadCameraFile(const std::string& path) {
    try {
        model = CameraModel::load(path);
    } catch (const std::exception& error) {
        // A file that cannot be read also discards a calibration not yet used, since refuse()
        // shows the project's lens again.
        return refuse(error.what());
    }
    modelIsNew = true;
    // A loaded model comes without a view, so a picture from an earlier calibration must not stay
    // beside its numbers.
    corrected.release();
    showModel("Loaded \"" + path + "\"");
    showMessage("");
    return true;
}

bool CameraCalibrationDialog::saveCameraFile(const std::string& path) {
    // The model need not be new: the project's own lens can be saved as well.
    if (!model) {
        showMessage(noModelText);
        return false;
    }
    try {
        model->save(path);
    } catch (const std::exception& error) {
        // Only the message is shown, not refuse(), so that a failed save does not cost the user
        // the calibration.
        showMessage(error.what());
        return false;
    }
    showMessage("");
    return true;
}

bool CameraCalibrationDialog::use() {
    // The project's lens as opened is refused too, because handing it back would change nothing.
    if (!model || !modelIsNew) {
        showMessage(noModelText);
        return false;
    }
    if (useModel)
        useModel(*model);
    // Makes a second call refuse instead of handing over the same model again.
    modelIsNew = false;
    hide();
    return true;
}

void CameraCalibrationDialog::cancel() {
    // The shown model is left as it is; the next open() replaces it with the project's lens.
    hide();
}

std::string CameraCalibrationDialog::getMessage() const {
    return message;
}

std::string CameraCalibrationDialog::getResult() const {
    return result;
}

void CameraCalibrationDialog::widgetCallback(Fl_Widget* widget, void* dialog) {
    static_cast<CameraCalibrationDialog*>(dialog)->widgetChanged(widget);
}

void CameraCalibrationDialog::widgetChanged(Fl_Widget* widget) {
    // The window cannot be closed while a calibration runs from within its own callback.
    if (calibrating)
        return;
    // The last branch takes the Cancel button and the window itself, whose callback FLTK runs when
    // it is closed.
    if (widget == chooseButton)
        chooseViews();
    else if (widget == calibrateButton)
        calibrate();
    else if (widget == loadButton || widget == saveButton) {
        const bool loading = widget == loadButton;
        const std::string path =
            chooseCameraFile ? chooseCameraFile(loading ? "Load a camera file" : "Save camera file")
                             : std::string();
        // An empty path means that no file was chosen or no chooser is set; nothing changes then.
        if (!path.empty())
            loading ? loadCameraFile(path) : saveCameraFile(path);
    } else if (widget == useButton)
        use();
    else
        cancel();
}

// The common exit of a failed calibration or load. It returns false so that callers can report and
// leave in one statement.
bool CameraCalibrationDialog::refuse(const std::string& text) {
    // Nothing new is left to use: the project's lens is shown again.
    model = projectLens;
    modelIsNew = false;
    corrected.release();
    showModel("");
    showMessage(text);
    return false;
}

// The given text goes on lines of its own before the lens's numbers and is left out when there is
// no model. All that depends on the model is refreshed here, so callers set the model, its new
// mark and the corrected view beforehand.
void CameraCalibrationDialog::showModel(const std::string& counts) {
    if (!model)
        result = "No lens model: positions are measured as the picture shows them.";
    else {
        const CameraModel::Distortion& d = model->distortion();
        result = (counts.empty() ? std::string() : counts + "\n") + "Focal length " +
                 fixed(model->fx(), 2) + " x " + fixed(model->fy(), 2) + " px, centre " +
                 fixed(model->cx(), 2) + ", " + fixed(model->cy(), 2) + " px, picture " +
                 std::to_string(model->imageSize().width) + " x " +
                 std::to_string(model->imageSize().height) + "\nk1 " + fixed(d.k1, 5) + ", k2 " +
                 fixed(d.k2, 5) + ", p1 " + fixed(d.p1, 5) + ", p2 " + fixed(d.p2, 5) + ", k3 " +
                 fixed(d.k3, 5);
    }
    resultBox->copy_label(result.c_str());
    showPreview();
    updateButtons();
    redraw();
}

void CameraCalibrationDialog::showMessage(const std::string& text, bool error) {
    // Kept besides the label for getMessage(), progress texts included; the flag only picks the
    // colour.
    message = text;
    messageBox->labelcolor(error ? FL_RED : FL_FOREGROUND_COLOR);
    messageBox->copy_label(text.c_str());
    messageBox->redraw();
}

void CameraCalibrationDialog::showPreview() {
    // The box holds a bare pointer, so it is detached before the image it points to is deleted.
    preview->image(nullptr);
    previewImage.reset();
    if (corrected.empty()) {
        preview->redraw();
        return;
    }
    // The whole view at its own shape, as large as the preview allows.
    const double fit = std::min(static_cast<double>(previewWidth - 4) / corrected.cols,
                                static_cast<double>(previewHeight - 4) / corrected.rows);
    // The smaller ratio makes both sides fit: in a room of 400 x 300, a view of 1600 x 900 gives
    // 0.25 and 0.33, so it becomes 400 x 225. At least 1 px is kept for very long shapes, as
    // resize() refuses an empty size.
    const cv::Size size(std::max(1, static_cast<int>(corrected.cols * fit)),
                        std::max(1, static_cast<int>(corrected.rows * fit)));
    cv::Mat scaled;
    cv::resize(corrected, scaled, size, 0, 0, cv::INTER_AREA);
    // FLTK wants red first while OpenCV stores blue first. The result goes to a member because
    // Fl_RGB_Image does not copy the pixels it is given.
    cv::cvtColor(scaled, previewPixels,
                 scaled.channels() == 1 ? cv::COLOR_GRAY2RGB : cv::COLOR_BGR2RGB);
    previewImage =
        std::make_unique<Fl_RGB_Image>(previewPixels.data, previewPixels.cols, previewPixels.rows,
                                       3, static_cast<int>(previewPixels.step));
    preview->image(previewImage.get());
    preview->redraw();
}

void CameraCalibrationDialog::updateButtons() {
    setActive(*chooseButton, !calibrating);
    setActive(*calibrateButton, !calibrating);
    setActive(*loadButton, !calibrating);
    setActive(*saveButton, !calibrating && model.has_value());
    // Stricter than Save: a model must be there and also be new, the same condition that use()
    // checks.
    setActive(*useButton, !calibrating && model && modelIsNew);
    setActive(*cancelButton, !calibrating);
}
