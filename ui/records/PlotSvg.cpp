/*
 * Turns a finished PlotLayout into SVG text, and on request into a file. Positions, tick labels
 * and line points are taken from the layout as they are, so one SVG unit equals one pixel of the
 * plot. Elements are written in painting order: what comes later covers what came before, which is
 * why the legend follows the lines. Saving renders the whole text first and then hands it to
 * SafeFile.
 */
#include "ui/records/PlotSvg.h"

#include "imaging/SafeFile.h"

#include <cstdio>
#include <locale>
#include <sstream>

namespace {

// Two hex digits a channel, zero padded: {220, 0, 0} becomes #dc0000. That is 7 characters and the
// terminator, well within the 16.
std::string rgb(const PlotLayout::Colour& colour) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.r, colour.g, colour.b);
    return text;
}

// Labels are the plot's own texts, but an SVG file is XML: the few characters that mean
// something there are written as entities.
std::string escaped(const std::string& text) {
    std::string result;
    // Works byte by byte. The bytes of a multi-byte UTF-8 character never equal one of these four
    // ASCII characters, so they pass through whole.
    for (const char c : text) {
        switch (c) {
        case '&':
            result += "&amp;";
            break;
        case '<':
            result += "&lt;";
            break;
        case '>':
            result += "&gt;";
            break;
        case '"':
            result += "&quot;";
            break;
        default:
            result += c;
        }
    }
    return result;
}

} // namespace

void PlotSvg::write(std::ostream& out, const PlotLayout& plot) {
    // Built in a stream of the classic locale, so that coordinates never get a decimal comma.
    std::ostringstream svg;
    svg.imbue(std::locale::classic());
    // Six significant digits, not decimals: 1234.5678 is written as 1234.57.
    svg.precision(6);
    const PlotLayout::Area& area = plot.getArea();
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << plot.getWidth() << "\" height=\""
        << plot.getHeight() << "\" viewBox=\"0 0 " << plot.getWidth() << ' ' << plot.getHeight()
        << "\" font-family=\"Helvetica, Arial, sans-serif\" font-size=\"11\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n"
        << "<rect x=\"" << area.x << "\" y=\"" << area.y << "\" width=\"" << area.width
        << "\" height=\"" << area.height << "\" fill=\"none\" stroke=\"#000000\"/>\n";
    // Below the area come the tick marks (4 pixels), the label baselines (16) and the title's
    // baseline (32), all less than PlotLayout::bottom, which is 40.
    const int areaBottom = area.y + area.height;
    for (const PlotLayout::Tick& tick : plot.getTimeTicks())
        svg << "<line x1=\"" << tick.at << "\" y1=\"" << areaBottom << "\" x2=\"" << tick.at
            << "\" y2=\"" << areaBottom + 4 << "\" stroke=\"#000000\"/><text x=\"" << tick.at
            << "\" y=\"" << areaBottom + 16 << "\" text-anchor=\"middle\">" << escaped(tick.label)
            << "</text>\n";
    // Text is placed by its baseline, so 4 pixels are added to centre the label roughly on its
    // tick.
    for (const PlotLayout::Tick& tick : plot.getPositionTicks())
        svg << "<line x1=\"" << area.x - 4 << "\" y1=\"" << tick.at << "\" x2=\"" << area.x
            << "\" y2=\"" << tick.at << "\" stroke=\"#000000\"/><text x=\"" << area.x - 6
            << "\" y=\"" << tick.at + 4 << "\" text-anchor=\"end\">" << escaped(tick.label)
            << "</text>\n";
    svg << "<text x=\"" << area.x + area.width / 2.0 << "\" y=\"" << areaBottom + 32
        << "\" text-anchor=\"middle\">" << escaped(plot.getTimeTitle()) << "</text>\n"
        << "<text x=\"2\" y=\"15\">" << escaped(plot.getPositionTitle()) << "</text>\n";
    // The id must match the url(#area) of the polylines, which are cut off at the frame by it.
    svg << "<clipPath id=\"area\"><rect x=\"" << area.x << "\" y=\"" << area.y << "\" width=\""
        << area.width << "\" height=\"" << area.height << "\"/></clipPath>\n";
    for (const PlotLayout::Line& line : plot.getLines()) {
        svg << "<polyline clip-path=\"url(#area)\" fill=\"none\" stroke-width=\"2\" stroke=\""
            << rgb(line.colour) << "\" points=\"";
        for (const PlotLayout::Point& point : line.points)
            svg << point.x << ',' << point.y << ' ';
        svg << "\"/>\n";
    }
    // The legend has the fixed PlotLayout::legendWidth here, since no font is measured: a plot 600
    // wide puts it at 600 - 16 - 170 = 414.
    int y = 4;
    const int legendX = plot.getWidth() - PlotLayout::right - PlotLayout::legendWidth;
    svg << "<rect x=\"" << legendX - 4 << "\" y=\"" << y << "\" width=\""
        << PlotLayout::legendWidth + 4 << "\" height=\""
        << PlotLayout::legendLine * plot.getLegend().size() << "\" fill=\"#ffffff\"/>\n";
    for (const PlotLayout::LegendEntry& entry : plot.getLegend()) {
        svg << "<rect x=\"" << legendX << "\" y=\"" << y + 5 << "\" width=\"16\" height=\"3\" "
            << "fill=\"" << rgb(entry.colour) << "\"/><text x=\"" << legendX + 20 << "\" y=\""
            << y + 11 << "\">" << escaped(entry.label) << "</text>\n";
        y += PlotLayout::legendLine;
    }
    svg << "</svg>\n";
    // Handed over as one string, so the locale and precision of the caller's stream do not touch
    // the numbers.
    out << svg.str();
}

void PlotSvg::save(const std::string& fileName, const PlotLayout& plot) {
    // The lambda below refers to this stream, so it must run before save returns.
    std::ostringstream text;
    write(text, plot);
    SafeFile::write(fileName, "PlotSvg::save - Cannot write the file \"" + fileName + "\"",
                    [&text](std::ostream& file) { file << text.str(); });
}
