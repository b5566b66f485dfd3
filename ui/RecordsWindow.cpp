// The imaging library's headers come before the toolkit's: the X11 macros these bring clash with
// them.
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "ui/RecordsWindow.h"

#include "ui/ErrorReport.h"
#include "ui/RecordsPlot.h"
#include "ui/RecordsTable.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Device.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Image_Surface.H>
#include <FL/Fl_RGB_Image.H>

#include <locale>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace {

constexpr int width = 640;
constexpr int plotHeight = 320;
constexpr int tableHeight = 260;
constexpr int buttonHeight = 24;

// A number as the CSV writes it, read back in the classic locale.
double number(const std::string& text) {
    std::istringstream in(text);
    // Under a locale with a decimal comma, reading "1.5" could stop at the point.
    in.imbue(std::locale::classic());
    double value = 0;
    in >> value;
    // Text that does not start with a number gives 0.
    return value;
}

} // namespace

RecordsWindow::RecordsWindow()
    : Fl_Double_Window(width, plotHeight + tableHeight + buttonHeight + 8, "Records") {
    // Widgets created before end() become children of the window, which deletes them; the members
    // are plain pointers for use only.
    plot = new RecordsPlot(0, 0, width, plotHeight);
    table = new RecordsTable(0, plotHeight, width, tableHeight);
    saveButton =
        new Fl_Button(width - 124, plotHeight + tableHeight + 4, 120, buttonHeight, "Save Plot...");
    saveButton->callback(saveChosen, this);
    end();
    // Extra height goes to the table, while the plot and the button keep theirs.
    resizable(table);
}

void RecordsWindow::setRecords(const std::vector<RecordsCsv::Series>& finished,
                               const RecordsCsv::Series& current) {
    // Runs before either widget is touched, so an exception from it leaves both showing their
    // former data.
    std::vector<RecordsCsv::Row> rows = RecordsCsv::rows(finished, current);
    std::vector<RecordsPlot::Sample> samples;
    samples.reserve(rows.size());
    for (const RecordsCsv::Row& row : rows)
        samples.push_back({static_cast<unsigned>(number(row[0])), number(row[3]), number(row[4]),
                           number(row[5])});
    // The samples were read from the rows above, before the rows are moved into the table.
    plot->setSamples(std::move(samples));
    table->setRows(std::move(rows));
}

// Draws the plot off screen at its present size, reads the pixels back and has the imaging library
// encode them.
void RecordsWindow::savePlot(const std::string& fileName) {
    std::unique_ptr<Fl_RGB_Image> picture;
    {
        Fl_Image_Surface surface(plot->w(), plot->h());
        surface.set_current();
        surface.draw(plot);
        picture.reset(surface.image());
        // Drawing must go back to the display before the surface is destroyed at the end of this
        // block.
        Fl_Display_Device::display_device()->set_current();
    }
    // Wraps the picture's bytes without copying them, so picture has to outlive rgb.
    const cv::Mat rgb(picture->h(), picture->w(), CV_8UC3, const_cast<char*>(picture->data()[0]));
    cv::Mat bgr;
    // imwrite expects the channels in the order blue, green, red.
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    if (!cv::imwrite(fileName, bgr))
        throw std::runtime_error("RecordsWindow::savePlot - Cannot write the file \"" + fileName +
                                 "\"");
}

void RecordsWindow::saveChosen(Fl_Widget*, void* window) {
    RecordsWindow* records = static_cast<RecordsWindow*>(window);
    // savePlot throws when the file cannot be written, so the work runs inside the guard.
    ErrorReport::guard([records] { records->chooseAndSave(); });
}

void RecordsWindow::chooseAndSave() {
    const char* chosen = fl_file_chooser("Save the plot", "*.png", "plot.png");
    // Null means that the user cancelled.
    if (!chosen)
        return;
    std::string fileName = chosen;
    // imwrite picks the format by the extension, so "plot" becomes "plot.png". The length test
    // comes first because size() - 4 would wrap around for shorter names.
    if (fileName.size() < 4 || fileName.compare(fileName.size() - 4, 4, ".png") != 0)
        fileName += ".png";
    savePlot(fileName);
}
