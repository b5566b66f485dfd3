#pragma once

#include "process/RecordsCsv.h"

#include <FL/Fl_Double_Window.H>

#include <string>
#include <vector>

class Fl_Button;
class RecordsPlot;
class RecordsTable;

// The Records window: the plot of x and y against time above the table of the Records, both
// made from the lines the CSV export writes (RecordsCsv::rows), and a "Save Plot..." button.
class RecordsWindow : public Fl_Double_Window {
public:
    RecordsWindow();

    // Shows these series: the finished ones and the one in progress, as the export takes them.
    // The scale's errors pass through and leave the window as it was.
    void setRecords(const std::vector<RecordsCsv::Series>& finished,
                    const RecordsCsv::Series& current);
    // Writes the plot as a PNG picture of the plot's size. std::runtime_error
    // "RecordsWindow::savePlot - Cannot write the file \"<name>\"" when it cannot be written.
    void savePlot(const std::string& fileName);

    RecordsPlot& getPlot() { return *plot; }
    RecordsTable& getTable() { return *table; }
    Fl_Button& getSaveButton() { return *saveButton; }

private:
    static void saveChosen(Fl_Widget*, void* window);
    void chooseAndSave();

    RecordsPlot* plot;
    RecordsTable* table;
    Fl_Button* saveButton;
};
