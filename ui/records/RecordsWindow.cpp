// The imaging library's headers come before the toolkit's: the X11 macros these bring clash with
// them.
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "ui/records/RecordsWindow.h"

#include "geometry/Calibration.h"
#include "geometry/LengthScale.h"

#include "geometry/Vector2D.h"
#include "process/records/Analysis.h"
#include "process/records/SavitzkyGolay.h"
#include "ui/ErrorReport.h"
#include "ui/records/PlotSvg.h"
#include "ui/records/RecordsPlot.h"
#include "ui/records/RecordsTable.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Browser.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Device.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Image_Surface.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Spinner.H>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

// The pieces add up to a window 800 pixels wide: the plot takes 640 and the controls beside it
// 160, while the table runs across both. The height is 320 for the plot, 260 for the table, 24 for
// the bottom row and 8 for the gaps around that row, 612 in total.
constexpr int plotWidth = 640;
constexpr int sideWidth = 160;
constexpr int width = plotWidth + sideWidth;
constexpr int plotHeight = 320;
constexpr int tableHeight = 260;
constexpr int buttonHeight = 24;
const char* const lengthUnitName = "length unit";

// This text doubles as the marker of the time axis: horizontalHeader holds it while time runs
// across, setAxes accepts it without looking for a column, and showChosenAxes turns a header that
// matches no number column into the time.
const char* const timeHeader = "time [s]";

// The plot's samples of the rows from index from on: the rows' own numbers, exactly as the
// Records give them.
std::vector<RecordsPlot::Sample> samplesOf(const std::vector<RecordRow>& rows, std::size_t from) {
    std::vector<RecordsPlot::Sample> samples;
    // The min keeps the unsigned subtraction from wrapping when from lies past the end: 5 rows
    // from index 3 reserve 2 samples, and from index 7 they reserve 5 - 5 = 0.
    samples.reserve(rows.size() - std::min(from, rows.size()));
    for (std::size_t k = from; k < rows.size(); ++k)
        samples.push_back(
            {rows[k].series, rows[k].seconds(), rows[k].x, rows[k].y, rows[k].values});
    return samples;
}

// A menu item's text as the menu shows it: its own '/', '&', '_' and '\\' are escaped, so that
// "P1 vx [px/s]" is one item and no submenu.
std::string menuText(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '/' || c == '&' || c == '_' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// The size test comes first because text.size() - end.size() would wrap for a text shorter than
// the ending. The comparison is case-sensitive, so "a.SVG" does not end with ".svg".
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The first stamp of the finished series and the last one, with the last series' size: finished
// series never change, so other finished series of the same count (another project's) differ
// here.
std::string endsOf(const std::vector<RecordsCsv::Series>& finished) {
    // Empty series are passed over from both ends, as front() and back() below need at least one
    // Record.
    const auto first =
        std::find_if(finished.begin(), finished.end(),
                     [](const RecordsCsv::Series& series) { return !series.empty(); });
    const auto last =
        std::find_if(finished.rbegin(), finished.rend(),
                     [](const RecordsCsv::Series& series) { return !series.empty(); });
    // A search from the front that finds nothing means the one from the back found nothing either,
    // so this one test covers both iterators used below.
    if (first == finished.end())
        return std::string();
    return first->front().getTimeStamp() + " " + last->back().getTimeStamp() + " " +
           std::to_string(last->size());
}

} // namespace

