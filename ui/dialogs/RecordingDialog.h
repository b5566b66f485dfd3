#pragma once

#include "ui/dialogs/Dialog.h"

#include <functional>
#include <memory>
#include <string>

class Fl_Button;
class Fl_Check_Button;
class Fl_File_Browser;
class Fl_File_Chooser;
class Fl_Float_Input;
class Fl_Int_Input;
class Fl_Slider;
class LengthScale;

// The recording settings: the movement threshold (in the scale's length unit, in pixels and
// on a pixel slider, 0 to 65535), the frequency and its delay (minutes on a slider, from the
// delay of 1000 Hz to that of 1e-9 Hz: frequency = (1/60) / delay, the range of
// Recording::Settings), the image recording switch and a chooser for the recording directory
// and file type. The sliders hold the values that count; the inputs follow them.
// Length conversions use the scale that the function given returns, as it stands when the
// dialog converts.
class RecordingDialog : public Dialog {
public:
    using ScaleSource = std::function<const LengthScale&()>;
    // The filter list of the file chooser; each pattern is one file type.
    static const char* const fileTypeFilters;
    // The width the program opens it with: its label column holds "Threshold [length unit]".
    static constexpr int defaultWidth = 520;

    RecordingDialog(int width, const std::string& title, ScaleSource scale);
    ~RecordingDialog() override;

    // These three set their widget and run its callback, as a user change would.
    void setPixelThreshold(unsigned pixels);
    // Sets the delay slider to (1/60) / frequency.
    void setFrequency(double frequency);
    void setImageRecordingEnabled(bool enabled);
    // These two run no callback. The chooser makes the directory absolute.
    void setDirectory(const std::string& directory);
    // Selects the chooser's filter "*.<type>"; a type without a filter in the list changes
    // nothing.
    void setFileType(const std::string& type);

    double getPixelThreshold() const;
    double getFrequency() const;
    bool isImageRecordingEnabled() const;
    // The directory the chooser shows; "." when it shows none.
    std::string getDirectory() const;
    // The extension of the chooser's current filter pattern ("png" for "*.png"); "jpg" when
    // the pattern has none that is made of letters and digits only ("All Files", a custom
    // pattern such as "*" or "*.j?g"), so the type is always a plain extension.
    std::string getFileType() const;

    void widgetChanged(void* widget) override;

    Fl_Float_Input& getLengthInput() { return *lengthInput; }
    Fl_Int_Input& getPixelInput() { return *pixelInput; }
    Fl_Slider& getPixelSlider() { return *pixelSlider; }
    Fl_Float_Input& getFrequencyInput() { return *frequencyInput; }
    Fl_Float_Input& getDelayInput() { return *delayInput; }
    Fl_Slider& getDelaySlider() { return *delaySlider; }
    Fl_Check_Button& getImageRecordingButton() { return *imageRecordingButton; }
    Fl_Button& getDirectoryButton() { return *directoryButton; }
    Fl_File_Chooser& getFileChooser() { return *chooser; }

private:
    bool pixelSliderChanged();
    bool lengthChanged();
    bool delaySliderChanged();
    bool frequencyChanged();
    void chooseDirectory();
    void showLength();
    void showFrequency();
    // The first component of the scale's conversion of (v, v).
    double toLength(double pixels) const;
    double toPixels(double length) const;

    ScaleSource scale;
    Fl_Float_Input* lengthInput;
    Fl_Int_Input* pixelInput;
    Fl_Slider* pixelSlider;
    Fl_Float_Input* frequencyInput;
    Fl_Float_Input* delayInput;
    Fl_Slider* delaySlider;
    Fl_Check_Button* imageRecordingButton;
    Fl_Button* directoryButton;
    std::unique_ptr<Fl_File_Chooser> chooser;
    // The chooser's file list, whose filter pattern is the current file type.
    Fl_File_Browser* fileList;
};
