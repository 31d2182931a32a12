// Permission checks that hold when the tests run as root.
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace vq::test {

// The user and group "nobody" of Debian.
constexpr uid_t kNobody = 65534;

// Runs check as an unprivileged user. Root writes into any folder whatever its mode, so a
// check that a read-only folder refuses a new file would pass for the wrong reason, or not
// at all: as root, check runs in a child that has become "nobody" first. Whatever check
// works on must be reachable by that user (a folder of mode 0555 in /tmp is). The child
// prints its own failures; its exit status says whether there were any.
inline void AsUnprivilegedUser(const std::function<void()>& check) {
    if (::geteuid() != 0) {
        check();
        return;
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Groups first: after setuid the process may no longer change them.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0 ||
            ::geteuid() != kNobody) {
            std::fprintf(stderr, "cannot become uid %u\n", static_cast<unsigned>(kNobody));
            std::fflush(nullptr);
            ::_exit(2);
        }
        check();
        std::fflush(nullptr);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the unprivileged check ended by signal "
                                   << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    const int exitStatus = WEXITSTATUS(status);
    EXPECT_EQ(exitStatus, 0) << "the check as uid " << kNobody << " failed"
                             << (exitStatus == 2 ? ": the child could not become that user" : "");
}

}  // namespace vq::test