// The base class opens the window as FLTK's current group, so the widgets made here become its
// children and are deleted with it; the raw pointers own nothing. In the body the parameters hide
// the members of the same names and have been moved from, so the functions given are reached
// through member functions such as listColumns.
RecordsWindow::RecordsWindow(std::function<const LengthScale&()> scale,
                             std::function<const Analysis&()> analysis,
                             std::function<void(const Analysis&)> changeAnalysis,
                             std::function<const Calibration&()> calibration)
    : Fl_Double_Window(width, plotHeight + tableHeight + buttonHeight + 8, "Records"),
      scale(std::move(scale)), analysis(std::move(analysis)), calibration(std::move(calibration)),
      changeAnalysis(std::move(changeAnalysis)), ownAnalysis(std::make_unique<Analysis>()) {
    plot = new RecordsPlot(0, 0, plotWidth, plotHeight);
    unitChoice = new Fl_Choice(plotWidth + 8, 22, sideWidth - 16, 24, "Axes in");
    unitChoice->align(FL_ALIGN_TOP_LEFT);
    unitChoice->add("pixels");
    unitChoice->add("length units");
    unitChoice->value(0);
    unitChoice->tooltip("Positions in pixels, or in length units through Setup/Scale");
    unitChoice->callback(unitChosen, this);
    horizontalChoice = new Fl_Choice(plotWidth + 8, 64, sideWidth - 16, 24, "X axis");
    horizontalChoice->align(FL_ALIGN_TOP_LEFT);
    horizontalChoice->tooltip("The column across: the time, or any column of the table");
    horizontalChoice->callback(axesChosen, this);
    verticalList = new Fl_Check_Browser(plotWidth + 8, 106, sideWidth - 16, 90, "Y axis");
    verticalList->align(FL_ALIGN_TOP_LEFT);
    verticalList->tooltip("The columns drawn up; check one or more");
    verticalList->callback(axesChosen, this);
    verticalList->when(FL_WHEN_CHANGED);
    // The list starts at 214 and is 320 - 222 = 98 high, so it ends at 312, 8 pixels above the
    // table.
    seriesList = new Fl_Check_Browser(plotWidth + 8, 214, sideWidth - 16, plotHeight - 222,
                                      "Finished series shown");
    seriesList->align(FL_ALIGN_TOP_LEFT);
    seriesList->tooltip("The series in progress is always shown; check finished ones to compare");
    seriesList->callback(seriesChecked, this);
    seriesList->when(FL_WHEN_CHANGED);
    table = new RecordsTable(0, plotHeight, width, tableHeight);
    saveButton =
        new Fl_Button(width - 124, plotHeight + tableHeight + 4, 120, buttonHeight, "Save Plot...");
    saveButton->tooltip("Writes the plot as a PNG picture, or as SVG for a name ending in .svg");
    saveButton->callback(saveChosen, this);
    const int bottomRow = plotHeight + tableHeight + 4;
    derivativesButton = new Fl_Check_Button(4, bottomRow, 100, buttonHeight, "Derivatives");
    derivativesButton->tooltip("Adds the time derivatives of the positions and the measures");
    derivativesButton->callback(derivativesChosen, this);
    windowInput = new Fl_Spinner(170, bottomRow, 56, buttonHeight, "Window");
    windowInput->type(FL_INT_INPUT);
    // The ranges bound the window and the order separately. Whether the two fit together is
    // decided by Analysis::setSmoothing, which setDerivatives calls.
    windowInput->range(SavitzkyGolay::minWindow, SavitzkyGolay::maxWindow);
    // A step of two takes an odd window to the next odd one, such as 5 to 7.
    windowInput->step(2);
    windowInput->tooltip("The Savitzky-Golay window: an odd count of Records");
    windowInput->callback(derivativesChosen, this);
    orderInput = new Fl_Spinner(280, bottomRow, 48, buttonHeight, "Order");
    orderInput->type(FL_INT_INPUT);
    orderInput->range(SavitzkyGolay::minOrder, SavitzkyGolay::maxOrder);
    orderInput->step(1);
    orderInput->tooltip("The order of the Savitzky-Golay polynomial, below the window");
    orderInput->callback(derivativesChosen, this);
    matchesButton = new Fl_Check_Button(340, bottomRow, 90, buttonHeight, "Matches");
    matchesButton->tooltip("Adds every point's match score against its key frame and the "
                           "uncertainty of its position in pixels");
    matchesButton->callback(matchesChosen, this);
    end();
    // This has to come after the table, the plot and all controls are made, since it reads the
    // table's columns and fills or sets the others.
    listColumns();
    // Extra height goes to the table, while the plot above it and the row of controls below it
    // keep theirs.
    resizable(table);
}

// Defined here, where Analysis is a complete type: the header only declares it, and the unique_ptr
// member needs the full type to delete it.
RecordsWindow::~RecordsWindow() = default;

