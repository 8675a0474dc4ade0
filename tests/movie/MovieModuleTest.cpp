// Loading the movie module: every way it can be missing or wrong is reported
// in words, the real module (when this build has one) plays through its C
// interface, and the programs themselves never need a video library.

#include <gtest/gtest.h>

#include <elf.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/common/MovieModule.h"
#include "platform/movie/MoviePlayerProcess.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

fs::path tempFolder()
{
    const fs::path dir = fs::temp_directory_path() / ("varnel-movie-test-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

TEST(MovieModule, MissingModuleIsReportedPlainly)
{
    const fs::path path = tempFolder() / kMovieModuleFileName;
    fs::remove(path);
    std::string error;
    EXPECT_EQ(MovieModule::load(path.string(), error), nullptr);
    EXPECT_EQ(error, "no movie module at " + path.string());
}

TEST(MovieModule, FilesThatAreNoModuleAreRefusedWithTheReason)
{
    // Text where a shared object should be.
    const fs::path garbage = tempFolder() / "garbage.so";
    std::ofstream(garbage) << "not an ELF file\n";
    std::string error;
    EXPECT_EQ(MovieModule::load(garbage.string(), error), nullptr);
    EXPECT_NE(error.find("cannot load the movie module " + garbage.string() + ": "), std::string::npos) << error;
    fs::remove(garbage);

    // A real shared library without the module's entry point.
    error.clear();
    EXPECT_EQ(MovieModule::load("libm.so.6", error), nullptr);
    EXPECT_NE(error.find("not a movie module (no varnel_movie_module)"), std::string::npos) << error;
}

// The build folder holds the module beside the program; an installation keeps it in
// the library folder, found relative to the program so any prefix works.
TEST(MovieModule, FoundBesideTheProgramElseInTheInstalledPlace)
{
    const fs::path root = tempFolder() / "prefix";
    const fs::path bin = root / "bin";
    const fs::path installed = (bin / movieModuleDirFromProgram() / kMovieModuleFileName).lexically_normal();
    fs::create_directories(bin);
    EXPECT_EQ(fs::path(movieModuleDirFromProgram()).is_relative(), true) << "no absolute place is baked in";
    EXPECT_EQ(movieModulePathFor(bin), installed.string()) << "neither exists: the installed place is named";
    fs::create_directories(installed.parent_path());
    std::ofstream(installed) << "module";
    EXPECT_EQ(movieModulePathFor(bin), installed.string());
    std::ofstream(bin / kMovieModuleFileName) << "module";
    EXPECT_EQ(movieModulePathFor(bin), (bin / kMovieModuleFileName).string()) << "the build folder's comes first";
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(defaultMovieModulePath(), movieModulePathFor(exe.parent_path()));
    fs::remove_all(root);
}

// Runs `body` in a child process and returns its exit code: the video
// libraries then never enter (or leak into) the test process itself.
int inChild(const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// In a child process: loads the built module, makes a player with `flags` and runs
// `body` with it, then stops, closes and ends the player. The exit code is body's;
// 10 when the module did not load, 11 when it made no player.
int withPlayerInChild(int flags, const std::function<int(const VarnelMovieModule&, void*)>& body)
{
    const fs::path path = fs::path(VARNEL_BINARY_DIR) / kMovieModuleFileName;
    return inChild([&] {
        std::string error;
        auto module = MovieModule::load(path.string(), error);
        if (!module) return 10;
        const VarnelMovieModule& api = module->api();
        char message[256] = {};
        void* player = api.create(flags, message, sizeof message);
        if (!player) return 11;
        const int result = body(api, player);
        api.stop(player);
        api.close(player);
        api.destroy(player);
        std::fflush(stderr);
        return result;
    });
}

bool haveBuiltModule() { return fs::exists(fs::path(VARNEL_BINARY_DIR) / kMovieModuleFileName); }

TEST(MovieModule, BuiltModuleEndsAMovieItCannotPlay)
{
    if (!haveBuiltModule()) GTEST_SKIP() << "this build has no movie module (libmpv is not installed)";
    const fs::path missing = tempFolder() / "no-such-movie.mpg";
    const int code = withPlayerInChild(VARNEL_MOVIE_VIRTUAL_TIME, [&](const VarnelMovieModule& api, void* player) {
        if (api.isPlaying(player, 0) != 0) return 12;  // nothing opened yet
        char message[256] = {};
        if (api.open(player, missing.c_str(), message, sizeof message) == 0) return 0;  // refused at once
        api.play(player);
        // Accepted, then ends by itself: the engine's check sees it stop.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (api.isPlaying(player, 0) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return api.isPlaying(player, 0) ? 13 : 0;
    });
    EXPECT_EQ(code, 0);
}

// A movie with sound, in real time, on a machine that may have no sound card: the
// sound libraries' reports of what they did not find stay off stderr unless the
// developer trace is on.
TEST(MovieModule, SoundLibrariesAreQuietWithoutTheTrace)
{
    if (!haveBuiltModule()) GTEST_SKIP() << "this build has no movie module (libmpv is not installed)";
    const fs::path movie = tempFolder() / "with-sound.mp4";
    const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=30:duration=2 "
                             "-f lavfi -i sine=frequency=440:duration=2 -c:v libx264 -pix_fmt yuv420p -c:a aac "
                             "-shortest '" + movie.string() + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "ffmpeg is not installed";
    testing::internal::CaptureStderr();
    const int code = withPlayerInChild(0, [&](const VarnelMovieModule& api, void* player) {
        char message[256] = {};
        if (!api.open(player, movie.c_str(), message, sizeof message)) return 12;
        api.play(player);
        // Long enough for the sound output to be looked for.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
        while (api.isPlaying(player, -1) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return 0;
    });
    const std::string err = testing::internal::GetCapturedStderr();
    fs::remove(movie);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(err, "");
}

// What the player program's stderr is once the engine asked it for a player with
// `flags`: the program started with its stderr on `errFile`.
std::string playerStderrAfterCreate(int32_t flags, const fs::path& errFile)
{
    const fs::path program = fs::path(VARNEL_BINARY_DIR) / kMoviePlayerProgramName;
    const fs::path module = fs::path(VARNEL_BINARY_DIR) / kMovieModuleFileName;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return "no socket";
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], kMoviePlayerSocket);
    posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(module.c_str()), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    ::close(err);
    std::string target = "not started";
    if (spawned == 0) {
        MoviePlayerRequest request;
        request.op = MoviePlayerOp::Create;
        request.flags = flags;
        MoviePlayerReply reply;
        if (::send(ends[0], &request, sizeof request, 0) == static_cast<ssize_t>(sizeof request) &&
            ::recv(ends[0], &reply, sizeof reply, 0) == static_cast<ssize_t>(sizeof reply) && reply.result) {
            std::error_code ignored;
            target = fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/2", ignored).string();
        } else {
            target = std::string("no player: ") + reply.message;
        }
    }
    ::close(ends[0]);  // the program ends when the engine's end closes
    int status = 0;
    if (spawned == 0) ::waitpid(pid, &status, 0);
    return target;
}

// The player program's stderr carries only what the libraries under libmpv print
// (a sound output looked for and not found, from threads of libmpv's own): it goes
// nowhere unless the developer trace is on.
TEST(MovieModule, PlayerProgramKeepsStderrOnlyWhenTracing)
{
    if (!haveBuiltModule()) GTEST_SKIP() << "this build has no movie module (libmpv is not installed)";
    const fs::path errFile = tempFolder() / "player-stderr";
    const struct {
        int32_t flags;
        std::string stderrTarget;
    } cases[] = {
        {0, "/dev/null"},
        {VARNEL_MOVIE_VIRTUAL_TIME, "/dev/null"},
        {VARNEL_MOVIE_TRACE, errFile.string()},
        {VARNEL_MOVIE_TRACE | VARNEL_MOVIE_VIRTUAL_TIME, errFile.string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(playerStderrAfterCreate(c.flags, errFile), c.stderrTarget);
    }
    fs::remove(errFile);
}

// The shared libraries an ELF program names in its dynamic section.
std::vector<std::string> neededLibraries(const fs::path& program)
{
    std::ifstream in(program, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> needed;
    if (bytes.size() < sizeof(Elf64_Ehdr)) return needed;
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return needed;
    auto section = [&](size_t i) {
        Elf64_Shdr s;
        std::memcpy(&s, bytes.data() + header.e_shoff + i * header.e_shentsize, sizeof s);
        return s;
    };
    for (size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr dynamic = section(i);
        if (dynamic.sh_type != SHT_DYNAMIC) continue;
        const Elf64_Shdr strings = section(dynamic.sh_link);
        for (size_t off = 0; off + sizeof(Elf64_Dyn) <= dynamic.sh_size; off += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry;
            std::memcpy(&entry, bytes.data() + dynamic.sh_offset + off, sizeof entry);
            if (entry.d_tag == DT_NEEDED) needed.emplace_back(bytes.data() + strings.sh_offset + entry.d_un.d_val);
        }
    }
    return needed;
}

TEST(MovieModule, ProgramsNeedNoVideoLibrary)
{
    for (const char* name : {"varnel", "vrltool", "varnel-movie-player"}) {
        SCOPED_TRACE(name);
        const fs::path program = fs::path(VARNEL_BINARY_DIR) / name;
        if (!fs::exists(program)) GTEST_SKIP() << "programs not built";
        const auto needed = neededLibraries(program);
        ASSERT_FALSE(needed.empty());
        for (const std::string& lib : needed) {
            EXPECT_EQ(lib.find("mpv"), std::string::npos) << lib;
            EXPECT_EQ(lib.find("varnel-movie"), std::string::npos) << lib;
            EXPECT_EQ(lib.find("avcodec"), std::string::npos) << lib;
        }
    }
}

}  // namespace
}  // namespace varnel
