// The debugger's speed: G with no breakpoint against dosrun on the same program (the
// runner's CPU loop benchmark program), and T of 10,000 steps with piped commands.
// Each figure is the median of several runs; start-up is included in both G and
// dosrun alike.
//
// usage: debug_bench [--runs K] [--rounds N]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

double seconds(const std::string& command) {
    auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    int runs = 5, rounds = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string opt = argv[i];
        if (opt == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
        if (opt == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    fs::path dir = fs::temp_directory_path() / ("debug_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string bin = QUILL_BIN_DIR;
    std::string program = (dir / "loop.com").string();
    std::string nasm = "nasm -f bin -DROUNDS=" + std::to_string(rounds) + " -o '" + program +
                       "' '" + std::string(DOSRUN_BENCH_SOURCES) + "/cpu_loop.asm'";
    if (std::system(nasm.c_str()) != 0) {
        std::fprintf(stderr, "nasm failed\n");
        return 1;
    }
    fs::path goInput = dir / "go.txt", traceInput = dir / "trace.txt";
    std::ofstream(goInput) << "g\nq\n";
    std::ofstream(traceInput) << "t 2710\nq\n"; // 10,000 steps
    std::string runner = "'" + bin + "/dosrun' '" + program + "' > /dev/null";
    std::string go =
        "'" + bin + "/debug' '" + program + "' < '" + goInput.string() + "' > /dev/null";
    std::string trace =
        "'" + bin + "/debug' '" + program + "' < '" + traceInput.string() + "' > /dev/null";
    std::vector<double> a, b, t;
    for (int i = 0; i < runs; ++i) {
        // Taking turns, so that a busy moment of the machine falls on both alike.
        a.push_back(seconds(runner));
        b.push_back(seconds(go));
        t.push_back(seconds(trace));
    }
    double ra = median(a), rb = median(b);
    std::printf("program: cpu_loop.asm, %d rounds (about %d million instructions), %d runs\n",
                rounds, rounds * 9, runs);
    std::printf("dosrun            %8.3f s\n", ra);
    std::printf("debug, G          %8.3f s   (%+.1f %% against dosrun)\n", rb, (rb / ra - 1) * 100);
    std::printf("debug, T 10,000   %8.3f s   (piped, registers shown after each step)\n",
                median(t));
    fs::remove_all(dir);
    return 0;
}
