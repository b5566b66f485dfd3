#include "ui/dialogs/RecordingDialog.h"

#include "geometry/LengthScale.h"
#include "geometry/Vector2D.h"
#include "process/records/Recording.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_File_Browser.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Float_Input.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Slider.H>

#include <algorithm>

namespace {

// frequency [Hz] = minutesPerSecond / delay [min]
constexpr double minutesPerSecond = 1.0 / 60;
constexpr const Setting& threshold = Recording::Settings::pixelDistThreshold;
constexpr const Setting& frequency = Recording::Settings::recordingFrequency;

constexpr const char* chooserTitle = "Choose Recording Directory and File Type";
constexpr const char* defaultFileType = "jpg";

// The chooser keeps its file list to itself; the list holds the current filter pattern.
Fl_File_Browser* findFileList(const Fl_Group& group) {
    for (int i = 0; i < group.children(); ++i) {
        Fl_Widget* child = group.child(i);
        if (Fl_File_Browser* list = dynamic_cast<Fl_File_Browser*>(child))
            return list;
        if (const Fl_Group* inner = child->as_group())
            if (Fl_File_Browser* list = findFileList(*inner))
                return list;
    }
    return nullptr;
}

} // namespace

const char* const RecordingDialog::fileTypeFilters =
    "*.jpg|*.png|*.tif|*.bmp|*.dib|*.jpe|*.jpeg|*.tiff|*.pbm|*.pgm|*.ppm|*.sr|*.ras";

RecordingDialog::RecordingDialog(int width, const std::string& title, ScaleSource scale)
    : Dialog(width, 0, title), scale(std::move(scale)) {
    const int x = valueX();
    const int w = valueWidth();
    int y = 0;
    lengthInput = new Fl_Float_Input(x, y, w, rowHeight, "Threshold [length unit]");
    lengthInput->tooltip("How far the point must move, in the scale's length unit, before a new "
                         "Record is made");
    y += rowHeight;
    pixelInput = new Fl_Int_Input(x, y, w, rowHeight, threshold.label);
    pixelInput->tooltip(threshold.tooltip);
    y += rowHeight;
    pixelSlider = new Fl_Slider(x, y, w, rowHeight);
    pixelSlider->type(FL_HOR_NICE_SLIDER);
    pixelSlider->bounds(threshold.lowest, threshold.highest);
    pixelSlider->step(threshold.step);
    pixelSlider->tooltip(threshold.rangeText);
    y += rowHeight + rowGap;
    frequencyInput = new Fl_Float_Input(x, y, w, rowHeight, "Frequency [Hz] [fps]");
    frequencyInput->tooltip("1e-9 to 1000 Hz: Records per second of the frames' time, at most");
    y += rowHeight;
    delayInput = new Fl_Float_Input(x, y, w, rowHeight, frequency.label);
    delayInput->tooltip(frequency.tooltip);
    y += rowHeight;
    delaySlider = new Fl_Slider(x, y, w, rowHeight);
    delaySlider->type(FL_HOR_NICE_SLIDER);
    // The delays of the highest and the lowest frequency.
    delaySlider->bounds(minutesPerSecond / frequency.highest, minutesPerSecond / frequency.lowest);
    delaySlider->step(frequency.step);
    delaySlider->tooltip(frequency.rangeText);
    // Within its bounds from the start, so that the frequency is finite before anything is set.
    delaySlider->value(delaySlider->minimum());
    y += rowHeight + rowGap;
    // The check button stands in the left part and overlaps the button beside it by a pixel.
    imageRecordingButton = new Fl_Check_Button(0, y, x + 1, rowHeight,
                                               Recording::Settings::imageRecordingEnabled.label);
    imageRecordingButton->align(FL_ALIGN_RIGHT | FL_ALIGN_INSIDE);
    directoryButton = new Fl_Button(x, y, w, rowHeight, "Setup Directory and File Type...");
    // Agrees with the unticked check button.
    directoryButton->deactivate();
    end();
    // The height is set directly: resizing would scale the widgets from a height of 0.
    Fl_Widget::h(y + rowHeight);

    Fl_Widget* const widgets[] = {lengthInput, pixelInput,  pixelSlider,          frequencyInput,
                                  delayInput,  delaySlider, imageRecordingButton, directoryButton};
    for (Fl_Widget* widget : widgets)
        widget->callback(widgetCallback, widget);

    // Made after end(): the chooser's window is a window of its own, not a part of the dialog.
    chooser = std::make_unique<Fl_File_Chooser>(".", fileTypeFilters, Fl_File_Chooser::DIRECTORY,
                                                chooserTitle);
    chooser->preview(0);
    chooser->previewButton->hide();
    fileList = findFileList(*chooser->previewButton->window());
}

RecordingDialog::~RecordingDialog() = default;

double RecordingDialog::toLength(double pixels) const {
    return scale().scaleToWCS(Vector2D(pixels, pixels))[0];
}

