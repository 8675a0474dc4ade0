#include "platform/common/MovieModule.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace varnel {

std::unique_ptr<MovieModule> MovieModule::load(const std::string& path, std::string& error)
{
    std::error_code ec;
    // A missing module is the ordinary case (movie support not installed):
    // say so plainly rather than with the loader's wording.
    if (path.find('/') != std::string::npos && !std::filesystem::exists(path, ec)) {
        error = "no movie module at " + path;
        return nullptr;
    }
    // Local symbols: the module's video libraries stay out of the program's
    // own symbol lookups.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        error = "cannot load the movie module " + path + ": " + (why ? why : "unknown error");
        return nullptr;
    }
    ::dlerror();
    void* entry = ::dlsym(handle, VARNEL_MOVIE_ENTRY);
    if (!entry) {
        error = "not a movie module (no " + std::string(VARNEL_MOVIE_ENTRY) + "): " + path;
        ::dlclose(handle);
        return nullptr;
    }
    const VarnelMovieModule* api = reinterpret_cast<VarnelMovieEntryFunction>(entry)();
    if (!api || api->abiVersion != VARNEL_MOVIE_ABI_VERSION) {
        error = "movie module of another version (" + std::to_string(api ? api->abiVersion : 0) +
                ", this program needs " + std::to_string(VARNEL_MOVIE_ABI_VERSION) + "): " + path;
        ::dlclose(handle);
        return nullptr;
    }
    if (!api->create || !api->open || !api->play || !api->isPlaying || !api->render || !api->stop || !api->close || !api->destroy) {
        error = "incomplete movie module: " + path;
        ::dlclose(handle);
        return nullptr;
    }
    return std::unique_ptr<MovieModule>(new MovieModule(handle, api));
}

MovieModule::~MovieModule()
{
    // The module stays mapped: the video libraries it brought in may have left
    // exit handlers or thread-local destructors behind, which must still find
    // their code when the process ends.
    (void)handle_;
}

#ifndef VARNEL_MOVIE_MODULE_DIR
#define VARNEL_MOVIE_MODULE_DIR "../lib/varnel"
#endif

const char* movieModuleDirFromProgram() { return VARNEL_MOVIE_MODULE_DIR; }

std::string movieModulePathFor(const std::filesystem::path& programDir)
{
    std::error_code ec;
    const auto beside = programDir / kMovieModuleFileName;
    if (std::filesystem::exists(beside, ec)) return beside.string();
    return (programDir / movieModuleDirFromProgram() / kMovieModuleFileName).lexically_normal().string();
}

std::string defaultMovieModulePath()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return movieModulePathFor(ec ? std::filesystem::path(".") : exe.parent_path());
}

}  // namespace varnel
