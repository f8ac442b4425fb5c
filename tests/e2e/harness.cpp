/*
 * Gives each test a throwaway folder under /tmp, runs the binary VELMORA_BIN inside it and hands
 * back its exit status and captured output. A test fills the folder first, then calls run, which
 * blocks until the program exits or the deadline passes, and then inspects the files left behind.
 * The folder's path is the only state, so a second run sees whatever the first one wrote. Failed
 * set-up throws, but reading a missing file just gives an empty string.
 */
#include "harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

extern char** environ;

GameFolder::GameFolder()
{
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char templ[] = "/tmp/velmora-e2e-XXXXXX";
    if (!mkdtemp(templ)) throw std::runtime_error("mkdtemp failed");
    dir_ = templ;
}

GameFolder::~GameFolder()
{
    if (getenv("VELMORA_KEEP_TEST_DIRS")) return;
    // The error_code overload reports failure without throwing; an exception leaving a destructor
    // would end the whole test process.
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

void GameFolder::write(const std::string& rel, const std::string& bytes)
{
    // rel must be relative: joining an absolute path with / would discard dir_.
    const fs::path p = fs::path(dir_) / rel;
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + p.string());
}

void GameFolder::mkdir(const std::string& rel) { fs::create_directories(fs::path(dir_) / rel); }

void GameFolder::copyFont(const std::string& rel, const std::string& system_font)
{
    const fs::path dst = fs::path(dir_) / rel;
    fs::create_directories(dst.parent_path());
    fs::copy_file(fs::path("/usr/share/fonts") / system_font, dst, fs::copy_options::overwrite_existing);
}

bool GameFolder::exists(const std::string& rel) const { return fs::exists(fs::path(dir_) / rel); }

std::string GameFolder::read(const std::string& rel) const
{
    std::ifstream f(fs::path(dir_) / rel, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::vector<std::string> GameFolder::files() const
{
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir_))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), dir_).string());
    std::sort(out.begin(), out.end());
    return out;
}

static std::string slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

GameRun GameFolder::run(const std::vector<std::string>& args, int timeout_ms,
                        const std::map<std::string, std::string>& extra_env) const
{
    // Output goes beside the folder, so that files() shows only what the program wrote.
    char templ[] = "/tmp/velmora-out-XXXXXX";
    if (!mkdtemp(templ)) throw std::runtime_error("mkdtemp failed");
    const std::string out_path = std::string(templ) + "/out", err_path = std::string(templ) + "/err";

    // Later assignments win: the inherited environment, then the dummy drivers, then extra_env, so
    // a test can replace even the drivers.
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; e++) {
        const char* eq = strchr(*e, '=');
        if (eq) env[std::string(*e, size_t(eq - *e))] = eq + 1;
    }
    env["SDL_VIDEODRIVER"] = "dummy";
    env["SDL_AUDIODRIVER"] = "dummy";
    for (const auto& kv : extra_env) env[kv.first] = kv.second;
    std::vector<std::string> env_strings;
    for (const auto& kv : env) env_strings.push_back(kv.first + "=" + kv.second);

    std::vector<std::string> argv_strings{VELMORA_BIN};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    // These pointers reach into argv_strings and env_strings, which must not change before execve.
    for (auto& s : argv_strings) argv.push_back(&s[0]);
    argv.push_back(nullptr);
    for (auto& s : env_strings) envp.push_back(&s[0]);
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // _exit skips the exit handlers and stdio buffers copied from the test process. Status 250
        // means the set-up failed, 251 that execve did.
        if (in < 0 || out < 0 || err < 0 || chdir(dir_.c_str()) != 0) _exit(250);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(251);
    }

    GameRun r;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // This blocking wait reaps the killed child and sets status, so its output is complete
            // when read below.
            waitpid(pid, &status, 0);
            r.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(out_path);
    r.err = slurp(err_path);
    std::error_code ec;
    fs::remove_all(templ, ec);
    return r;
}

std::vector<std::string> lines(const std::string& text)
{
    // A final line feed adds no empty entry: "a\n\nb\n" gives "a", "" and "b", and an empty text
    // gives no lines.
    std::vector<std::string> out;
    std::string line;
    std::istringstream s(text);
    while (std::getline(s, line)) out.push_back(line);
    return out;
}