double RecordingDialog::toPixels(double length) const {
    return scale().scaleToPCS(Vector2D(length, length))[0];
}

void RecordingDialog::setPixelThreshold(unsigned pixels) {
    pixelSlider->value(pixels);
    pixelSlider->do_callback();
}

void RecordingDialog::setFrequency(double frequency) {
    delaySlider->value(minutesPerSecond / frequency);
    delaySlider->do_callback();
}

void RecordingDialog::setImageRecordingEnabled(bool enabled) {
    imageRecordingButton->value(enabled ? 1 : 0);
    imageRecordingButton->do_callback();
}

void RecordingDialog::setDirectory(const std::string& directory) {
    chooser->directory(directory.c_str());
}

void RecordingDialog::setFileType(const std::string& type) {
    // An entry must match as a whole, so that "tif" selects "*.tif" and never a longer
    // pattern that contains it.
    const std::string filters = fileTypeFilters;
    const std::string pattern = "*." + type;
    int index = 0;
    for (std::string::size_type begin = 0;; ++index) {
        const std::string::size_type end = filters.find('|', begin);
        if (filters.compare(begin, end == std::string::npos ? std::string::npos : end - begin,
                            pattern) == 0) {
            chooser->filter_value(index);
            return;
        }
        if (end == std::string::npos)
            return;
        begin = end + 1;
    }
}

double RecordingDialog::getPixelThreshold() const {
    return pixelSlider->value();
}

double RecordingDialog::getFrequency() const {
    // The division may land a rounding beyond the frequency's range at the slider's bounds.
    return std::clamp(minutesPerSecond / delaySlider->value(), frequency.lowest, frequency.highest);
}

bool RecordingDialog::isImageRecordingEnabled() const {
    return imageRecordingButton->value() != 0;
}

std::string RecordingDialog::getDirectory() const {
    const char* directory = chooser->directory();
    return directory && *directory ? directory : ".";
}

std::string RecordingDialog::getFileType() const {
    const char* filter = fileList ? fileList->filter() : nullptr;
    const std::string pattern = filter ? filter : "";
    const std::string::size_type dot = pattern.rfind('.');
    if (dot == std::string::npos)
        return defaultFileType;
    const std::string type = pattern.substr(dot + 1);
    return Recording::isPlainFileType(type) ? type : defaultFileType;
}

void RecordingDialog::widgetChanged(void* widget) {
    bool accepted = true;
    if (widget == pixelSlider)
        accepted = pixelSliderChanged();
    else if (widget == pixelInput)
        accepted = syncPair(pixelInput, *pixelInput, *pixelSlider) && pixelSliderChanged();
    else if (widget == lengthInput)
        accepted = lengthChanged();
    else if (widget == delaySlider)
        accepted = delaySliderChanged();
    else if (widget == delayInput)
        accepted = syncPair(delayInput, *delayInput, *delaySlider) && delaySliderChanged();
    else if (widget == frequencyInput)
        accepted = frequencyChanged();
    else if (widget == imageRecordingButton) {
        if (imageRecordingButton->value())
            directoryButton->activate();
        else
            directoryButton->deactivate();
    } else if (widget == directoryButton)
        chooseDirectory();
    // Refused text is not applied.
    if (accepted)
        Dialog::widgetChanged(widget);
}

bool RecordingDialog::pixelSliderChanged() {
    if (!syncPair(pixelSlider, *pixelInput, *pixelSlider))
        return false;
    showLength();
    return true;
}

bool RecordingDialog::lengthChanged() {
    double length = 0.0;
    if (!readNumber(lengthInput->value(), length)) {
        showLength();
        return false;
    }
    // The slider takes the converted value unclamped; the round trip through "[px]" clamps it.
    // The length field keeps the text that was typed.
    pixelSlider->value(toPixels(length));
    syncInputFromSlider(*pixelSlider, *pixelInput);
    return syncSliderFromInput(*pixelInput, *pixelSlider);
}

bool RecordingDialog::delaySliderChanged() {
    if (!syncPair(delaySlider, *delayInput, *delaySlider))
        return false;
    showFrequency();
    return true;
}

bool RecordingDialog::frequencyChanged() {
    double frequency = 0.0;
    if (!readNumber(frequencyInput->value(), frequency)) {
        showFrequency();
        return false;
    }
    // A frequency of 0 or below has no delay: the delay stays. The frequency field keeps the
    // text that was typed.
    if (frequency > 0)
        delaySlider->value(minutesPerSecond / frequency);
    syncInputFromSlider(*delaySlider, *delayInput);
    return syncSliderFromInput(*delayInput, *delaySlider);
}

void RecordingDialog::chooseDirectory() {
    chooser->show();
    while (chooser->shown())
        Fl::wait();
}

void RecordingDialog::showLength() {
    lengthInput->value(toText(toLength(pixelSlider->value())).c_str());
}

void RecordingDialog::showFrequency() {
    if (delaySlider->value() > 0)
        frequencyInput->value(toText(getFrequency()).c_str());
}