// Compares what is given with what the last call stored and takes one of three ways: return when
// nothing differs, add rows when the series in progress merely grew, or rebuild columns, rows,
// plot and lists. The stored state is written at the end, so a call that throws earlier leaves the
// next one comparing with the older state.
void RecordsWindow::setRecords(const std::vector<RecordsCsv::Series>& finished,
                               const RecordsCsv::Series& current) {
    // Taken before anything changes, so an invalid scale throws while the window still shows the
    // former Records.
    const double perPixel = lengthPerPixel();
    const Analysis& chosen = currentAnalysis();
    // Stands in when no calibration function was given. It is static and const so that the
    // reference below binds to it without a copy.
    static const Calibration none;
    const Calibration& world = calibration ? calibration() : none;
    // Empty series get no number, so the one in progress is finishedCount + 1: of three finished
    // series with one empty, the count is 2 and the series in progress is number 3.
    const unsigned finishedCount = static_cast<unsigned>(
        std::count_if(finished.begin(), finished.end(),
                      [](const RecordsCsv::Series& series) { return !series.empty(); }));
    // The same first stamp and no fewer Records mean that the rows shown are taken as the
    // beginning of this series.
    const bool sameStart = !current.empty() && current.size() >= currentSize && currentSize > 0 &&
                           current.front().getTimeStamp() == currentStart;
    // The Analysis and the calibration are compared with those the table's columns were made from.
    // This is how a change made through the derivatives' or matches' controls reaches the window:
    // the comparison fails and the columns are rebuilt. The size counts empty series too, unlike
    // finishedCount.
    const bool sameFinished = finished.size() == finishedSeries &&
                              endsOf(finished) == finishedEnds && perPixel == distanceScale &&
                              table->getColumns().getAnalysis() == chosen &&
                              table->getColumns().getCalibration() == world;
    // An empty series has no first stamp to read, so it matches when the stored stamp is empty as
    // well.
    const bool sameCurrent =
        current.size() == currentSize &&
        (current.empty() ? currentStart.empty() : current.front().getTimeStamp() == currentStart);
    // Leaves the update count alone. The stored scale starts at 0, so the first call with a
    // non-zero scale goes on and builds the window even without Records.
    if (sameFinished && sameCurrent)
        return;
    // The new Records alone keep the columns unless they hold a point none held before.
    const bool grown =
        sameFinished && sameStart && currentSize >= 2 &&
        RecordsCsv::columnsWith(table->getColumns(), current, currentSize) == table->getColumns();
    // Equal sizes have already returned above, so the series is longer here: with 10 Records shown
    // and 12 given, those at indices 10 and 11 are new.
    if (grown) {
        // Only new Records of the series in progress, with the times and distances counted from
        // that series' first Record and numbered as they stand in the whole list; the rows
        // before them whose derivatives they change are taken again.
        const RecordColumns columns = table->getColumns();
        // The result is the index of the first row that was added or taken again. If it is 95 and
        // the table then holds 102 rows, the plot replaces its samples from 95 on with 7 fresh
        // ones.
        const std::size_t changed = table->changeRows([&](std::vector<RecordRow>& rows) {
            return RecordsCsv::addRows(rows, finishedCount + 1, current, currentSize, scale(),
                                       columns);
        });
        plot->replaceSamples(changed, samplesOf(table->getRows(), changed));
    } else {
        // Columns and rows are completed before any widget is touched, because making the rows
        // uses the scale and may throw.
        const RecordColumns columns = RecordsCsv::columns(finished, current, chosen, world);
        std::vector<RecordRow> rows = RecordsCsv::rows(finished, current, scale(), columns);
        // The plot and the series list read the rows before they are moved into the table.
        // listColumns comes last, as it asks the table for its new columns.
        plot->setSamples(samplesOf(rows, 0));
        listSeries(rows, finishedCount);
        table->setRows(columns, std::move(rows));
        listColumns();
    }
    // These values are what the next call compares with, and currentSize is also where its new
    // Records begin.
    finishedSeries = finished.size();
    finishedEnds = endsOf(finished);
    currentSize = current.size();
    currentStart = current.empty() ? std::string() : current.front().getTimeStamp();
    distanceScale = perPixel;
    // The scale may have changed since the unit was chosen, so the plot's factor is renewed; in
    // pixels it does not depend on the scale.
    if (units == Units::lengthUnits)
        plot->setUnits(perPixel, lengthUnitName);
    ++updates;
    // Runs after listSeries and the storing of currentSize, from which it works out the number of
    // the series in progress.
    showCheckedSeries();
}

const Analysis& RecordsWindow::currentAnalysis() const {
    return analysis ? analysis() : *ownAnalysis;
}

