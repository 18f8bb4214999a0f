// Runs the CPU-bound loop program with dosrun and with DOSBox (cycles=max, its normal
// and its dynamic core) and prints the instructions per second of each and their
// ratios (medians of a few runs).
//
// usage: dosrun_bench [runs]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

double secondsOf(const std::string& command) {
    auto start = std::chrono::steady_clock::now();
    int rc = std::system(command.c_str());
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return rc == 0 ? s : -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    fs::path dir = fs::temp_directory_path() / ("dosrun-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string nasm =
        "nasm -f bin -o '" + (dir / "LOOP.COM").string() + "' '" + DOSRUN_BENCH_SOURCE + "'";
    if (std::system(nasm.c_str()) != 0) {
        std::fprintf(stderr, "nasm failed\n");
        return 1;
    }
    {
        std::ofstream empty(dir / "EMPTY.COM", std::ios::binary);
        empty << "\xCD\x20"; // INT 20h
    }

    // dosrun: its own count of instructions and the wall time of each run.
    std::string dosrun = std::string(QUILL_BIN_DIR) + "/dosrun";
    std::vector<double> ours;
    unsigned long long instructions = 0;
    for (int i = 0; i < runs; ++i) {
        std::string cmd =
            "cd '" + dir.string() + "' && '" + dosrun + "' --stats LOOP.COM > out.txt 2> stats.txt";
        double s = secondsOf(cmd);
        if (s < 0) {
            std::fprintf(stderr, "dosrun failed\n");
            return 1;
        }
        ours.push_back(s);
        std::sscanf(readFile(dir / "stats.txt").c_str(), "dosrun: %llu", &instructions);
    }
    double oursSeconds = median(ours);
    std::printf("program: %llu instructions\n", instructions);
    std::printf("dosrun:  %.3f s median of %d, %.1f million instructions per second\n", oursSeconds,
                runs, double(instructions) / oursSeconds / 1e6);

    if (std::system("command -v dosbox >/dev/null 2>&1") != 0) {
        std::printf("dosbox:  not installed\n");
        return 0;
    }
    fs::path home = dir / "home";
    fs::create_directories(home);
    // The interpreting core is the fair comparison; the recompiling core is the one
    // to beat.
    for (const char* core : {"normal", "dynamic"}) {
        {
            std::ofstream conf(dir / "bench.conf");
            conf << "[cpu]\ncore=" << core << "\ncycles=max\n";
        }
        auto dosbox = [&](const char* program) {
            return "cd '" + dir.string() + "' && HOME='" + home.string() +
                   "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy dosbox -conf bench.conf "
                   "-c 'mount c " +
                   dir.string() + "' -c 'c:' -c '" + program +
                   " > DBOUT.TXT' -c 'exit' >/dev/null 2>&1";
        };
        std::vector<double> theirs, startup;
        for (int i = 0; i < runs; ++i) {
            startup.push_back(secondsOf(dosbox("EMPTY.COM")));
            theirs.push_back(secondsOf(dosbox("LOOP.COM")));
        }
        double start = median(startup);
        double theirSeconds = median(theirs) - start;
        std::printf("dosbox %s core: %.3f s median of %d (%.3f s of start-up taken off), %.1f "
                    "million instructions per second\n",
                    core, theirSeconds, runs, start, double(instructions) / theirSeconds / 1e6);
        std::printf("ratio:   dosrun is %.2f times as fast as DOSBox's %s core\n",
                    theirSeconds / oursSeconds, core);
    }
    if (readFile(dir / "DBOUT.TXT") != readFile(dir / "out.txt"))
        std::printf("warning: the two runs printed different output\n");
    fs::remove_all(dir);
    return 0;
}
