#include "app/ProjectSession.h"

#include "app/ProjectFile.h"
#include "process/MessageLog.h"
#include "process/records/RecordJournalRecovery.h"

#include <boost/serialization/string.hpp>

#include <filesystem>
#include <stdexcept>
#include <system_error>

ProjectSession::ProjectSession(Question question)
    : question(question), project(std::make_unique<Project>()) {
    // Without a default project file the default set-up is where the user starts.
    savedForm = storedForm();
}

ProjectSession::~ProjectSession() {
    // What was recorded and not saved stays in the journal for the next start to offer.
    closeJournal();
}

void ProjectSession::setScale(double m, double n, double angle) {
    project->scale.m = m;
    project->scale.n = n;
    project->scale.angle = angle;
}

std::string ProjectSession::getFileName() const {
    return fileNamed ? fileName : "Odrel.xml";
}

void ProjectSession::setFileName(const std::string& name) {
    fileName = name;
    fileNamed = true;
}

std::unique_ptr<Project> ProjectSession::load(const std::string& name) {
    // The file is read into a new chain; the current set-up and recordings stay untouched until
    // the whole file has been read.
    std::unique_ptr<Project> loaded = Project::load(name);
    if (!loaded)
        return nullptr;
    // The replaced project's Records are no concern of the loaded one's journal.
    closeJournal();
    journalProject.reset();
    project.swap(loaded);
    savedForm = storedForm();
    ownFile = name;
    return loaded;
}

bool ProjectSession::save(const std::string& name) {
    // A name of none of the three kinds is refused before anything is asked or written.
    if (ProjectFile::kindOf(name) == ProjectFile::Kind::None)
        throw std::runtime_error("Application::saveProject - Unknown project file type");
    // The file this project was read from or saved to is its own: saving it again asks nothing.
    if (!isOwnFile(name) && askForOverwriting(name) != 1)
        return false;
    project->save(name);
    savedForm = storedForm();
    ownFile = name;
    // The file holds every Record the journal does, also the series in progress: the journal
    // is no longer needed. That series goes on in a new journal of the file saved, which takes
    // it whole.
    retireJournal();
    if (!project->getOutput().getRecording().getCurrentSeries().empty())
        openJournal(name);
    return true;
}

void ProjectSession::startNew() {
    closeJournal();
    journalProject.reset();
    project->getOutput().reset();
    savedForm = storedForm();
}

int ProjectSession::askForOverwriting(const std::string& name) {
    std::error_code error;
    if (!std::filesystem::exists(name, error))
        return 1;
    const std::string::size_type slash = name.rfind('/');
    const std::string shortName = slash == std::string::npos ? name : name.substr(slash + 1);
    const int answer = question("The file \"" + shortName + "\" already exists.\nOverwrite it?",
                                "Cancel", "Overwrite", nullptr);
    if (answer < 0 || answer > 2)
        throw std::runtime_error("Application::askForOverwriting - Invalid Choice");
    return answer;
}

bool ProjectSession::isOwnFile(const std::string& name) const {
    if (ownFile.empty())
        return false;
    std::error_code error;
    return name == ownFile || std::filesystem::equivalent(name, ownFile, error);
}

bool ProjectSession::hasUnsavedData() {
    return storedForm() != savedForm;
}

std::string ProjectSession::storedForm() {
    // The binary form holds every number exactly, and is the quickest to make.
    return project->stored(ProjectFile::Kind::Binary);
}

int ProjectSession::askToSave() {
    const int answer =
        question("There is unsaved project data.\nSave now?", "Cancel", "Save", "Don't Save");
    switch (answer) {
    case 0:
        return answer;
    case 2:
        // The Records are thrown away on purpose: no later start offers them back.
        retireJournal();
        return answer;
    case 1:
        // Save counts only when the file was really written: otherwise the recording would be
        // thrown away although it was never stored.
        return save(getFileName()) ? 1 : 0;
    default:
        throw std::runtime_error("Application::askForSaving - Invalid Choice");
    }
}

void ProjectSession::startJournal() {
    if (journal || journalRefused)
        return;
    openJournal(getFileName());
}

void ProjectSession::openJournal(const std::string& projectFile) {
    try {
        journal = std::make_unique<RecordJournal>(RecordJournal::pathFor(projectFile), projectFile);
    } catch (const std::exception& error) {
        // The measurement matters more than its journal: it goes on without one.
        journalRefused = true;
        MessageLog::instance().write(
            "Message", std::string("ProjectSession - Records are not journaled: ") + error.what());
        return;
    }
    journalProject = projectFile;
    project->getOutput().getRecording().setJournal(journal.get());
}

void ProjectSession::retireJournal() {
    closeJournal();
    if (!journalProject)
        return;
    try {
        RecordJournal::retire(RecordJournal::pathFor(*journalProject));
    } catch (const std::exception& error) {
        MessageLog::instance().write("Message", std::string("ProjectSession - ") + error.what());
    }
    journalProject.reset();
}

void ProjectSession::closeJournal() {
    journalRefused = false;
    if (!journal)
        return;
    project->getOutput().getRecording().setJournal(nullptr);
    try {
        journal->close();
    } catch (const std::exception& error) {
        MessageLog::instance().write("Message", std::string("ProjectSession - ") + error.what());
    }
    journal.reset();
}

namespace {

// 12345 as "12,345".
std::string withThousands(std::size_t count) {
    std::string digits = std::to_string(count);
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

} // namespace

bool ProjectSession::offerRecovery(const std::string& projectFile) {
    // The journal open now is this session's own: its Records are in the project.
    if (journal)
        return false;
    const std::filesystem::path file = RecordJournal::pathFor(projectFile);
    const std::optional<RecordJournalRecovery> recovery =
        RecordJournalRecovery::read(file, projectFile);
    Recording& recording = project->getOutput().getRecording();
    if (!recovery || !recovery->holdsMoreThan(recording.getFinishedSeries()))
        return false;
    // A stamp is "20240309T140327.040000": the time of day follows the "T".
    const std::string& stamp = recovery->getNewestStamp();
    const std::string time =
        stamp.substr(9, 2) + ":" + stamp.substr(11, 2) + ":" + stamp.substr(13, 2);
    const int answer = question("Recover " + withThousands(recovery->getRecordCount()) +
                                    " Records recorded until " + time + "?",
                                "Discard", "Recover", nullptr);
    switch (answer) {
    case 0:
        RecordJournal::retire(file);
        return false;
    case 1:
        recording.recoverSeries(recovery->getSeries());
        // The next save holds them and retires the journal.
        journalProject = projectFile;
        return true;
    default:
        throw std::runtime_error("Application::offerRecovery - Invalid Choice");
    }
}
