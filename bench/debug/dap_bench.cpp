// The debug adapter's speed: `continue` with breakpoints set (one in the program's
// last procedure, reached once its loops are done, and two it never reaches) against
// dosrun on the same program (the runner's CPU loop benchmark), and the time from a
// step request to its stopped event.
//
// usage: dap_bench [--runs K] [--rounds N] [--steps S]

#include "support/dap_client.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using quill::test::DapClient;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "dap_bench: %s\n", why.c_str());
    std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
    int runs = 5, rounds = 20, steps = 2000;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string opt = argv[i];
        if (opt == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
        if (opt == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
        if (opt == "--steps") steps = std::max(1, std::atoi(argv[i + 1]));
    }
    fs::path dir = fs::temp_directory_path() / ("dap_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string bin = QUILL_BIN_DIR;
    fs::path program = dir / "loop.com";
    std::string nasm = "nasm -f bin -DROUNDS=" + std::to_string(rounds) + " -o '" +
                       program.string() + "' '" + std::string(DOSRUN_BENCH_SOURCES) +
                       "/cpu_loop.asm'";
    if (std::system(nasm.c_str()) != 0) die("nasm failed");
    // The printing procedure starts with MOV CX,4 then ROL AX,1.
    std::ifstream in(program, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    const unsigned char pattern[] = {0xB9, 0x04, 0x00, 0xD1, 0xC0};
    auto found = std::search(bytes.begin(), bytes.end(), std::begin(pattern), std::end(pattern));
    if (found == bytes.end()) die("the printing procedure is not in loop.com");
    char hex4[16];
    std::snprintf(hex4, sizeof hex4, "0180:%04X", unsigned(found - bytes.begin()) + 0x100);

    std::vector<double> runner, adapter;
    std::vector<double> stepTimes;
    for (int r = 0; r < runs; ++r) {
        auto start = Clock::now();
        std::string command = "'" + bin + "/dosrun' '" + program.string() + "' > /dev/null";
        if (std::system(command.c_str()) != 0) die("dosrun failed");
        runner.push_back(since(start));

        start = Clock::now();
        DapClient c({bin + "/debug", "--dap"}, dir);
        c.request("initialize", {{"adapterID", "bench"}});
        if (!c.request("launch", {{"program", "loop.com"}, {"cwd", dir.string()}, {"cpu", "8086"}})
                 .value("success", false))
            die("launch failed");
        c.request("setInstructionBreakpoints",
                  {{"breakpoints", json::array({{{"instructionReference", hex4}},
                                                {{"instructionReference", "0180:F000"}},
                                                {{"instructionReference", "0180:F100"}}})}});
        c.request("configurationDone");
        if (!c.event("stopped", std::chrono::milliseconds(600000))) die("no stop at the procedure");
        adapter.push_back(since(start));
        if (r == 0) {
            // Steps through the printing procedure and its DOS calls, and again.
            for (int s = 0; s < steps; ++s) {
                auto t = Clock::now();
                int seq = c.send("next", {{"threadId", 1}, {"granularity", "instruction"}});
                auto response = c.response(seq);
                if (!response) die("no step response");
                if (!(*response).value("success", false)) {
                    // The program ended: run it to the procedure again.
                    c.takeEvents("exited");
                    c.takeEvents("terminated");
                    c.request("restart");
                    if (!c.event("stopped", std::chrono::milliseconds(600000))) break;
                    continue;
                }
                if (c.event("stopped", std::chrono::milliseconds(100))) {
                    stepTimes.push_back(since(t) * 1000);
                } else if (!c.event("exited")) {
                    die("a step neither stopped nor ended");
                }
            }
        }
        c.request("disconnect");
        c.wait();
    }
    double a = median(runner), b = median(adapter);
    std::printf("program: cpu_loop.asm, %d rounds (about %d million instructions), %d runs\n",
                rounds, rounds * 9, runs);
    std::printf("dosrun                         %8.3f s\n", a);
    std::printf("debug --dap, continue to a bp  %8.3f s   (%+.1f %% against dosrun; 3 breakpoints"
                " set, start-up included in both)\n",
                b, (b / a - 1) * 100);
    if (!stepTimes.empty()) {
        std::vector<double> sorted = stepTimes;
        std::sort(sorted.begin(), sorted.end());
        double sum = 0;
        for (double t : stepTimes) sum += t;
        std::printf("step (next by instruction)     %8.3f ms mean, %.3f ms median, %.3f ms 99th "
                    "percentile, %.3f ms max over %zu steps (request to stopped event)\n",
                    sum / double(stepTimes.size()), sorted[sorted.size() / 2],
                    sorted[sorted.size() * 99 / 100], sorted.back(), stepTimes.size());
    }
    fs::remove_all(dir);
    return 0;
}
