#include "app/TrackProgram.h"

#include "app/ProjectFile.h"
#include "app/TrackAnalysis.h"
#include "app/TrackCommandLine.h"
#include "app/TrackProgress.h"
#include "imaging/ErrorHandler.h"
#include "imaging/LibraryThreads.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <streambuf>
#include <string>

namespace {

const char* const programName = "odrel-track";

// A stream buffer that takes everything and keeps nothing.
class Discard : public std::streambuf {
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

// While it lives, std::cout (where the stages' message log goes) writes nowhere.
struct LogSilenced {
    Discard discard;
    std::streambuf* previous;
    LogSilenced() : previous(std::cout.rdbuf(&discard)) {}
    ~LogSilenced() { std::cout.rdbuf(previous); }
    LogSilenced(const LogSilenced&) = delete;
    LogSilenced& operator=(const LogSilenced&) = delete;
};

// Silences the log from now until the program ends: the log's archive writes a last line when
// it is destroyed at the program's end, after the log it was made for, which must not reach the
// CSV on standard output either.
// Returns the buffer std::cout wrote to before.
std::streambuf* silenceLog() {
    static LogSilenced silenced;
    return silenced.previous;
}

int refuse(std::ostream& err, const std::string& text) {
    err << "Error: " << text << "\n" << TrackCommandLine::usage(programName);
    return TrackProgram::badCommandLine;
}

std::string fixed(double value, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

int analyse(const TrackCommandLine& line, std::ostream& out, std::ostream& err, bool terminal) {
    TrackAnalysis analysis(line);
    try {
        analysis.checkArguments();
    } catch (const std::invalid_argument& error) {
        return refuse(err, error.what());
    }
    const TrackProgress::Style style = line.isQuiet() ? TrackProgress::Style::Quiet
                                       : terminal     ? TrackProgress::Style::Bar
                                                      : TrackProgress::Style::Lines;
    TrackProgress progress(err, style, analysis.getFramesToAnalyse(), programName);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const auto seconds = [start] {
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    analysis.run([&](long done) { progress.update(done, seconds()); });
    const double took = seconds();
    progress.finish(analysis.getFramesAnalysed(), took);
    // The files are written only after the whole analysis, each through a temporary file.
    if (!line.getSave().empty())
        analysis.saveProject(line.getSave());
    RecordColumns::Form form;
    form.allDigits = line.isAllDigits();
    if (line.getCsv().empty())
        analysis.writeCsv(out, form);
    else
        analysis.saveCsv(line.getCsv(), form);
    out.flush();
    if (!out)
        throw std::runtime_error("Cannot write the Records to standard output");
    if (!line.isQuiet()) {
        if (analysis.getLostAt() >= 0)
            err << programName << ": the point was lost at frame " << analysis.getLostAt()
                << "; the Records end there\n";
        const double rate = took > 0 ? analysis.getFramesAnalysed() / took : 0.0;
        err << programName << ": " << analysis.getFramesAnalysed() << " frames in "
            << fixed(took, 2) << " s, " << fixed(rate, 1) << " fps ("
            << fixed(rate / analysis.getFramesPerSecond(), 1) << " times real time), "
            << analysis.getRecordCount() << " Records\n";
        // A series needs a second Record before it is written: with the default period of 30 s
        // a short video gives none.
        if (analysis.getRecordCount() == 0)
            err << programName
                << ": no Records: the point did not move beyond the recording's threshold, or its "
                   "period was not reached (--every-frame records every frame)\n";
    }
    return TrackProgram::success;
}

} // namespace

int TrackProgram::run(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                      bool terminal) {
    const TrackCommandLine line(argc, argv);
    if (line.isHelpWanted()) {
        out << TrackCommandLine::usage(programName);
        return success;
    }
    if (line.isVersionWanted()) {
        out << TrackCommandLine::version();
        return success;
    }
    if (!line.isValid())
        return refuse(err, line.getError());
    if (!line.getSave().empty() && ProjectFile::kindOf(line.getSave()) == ProjectFile::Kind::None)
        return refuse(err,
                      "--save needs a name with .xml, .txt or .bin: \"" + line.getSave() + "\"");
    try {
        ErrorHandler::install();
        LibraryThreads::configure();
        // The CSV keeps the buffer out writes to, also when out is std::cout, whose buffer the
        // log loses.
        std::streambuf* const standardOutput = silenceLog();
        std::ostream csv(&out == &std::cout ? standardOutput : out.rdbuf());
        return analyse(line, csv, err, terminal);
    } catch (const std::exception& error) {
        err << "Error: " << error.what() << "\n";
        return analysisFailed;
    } catch (...) {
        err << "Error: Unknown exception caught\n";
        return analysisFailed;
    }
}
