// Movies made for the tests by tests/data/make_movies.sh with Debian's
// ffmpeg, each once per process, into a temporary folder removed at exit.
#ifndef VELMORA_MOVIE_FIXTURES_H
#define VELMORA_MOVIE_FIXTURES_H

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

class MovieFixtures {
public:
    MovieFixtures()
    {
        char templ[] = "/tmp/velmora-movies-XXXXXX";
        dir_ = mkdtemp(templ) ? templ : "";
    }
    ~MovieFixtures()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // The path of the named movie (see the script), made on first use; ""
    // when it could not be made.
    std::string path(const std::string& name)
    {
        const std::string file = dir_ + "/" + name + ".mpg";
        struct stat st;
        if (stat(file.c_str(), &st) != 0) {
            const std::string cmd = "sh '" VELMORA_SOURCE_DIR "/tests/data/make_movies.sh' '" + dir_ + "' " + name;
            if (system(cmd.c_str()) != 0) return "";
        }
        return file;
    }

private:
    std::string dir_;
};

inline std::string movieFile(const std::string& name)
{
    static MovieFixtures fixtures;
    return fixtures.path(name);
}

#endif
