#include "app/TrackProgram.h"

#include "app/ProjectFile.h"
#include "app/TrackAnalysis.h"
#include "app/TrackCommandLine.h"
#include "app/TrackProgress.h"
#include "geometry/CameraModel.h"
#include "imaging/ChessboardCalibration.h"
#include "imaging/ErrorHandler.h"
#include "imaging/LibraryThreads.h"
#include "process/PointSource.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <system_error>
#include <utility>

namespace {

const char* const programName = "odrel-track";

// A stream buffer for the message log: the Recording's and the reader's "Message" items go to a
// stream as lines "odrel-track: <text>", everything else is dropped.
class LogMessages : public std::streambuf {
public:
    std::ostream* target = nullptr;
    bool imageRecordingStopped = false;

protected:
    int overflow(int c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            pending += traits_type::to_char_type(c);
            takeMessages();
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        pending.append(text, static_cast<std::size_t>(count));
        takeMessages();
        return count;
    }

private:
    void takeMessages() {
        static const std::string open = "<Message>";
        static const std::string close = "</Message>";
        for (;;) {
            const std::string::size_type start = pending.find(open);
            if (start == std::string::npos) {
                // Only the end can be the start of an item still being written.
                if (pending.size() > open.size())
                    pending.erase(0, pending.size() - open.size());
                return;
            }
            const std::string::size_type end = pending.find(close, start);
            if (end == std::string::npos) {
                pending.erase(0, start);
                return;
            }
            const std::string text =
                unescaped(pending.substr(start + open.size(), end - start - open.size()));
            pending.erase(0, end + close.size());
            if (text.rfind("Recording - Image recording stopped", 0) == 0)
                imageRecordingStopped = true;
            // The Recording's and the reader's messages tell what the run did not do; the
            // others (the frame's size, a lost point) the summary says or the CSV shows.
            const bool told =
                text.rfind("Recording - ", 0) == 0 || text.rfind("VideoFileCapture - ", 0) == 0;
            if (target && told)
                *target << programName << ": " << text << "\n";
        }
    }
    static std::string unescaped(const std::string& text) {
        static const std::pair<const char*, char> entities[] = {
            {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
        std::string plain;
        for (std::string::size_type i = 0; i < text.size();) {
            bool replaced = false;
            for (const auto& entity : entities) {
                const std::string name = entity.first;
                if (text.compare(i, name.size(), name) == 0) {
                    plain += entity.second;
                    i += name.size();
                    replaced = true;
                    break;
                }
            }
            if (!replaced)
                plain += text[i++];
        }
        return plain;
    }

    std::string pending;
};

// While it lives, std::cout (where the stages' message log goes) writes to the LogMessages.
struct LogSilenced {
    LogMessages messages;
    std::streambuf* previous;
    LogSilenced() : previous(std::cout.rdbuf(&messages)) {}
    ~LogSilenced() { std::cout.rdbuf(previous); }
    LogSilenced(const LogSilenced&) = delete;
    LogSilenced& operator=(const LogSilenced&) = delete;
};

// Silences the log from now until the program ends: the log's archive writes a last line when
// it is destroyed at the program's end, after the log it was made for, which must not reach the
// CSV on standard output either.
LogSilenced& silenceLog() {
    static LogSilenced silenced;
    return silenced;
}

// Points the log's messages at a stream while it lives.
struct MessagesTo {
    LogMessages& messages;
    MessagesTo(LogMessages& messages, std::ostream& err) : messages(messages) {
        messages.target = &err;
        messages.imageRecordingStopped = false;
    }
    ~MessagesTo() { messages.target = nullptr; }
    MessagesTo(const MessagesTo&) = delete;
    MessagesTo& operator=(const MessagesTo&) = delete;
};

// Why an output named on the command line cannot be written, found before any frame is read;
// empty when it can. The directory is tried by making a file in it, as the final write will.
std::string outputProblem(const std::string& option, const std::string& fileName) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::is_directory(fileName, error))
        return option + " names a directory: \"" + fileName + "\"";
    const fs::path parent = fs::path(fileName).parent_path();
    const fs::path directory = parent.empty() ? fs::path(".") : parent;
    if (!fs::is_directory(directory, error))
        return "the directory of " + option + " does not exist: \"" + directory.string() + "\"";
    std::string probe = (directory / ".odrel-track-XXXXXX").string();
    const int descriptor = ::mkstemp(probe.data());
    if (descriptor < 0)
        return "the directory of " + option + " cannot be written: \"" + directory.string() + "\"";
    ::close(descriptor);
    ::unlink(probe.c_str());
    return std::string();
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

int analyse(const TrackCommandLine& line, std::ostream& out, std::ostream& err, bool terminal,
            const LogMessages& messages) {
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
    // Said whatever --quiet asks: the Records are not all the video could give.
    if (!analysis.getStoppedBy().empty())
        err << programName << ": " << analysis.getStoppedBy() << "; the Records end there\n";
    if (!line.isQuiet()) {
        if (line.getPoints().size() == 1) {
            if (analysis.getLostAt() >= 0)
                err << programName << ": the point was lost at frame " << analysis.getLostAt()
                    << "; the Records end there\n";
        } else {
            // The others go on after a loss; only the last loss ends the Records.
            const auto& losses = analysis.getLosses();
            for (std::size_t i = 0; i < losses.size(); ++i)
                err << programName << ": the point P" << losses[i].number << " was lost at frame "
                    << losses[i].frame
                    << (i + 1 == losses.size() && analysis.getLostAt() >= 0
                            ? "; the Records end there\n"
                            : "\n");
        }
        const double rate = took > 0 ? analysis.getFramesAnalysed() / took : 0.0;
        err << programName << ": " << analysis.getFramesAnalysed() << " frames in "
            << fixed(took, 2) << " s, " << fixed(rate, 1) << " fps";
        // A stream states no rate of its own: it comes in real time.
        if (analysis.getFramesPerSecond() > 0)
            err << " (" << fixed(rate / analysis.getFramesPerSecond(), 1) << " times real time)";
        err << ", " << analysis.getRecordCount() << " Records";
        if (!analysis.getLosses().empty())
            err << ", " << analysis.getFramesLost()
                << (analysis.getFramesLost() == 1 ? " frame lost, " : " frames lost, ")
                << analysis.getFramesFoundAgain() << " found again";
        err << "\n";
        // A series needs a second Record before it is written: with the default period of 30 s
        // a short video gives none.
        if (analysis.getRecordCount() == 0)
            err << programName
                << ": no Records: the point did not move beyond the recording's threshold, or its "
                   "period was not reached (--every-frame records every frame)\n";
    }
    if (!analysis.getStoppedBy().empty() || messages.imageRecordingStopped)
        return TrackProgram::incomplete;
    return TrackProgram::success;
}

// Calibrates the lens from the board's video and writes the lens model: only once the
// calibration succeeded, so that a failed one leaves no file.
int calibrateLens(const TrackCommandLine& line, std::ostream& out, std::ostream& err) {
    const TrackCommandLine::Board& board = line.getBoard();
    if (!line.isQuiet())
        err << programName << ": looking for the board in \"" << line.getVideo() << "\"\n";
    const ChessboardCalibration::Result result =
        ChessboardCalibration(cv::Size(board.width, board.height), board.square)
            .fromVideo(line.getVideo());
    const CameraModel model(result.cameraMatrix, result.distortion, result.imageSize);
    model.save(line.getCsv());
    out << "Reprojection error (RMS): " << fixed(result.rms, 4) << " px\n"
        << "Views used: " << result.used << ", skipped: " << result.skipped() << " ("
        << result.notFound << " without the board, " << result.blurred << " blurred, "
        << result.otherSize << " of another size)\n"
        << "Focal length: " << fixed(model.fx(), 2) << " x " << fixed(model.fy(), 2)
        << " px, principal point: " << fixed(model.cx(), 2) << ", " << fixed(model.cy(), 2)
        << " px, picture: " << result.imageSize.width << " x " << result.imageSize.height << "\n"
        << "Wrote the lens model \"" << line.getCsv() << "\"\n";
    out.flush();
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
    // A typo in an output's directory is found now, not after the whole analysis.
    for (const auto& [option, fileName] :
         {std::make_pair("-o", line.getCsv()), std::make_pair("--save", line.getSave())}) {
        const std::string problem =
            fileName.empty() ? std::string() : outputProblem(option, fileName);
        if (!problem.empty())
            return refuse(err, problem);
    }
    try {
        ErrorHandler::install();
        // One point has nothing to share, but the library's own calls split a frame's rows
        // over the threads: on two, 640 x 480 H.264 ran at 253 and 264 frames a second in two
        // runs against 193 and 217 on one, for 4 to 13 % more CPU, and MJPG from 1280 x 720 on,
        // where decoding sets the pace, from 4 % slower to 12 % faster. Several points and the
        // board's search of the lens calibration share up to four.
        LibraryThreads::configure(line.getThreads(), line.isCalibrationWanted()
                                                         ? PointSource::maxPoints
                                                         : line.getPoints().size());
        // The CSV keeps the buffer out writes to, also when out is std::cout, whose buffer the
        // log loses.
        LogSilenced& log = silenceLog();
        const MessagesTo messagesToErr(log.messages, err);
        std::ostream csv(&out == &std::cout ? log.previous : out.rdbuf());
        if (line.isCalibrationWanted())
            return calibrateLens(line, csv, err);
        return analyse(line, csv, err, terminal, log.messages);
    } catch (const std::exception& error) {
        err << "Error: " << error.what() << "\n";
        return analysisFailed;
    } catch (...) {
        err << "Error: Unknown exception caught\n";
        return analysisFailed;
    }
}
