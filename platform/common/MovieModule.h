#pragma once
// Loads the movie module (see platform/movie/MovieModuleApi.h) from a file.

#include <filesystem>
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

// File name of the module.
inline constexpr const char* kMovieModuleFileName = "varnel-movie.so";

// Where an installed program finds the module, relative to the program's own folder
// (the build sets it from its install layout, e.g. "../lib/varnel"). Relative, so an
// installation works under any prefix and when moved as a whole.
const char* movieModuleDirFromProgram();

// The module for a program in `programDir`: beside it when it is there (the build
// folder), else in the installed place, which is also named when neither exists.
std::string movieModulePathFor(const std::filesystem::path& programDir);

// movieModulePathFor the running program's folder.
std::string defaultMovieModulePath();

}  // namespace varnel
