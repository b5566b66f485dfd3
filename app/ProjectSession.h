#pragma once

#include "app/Project.h"
#include "process/records/RecordJournal.h"

#include <memory>
#include <optional>
#include <string>

// The project being worked on and what became of it: the project itself (replaced as a whole
// when one is opened), the file it is saved to (the one the window's title names), what the last
// save or load stored, and the questions before a file is overwritten or unsaved data is thrown
// away. It needs no toolkit: the questions go to a Question handed in.
//
// It also keeps the journal of the project's Records (RecordJournal, at RecordJournal::pathFor
// of the project file): opened when recording starts (startJournal) and handed to the project's
// Recording, closed when another project is loaded or a new one made, and retired by a save,
// which holds everything it holds. A journal that a program ended without saving is offered
// back with offerRecovery.
class ProjectSession {
public:
    // A modal question with two or three buttons (button2 may be null); returns the index of the
    // chosen button, 0 when the box is closed.
    using Question = int (*)(const std::string& text, const char* button0, const char* button1,
                             const char* button2);

    // The default project, with nothing unsaved.
    explicit ProjectSession(Question question);
    ~ProjectSession();
    ProjectSession(const ProjectSession&) = delete;
    ProjectSession& operator=(const ProjectSession&) = delete;

    Project& getProject() { return *project; }
    Output& getOutput() { return project->getOutput(); }
    // The scale: m world length units correspond to n pixels, along a line at angle degrees.
    // It belongs to the project, and goes with it when a project is opened.
    const LengthScale& getScale() const { return project->scale; }
    void setScale(double m, double n, double angle);

    // The project file named in the window's title; "Odrel.xml" until one is named.
    std::string getFileName() const;
    void setFileName(const std::string& fileName);

    // Reads the project file in place of the current project (Project::load), which is returned
    // for the caller to free once nothing refers to its stages; null, and nothing changed, when
    // there is no such file. What it stored is the new start of unsaved data.
    std::unique_ptr<Project> load(const std::string& fileName);
    // Asks before an existing file is overwritten, unless it is the project's own (the file it
    // was last read from or saved to). Returns true only when the project file was written;
    // std::runtime_error
    // "Application::saveProject - Unknown project file type" for a name of none of the three
    // kinds, before anything is asked or written.
    bool save(const std::string& fileName);
    // Forgets the Records and keeps the settings: what is left is the new project's start, with
    // nothing unsaved.
    void startNew();

    // Opens the journal of the project file (getFileName) unless one is open, and has the
    // project's Recording journal its Records. A journal that cannot be opened (another
    // project's, a damaged one, a directory that cannot be written) is left as it is: the
    // Records go on unjournaled, said once as a "Message".
    void startJournal();
    // Whether a journal is open.
    bool isJournaling() const { return journal != nullptr; }
    // When the journal of projectFile holds Records the project does not
    // (RecordJournalRecovery::holdsMoreThan), asks "Recover <count> Records recorded until
    // <time of day>?" with "Discard" (also when the box is closed) and "Recover", which the
    // toolkit's box takes on Return, so that the key pressed without a thought keeps the
    // Records. Recover adds
    // its series to the project's finished series (Recording::recoverSeries), which makes them
    // unsaved data, and returns true; Discard retires the journal. No journal, or another
    // project's, asks nothing. A damaged one throws as RecordJournalRecovery::read does and is
    // left as it is.
    bool offerRecovery(const std::string& projectFile);

    // 1 to go ahead (no such file, or "Overwrite"), 0 for "Cancel".
    int askForOverwriting(const std::string& fileName);
    // Whether the name is the file the project was last read from or saved to.
    bool isOwnFile(const std::string& fileName) const;
    // Whether anything a project file holds has changed since the project was last saved,
    // loaded or made new: a Record (of a finished series or of the series in progress) or a
    // setting of the stages or the scale. What a save would store now is compared with what
    // the last save or load stored, byte for byte, so that every change is seen, whichever
    // dialog or call made it, and a change undone counts as none.
    bool hasUnsavedData();
    // Asks whether to save the unsaved data: 0 "Cancel" (also when saving was chosen but the
    // file was not written), 1 saved, 2 "Don't Save". A save that fails throws.
    int askToSave();

private:
    // The project as a save would store it now, in the binary form.
    std::string storedForm();
    // Opens the journal of projectFile for the project's Recording; see startJournal.
    void openJournal(const std::string& projectFile);
    // Closes the open journal, if any, and leaves its file.
    void closeJournal();
    // Closes the open journal and removes the file of the one opened or recovered from.
    void retireJournal();

    Question question;
    std::unique_ptr<Project> project;
    // The file the title names; none until one is named.
    std::string fileName;
    bool fileNamed = false;
    // The file the project was last read from or saved to; empty for a new project.
    std::string ownFile;
    // What storedForm() gave when the project was last saved, loaded or made new.
    std::string savedForm;
    std::unique_ptr<RecordJournal> journal;
    // The project file of the journal opened or recovered from, which the next save retires.
    std::optional<std::string> journalProject;
    // Set when the journal could not be opened, so that this is said once for the project.
    bool journalRefused = false;
};
