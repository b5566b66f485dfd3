#pragma once

#include "process/records/RecordColumns.h"

#include <memory>
#include <string>
#include <vector>

class Fl_Check_Button;
class Fl_File_Chooser;
class Fl_Group;

// The window's file choosers: one for projects, pictures, videos and the Records' CSV files each.
// A chooser is made on first use and lives as long as this, so that it remembers its directory.
class FileChoosers {
public:
    FileChoosers();
    ~FileChoosers();
    FileChoosers(const FileChoosers&) = delete;
    FileChoosers& operator=(const FileChoosers&) = delete;

    // Run the chooser with the title; the empty string when nothing was chosen. The name field
    // takes a name as typed (no completion while typing): a relative name lies in the directory
    // the chooser shows, a full path is that file, Return on a directory's name shows it. A
    // name without extension gets the one of the selected pattern. The next use starts in the
    // chosen file's directory.
    std::string chooseProjectFile(const std::string& title);
    std::string chooseImageFile(const std::string& title);
    std::string chooseVideoFile(const std::string& title);
    // Videos and pictures, several at once (pictures of a chessboard); empty when nothing was
    // chosen.
    std::vector<std::string> chooseBoardFiles(const std::string& title);
    // Lens model files (the imaging library's YAML) to read or write.
    std::string chooseCameraFile(const std::string& title);
    // The Records' chooser also offers the CSV's form below the file list, "Semicolons and
    // decimal commas" and "All digits", and sets form from it; the choices stay for the next
    // use.
    std::string chooseRecordsFile(const std::string& title, RecordColumns::Form& form);

private:
    // A chooser and the title it shows: the toolkit's chooser keeps only a pointer to its title.
    struct Chooser {
        std::unique_ptr<Fl_File_Chooser> dialog;
        std::string title;
    };
    static std::string run(Chooser& chooser, const char* filter, const std::string& title);

    // The Records chooser's extra widgets: the chooser shows them but does not delete them (it
    // takes them out of its window before it deletes the window). Declared before the chooser,
    // so that they outlive it.
    std::unique_ptr<Fl_Group> recordsForm;
    Chooser project;
    Chooser image;
    Chooser video;
    Chooser board;
    Chooser camera;
    Chooser records;
    Fl_Check_Button* decimalComma = nullptr;
    Fl_Check_Button* allDigits = nullptr;
};
