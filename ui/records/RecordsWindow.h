#pragma once

#include "process/records/RecordsCsv.h"

#include <FL/Fl_Double_Window.H>

#include <functional>
#include <string>
#include <vector>

class Fl_Button;
class Fl_Check_Browser;
class Fl_Choice;
class LengthScale;
class RecordsPlot;
class RecordsTable;

// The Records window: the plot of x and y against time above the table of the Records, both
// made from the rows of the CSV export (RecordsCsv::rows): the plot takes their numbers, the
// table their texts as the export writes them. Beside the plot, the choice of
// the axes' unit (pixels, or length units through the scale) and a check list of the finished
// series, of which the plot draws those checked besides the series in progress; below the
// table a "Save Plot..." button. Distances and length units come from the scale that the
// function given returns, as it stands when the window formats them.
class RecordsWindow : public Fl_Double_Window {
public:
    enum class Units { pixels, lengthUnits };

    explicit RecordsWindow(std::function<const LengthScale&()> scale);

    // Shows these series: the finished ones and the one in progress, as the export takes them.
    // When only the series in progress grew since the last call, only its new Records are
    // taken, so that a long series costs no more than a short one. The scale's errors pass
    // through and leave the window as it was.
    void setRecords(const std::vector<RecordsCsv::Series>& finished,
                    const RecordsCsv::Series& current);
    // Positions in pixels, or in the scale's length units (LengthScale::scaleToWCS). The
    // scale's errors pass through and leave the unit as it was.
    void setUnits(Units units);
    Units getUnits() const { return units; }
    // Checks or unchecks a finished series (numbered from 1, as in the table) in the list and
    // shows or hides it in the plot; nothing for a number not in the list.
    void setSeriesChecked(unsigned series, bool checked);
    // Writes the plot at its size: an SVG picture when the name ends in ".svg" (PlotSvg), a PNG
    // picture otherwise. std::runtime_error "RecordsWindow::savePlot - Cannot write the file
    // \"<name>\"" when a PNG cannot be written, PlotSvg's error for an SVG.
    void savePlot(const std::string& fileName);

    RecordsPlot& getPlot() { return *plot; }
    RecordsTable& getTable() { return *table; }
    Fl_Button& getSaveButton() { return *saveButton; }
    Fl_Choice& getUnitChoice() { return *unitChoice; }
    Fl_Check_Browser& getSeriesList() { return *seriesList; }
    // How many times setRecords changed what the window shows.
    unsigned long getUpdateCount() const { return updates; }

private:
    static void saveChosen(Fl_Widget*, void* window);
    static void unitChosen(Fl_Widget*, void* window);
    static void seriesChecked(Fl_Widget*, void* window);
    void chooseAndSave();
    void showCheckedSeries();
    void listSeries(const std::vector<RecordRow>& rows, unsigned finishedCount);
    // Length units per pixel; the scale's error when it is invalid.
    double lengthPerPixel() const;

    std::function<const LengthScale&()> scale;

    RecordsPlot* plot;
    RecordsTable* table;
    Fl_Choice* unitChoice;
    Fl_Check_Browser* seriesList;
    Fl_Button* saveButton;
    Units units = Units::pixels;
    unsigned long updates = 0;
    // What the window shows: the finished series (non-empty ones), the series in progress by
    // its size and first stamp, and the length units per pixel its distances were made with.
    std::size_t finishedSeries = 0;
    std::string finishedEnds;
    unsigned finishedShown = 0;
    std::size_t currentSize = 0;
    std::string currentStart;
    double distanceScale = 0;
};
