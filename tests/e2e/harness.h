// Runs the real program on a small game folder written by the test.
#ifndef VELMORA_TEST_HARNESS_H
#define VELMORA_TEST_HARNESS_H

#include <map>
#include <string>
#include <vector>

struct GameRun {
    std::string out;   // standard output
    std::string err;   // standard error
    int status = -1;   // exit status as the shell sees it, or -1 when killed
    bool timed_out = false;
};

// A fresh temporary working folder; removed when the object goes, unless
// VELMORA_KEEP_TEST_DIRS is set.
class GameFolder {
public:
    GameFolder();
    ~GameFolder();
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;

    const std::string& path() const { return dir_; }
    // Writes bytes to a file relative to the folder, making sub-folders.
    void write(const std::string& rel, const std::string& bytes);
    void mkdir(const std::string& rel);
    // Copies a font from the system's font folder (fonts are never committed).
    void copyFont(const std::string& rel, const std::string& system_font = "truetype/dejavu/DejaVuSans.ttf");
    bool exists(const std::string& rel) const;
    std::string read(const std::string& rel) const;
    // Every regular file below the folder, relative, sorted.
    std::vector<std::string> files() const;

    // Runs the program with the folder as working folder, the dummy SDL
    // drivers, and a time limit; extra_env adds or replaces variables.
    GameRun run(const std::vector<std::string>& args, int timeout_ms = 20000,
                const std::map<std::string, std::string>& extra_env = {}) const;

private:
    std::string dir_;
};

// Lines of a text, without their line feeds.
std::vector<std::string> lines(const std::string& text);

#endif
