// The imaging library's headers come before the toolkit's: the X11 macros these bring clash with
// them.
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "ui/records/RecordsWindow.h"

#include "geometry/LengthScale.h"

#include "geometry/Vector2D.h"
#include "ui/ErrorReport.h"
#include "ui/records/PlotSvg.h"
#include "ui/records/RecordsPlot.h"
#include "ui/records/RecordsTable.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Browser.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Device.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Image_Surface.H>
#include <FL/Fl_RGB_Image.H>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

constexpr int plotWidth = 640;
constexpr int sideWidth = 160;
constexpr int width = plotWidth + sideWidth;
constexpr int plotHeight = 320;
constexpr int tableHeight = 260;
constexpr int buttonHeight = 24;
const char* const lengthUnitName = "length unit";

// The plot's samples: the rows' own numbers, exactly as the Records give them.
std::vector<RecordsPlot::Sample> samplesOf(const std::vector<RecordRow>& rows) {
    std::vector<RecordsPlot::Sample> samples;
    samples.reserve(rows.size());
    for (const RecordRow& row : rows)
        samples.push_back({row.series, row.seconds(), row.x, row.y});
    return samples;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The first stamp of the finished series and the last one, with the last series' size: finished
// series never change, so other finished series of the same count (another project's) differ
// here.
std::string endsOf(const std::vector<RecordsCsv::Series>& finished) {
    const auto first =
        std::find_if(finished.begin(), finished.end(),
                     [](const RecordsCsv::Series& series) { return !series.empty(); });
    const auto last =
        std::find_if(finished.rbegin(), finished.rend(),
                     [](const RecordsCsv::Series& series) { return !series.empty(); });
    if (first == finished.end())
        return std::string();
    return first->front().getTimeStamp() + " " + last->back().getTimeStamp() + " " +
           std::to_string(last->size());
}

} // namespace

RecordsWindow::RecordsWindow(std::function<const LengthScale&()> scale)
    : Fl_Double_Window(width, plotHeight + tableHeight + buttonHeight + 8, "Records"),
      scale(std::move(scale)) {
    plot = new RecordsPlot(0, 0, plotWidth, plotHeight);
    unitChoice = new Fl_Choice(plotWidth + 8, 22, sideWidth - 16, 24, "Axes in");
    unitChoice->align(FL_ALIGN_TOP_LEFT);
    unitChoice->add("pixels");
    unitChoice->add("length units");
    unitChoice->value(0);
    unitChoice->tooltip("Positions in pixels, or in length units through Setup/Scale");
    unitChoice->callback(unitChosen, this);
    seriesList = new Fl_Check_Browser(plotWidth + 8, 70, sideWidth - 16, plotHeight - 78,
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
    end();
    resizable(table);
}

void RecordsWindow::setRecords(const std::vector<RecordsCsv::Series>& finished,
                               const RecordsCsv::Series& current) {
    const double perPixel = lengthPerPixel();
    const unsigned finishedCount = static_cast<unsigned>(
        std::count_if(finished.begin(), finished.end(),
                      [](const RecordsCsv::Series& series) { return !series.empty(); }));
    const bool sameStart = !current.empty() && current.size() >= currentSize && currentSize > 0 &&
                           current.front().getTimeStamp() == currentStart;
    const bool sameFinished = finished.size() == finishedSeries &&
                              endsOf(finished) == finishedEnds && perPixel == distanceScale;
    const bool sameCurrent =
        current.size() == currentSize &&
        (current.empty() ? currentStart.empty() : current.front().getTimeStamp() == currentStart);
    if (sameFinished && sameCurrent)
        return;
    if (sameFinished && sameStart && currentSize >= 2) {
        // Only new Records of the series in progress, with the times and distances counted from
        // that series' first Record and numbered as they stand in the whole list.
        std::vector<RecordRow> rows;
        RecordsCsv::addRows(rows, finishedCount + 1, current, currentSize, scale());
        plot->addSamples(samplesOf(rows));
        table->addRows(std::move(rows));
    } else {
        std::vector<RecordRow> rows = RecordsCsv::rows(finished, current, scale());
        plot->setSamples(samplesOf(rows));
        listSeries(rows, finishedCount);
        table->setRows(std::move(rows));
    }
    finishedSeries = finished.size();
    finishedEnds = endsOf(finished);
    currentSize = current.size();
    currentStart = current.empty() ? std::string() : current.front().getTimeStamp();
    distanceScale = perPixel;
    if (units == Units::lengthUnits)
        plot->setUnits(perPixel, lengthUnitName);
    ++updates;
    showCheckedSeries();
}

void RecordsWindow::listSeries(const std::vector<RecordRow>& rows, unsigned finishedCount) {
    // The finished series keep their numbers and their checks while more are added; a list
    // that shrank belongs to other Records (a project opened) and starts unchecked.
    if (finishedCount < finishedShown) {
        seriesList->clear();
        finishedShown = 0;
    }
    std::vector<std::size_t> sizes(finishedCount + 1, 0);
    for (const RecordRow& row : rows)
        if (row.series >= 1 && row.series <= finishedCount)
            ++sizes[row.series];
    for (unsigned series = finishedShown + 1; series <= finishedCount; ++series) {
        const std::string label =
            "series " + std::to_string(series) + " (" + std::to_string(sizes[series]) + " Records)";
        seriesList->add(label.c_str(), 0);
    }
    finishedShown = finishedCount;
}

void RecordsWindow::showCheckedSeries() {
    std::vector<unsigned> shown;
    for (int item = 1; item <= seriesList->nitems(); ++item)
        if (seriesList->checked(item))
            shown.push_back(static_cast<unsigned>(item));
    const unsigned current = currentSize >= 2 ? finishedShown + 1 : 0;
    plot->setShownSeries(std::move(shown), current);
}

void RecordsWindow::setSeriesChecked(unsigned series, bool checked) {
    if (series < 1 || series > static_cast<unsigned>(seriesList->nitems()))
        return;
    seriesList->checked(static_cast<int>(series), checked ? 1 : 0);
    showCheckedSeries();
}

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
    std::unique_ptr<Fl_RGB_Image> picture;
    {
        Fl_Image_Surface surface(plot->w(), plot->h());
        surface.set_current();
        surface.draw(plot);
        picture.reset(surface.image());
        Fl_Display_Device::display_device()->set_current();
    }
    const cv::Mat rgb(picture->h(), picture->w(), CV_8UC3, const_cast<char*>(picture->data()[0]));
    cv::Mat bgr;
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    if (!cv::imwrite(fileName, bgr))
        throw std::runtime_error("RecordsWindow::savePlot - Cannot write the file \"" + fileName +
                                 "\"");
}

void RecordsWindow::saveChosen(Fl_Widget*, void* window) {
    RecordsWindow* records = static_cast<RecordsWindow*>(window);
    ErrorReport::guard([records] { records->chooseAndSave(); });
}

void RecordsWindow::unitChosen(Fl_Widget*, void* window) {
    RecordsWindow* records = static_cast<RecordsWindow*>(window);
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
    if (!chosen)
        return;
    std::string fileName = chosen;
    if (!endsWith(fileName, ".png") && !endsWith(fileName, ".svg"))
        fileName += ".png";
    savePlot(fileName);
}

double RecordsWindow::lengthPerPixel() const {
    return scale().scaleToWCS(Vector2D(1, 0))[0];
}
