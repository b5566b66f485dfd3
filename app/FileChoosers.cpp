#include "app/FileChoosers.h"

#include <FL/Fl.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Window.H>
#include <FL/filename.H>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

const char* const projectFilter = "*.xml|*.txt|*.bin";
const char* const imageFilter =
    "*.jpg|*.png|*.tif|*.bmp|*.dib|*.jpe|*.jpeg|*.tiff|*.pbm|*.pgm|*.ppm|*.sr|*.ras";
const char* const videoFilter = "*.avi|*.mp4|*.mov|*.mkv|*.mpg|*.webm";
const char* const recordsFilter = "*.csv";
const char* const boardFilter = "*.{avi,mp4,mov,mkv,mpg,webm,jpg,jpeg,png,tif,tiff,bmp,pgm,ppm}";
const char* const cameraFilter = "*.yml|*.yaml|*.xml";

// The pattern at index of a filter whose patterns are separated by "|"; empty when there is no
// such pattern (the toolkit's own entries, such as All Files, come after the filter's).
std::string patternAt(const std::string& filter, int index) {
    std::string::size_type start = 0;
    for (int i = 0; i < index; ++i) {
        start = filter.find('|', start);
        if (start == std::string::npos)
            return "";
        ++start;
    }
    const std::string::size_type end = filter.find('|', start);
    return filter.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

template <class W> W* findIn(Fl_Group& group) {
    for (int i = 0; i < group.children(); ++i) {
        if (W* widget = dynamic_cast<W*>(group.child(i)))
            return widget;
        if (Fl_Group* inner = group.child(i)->as_group())
            if (W* widget = findIn<W>(*inner))
                return widget;
    }
    return nullptr;
}

// The name in the chooser's name field as the program takes it: a relative name lies in the
// directory the chooser shows; empty when the field is empty.
std::string typedPath(Fl_File_Chooser& dialog, const char* typed) {
    if (!typed || !*typed)
        return "";
    std::filesystem::path path(typed);
    if (path.is_relative() && dialog.directory())
        path = std::filesystem::path(dialog.directory()) / path;
    return path.lexically_normal().string();
}

// The name field's own callback. The toolkit's completes a name while it is typed and moves to
// a directory whose name is typed, which garbles a name typed quickly, a whole path above all.
// This one acts on Return alone: a directory is shown, anything else is the choice.
void nameEntered(Fl_Widget* widget, void* data) {
    Fl_File_Chooser& dialog = *static_cast<Fl_File_Chooser*>(data);
    auto& input = static_cast<Fl_File_Input&>(*widget);
    const std::string path = typedPath(dialog, input.value());
    if (path.empty())
        return;
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        dialog.directory(path.c_str());
        input.value("");
        return;
    }
    input.value(path.c_str());
    widget->window()->hide();
}

} // namespace

FileChoosers::FileChoosers() = default;

FileChoosers::~FileChoosers() = default;

std::string FileChoosers::chooseProjectFile(const std::string& title) {
    return run(project, projectFilter, title);
}

std::string FileChoosers::chooseImageFile(const std::string& title) {
    return run(image, imageFilter, title);
}

std::string FileChoosers::chooseVideoFile(const std::string& title) {
    return run(video, videoFilter, title);
}

std::vector<std::string> FileChoosers::chooseBoardFiles(const std::string& title) {
    board.title = title;
    if (!board.dialog)
        board.dialog = std::make_unique<Fl_File_Chooser>(".", boardFilter, Fl_File_Chooser::MULTI,
                                                         board.title.c_str());
    Fl_File_Chooser& dialog = *board.dialog;
    dialog.label(board.title.c_str());
    dialog.preview(0);
    dialog.previewButton->hide();
    dialog.show();
    while (dialog.shown())
        Fl::wait();
    std::vector<std::string> chosen;
    for (int i = 1; i <= dialog.count(); ++i)
        if (const char* name = dialog.value(i); name && *name)
            chosen.emplace_back(name);
    return chosen;
}

std::string FileChoosers::chooseCameraFile(const std::string& title) {
    return run(camera, cameraFilter, title);
}

std::string FileChoosers::chooseRecordsFile(const std::string& title, RecordColumns::Form& form) {
    if (!records.dialog) {
        records.title = title;
        records.dialog = std::make_unique<Fl_File_Chooser>(
            ".", recordsFilter, Fl_File_Chooser::CREATE, records.title.c_str());
        // Made outside any open group.
        Fl_Group::current(nullptr);
        recordsForm = std::make_unique<Fl_Group>(0, 0, 400, 25);
        decimalComma = new Fl_Check_Button(5, 0, 240, 25, "Semicolons and decimal commas");
        allDigits = new Fl_Check_Button(250, 0, 145, 25, "All digits");
        recordsForm->end();
        records.dialog->add_extra(recordsForm.get());
    }
    const std::string chosen = run(records, recordsFilter, title);
    form.decimalComma = decimalComma->value() != 0;
    form.allDigits = allDigits->value() != 0;
    return chosen;
}

std::string FileChoosers::run(Chooser& chooser, const char* filter, const std::string& title) {
    chooser.title = title;
    if (!chooser.dialog)
        chooser.dialog = std::make_unique<Fl_File_Chooser>(".", filter, Fl_File_Chooser::CREATE,
                                                           chooser.title.c_str());
    Fl_File_Chooser& dialog = *chooser.dialog;
    // The chooser's window is its own; its public "New Folder" button leads to it.
    Fl_File_Input* const nameField = findIn<Fl_File_Input>(*dialog.newButton->window());
    if (nameField) {
        nameField->callback(nameEntered, &dialog);
        nameField->when(FL_WHEN_ENTER_KEY_ALWAYS);
    }
    dialog.label(chooser.title.c_str());
    dialog.preview(0);
    dialog.previewButton->hide();
    dialog.show();
    while (dialog.shown())
        Fl::wait();
    // Nothing chosen (Cancel, the window closed) leaves no name; a name is taken as it stands
    // in the field, where the file list puts a clicked file too.
    const char* chosen = dialog.value(1);
    if (!chosen || !*chosen)
        return "";
    const std::string name = nameField ? typedPath(dialog, nameField->value()) : chosen;
    if (name.empty())
        return "";
    // The next use starts in the chosen file's directory, where a plain name then goes.
    std::error_code error;
    const std::string parent = std::filesystem::path(name).parent_path().string();
    if (std::filesystem::is_directory(parent, error))
        dialog.directory(parent.c_str());
    if (*fl_filename_ext(name.c_str()))
        return name;
    const std::string pattern = patternAt(filter, dialog.filter_value());
    if (pattern.empty())
        return name;
    return name + fl_filename_ext(pattern.c_str());
}
