/*
 * Checks how SafeFile::write replaces a target: leftovers of killed writes go, a failed write
 * keeps the old content, and a target that is no regular file is refused. Each fixture test sets
 * files up directly through its temporary directory, calls the writer, then compares the
 * directory's whole listing, so a leftover or a lost file shows.
 */
#include "imaging/SafeFile.h"

#include "TempDirectory.h"

#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <stdexcept>
#include <string>

#include <sys/resource.h>

namespace {

class SafeFileTest : public testing::Test {
protected:
    void write(const std::string& name, const std::string& content) {
        SafeFile::write(directory.path(name), "SafeFileTest - Cannot write",
                        [&content](std::ostream& out) { out << content; });
    }

    TempDirectory directory{"odrel-safe"};
};

// Files larger than the limit cannot be written, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &previous);
        // Going over the limit raises SIGXFSZ, which by default ends the process; ignored, it lets
        // the write fail with an error instead.
        handler = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered: the hard one stays, so the destructor can raise the soft
        // one again without privileges.
        const rlimit limit{bytes, previous.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, handler);
    }

private:
    rlimit previous{};
    void (*handler)(int) = nullptr;
};

TEST_F(SafeFileTest, AStaleTemporaryOfTheTargetIsRemovedAndOnlyThat) {
    // Left by writes killed half way: this target's, and names that only look alike.
    directory.write(".run.csv.Ab12Z9", "stale");
    // The near misses differ by one thing each: five or seven characters at the end instead of
    // six, another target, no leading dot.
    directory.write(".run.csv.Ab12Z", "other");
    directory.write(".run.csv.Ab12Z9x", "other");
    directory.write(".other.csv.Ab12Z9", "other");
    directory.write("run.csv.Ab12Z9", "other");
    write("run.csv", "new");
    EXPECT_EQ(directory.entries(),
              (std::set<std::string>{".run.csv.Ab12Z", ".run.csv.Ab12Z9x", ".other.csv.Ab12Z9",
                                     "run.csv.Ab12Z9", "run.csv"}));
    EXPECT_EQ(directory.read("run.csv"), "new");
}

TEST_F(SafeFileTest, AWriteThatFailsKeepsThePreviousFileAndLeavesNoTemporary) {
    directory.write("run.csv", "previous");
    try {
        // Lives only inside the try block, so unwinding lifts the limit before the handler runs.
        const FileSizeLimit limit(16);
        write("run.csv", std::string(4096, 'x'));
        ADD_FAILURE() << "written";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()).rfind("SafeFileTest - Cannot write: ", 0), 0u)
            << error.what();
    }
    EXPECT_EQ(directory.read("run.csv"), "previous");
    EXPECT_EQ(directory.entries(), std::set<std::string>{"run.csv"});
}

TEST_F(SafeFileTest, ATargetThatIsNoRegularFileIsNeverReplaced) {
    for (const char* target : {"/dev/null", "/tmp"}) {
        try {
            SafeFile::write(target, "SafeFileTest - Cannot write",
                            [](std::ostream& out) { out << "x"; });
            ADD_FAILURE() << target;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "SafeFileTest - Cannot write: not a regular file");
        }
    }
}

} // namespace
