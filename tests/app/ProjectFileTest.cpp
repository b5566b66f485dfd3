/*
 * Saves small objects through ProjectFile as XML, text and binary archives, reads them back, and
 * disturbs either step to see that the previous file and the caller's objects survive. The
 * fixture's save() and load() wrap the archive callbacks, and the tests work in a temporary
 * directory whose entries also reveal leftover files. Loading first tries the file in a child
 * process, which lets the tests make a read abort. Some tests change state of the whole process,
 * such as a signal handler, the file size limit or OpenCV's thread count, and put it back before
 * they end.
 */
#include "app/ProjectFile.h"

#include "TempDirectory.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A small stored object: a name and some numbers.
struct Sample {
    std::string name;
    std::vector<int> numbers;
    // Serves both saving and loading, so the two orders cannot drift apart. XML archives need the
    // names, which become the tags.
    template <class Archive> void serialize(Archive& archive, unsigned) {
        archive& boost::serialization::make_nvp("Name", name);
        archive& boost::serialization::make_nvp("Numbers", numbers);
    }
};

// A value that cannot be stored: writing it throws half way through the archive.
struct Unstorable {
    template <class Archive> void serialize(Archive& archive, unsigned) const {
        int before = 1;
        // Something is written before the throw, so the failure comes when output has already been
        // produced.
        archive& boost::serialization::make_nvp("Before", before);
        throw std::runtime_error("Unstorable::serialize - cannot be stored");
    }
};

// Both helpers use the tag "Sample", which an XML archive compares when it reads. load() returns
// false when it skips a file and throws when the file is bad; the tests keep these two outcomes
// apart.
class ProjectFileTest : public testing::Test {
protected:
    static void save(const std::string& name, const Sample& sample) {
        ProjectFile::save(name, [&](boost::archive::polymorphic_oarchive& archive) {
            archive << boost::serialization::make_nvp("Sample", sample);
        });
    }
    static bool load(const std::string& name, Sample& sample) {
        return ProjectFile::load(name, [&](boost::archive::polymorphic_iarchive& archive) {
            archive >> boost::serialization::make_nvp("Sample", sample);
        });
    }
    // A temporary file left behind by a save would show here as one entry too many.
    std::size_t entries() const { return directory.entries().size(); }

    TempDirectory directory{"odrel-project"};
};

struct KindCase {
    const char* name;
    ProjectFile::Kind kind;
};

class ProjectFileKindTest : public testing::TestWithParam<KindCase> {};