// Choices are remembered by header and not by index, because a column's index shifts when others
// appear or go. The headers are gathered first, then the stored choices are cut down to those
// present, both controls are refilled and the plot gets the result. Setting a widget's value from
// code does not run its callback, so nothing here calls back into the window.
void RecordsWindow::listColumns() {
    const RecordColumns& columns = table->getColumns();
    const std::vector<RecordColumns::Column>& all = columns.getColumns();
    std::vector<std::string> headers;
    for (std::size_t value = 0; value < columns.valueCount(); ++value)
        headers.push_back(all[RecordColumns::columnOf(value)].header);
    const auto present = [&headers](const std::string& header) {
        return std::find(headers.begin(), headers.end(), header) != headers.end();
    };
    if (!present(horizontalHeader))
        horizontalHeader = timeHeader;
    // Keeps the order of the earlier choice. If "P1 vx [px/s]" was the one column up and it is
    // gone, the list ends up empty and the fallback below applies, which needs at least two number
    // columns.
    std::vector<std::string> kept;
    for (const std::string& header : verticalHeaders)
        if (present(header))
            kept.push_back(header);
    // At the start, and when none chosen is left, the first point's x and y.
    if (kept.empty())
        kept = {headers[0], headers[1]};
    verticalHeaders = kept;

    // Item 0 is the time and headers[k] is item k + 1, so the header at index 2 becomes item 3.
    // With no match chosen stays 0, the time.
    horizontalChoice->clear();
    horizontalChoice->add(timeHeader);
    int chosen = 0;
    for (std::size_t k = 0; k < headers.size(); ++k) {
        horizontalChoice->add(menuText(headers[k]).c_str());
        if (headers[k] == horizontalHeader)
            chosen = static_cast<int>(k) + 1;
    }
    horizontalChoice->value(chosen);
    verticalList->clear();
    for (const std::string& header : headers)
        verticalList->add(header.c_str(), std::find(verticalHeaders.begin(), verticalHeaders.end(),
                                                    header) != verticalHeaders.end());
    derivativesButton->value(currentAnalysis().areDerivativesEnabled() ? 1 : 0);
    windowInput->value(currentAnalysis().getWindow());
    orderInput->value(currentAnalysis().getOrder());
    matchesButton->value(currentAnalysis().areMatchesShown() ? 1 : 0);
    showChosenAxes();
}

// Hands the plot the stored headers as quantities. A number column is given by its index among the
// values, the same index its number has in a sample's values, so this must run again whenever the
// columns change.
void RecordsWindow::showChosenAxes() {
    const RecordColumns& columns = table->getColumns();
    const std::vector<RecordColumns::Column>& all = columns.getColumns();
    const auto quantity = [&](const std::string& header) {
        for (std::size_t value = 0; value < columns.valueCount(); ++value) {
            const RecordColumns::Column& column = all[RecordColumns::columnOf(value)];
            if (header == column.header)
                return RecordsPlot::Quantity{static_cast<int>(value), header, column.position};
        }
        return RecordsPlot::Quantity{PlotLayout::seconds, timeHeader, false};
    };
    std::vector<RecordsPlot::Quantity> vertical;
    for (const std::string& header : verticalHeaders)
        vertical.push_back(quantity(header));
    plot->setAxes(quantity(horizontalHeader), std::move(vertical));
}

// The header across is checked before anything is stored, so the exception leaves the axes as they
// were. If none of the headers up is a column, listColumns falls back to the first two.
void RecordsWindow::setAxes(const std::string& horizontal,
                            const std::vector<std::string>& vertical) {
    const RecordColumns& columns = table->getColumns();
    const std::vector<RecordColumns::Column>& all = columns.getColumns();
    const auto isColumn = [&](const std::string& header) {
        for (std::size_t value = 0; value < columns.valueCount(); ++value)
            if (header == all[RecordColumns::columnOf(value)].header)
                return true;
        return false;
    };
    if (horizontal != timeHeader && !isColumn(horizontal))
        throw std::invalid_argument("RecordsWindow - No such column");
    horizontalHeader = horizontal;
    verticalHeaders.clear();
    for (const std::string& header : vertical)
        if (isColumn(header))
            verticalHeaders.push_back(header);
    listColumns();
}

void RecordsWindow::axesChosen(Fl_Widget*, void* window) {
    RecordsWindow* records = static_cast<RecordsWindow*>(window);
    const int across = records->horizontalChoice->value();
    // Item n of the choice and item n of the check list name the same column, as the list counts
    // from 1 and the choice has the time at 0. The text is read from the list because the choice
    // was given an escaped form that would match no header.
    records->horizontalHeader = across <= 0 ? timeHeader : records->verticalList->text(across);
    records->verticalHeaders.clear();
    for (int item = 1; item <= records->verticalList->nitems(); ++item)
        if (records->verticalList->checked(item))
            records->verticalHeaders.push_back(records->verticalList->text(item));
    // The controls already show the new choice, so they are not refilled. With every box unchecked
    // the plot gets no column up until listColumns next runs and restores the default.
    records->showChosenAxes();
}

