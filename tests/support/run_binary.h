// Test helpers that run the real konvert binary: with its standard input fed
// from a text and its output collected, or with standard input on a
// pseudo-terminal. Header-only.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace konvert::test {

inline std::string konvert_binary() {
    return std::string(KONVERT_BINARY_DIR) + "/konvert";
}

struct run_request {
    std::vector<std::string> args;  // without the program's name
    std::string input;              // standard input, then its end
    std::string cwd;                // the working directory; empty: the test's own
    int stdout_fd     = -1;         // standard output to this file instead of a pipe
    bool close_stdout = false;      // start with standard output closed
    // Standard input from this descriptor (a terminal) instead of `input`.
    int stdin_fd = -1;
    // Called with the child's process id and its standard output so far
    // each time more of it has arrived, until it returns true (for sending a
    // signal at a chosen point; the stop handlers are in place once the
    // first line is out).
    std::function<bool(pid_t, const std::string&)> on_output;
    std::string binary;  // the program to run; empty: konvert
    // NAME=VALUE settings added to the program's environment.
    std::vector<std::string> environment;
};

struct run_output {
    int exit_code = -1;  // -1 when the child did not exit normally
    int signal    = 0;   // the signal that ended it, if one did
    std::string out, err;
};

namespace detail {

inline void child_exec(const run_request& request, int in_fd, int out_fd, int err_fd) {
    if (!request.cwd.empty() && ::chdir(request.cwd.c_str()) != 0)
        ::_exit(126);
    // Move the three descriptors into place; any of them may already be 0-2.
    const int in  = ::fcntl(in_fd, F_DUPFD_CLOEXEC, 10);
    const int out = out_fd >= 0 ? ::fcntl(out_fd, F_DUPFD_CLOEXEC, 10) : -1;
    const int err = ::fcntl(err_fd, F_DUPFD_CLOEXEC, 10);
    ::dup2(in, 0);
    if (out >= 0)
        ::dup2(out, 1);
    else
        ::close(1);
    ::dup2(err, 2);
    ::signal(SIGPIPE, SIG_DFL);
    std::vector<std::string> words{request.binary.empty() ? konvert_binary() : request.binary};
    words.insert(words.end(), request.args.begin(), request.args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> settings = request.environment;
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e)
        envp.push_back(*e);
    for (std::string& setting : settings)
        envp.push_back(setting.data());
    envp.push_back(nullptr);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
}

}  // namespace detail

// Runs konvert and waits for it; bounded by a generous time limit, after
// which the child is killed (and the test sees signal SIGKILL).
inline run_output run_binary(const run_request& request) {
    run_output result;
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0
        || ::pipe2(err_pipe, O_CLOEXEC) != 0)
        return result;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in_fd = request.stdin_fd >= 0 ? request.stdin_fd : in_pipe[0];
        int out_fd      = request.stdout_fd >= 0 ? request.stdout_fd : out_pipe[1];
        if (request.close_stdout)
            out_fd = -1;
        detail::child_exec(request, in_fd, out_fd, err_pipe[1]);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);

    std::size_t input_sent = 0;
    int in_fd              = in_pipe[1];
    if (request.input.empty()) {
        ::close(in_fd);
        in_fd = -1;
    }
    int out_fd         = out_pipe[0];
    int err_fd         = err_pipe[0];
    bool watching      = static_cast<bool>(request.on_output);
    const auto started = std::chrono::steady_clock::now();
    while (out_fd >= 0 || err_fd >= 0) {
        if (std::chrono::steady_clock::now() - started > std::chrono::seconds(120)) {
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd fds[3];
        nfds_t n = 0;
        if (out_fd >= 0)
            fds[n++] = {out_fd, POLLIN, 0};
        if (err_fd >= 0)
            fds[n++] = {err_fd, POLLIN, 0};
        if (in_fd >= 0)
            fds[n++] = {in_fd, POLLOUT, 0};
        if (::poll(fds, n, 1000) < 0 && errno != EINTR)
            break;
        for (nfds_t i = 0; i < n; ++i) {
            if (fds[i].revents == 0)
                continue;
            if (fds[i].fd == in_fd) {
                const ssize_t w = ::write(in_fd, request.input.data() + input_sent,
                                          request.input.size() - input_sent);
                if (w > 0)
                    input_sent += static_cast<std::size_t>(w);
                if (w < 0 || input_sent == request.input.size()) {
                    ::close(in_fd);
                    in_fd = -1;
                }
                continue;
            }
            char block[65536];
            const ssize_t r   = ::read(fds[i].fd, block, sizeof block);
            const bool is_out = fds[i].fd == out_fd;
            if (r > 0) {
                (is_out ? result.out : result.err).append(block, static_cast<std::size_t>(r));
                if (is_out && watching && request.on_output(pid, result.out))
                    watching = false;
            } else {
                ::close(fds[i].fd);
                (is_out ? out_fd : err_fd) = -1;
            }
        }
    }
    if (in_fd >= 0)
        ::close(in_fd);
    if (out_fd >= 0)
        ::close(out_fd);
    if (err_fd >= 0)
        ::close(err_fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        result.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

// A pseudo-terminal for the key test: the test keeps the master and a slave
// descriptor; the slave becomes the child's standard input (or output).
struct pseudo_terminal {
    pseudo_terminal() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            return;
        slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~pseudo_terminal() {
        if (slave >= 0)
            ::close(slave);
        if (master >= 0)
            ::close(master);
    }
    pseudo_terminal(const pseudo_terminal&)            = delete;
    pseudo_terminal& operator=(const pseudo_terminal&) = delete;

    bool ok() const { return slave >= 0; }

    // Types `text` as a user would, and returns once the terminal has taken
    // it in: its echo has come back through the master.
    bool type_and_wait(const std::string& text) {
        if (::write(master, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            return false;
        std::string echo;
        while (echo.size() < text.size()) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 5000) != 1)
                return false;
            char block[256];
            const ssize_t n = ::read(master, block, sizeof block);
            if (n <= 0)
                return false;
            echo.append(block, static_cast<std::size_t>(n));
        }
        return true;
    }

    // Input still waiting on the terminal, read without waiting for a line.
    std::string waiting_input() const {
        termios mode{};
        ::tcgetattr(slave, &mode);
        termios raw = mode;
        raw.c_lflag &= static_cast<tcflag_t>(~ICANON);
        raw.c_cc[VMIN]  = 0;
        raw.c_cc[VTIME] = 0;
        ::tcsetattr(slave, TCSANOW, &raw);
        std::string waiting;
        char block[256];
        ssize_t n;
        while ((n = ::read(slave, block, sizeof block)) > 0)
            waiting.append(block, static_cast<std::size_t>(n));
        ::tcsetattr(slave, TCSANOW, &mode);
        return waiting;
    }

    int master = -1;
    int slave  = -1;
};

}  // namespace konvert::test
