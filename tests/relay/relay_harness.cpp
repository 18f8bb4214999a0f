#include "relay_harness.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

RelayHarness::RelayHarness() {
    const char* scratch = std::getenv("QUILL_TEST_SCRATCH");
    std::string pattern = std::string(scratch != nullptr ? scratch : "/tmp") + "/relay.XXXXXX";
    m_root = mkdtemp(pattern.data());
    m_toolFolder = m_root + "/tools";
    m_workFolder = m_root + "/work";
    mkdir(m_toolFolder.c_str(), 0700);
    mkdir(m_workFolder.c_str(), 0700);
    const std::string relay = std::string(QUILL_BIN_DIR) + "/toolrelay";
    EXPECT_EQ(symlink(relay.c_str(), (m_toolFolder + "/toolrelay").c_str()), 0);
}

RelayHarness::~RelayHarness() {
    const std::string command = "rm -rf '" + m_root + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

void RelayHarness::WriteScript(const std::string& path, const std::string& body) const {
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
}

std::string RelayHarness::ReadFile(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

RelayRun RelayHarness::Run(const std::vector<std::string>& arguments, const Options& options) {
    ReceiverLoop other; // the window that did not start the relay (twoWindows)
    if (options.twoWindows) {
        EXPECT_TRUE(other.Register());
    }
    ReceiverLoop loop;
    if (options.withEndpoint) {
        EXPECT_TRUE(loop.Register());
    }

    // The relay starts through a shell only so that the test can set limits first; the
    // shell then replaces itself with the relay, giving it the wanted argument 0.
    const std::string relay = m_toolFolder + "/toolrelay";
    const std::string script = options.shellPrefix + "\nexec -a \"$0\" \"$RELAY\" \"$@\"";
    std::vector<std::string> argv = {"/bin/bash", "-c", script, options.argv0.value_or(relay)};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (std::string& word : argv) pointers.push_back(word.data());
    pointers.push_back(nullptr);

    std::vector<std::string> environment = {"RELAY=" + relay};
    const std::string variable = std::string(quill::relay::kEndpointVariable) + "=";
    if (options.twoWindows) environment.push_back(variable + loop.EndpointPath());
    if (!options.namedEndpoint.empty()) environment.push_back(variable + options.namedEndpoint);
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (!text.starts_with("DISPLAY=") && !text.starts_with("WAYLAND_DISPLAY=") &&
            !text.starts_with("RELAY=") && !text.starts_with(variable))
            environment.emplace_back(text);
    }
    std::vector<char*> envPointers;
    for (std::string& entry : environment) envPointers.push_back(entry.data());
    envPointers.push_back(nullptr);

    const std::string outPath = m_root + "/relay.out";
    const std::string errPath = m_root + "/relay.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.terminal.empty()) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    } else {
        for (int fd = 0; fd <= 2; ++fd)
            posix_spawn_file_actions_addopen(&actions, fd, options.terminal.c_str(),
                                             O_RDWR | O_NOCTTY, 0);
    }
    posix_spawn_file_actions_addchdir_np(&actions, m_workFolder.c_str());
    pid_t pid = 0;
    const int error =
        posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(error, 0);

    RelayRun run;
    int status = 0;
    const bool ended = loop.RunUntil(
        [&] {
            if (options.twoWindows) other.RunFor(std::chrono::milliseconds(1));
            return waitpid(pid, &status, WNOHANG) == pid;
        },
        std::chrono::seconds(30));
    EXPECT_TRUE(ended) << "the relay did not end";
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    if (options.twoWindows) other.RunFor(std::chrono::milliseconds(1)); // a late arrival
    run.blocks = loop.blocks;
    run.otherBlocks = other.blocks;
    return run;
}
