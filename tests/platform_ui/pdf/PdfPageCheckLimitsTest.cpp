// The page checker's own bounds, as the real program reports those it runs under once it has set
// them (varnel-pdf-check --limits): its limit of processor time, which ends a page whose tree
// loops long before the starter's limit of real time, and its address-space bound. They are read
// back, not waited for: a busy machine, where real time may run out first, cannot hide a lost one.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform_ui/pdf/PdfPageCheck.h"

namespace {

struct CheckerRun {
    int status = -1;  // its exit status; -1 when it could not be run or did not exit
    std::string output;
};

// Runs the real checker with the argument and waits for its end, its standard output read whole.
CheckerRun runChecker(const std::string& argument) {
    const std::string program = ui::PdfPageCheck::program().string();
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()),
                            nullptr};
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    CheckerRun run;
    if (error == 0) {
        char buffer[256];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
            if (n > 0)
                run.output.append(buffer, static_cast<size_t>(n));
            else if (errno != EINTR)
                break;
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status))
            run.status = WEXITSTATUS(status);
    }
    ::close(out[0]);
    return run;
}

// "NAME SOFT HARD" lines as NAME -> "SOFT HARD".
std::map<std::string, std::string> limitsOf(const std::string& output) {
    std::map<std::string, std::string> limits;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const size_t space = line.find(' ');
        if (space != std::string::npos)
            limits[line.substr(0, space)] = line.substr(space + 1);
    }
    return limits;
}

}  // namespace

// The checker runs under bounds of its own, not those of its starter: a signal at kTimeLimit
// seconds of processor time and the end a second later; kMemoryLimit of address space, set in every
// build since the checker is built without the sanitizers.
TEST(PdfPageCheckLimits, TheCheckerRunsUnderItsOwnBoundsOfProcessorTimeAndAddressSpace) {
    const CheckerRun run = runChecker("--limits");
    ASSERT_EQ(run.status, 0) << ui::PdfPageCheck::program() << " said: " << run.output;
    auto limits = limitsOf(run.output);
    const auto seconds = ui::PdfPageCheck::kTimeLimit.count();
    EXPECT_EQ(limits["processor-time"],
              std::to_string(seconds) + " " + std::to_string(seconds + 1));
    const std::string bytes = std::to_string(ui::PdfPageCheck::kMemoryLimit);
    EXPECT_EQ(limits["address-space"], bytes + " " + bytes);
}
