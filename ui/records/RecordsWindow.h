#pragma once

#include "process/records/RecordsCsv.h"

#include <FL/Fl_Double_Window.H>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class Analysis;
class Calibration;
class Fl_Button;
class Fl_Check_Browser;
class Fl_Check_Button;
class Fl_Choice;
class Fl_Spinner;
class LengthScale;
class RecordsPlot;
class RecordsTable;

// The Records window: the plot of the Records' columns (x and y against time at the start) above
// the table of the Records, both made from the rows of the CSV export (RecordsCsv::rows) in its
// columns, made from the Records' points and the project's Analysis: the plot takes their
// numbers, the table their texts as the export writes them. Beside the plot, the choice of the
// positions' unit (pixels, or length units through the scale), of the column across ("time [s]"
// or any column) and of those up (one or more), and a check list of the finished series, of
// which the plot draws those checked besides the series in progress; below the table a
// "Derivatives" switch with the Savitzky-Golay window and order, a "Matches" switch (every
// point's match score and position uncertainty as columns, which the table shows and the plot can
// draw up like any other), and a "Save Plot..." button.
// Distances and length units come from the scale that the function given returns, as it stands
// when the window formats them; the columns from the Analysis the other function returns.
class RecordsWindow : public Fl_Double_Window {
public:
    enum class Units { pixels, lengthUnits };

    // The analysis' function null: an Analysis of the window's own. changeAnalysis takes the
    // Analysis the derivatives' controls make (null: the window's own takes it); the window
    // shows its columns from the next setRecords on. The calibration's function gives the world
    // columns (null: none, the picture's columns alone).
    explicit RecordsWindow(std::function<const LengthScale&()> scale,
                           std::function<const Analysis&()> analysis = nullptr,
                           std::function<void(const Analysis&)> changeAnalysis = nullptr,
                           std::function<const Calibration&()> calibration = nullptr);
    ~RecordsWindow() override;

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
    // The column across: item 0 "time [s]", then every number column of the table's columns.
    Fl_Choice& getHorizontalChoice() { return *horizontalChoice; }
    // The columns up, checked, of every number column.
    Fl_Check_Browser& getVerticalList() { return *verticalList; }
    Fl_Check_Button& getDerivativesButton() { return *derivativesButton; }
    Fl_Spinner& getWindowInput() { return *windowInput; }
    Fl_Spinner& getOrderInput() { return *orderInput; }
    Fl_Check_Button& getMatchesButton() { return *matchesButton; }
    // Chooses the column across (by header; "time [s]" for the time) and those up, as the
    // controls do; headers that are not columns are left out. std::invalid_argument
    // "RecordsWindow - No such column" when the header across is none.
    void setAxes(const std::string& horizontal, const std::vector<std::string>& vertical);
    // Writes the Analysis with the derivatives' controls' settings, as they do; the
    // smoothing's errors pass through and change nothing.
    void setDerivatives(bool enabled, unsigned window, unsigned order);
    // Writes the Analysis with the match columns ("P1 match", "P1 σ [px]", "P1 rotation [°]", "P1
    // scale") shown or not, as the "Matches" switch does; the window shows them from the next
    // setRecords on.
    void setMatchesShown(bool shown);
    // How many times setRecords changed what the window shows.
    unsigned long getUpdateCount() const { return updates; }

private:
    static void saveChosen(Fl_Widget*, void* window);
    static void unitChosen(Fl_Widget*, void* window);
    static void seriesChecked(Fl_Widget*, void* window);
    static void axesChosen(Fl_Widget*, void* window);
    static void derivativesChosen(Fl_Widget*, void* window);
    static void matchesChosen(Fl_Widget*, void* window);
    // Hands the changed Analysis to the function given, or to the window's own.
    void writeAnalysis(const Analysis& changed);
    // Lists the number columns of the table's columns in the axes' controls, keeping the
    // choices whose headers are still columns.
    void listColumns();
    void showChosenAxes();
    const Analysis& currentAnalysis() const;
    void chooseAndSave();
    void showCheckedSeries();
    void listSeries(const std::vector<RecordRow>& rows, unsigned finishedCount);
    // Length units per pixel; the scale's error when it is invalid.
    double lengthPerPixel() const;

    std::function<const LengthScale&()> scale;
    std::function<const Analysis&()> analysis;
    std::function<const Calibration&()> calibration;
    std::function<void(const Analysis&)> changeAnalysis;
    std::unique_ptr<Analysis> ownAnalysis;

    RecordsPlot* plot;
    RecordsTable* table;
    Fl_Choice* unitChoice;
    Fl_Check_Browser* seriesList;
    Fl_Choice* horizontalChoice;
    Fl_Check_Browser* verticalList;
    Fl_Check_Button* derivativesButton;
    Fl_Spinner* windowInput;
    Fl_Spinner* orderInput;
    Fl_Check_Button* matchesButton;
    // The headers of the chosen columns, across and up.
    std::string horizontalHeader = "time [s]";
    std::vector<std::string> verticalHeaders;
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
