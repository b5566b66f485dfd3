#include "process/records/RecordJournal.h"
#include "process/records/RecordJournalRecovery.h"

#include "RecordJournalTesting.h"
#include "TempDirectory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using RecordJournalTesting::expectIdentical;
using RecordJournalTesting::recordAt;

namespace {

// Records of a series in the child's run.
constexpr long seriesLength = 300;

// Appends Record i every millisecond or so, a new series every seriesLength, and writes i to
// the pipe once append has returned. Never returns.
[[noreturn]] void appendForever(const std::filesystem::path& file, const std::string& project,
                                int pipe) {
    RecordJournal journal(file, project);
    for (std::int32_t i = 0;; ++i) {
        if (i % seriesLength == 0)
            journal.startSeries();
        journal.append(recordAt(i));
        if (::write(pipe, &i, sizeof i) != sizeof i)
            ::_exit(2);
        ::usleep(1000);
    }
}

// Kills the child when the test leaves early.
struct Child {
    pid_t pid = -1;
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

TEST(RecordJournalCrashTest, AKilledProgramLosesNoRecordOlderThanASecond) {
    std::random_device seeds;
    const unsigned seed = seeds();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> killAfterMs(1200, 2200);
    using Clock = std::chrono::steady_clock;
    for (int run = 0; run < 3; ++run) {
        TempDirectory directory("odrel-journal-crash");
        const std::string project = directory.path("set-up.xml");
        const std::filesystem::path file = RecordJournal::pathFor(project);
        int pipes[2];
        ASSERT_EQ(0, ::pipe(pipes));
        Child child;
        child.pid = ::fork();
        ASSERT_NE(-1, child.pid);
        if (child.pid == 0) {
            ::close(pipes[0]);
            appendForever(file, project, pipes[1]);
        }
        ::close(pipes[1]);

        // When each Record was known to be appended; the child appended it before.
        std::vector<Clock::time_point> appended;
        const auto start = Clock::now();
        const auto killAt = start + std::chrono::milliseconds(killAfterMs(random));
        while (Clock::now() < killAt) {
            pollfd ready{pipes[0], POLLIN, 0};
            if (::poll(&ready, 1, 1) <= 0)
                continue;
            std::int32_t i = 0;
            ASSERT_EQ(static_cast<ssize_t>(sizeof i), ::read(pipes[0], &i, sizeof i));
            ASSERT_EQ(static_cast<std::int32_t>(appended.size()), i);
            appended.push_back(Clock::now());
        }
        ::kill(child.pid, SIGKILL);
        const auto killed = Clock::now();
        int status = 0;
        ASSERT_EQ(child.pid, ::waitpid(child.pid, &status, 0));
        child.pid = -1;
        ::close(pipes[0]);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        std::size_t mustHold = 0;
        while (mustHold < appended.size() && appended[mustHold] <= killed - std::chrono::seconds(1))
            ++mustHold;
        ASSERT_GT(mustHold, 100u);

        const std::optional<RecordJournalRecovery> recovery =
            RecordJournalRecovery::read(file, project);
        ASSERT_TRUE(recovery);
        EXPECT_GE(recovery->getRecordCount(), mustHold);
        // At most the Record being appended when the child was killed comes beyond those it
        // told of.
        EXPECT_LE(recovery->getRecordCount(), appended.size() + 1);
        long i = 0;
        for (const RecordJournalRecovery::Series& series : recovery->getSeries()) {
            EXPECT_EQ(0, i % seriesLength);
            for (const Record& record : series)
                expectIdentical(recordAt(i++), record);
        }
        EXPECT_EQ(recordAt(i - 1).getTimeStamp(), recovery->getNewestStamp());

        // The journal goes on after the crash: a new series follows the recovered ones.
        {
            RecordJournal journal(file, project);
            journal.append(recordAt(0));
        }
        const std::optional<RecordJournalRecovery> after =
            RecordJournalRecovery::read(file, project);
        ASSERT_TRUE(after);
        EXPECT_EQ(recovery->getSeries().size() + 1, after->getSeries().size());
        EXPECT_EQ(recovery->getRecordCount() + 1, after->getRecordCount());
    }
}

} // namespace
