#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

// The renderer as a child process the test can signal: started in dir, its
// stdout and stderr in out.txt and err.txt there, every signal at its default
// but ignored, if given (as nohup leaves SIGHUP).
constexpr uid_t kNobody = 65534;
constexpr int kCannotBecomeNobody = 125;  // exit codes of a child that never ran
constexpr int kCannotStart = 126;

inline pid_t StartRenderer(const std::string& dir, const std::vector<std::string>& arguments,
                           bool asNobody = false, int ignored = 0) {
    std::vector<std::string> words = {RAYTRACING_BINARY_DIR "/bin/raytracing-render"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child != 0) return child;
    // Only async-signal-safe calls from here to exec.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, SIG_DFL);
    if (ignored != 0) std::signal(ignored, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (chdir(dir.c_str()) != 0) _exit(kCannotStart);
    const int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(kCannotStart);
    if (asNobody && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
        _exit(kCannotBecomeNobody);
    }
    execv(argv[0], argv.data());
    _exit(kCannotStart);
}

// The raw wait status.
inline int WaitForRenderer(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    return status;
}
