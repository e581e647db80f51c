#pragma once
// Test helpers: run an outside tool (ffprobe, ffmpeg, python3 with yaswfp, ruffle-frame, convert)
// from its argument vector, never through a shell, and capture what it prints and its exit code.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern char **environ;

namespace quillo::testing {

struct ToolResult {
    int exitCode = -1; // -1 when the tool could not be started or did not exit normally
    std::string out;   // standard output (with standard error when merged)
    std::string err;   // standard error

    bool Succeeded() const { return exitCode == 0; }
};

struct ToolOptions {
    bool mergeErrors = false; // standard error into `out`, in the order written (2>&1)
    std::string outputPath;   // when set, standard output goes to this file instead of `out`

    static ToolOptions MergedErrors()
    {
        ToolOptions options;
        options.mergeErrors = true;
        return options;
    }
    static ToolOptions OutputTo(std::string path)
    {
        ToolOptions options;
        options.outputPath = std::move(path);
        return options;
    }
};

namespace detail {

// Reads both pipes to their ends without letting either fill up and stall the tool.
inline void DrainPipes(int outFd, int errFd, ToolResult &result)
{
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string *sinks[2] = {&result.out, &result.err};
    int open = 2;
    char buf[65536];
    while (open > 0 && poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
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
}

} // namespace detail

// Runs args[0] (looked up in PATH when it has no slash) with args[1..].
inline ToolResult RunTool(const std::vector<std::string> &args, const ToolOptions &options = {})
{
    ToolResult result;
    if (args.empty())
        return result;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0)
        return result;
    if (pipe(errPipe) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.outputPath.empty())
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, options.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, options.mergeErrors ? 1 : errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    if (rc == 0) {
        detail::DrainPipes(outPipe[0], errPipe[0], result);
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            result.exitCode = WEXITSTATUS(status);
    }
    close(outPipe[0]);
    close(errPipe[0]);
    return result;
}

// Whether /usr/bin/python3 can import yaswfp, the independent SWF parser.
inline bool HaveYaswfp()
{
    return RunTool({"/usr/bin/python3", "-c", "import yaswfp"}).Succeeded();
}

// "key=value" lines (ffprobe -of default=nw=1) into a map; a repeated key keeps the first value.
inline std::map<std::string, std::string> ParseKeyValues(const std::string &text)
{
    std::map<std::string, std::string> values;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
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
        if (line.empty())
            continue;
        std::vector<std::string> fields;
        std::istringstream fieldsIn(line);
        std::string field;
        while (std::getline(fieldsIn, field, ','))
            fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

} // namespace quillo::testing