// The whole path is searched, directories included, and the order of the search decides between
// several matches: "run.xml.txt" is XML although it ends in .txt, and "dir.bin/p.txt" is text
// because text is tried before binary. "xml" without its dot matches nothing.
TEST_P(ProjectFileKindTest, KindIsFoundAnywhereInTheNameInTheOrderXmlTextBinary) {
    EXPECT_EQ(ProjectFile::kindOf(GetParam().name), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(Names, ProjectFileKindTest,
                         testing::Values(KindCase{"p.xml", ProjectFile::Kind::Xml},
                                         KindCase{"p.txt", ProjectFile::Kind::Text},
                                         KindCase{"p.bin", ProjectFile::Kind::Binary},
                                         KindCase{"a.xml.bak", ProjectFile::Kind::Xml},
                                         KindCase{"run.xml.txt", ProjectFile::Kind::Xml},
                                         KindCase{"a.txt.bin", ProjectFile::Kind::Text},
                                         KindCase{"dir.bin/p.txt", ProjectFile::Kind::Text},
                                         KindCase{"run.dat", ProjectFile::Kind::None},
                                         KindCase{"xml", ProjectFile::Kind::None}),
                         [](const testing::TestParamInfo<KindCase>& info) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names, so "p.xml" becomes "p_xml". Two file names that differ only
                             // in punctuation would collide, and the names must be unique.
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST_F(ProjectFileTest, EachKindReadsBackWhatWasSaved) {
    for (const char* name : {"p.xml", "p.txt", "p.bin"}) {
        // The ampersand and angle brackets must be escaped in XML, and the spaces must not split
        // the string in a text archive.
        const Sample saved{"series & <one>", {1, -2, 3}};
        save(directory.path(name), saved);
        Sample read;
        ASSERT_TRUE(load(directory.path(name), read)) << name;
        EXPECT_EQ(read.name, saved.name) << name;
        EXPECT_EQ(read.numbers, saved.numbers) << name;
    }
    // Reading back alone would also pass if all three names gave the same format; the tag shows
    // that p.xml really holds XML.
    EXPECT_NE(directory.read("p.xml").find("<Sample"), std::string::npos);
    EXPECT_EQ(entries(), 3u) << "no temporary file stays behind";
}

TEST_F(ProjectFileTest, ANameOfNoKindIsRefusedAndTheExistingFileStays) {
    directory.write("run.dat", "precious");
    try {
        save(directory.path("run.dat"), Sample{"x", {}});
        FAIL() << "saving under run.dat must be refused";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Application::saveProject - Unknown project file type");
    }
    EXPECT_EQ(directory.read("run.dat"), "precious");
    Sample read;
    // Loading is milder than saving: a name of no kind gives false here, where save() throws.
    EXPECT_FALSE(load(directory.path("run.dat"), read));
}

TEST_F(ProjectFileTest, AMissingFileIsSkipped) {
    Sample read{"unchanged", {7}};
    EXPECT_FALSE(load(directory.path("missing.xml"), read));
    EXPECT_EQ(read.name, "unchanged");
}

// Anything but a regular file is reported, never read: a FIFO would hang the program, a device
// would feed it without end.
TEST_F(ProjectFileTest, ANameThatIsNoRegularFileIsReported) {
    fs::create_directory(directory.path("folder.xml"));
    // Nothing opens this FIFO for writing, so an ordinary open for reading would block.
    ASSERT_EQ(::mkfifo(directory.path("fifo.xml").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", directory.path("zero.bin"));
    for (const char* name : {"folder.xml", "fifo.xml", "zero.bin"}) {
        Sample read{"unchanged", {7}};
        try {
            load(directory.path(name), read);
            // Unlike FAIL, this does not return from the test, so the remaining names are still
            // tried.
            ADD_FAILURE() << name << " was read";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "Application::loadProject - Cannot read \"" +
                                                     directory.path(name) +
                                                     "\": not a regular file");
        }
        EXPECT_EQ(read.name, "unchanged") << name;
    }
}

TEST_F(ProjectFileTest, ASaveThatFailsHalfWayLeavesThePreviousFileAsItWas) {
    for (const char* name : {"p.xml", "p.txt", "p.bin"}) {
        save(directory.path(name), Sample{"old", {1, 2}});
        // The raw bytes are compared, which also catches a file rewritten with equal content in
        // another form.
        const std::string before = directory.read(name);
        EXPECT_THROW(ProjectFile::save(directory.path(name),
                                       [](boost::archive::polymorphic_oarchive& archive) {
                                           const Unstorable value;
                                           archive
                                               << boost::serialization::make_nvp("Sample", value);
                                       }),
                     std::runtime_error)
            << name;
        EXPECT_EQ(directory.read(name), before) << name;
    }
    EXPECT_EQ(entries(), 3u);
}

TEST_F(ProjectFileTest, ASaveKilledHalfWayLeavesThePreviousFileReadable) {
    save(directory.path("p.xml"), Sample{"old", {1, 2, 3}});
    const std::string before = directory.read("p.xml");
    // The pipe orders the two processes: the parent kills only after the child's byte arrives, and
    // the child sends it from inside the save.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    // The child leaves by the signal or by _exit, which skips the exit handlers and stream buffers
    // it inherited from the test program.
    if (writer == 0) {
        // Writes a large project slowly, telling the parent once the writing has begun.
        ProjectFile::save(directory.path("p.xml"),
                          [&](boost::archive::polymorphic_oarchive& archive) {
                              Sample large{"new", std::vector<int>(100000, 5)};
                              archive << boost::serialization::make_nvp("Sample", large);
                              // Sent before the callback returns, so the save cannot have finished
                              // when the parent reads it. The sleep that follows holds the save
                              // open for the kill.
                              const char started = 1;
                              (void)::write(ready[1], &started, 1);
                              ::sleep(30);
                          });
        ::_exit(0);
    }
    char started = 0;
    ASSERT_EQ(::read(ready[0], &started, 1), 1);
    ::kill(writer, SIGKILL);
    int status = 0;
    ::waitpid(writer, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // Shows that the child died by the signal and did not complete its save and exit. Leftover
    // entries are not counted in this test, as a killed process cannot remove its temporary file.
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(directory.read("p.xml"), before);
    Sample read;
    ASSERT_TRUE(load(directory.path("p.xml"), read));
    EXPECT_EQ(read.name, "old");
}

TEST_F(ProjectFileTest, AFullDiskLeavesThePreviousFileAndReportsTheError) {
    save(directory.path("p.xml"), Sample{"old", {1}});
    const std::string before = directory.read("p.xml");
    // A file size limit makes every write past it fail as on a full disk.
    rlimit saved;
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // The default action of SIGXFSZ ends the process. With the signal ignored, the write fails
    // with an error that the save can report.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit drops to 4096 bytes. The hard limit stays, because an unprivileged
    // process could not raise it again afterwards.
    rlimit small{4096, saved.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The name alone is 100000 characters, far past the limit of 4096, whatever the archive adds.
    const Sample large{std::string(100000, 'x'), {}};
    try {
        save(directory.path("p.xml"), large);
        // FAIL would return here and leave the size limit and the ignored signal in force for the
        // tests that follow.
        ADD_FAILURE() << "a save past the size limit must fail";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("Application::saveProject - Cannot write"),
                  std::string::npos)
            << error.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(directory.read("p.xml"), before);
    // The partly written file is gone too: only p.xml remains.
    EXPECT_EQ(entries(), 1u);
}

TEST_F(ProjectFileTest, AnUnwritableDirectoryIsReported) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only directories";
    // Without write permission no entry can be created in the directory, while looking up names in
    // it still works.
    fs::permissions(directory.path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(save(directory.path("p.xml"), Sample{"x", {}}), std::runtime_error);
}

// A file set aside keeps its bytes, and never takes the place of one set aside before.
TEST_F(ProjectFileTest, SettingAsideRenamesWithoutReplacingAnother) {
    const std::string name = directory.path("Odrel.xml");
    // Each round writes the file anew, since the round before renamed it away. The same stamp is
    // passed three times, so the second and third names must get "-2" and "-3".
    for (const char* content : {"first", "second", "third"}) {
        directory.write("Odrel.xml", content);
        ProjectFile::setAside(name, "20261226T011500");
    }
    EXPECT_EQ(directory.entries(), (std::set<std::string>{"Odrel.xml.damaged-20261226T011500",
                                                          "Odrel.xml.damaged-20261226T011500-2",
                                                          "Odrel.xml.damaged-20261226T011500-3"}));
    EXPECT_EQ(directory.read("Odrel.xml.damaged-20261226T011500"), "first");
    EXPECT_EQ(directory.read("Odrel.xml.damaged-20261226T011500-3"), "third");
    try {
        // The last round moved the file away, so nothing bears this name any more.
        ProjectFile::setAside(name, "20261226T011501");
        FAIL() << "a missing file was set aside";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Application::loadProject - Cannot set \"" + name +
                                                 "\" aside: No such file or directory");
    }
}

TEST_F(ProjectFileTest, TheSavedFileKeepsThePermissionsOfTheFileItReplaces) {
    save(directory.path("p.xml"), Sample{"old", {}});
    // This is mode 0640. A new file under the common umask of 022 would get 0644, so a save that
    // ignored the old file's mode would be noticed.
    fs::permissions(directory.path("p.xml"),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    save(directory.path("p.xml"), Sample{"new", {}});
    EXPECT_EQ(fs::status(directory.path("p.xml")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

struct DamageCase {
    const char* name;
    const char* file;
    // Turns a valid saved file into a damaged one.
    std::string (*damage)(const std::string&);
};

// WithParamInterface adds the parameter to the existing fixture. TestWithParam would bring in
// testing::Test a second time.
class ProjectFileDamageTest : public ProjectFileTest,
                              public testing::WithParamInterface<DamageCase> {};

TEST_P(ProjectFileDamageTest, ADamagedFileGivesAnErrorAndLeavesTheObjectsOfTheCaller) {
    const std::string file = directory.path(GetParam().file);
    save(file, Sample{"good", {1, 2, 3}});
    directory.write(GetParam().file, GetParam().damage(directory.read(GetParam().file)));
    Sample read{"untouched", {9}};
    // The exception's type is left open, because the kinds of damage can fail in different places.
    EXPECT_THROW(load(file, read), std::exception);
    // The checking read happens in a child; nothing reaches the caller's objects.
    EXPECT_EQ(read.name, "untouched");
    EXPECT_EQ(read.numbers, std::vector<int>{9});
}

std::string truncateHalf(const std::string& text) {
    return text.substr(0, text.size() / 2);
}
std::string empty(const std::string&) {
    return "";
}
// For {1, 2, 3} the first " 3 " is the count; the last element also is 3, but no further number
// follows it. The new count asks for 4000000000000 integers, about 16 terabytes at four bytes
// each.
std::string hugeTextCount(const std::string& text) {
    // The vector's count in a text archive follows the string; make it enormous.
    std::string damaged = text;
    const auto at = damaged.find(" 3 ");
    // Without a match the text comes back undamaged, and the test then fails because the load does
    // not throw. The replacement keeps both spaces, so the neighbouring fields stay separate.
    return at == std::string::npos ? damaged : damaged.replace(at, 3, " 4000000000000 ");
}
// A binary archive starts with the length of its signature, 22. On a little-endian machine these
// two bytes turn the length into 0x7f7f, or 32639, more than the small file holds. The input must
// have at least two bytes.
std::string flipHeaderLength(const std::string& text) {
    std::string damaged = text;
    damaged[0] = static_cast<char>(0x7f);
    damaged[1] = static_cast<char>(0x7f);
    return damaged;
}
// The file's kind comes from its name alone, so this text archive reaches the XML reader, which
// has to refuse it. The numbers 22 and 4 are the lengths of the strings after them.
std::string textUnderXmlName(const std::string&) {
    return "22 serialization::archive 19 0 0 4 good 0 0 3 1 2 3\n";
}

INSTANTIATE_TEST_SUITE_P(Damage, ProjectFileDamageTest,
                         testing::Values(DamageCase{"TruncatedXml", "p.xml", truncateHalf},
                                         DamageCase{"EmptyXml", "p.xml", empty},
                                         DamageCase{"EmptyText", "p.txt", empty},
                                         DamageCase{"TruncatedText", "p.txt", truncateHalf},
                                         DamageCase{"HugeCount", "p.txt", hugeTextCount},
                                         DamageCase{"BinaryHeader", "p.bin", flipHeaderLength},
                                         DamageCase{"TruncatedBinary", "p.bin", truncateHalf},
                                         DamageCase{"TextNamedXml", "p.xml", textUnderXmlName}),
                         [](const testing::TestParamInfo<DamageCase>& info) {
                             return info.param.name;
                         });

// The abort ends only the child that tries the read. Were the callback first run in this process,
// the whole test program would stop. A dead child leaves no message, so the general text is
// expected.
TEST_F(ProjectFileTest, AReadThatCrashesIsReportedAsDamaged) {
    save(directory.path("p.txt"), Sample{"good", {}});
    try {
        ProjectFile::load(directory.path("p.txt"),
                          [](boost::archive::polymorphic_iarchive&) { std::abort(); });
        FAIL() << "a crashing read must be reported";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Application::loadProject - the project file is damaged");
    }
}

TEST_F(ProjectFileTest, AReadThatThrowsReportsItsOwnText) {
    save(directory.path("p.txt"), Sample{"good", {}});
    try {
        ProjectFile::load(directory.path("p.txt"), [](boost::archive::polymorphic_iarchive&) {
            // The child's exception cannot cross to the parent by itself; its text has to be
            // carried over and must arrive unchanged.
            throw std::runtime_error("Threshold::serialize - Unknown Threshold Type");
        });
        FAIL() << "a failing read must be reported";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Threshold::serialize - Unknown Threshold Type");
    }
}

// The check's trial runs the chain, whose library calls may be spread over worker threads in
// the program (OPENCV_FOR_THREADS_NUM). The child process has none of the parent's workers: a
// trial that handed them work could wait until the child's alarm, and a sound project was
// reported damaged after 30 s. It depends on what the workers were doing at the fork: on a
// loaded machine 16 of 480 runs of this test hung so, and none once the child ran the library on
// one thread.
TEST_F(ProjectFileTest, ATrialOfParallelLibraryCallsPassesWithTheLibrarysWorkersStarted) {
    const int before = cv::getNumThreads();
    cv::setNumThreads(8);
    save(directory.path("p.xml"), Sample{"good", {1}});
    // Keeps the workers of this process busy until just before the fork: idle workers go to
    // sleep, busy ones are still counted in when the child starts.
    std::atomic<int> warmed{0};
    // The bodies may run at the same time, so the counter is atomic and each call has its own
    // matrix.
    cv::parallel_for_(cv::Range(0, 64), [&warmed](const cv::Range& part) {
        cv::Mat noise(256, 256, CV_32F);
        for (int i = part.start; i < part.end; ++i) {
            cv::randu(noise, 0, 1);
            cv::GaussianBlur(noise, noise, cv::Size(15, 15), 0);
            ++warmed;
        }
    });
    Sample loaded;
    // The second argument reads the object and the third is the trial. The trial builds a pyramid
    // from a 640 by 480 picture, work that OpenCV may spread over threads.
    const bool read = ProjectFile::load(
        directory.path("p.xml"),
        [&loaded](boost::archive::polymorphic_iarchive& archive) {
            archive >> boost::serialization::make_nvp("Sample", loaded);
        },
        [] {
            cv::Mat picture(480, 640, CV_8UC3, cv::Scalar::all(90));
            std::vector<cv::Mat> pyramid;
            cv::buildOpticalFlowPyramid(picture, pyramid, cv::Size(24, 24), 3);
        });
    // Taken before the old count is restored, so that the check below sees what the load left
    // behind.
    const int after = cv::getNumThreads();
    cv::setNumThreads(before);
    EXPECT_EQ(warmed, 64);
    EXPECT_TRUE(read);
    EXPECT_EQ(loaded.name, "good");
    // The caller's thread count is as it was.
    EXPECT_EQ(after, 8);
}

} // namespace
