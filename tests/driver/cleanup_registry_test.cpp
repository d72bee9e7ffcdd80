/*
 * Checks which files and descriptors survive a clean-up, first by calling CleanupRegistry
 * directly, then by raising real signals. The direct tests create files, report their opening,
 * closing and completion to a local registry, and look at the disk after cleanUp. The signal tests
 * need a process that may die, so they run in a forked child through inChild, which hands back the
 * wait status and the error text. Those that record files use the shared cleanupRegistry(),
 * because installInterruptHandler takes no registry of its own.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "common/messages.h"
#include "driver/cleanup_registry.h"
#include "driver/interrupt_handler.h"
#include "driver/temp_directory.h"

namespace tesmar {
namespace {

using testing::TempDirectory;

int createFile(const std::string& name) {
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    EXPECT_GE(fd, 0) << name;
    return fd;
}

// fcntl fails with EBADF for a number that is not open; any other error still counts as open.
// Freed numbers are handed out again, so ask before anything else is opened.
bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

bool exists(const std::string& name) { return std::filesystem::exists(name); }

TEST(CleanupRegistry, ClosesAndDeletesWhatIsRecorded) {
    TempDirectory dir;
    std::string output = dir.file("out.qvz"), temporary = dir.file("temp.tmp");
    int outputFd = createFile(output), temporaryFd = createFile(temporary);
    CleanupRegistry registry;
    registry.outputOpened(outputFd, output);
    registry.temporaryOpened(temporaryFd, temporary);

    registry.cleanUp();

    EXPECT_FALSE(exists(output));
    EXPECT_FALSE(exists(temporary));
    EXPECT_FALSE(isOpen(outputFd));
    EXPECT_FALSE(isOpen(temporaryFd));
    EXPECT_EQ(registry.outputName(), nullptr);
    EXPECT_EQ(registry.temporaryName(), nullptr);
    // A number left behind here could be closed a second time later, when it may already belong to
    // another file.
    EXPECT_EQ(registry.outputFd(), -1);
    EXPECT_EQ(registry.temporaryFd(), -1);
}

// The job's side of the protocol: what a failure removes at each stage.
TEST(CleanupRegistry, FollowsTheJobFromCreationToCompletion) {
    TempDirectory dir;
    std::string output = dir.file("out.qvz");
    CleanupRegistry registry;

    // Closed but not yet verified: the file still goes.
    int fd = createFile(output);
    registry.outputOpened(fd, output);
    ::close(fd);
    // Reported after the close. The descriptor is done with but the name stays recorded, which is
    // why the file is still deleted.
    registry.outputClosed();
    registry.cleanUp();
    EXPECT_FALSE(exists(output));

    // Completed: the file stays.
    fd = createFile(output);
    registry.outputOpened(fd, output);
    ::close(fd);
    registry.outputClosed();
    // Comes last, once the file is to be kept: a clean-up after this leaves it on disk.
    registry.outputCompleted();
    registry.cleanUp();
    EXPECT_TRUE(exists(output));

    // A temporary file the job has deleted itself is not looked for again,
    // even if a file of that name appears later.
    std::string temporary = dir.file("temp.tmp");
    fd = createFile(temporary);
    registry.temporaryOpened(fd, temporary);
    ::close(fd);
    registry.temporaryClosed();
    registry.temporaryDeleted();
    ::close(createFile(temporary));
    registry.cleanUp();
    EXPECT_TRUE(exists(temporary));
}

// One registry serves job after job and names one output at a time. With a.bmp completed before
// b.bmp is opened, a failure in the second job costs only b.bmp.
TEST(CleanupRegistry, SecondJobReplacesTheFirstJobsName) {
    TempDirectory dir;
    std::string first = dir.file("a.bmp"), second = dir.file("b.bmp");
    CleanupRegistry registry;
    int fd = createFile(first);
    registry.outputOpened(fd, first);
    ::close(fd);
    registry.outputClosed();
    registry.outputCompleted();
    fd = createFile(second);
    registry.outputOpened(fd, second);
    EXPECT_STREQ(registry.outputName(), second.c_str());

    registry.cleanUp();
    EXPECT_TRUE(exists(first));
    EXPECT_FALSE(exists(second));
}

// The descriptor is forgotten along with the name, so closing it is left to the test.
TEST(CleanupRegistry, ClearForgetsWithoutTouchingFiles) {
    TempDirectory dir;
    std::string output = dir.file("out.qvz");
    int fd = createFile(output);
    CleanupRegistry registry;
    registry.outputOpened(fd, output);
    registry.clear();
    registry.cleanUp();
    EXPECT_TRUE(exists(output));
    EXPECT_TRUE(isOpen(fd));
    ::close(fd);
}

// Runs body in a child process whose standard error goes to a pipe; returns
// the wait status and what was written to standard error.
template <typename Body>
std::pair<int, std::string> inChild(Body body) {
    int pipeFds[2];
    EXPECT_EQ(::pipe(pipeFds), 0);
    // The child works on a copy of the parent's memory: what body records in the registry does not
    // reach the parent, and an EXPECT that fails in the child does not fail the test here.
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 2);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        // If body returns, the _exit below keeps the child from going back into the test runner
        // and running the remaining tests a second time. 99 differs from the 1 and 42 that the
        // tests look for.
        body();
        ::_exit(99);  // the body was expected to end the process
    }
    ::close(pipeFds[1]);
    std::string text;
    char buffer[256];
    // read reports the end only when no write end is open any more, so the parent has closed its
    // own first. Reading comes before waitpid, since a child that filled the pipe would wait for a
    // reader and never end.
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(got));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {status, text};
}

class InterruptHandlerTest : public ::testing::TestWithParam<int> {};

TEST_P(InterruptHandlerTest, RemovesRecordedFilesAndExitsWithOne) {
    TempDirectory dir;
    std::string output = dir.file("out.qvz"), temporary = dir.file("qv)temp(.tmp");
    auto [status, text] = inChild([&] {
        // The child inherits whatever the shared registry held at the fork, so it starts by
        // emptying it.
        cleanupRegistry().clear();
        cleanupRegistry().outputOpened(createFile(output), output);
        cleanupRegistry().temporaryOpened(createFile(temporary), temporary);
        installInterruptHandler();
        ::raise(GetParam());
    });
    // A normal exit, not a death by signal, shows that the handler caught the signal and chose the
    // status itself.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(text, msg::terminated);
    EXPECT_FALSE(exists(output));
    EXPECT_FALSE(exists(temporary));
}

// The names replace the default numbering. Whatever is neither SIGINT nor SIGTERM is called Hup,
// so a further signal needs a branch of its own: GoogleTest rejects duplicate names.
INSTANTIATE_TEST_SUITE_P(Signals, InterruptHandlerTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& signal) {
                             return std::string(signal.param == SIGINT    ? "Int"
                                                : signal.param == SIGTERM ? "Term"
                                                                          : "Hup");
                         });

// The recovery point restores the default action before its own clean-up, so
// a signal then ends the process at once and leaves the files to it.
TEST(InterruptHandler, RestoredDefaultEndsTheProcessWithoutCleanUp) {
    TempDirectory dir;
    std::string output = dir.file("out.bmp");
    auto [status, text] = inChild([&] {
        cleanupRegistry().clear();
        cleanupRegistry().outputOpened(createFile(output), output);
        installInterruptHandler();
        // Has to follow the installation; in the other order the handler would stay active and
        // delete the file.
        restoreDefaultSignalHandling();
        ::raise(SIGINT);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_EQ(text, "");
    EXPECT_TRUE(exists(output));
}

// Started under nohup, a hang-up must stay ignored.
TEST(InterruptHandler, LeavesAnInheritedIgnoreInPlace) {
    auto [status, text] = inChild([] {
        ::signal(SIGHUP, SIG_IGN);
        // Must notice the SIG_IGN set just before. Reaching exit code 42 proves that the signal
        // was ignored: the handler would have exited with 1, and the default action would have
        // killed the child.
        installInterruptHandler();
        ::raise(SIGHUP);
        ::_exit(42);
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 42);
    EXPECT_EQ(text, "");
}

// By default SIGXFSZ ends the process when a file grows past its size limit. Ignored, it lets the
// write return an error (EFBIG) that can be handled like other write failures.
TEST(InterruptHandler, IgnoresTheFileSizeSignalSoWritesFail) {
    auto [status, text] = inChild([] {
        installInterruptHandler();
        ::raise(SIGXFSZ);
        ::_exit(42);
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 42);
}

}  // namespace
}  // namespace tesmar