// Works on a copy: setSmoothing throws for settings that do not fit before writeAnalysis is
// reached, so the standing Analysis stays untouched.
void RecordsWindow::setDerivatives(bool enabled, unsigned window, unsigned order) {
    Analysis changed = currentAnalysis();
    changed.setSmoothing(window, order);
    changed.setDerivativesEnabled(enabled);
    writeAnalysis(changed);
    // Needed when this is called from code and not by the controls, which then still show the
    // former settings.
    derivativesButton->value(enabled ? 1 : 0);
    windowInput->value(window);
    orderInput->value(order);
}

// The target depends on changeAnalysis, while currentAnalysis reads through analysis. A caller
// should give both functions or neither, so that what is written here is what is read back.
void RecordsWindow::writeAnalysis(const Analysis& changed) {
    if (changeAnalysis)
        changeAnalysis(changed);
    else
        *ownAnalysis = changed;
}

void RecordsWindow::setMatchesShown(bool shown) {
    Analysis changed = currentAnalysis();
    changed.setMatchesShown(shown);
    writeAnalysis(changed);
    matchesButton->value(shown ? 1 : 0);
}

void RecordsWindow::matchesChosen(Fl_Widget*, void* window) {
    RecordsWindow* records = static_cast<RecordsWindow*>(window);
    const bool shown = records->matchesButton->value() != 0;
    // The switch has already flipped when its callback runs, so after a failure it is set back
    // from the Analysis in force.
    if (!ErrorReport::guard([records, shown] { records->setMatchesShown(shown); }))
        records->matchesButton->value(records->currentAnalysis().areMatchesShown() ? 1 : 0);
}

void RecordsWindow::derivativesChosen(Fl_Widget*, void* window) {
    RecordsWindow* records = static_cast<RecordsWindow*>(window);
    const bool enabled = records->derivativesButton->value() != 0;
    const unsigned size = static_cast<unsigned>(records->windowInput->value());
    const unsigned order = static_cast<unsigned>(records->orderInput->value());
    // A window and an order that do not fit are reported and the controls show the settings
    // as they stand.
    if (!ErrorReport::guard(
            [records, enabled, size, order] { records->setDerivatives(enabled, size, order); })) {
        // Fetched after the failed attempt, so the controls return to the values in force and not
        // to the ones typed.
        const Analysis& standing = records->currentAnalysis();
        records->derivativesButton->value(standing.areDerivativesEnabled() ? 1 : 0);
        records->windowInput->value(standing.getWindow());
        records->orderInput->value(standing.getOrder());
    }
}

// Keeps item n of the check list equal to series n, which showCheckedSeries and setSeriesChecked
// rely on to turn items into series numbers.
void RecordsWindow::listSeries(const std::vector<RecordRow>& rows, unsigned finishedCount) {
    // The finished series keep their numbers and their checks while more are added; a list
    // that shrank belongs to other Records (a project opened) and starts unchecked.
    if (finishedCount < finishedShown) {
        seriesList->clear();
        finishedShown = 0;
    }
    // One slot more than there are finished series lets the series number serve as the index, with
    // slot 0 unused. Rows of the series in progress have the number finishedCount + 1 and are left
    // out by the range test.
    std::vector<std::size_t> sizes(finishedCount + 1, 0);
    for (const RecordRow& row : rows)
        if (row.series >= 1 && row.series <= finishedCount)
            ++sizes[row.series];
    // Adds just the series not listed yet: with 2 listed and 4 finished, items 3 and 4 are added
    // unchecked, and the checks on 1 and 2 stay.
    for (unsigned series = finishedShown + 1; series <= finishedCount; ++series) {
        const std::string label =
            "series " + std::to_string(series) + " (" + std::to_string(sizes[series]) + " Records)";
        seriesList->add(label.c_str(), 0);
    }
    // The check browser's add and clear do not redraw it: without this the double-buffered
    // window would keep showing the list as it was, also when uncovered.
    seriesList->redraw();
    finishedShown = finishedCount;
}

