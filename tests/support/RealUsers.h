#pragma once
// Real users of the system for tests of what one user can do to another:
// root makes them with useradd, members of one group of their own (as the
// package's group quorvel), each with a home folder of his own, and removes
// them when the object goes. Anyone but root cannot: Problem() then says so
// and the test skips.
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class RealUsers
{
public:
    struct User
    {
        std::string name;
        uid_t uid = 0;
        gid_t gid = 0;
        std::string home;
    };

    // Names get the process id behind them, so that tests running at the
    // same time never share a user; homes go into `homes`, a folder of the
    // caller's that others may pass through.
    RealUsers(const std::vector<std::string> &names, const std::string &homes)
    {
        if (::geteuid() != 0) {
            m_strProblem = "only root can make the users this test needs";
            return;
        }
        const std::string suffix = std::to_string(::getpid());
        m_strGroup = "qvgrp" + suffix;
        if (!Run("groupadd " + m_strGroup)) {
            m_strProblem = "groupadd failed";
            return;
        }
        ::chmod(homes.c_str(), 0755);
        for (const std::string &base : names) {
            User user;
            user.name = base + suffix;
            user.home = homes + "/" + user.name;
            if (!Run("useradd --badname -M -N -g " + m_strGroup + " -d '" + user.home
                     + "' -s /usr/sbin/nologin '" + user.name + "'")) {
                m_strProblem = "useradd " + user.name + " failed";
                return;
            }
            m_users.push_back(user);
            const passwd *entry = ::getpwnam(user.name.c_str());
            if (entry == nullptr) {
                m_strProblem = "the new user " + user.name + " is not found";
                return;
            }
            m_users.back().uid = entry->pw_uid;
            m_users.back().gid = entry->pw_gid;
            ::mkdir(user.home.c_str(), 0700);
            if (::chown(user.home.c_str(), entry->pw_uid, entry->pw_gid) != 0)
                m_strProblem = "cannot give " + user.home + " to its user";
        }
        const group *shared = ::getgrnam(m_strGroup.c_str());
        m_gid = shared != nullptr ? shared->gr_gid : 0;
    }
    ~RealUsers()
    {
        for (const User &user : m_users)
            Run("userdel '" + user.name + "'");
        if (!m_strGroup.empty())
            Run("groupdel " + m_strGroup);
    }
    RealUsers(const RealUsers &) = delete;
    RealUsers &operator=(const RealUsers &) = delete;

    const std::string &Problem() const { return m_strProblem; }
    const User &operator[](std::size_t index) const { return m_users.at(index); }
    gid_t Group() const { return m_gid; }

    // Runs the body in a child process as the user, with HOME his home and
    // XDG_STATE_HOME unset; its result is the child's exit code (-1 when it
    // did not end normally).
    static int RunAs(const User &user, const std::function<int()> &body)
    {
        const pid_t child = ::fork();
        if (child < 0)
            return -1;
        if (child == 0) {
            if (::setgroups(1, &user.gid) != 0 || ::setgid(user.gid) != 0
                || ::setuid(user.uid) != 0)
                ::_exit(90);
            ::setenv("HOME", user.home.c_str(), 1);
            ::unsetenv("XDG_STATE_HOME");
            int result = 91;
            try {
                result = body();
            } catch (...) {
            }
            ::_exit(result);
        }
        int status = 0;
        if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }

private:
    // useradd and its kin wait for one another's lock on the user database;
    // another test may hold it for a moment.
    static bool Run(const std::string &command)
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (std::system((command + " >/dev/null 2>&1").c_str()) == 0)
                return true;
            ::usleep(100 * 1000);
        }
        return false;
    }

    std::vector<User> m_users;
    std::string m_strGroup;
    gid_t m_gid = 0;
    std::string m_strProblem;
};
