#pragma once
// Loads the movie module (see platform/movie/MovieModuleApi.h) from a file.

#include <memory>
#include <string>

#include "platform/movie/MovieModuleApi.h"

namespace varnel {

class MovieModule {
public:
    // The module at `path`, or null with the reason in `error` when the file is
    // missing, is not a loadable module, lacks the entry point or speaks
    // another version of the interface.
    static std::unique_ptr<MovieModule> load(const std::string& path, std::string& error);

    ~MovieModule();
    MovieModule(const MovieModule&) = delete;
    MovieModule& operator=(const MovieModule&) = delete;

    const VarnelMovieModule& api() const { return *api_; }

private:
    MovieModule(void* handle, const VarnelMovieModule* api) : handle_(handle), api_(api) {}

    void* handle_ = nullptr;
    const VarnelMovieModule* api_ = nullptr;
};

// File name of the module; it is installed beside the program.
inline constexpr const char* kMovieModuleFileName = "varnel-movie.so";

// The module's place beside the running program.
std::string defaultMovieModulePath();

}  // namespace varnel