void RecordsWindow::showCheckedSeries() {
    std::vector<unsigned> shown;
    for (int item = 1; item <= seriesList->nitems(); ++item)
        if (seriesList->checked(item))
            shown.push_back(static_cast<unsigned>(item));
    // The series in progress follows the finished ones, so after 3 of them it is number 4. With
    // fewer than two Records it is 0, a number no listed series has.
    const unsigned current = currentSize >= 2 ? finishedShown + 1 : 0;
    plot->setShownSeries(std::move(shown), current);
}

void RecordsWindow::setSeriesChecked(unsigned series, bool checked) {
    if (series < 1 || series > static_cast<unsigned>(seriesList->nitems()))
        return;
    // Checking an item from code does not run the list's callback, so the plot is updated
    // explicitly afterwards.
    seriesList->checked(static_cast<int>(series), checked ? 1 : 0);
    showCheckedSeries();
}

// The scale is read before the plot is changed, and the stored unit and the choice follow last, so
// an error from the scale leaves all three in agreement.
void RecordsWindow::setUnits(Units chosen) {
    if (chosen == Units::lengthUnits)
        plot->setUnits(lengthPerPixel(), lengthUnitName);
    else
        plot->setUnits(1, "px");
    units = chosen;
    unitChoice->value(units == Units::lengthUnits ? 1 : 0);
}

void RecordsWindow::savePlot(const std::string& fileName) {
    if (endsWith(fileName, ".svg")) {
        PlotSvg::save(fileName, plot->layout());
        return;
    }
    // Declared outside the block so that the picture outlives the drawing surface; image() hands
    // over a new image that the caller must delete.
    std::unique_ptr<Fl_RGB_Image> picture;
    {
        Fl_Image_Surface surface(plot->w(), plot->h());
        surface.set_current();
        surface.draw(plot);
        picture.reset(surface.image());
        // Gives drawing back to the screen. Without it, later drawing would still be directed at
        // the off-screen surface.
        Fl_Display_Device::display_device()->set_current();
    }
    // The matrix takes height before width and wraps the picture's pixels without copying them, so
    // picture has to live until the conversion is done. The const_cast satisfies the constructor;
    // the pixels are only read.
    const cv::Mat rgb(picture->h(), picture->w(), CV_8UC3, const_cast<char*>(picture->data()[0]));
    cv::Mat bgr;
    // FLTK delivers red first, while imwrite expects blue first; without the swap red and blue
    // would change places in the file.
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    if (!cv::imwrite(fileName, bgr))
        throw std::runtime_error("RecordsWindow::savePlot - Cannot write the file \"" + fileName +
                                 "\"");
}

void RecordsWindow::saveChosen(Fl_Widget*, void* window) {
    RecordsWindow* records = static_cast<RecordsWindow*>(window);
    // The guard reports what savePlot throws, so a file that cannot be written does not send an
    // exception out through FLTK's event handling.
    ErrorReport::guard([records] { records->chooseAndSave(); });
}

void RecordsWindow::unitChosen(Fl_Widget*, void* window) {
    RecordsWindow* records = static_cast<RecordsWindow*>(window);
    // The indices follow the order in which the constructor added the items: 0 for pixels, 1 for
    // length units.
    const Units chosen = records->unitChoice->value() == 1 ? Units::lengthUnits : Units::pixels;
    // An invalid scale is reported and the axes stay as they were.
    if (!ErrorReport::guard([records, chosen] { records->setUnits(chosen); }))
        records->unitChoice->value(records->units == Units::lengthUnits ? 1 : 0);
}

void RecordsWindow::seriesChecked(Fl_Widget*, void* window) {
    static_cast<RecordsWindow*>(window)->showCheckedSeries();
}

void RecordsWindow::chooseAndSave() {
    const char* chosen =
        fl_file_chooser("Save the plot", "PNG picture (*.png)\tSVG picture (*.svg)", "plot.png");
    // The chooser returns null when it is cancelled.
    if (!chosen)
        return;
    std::string fileName = chosen;
    // imwrite picks the format by the extension, so a name with neither ending gets one: "run1"
    // becomes "run1.png" and "run1.jpg" becomes "run1.jpg.png".
    if (!endsWith(fileName, ".png") && !endsWith(fileName, ".svg"))
        fileName += ".png";
    savePlot(fileName);
}

// Converts a step of one pixel along x and takes its x component. If 50 pixels make one length
// unit, the result is 0.02. The scale is fetched anew on every call, so a change to it is seen by
// the next setRecords or setUnits.
double RecordsWindow::lengthPerPixel() const {
    return scale().scaleToWCS(Vector2D(1, 0))[0];
}
