/*
 * RunTool starts a program found on PATH with the given argument list, no shell involved, and
 * sends its stdout and stderr into two pipes. It reads both pipes together with poll until each
 * reaches end of file, then reaps the child and records its exit status. exitCode stays -1 when a
 * pipe cannot be created, the spawn fails, or the child does not exit normally. ParseKeyValues and
 * ParseCsv then turn the captured text into a map or rows that tests can assert on.
 */
#pragma once
// Test helpers: run an outside tool (ffprobe, ffmpeg) without a shell and capture its output.

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

// Passed to posix_spawnp so the child inherits this process's environment.
extern char **environ;

namespace quillo::testing {

struct ToolResult {
    // Stays -1 after a pipe or spawn failure, or when the child ends by a signal.
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline ToolResult RunTool(const std::vector<std::string> &args)
{
    ToolResult result;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0)
        return result;
    // If the second pipe fails, both ends of the first are closed before returning so no
    // descriptors leak.
    if (pipe(errPipe) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, the write ends become fds 1 and 2, and the read ends are closed there so the
    // child holds no reader of its own output.
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    // The entries point into the strings of args, which outlive the spawn; the list ends in
    // nullptr as exec requires, and argv[0] is also the name searched on PATH.
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write ends, or read would never see end of file and the loop
    // below would block for good.
    close(outPipe[1]);
    close(errPipe[1]);
    if (rc == 0) {
        // Both pipes are watched at once so a child that fills one pipe while the parent waits on
        // the other cannot deadlock them.
        pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
        std::string *sinks[2] = {&result.out, &result.err};
        int open = 2;
        char buf[65536];
        while (open > 0 && poll(fds, 2, -1) > 0) {
            for (int i = 0; i < 2; ++i) {
                // Retired pipes are skipped, and POLLHUP and POLLERR count as readable so the
                // final read sees 0 and retires that side.
                if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                ssize_t n = read(fds[i].fd, buf, sizeof buf);
                if (n > 0) {
                    sinks[i]->append(buf, size_t(n));
                } else {
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
        int status = 0;
        // Reaping only after both pipes are drained means the child is never left blocked on a
        // full pipe.
        waitpid(pid, &status, 0);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Reached on both the success and the spawn-failure path, so the read ends are always
    // released.
    close(outPipe[0]);
    close(errPipe[0]);
    return result;
}

// "key=value" lines (ffprobe -of default=nw=1) into a map; a repeated key keeps the first value.
inline std::map<std::string, std::string> ParseKeyValues(const std::string &text)
{
    std::map<std::string, std::string> values;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        // Lines without '=' are ignored; the split is at the first '=', so "a=b=c" gives key "a"
        // and value "b=c".
        if (eq != std::string::npos)
            values.emplace(line.substr(0, eq), line.substr(eq + 1));
    }
    return values;
}

// ffprobe's csv lines, split at commas.
inline std::vector<std::vector<std::string>> ParseCsv(const std::string &text)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Skipping empty lines keeps a trailing newline from adding an empty row.
        if (line.empty())
            continue;
        std::vector<std::string> fields;
        std::istringstream fieldsIn(line);
        std::string field;
        // No quoting is handled; an empty middle field is kept ("a,,b" gives three fields), but a
        // trailing comma adds none ("a,b," gives two).
        while (std::getline(fieldsIn, field, ','))
            fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

} // namespace quillo::testing
