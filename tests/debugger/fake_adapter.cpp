// A stand-in debug adapter for the IDE's tests: it speaks the adapter protocol on its
// standard input and output and plays a scripted program instead of running one.
//
//   fake_adapter <script.json> <log file>
//
// The script lists the program's states in execution order, each with its source line,
// call depth and what changes there (registers, memory, screen rows, an error, a wait for a
// key); stepping moves through them as a processor would (next stays at the depth, stepIn
// goes one state on, stepOut leaves the depth). Every request received is appended to the
// log file, one JSON line each. With "animate" the screen changes at every look.

#include "debugger/core/base64.h"
#include "debugger/core/dap_framing.h"
#include "debugger/core/json.h"
#include "debugger/core/machine_text.h"
#include "debugger/core/screen_image.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using dbg::Json;

namespace {

struct State {
    int line = 0;
    int depth = 0;
    Json json;
};

Json g_script;
std::vector<State> g_states;
std::string g_logPath;
std::string g_source; // the path the IDE names in setBreakpoints
std::set<int> g_breakpoints;
std::map<std::string, std::string> g_registers; // overlay of setVariable
std::map<std::string, std::string> g_flags;
std::map<std::string, std::string> g_memory; // "seg:off" -> bytes of that block
int g_index = 0;
bool g_running = false;
bool g_waitingForKey = false;
bool g_ended = false;
long long g_screenCounter = 0;
std::vector<std::string> g_screenRows;
std::string g_typed;
int g_seq = 0;

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

void Send(Json message) {
    message["seq"] = ++g_seq;
    const std::string framed = dbg::FrameMessage(dbg::DumpJson(message));
    std::size_t at = 0;
    while (at < framed.size()) {
        const ssize_t n = write(1, framed.data() + at, framed.size() - at);
        if (n <= 0) return;
        at += static_cast<std::size_t>(n);
    }
}

void Event(const char* name, Json body = Json::object()) {
    Json message = {{"type", "event"}, {"event", name}, {"body", std::move(body)}};
    Send(std::move(message));
}

void Respond(const Json& request, bool success, Json body = Json::object(),
             const std::string& why = {}) {
    Json message = {{"type", "response"},
                    {"request_seq", dbg::AsInt(dbg::At(request, "seq"))},
                    {"command", dbg::AsString(dbg::At(request, "command"))},
                    {"success", success},
                    {"body", std::move(body)}};
    if (!why.empty()) message["message"] = why;
    Send(std::move(message));
}

void Log(const Json& request) {
    std::ofstream out(g_logPath, std::ios::app);
    out << dbg::DumpJson(request) << "\n";
}

std::string RegisterValue(const std::string& name) {
    if (auto it = g_registers.find(name); it != g_registers.end()) return it->second;
    // The latest state at or before the current one that sets it.
    for (int i = g_index; i >= 0; --i)
        if (const Json* value =
                dbg::Find(dbg::At(g_states[static_cast<std::size_t>(i)].json, "regs"), name))
            return dbg::AsString(*value);
    return name == "SP" ? "FFFE" : "0000";
}

std::string FlagValue(const std::string& name) {
    if (auto it = g_flags.find(name); it != g_flags.end()) return it->second;
    for (int i = g_index; i >= 0; --i)
        if (const Json* value =
                dbg::Find(dbg::At(g_states[static_cast<std::size_t>(i)].json, "flags"), name))
            return dbg::AsString(*value);
    for (const dbg::FlagInfo& flag : dbg::FlagTable())
        if (name == flag.name) return name == "IF" ? flag.set : flag.clear;
    return "??";
}

std::string Resolve(const std::string& expression) {
    for (int i = g_index; i >= 0; --i)
        if (const Json* at = dbg::Find(
                dbg::At(g_states[static_cast<std::size_t>(i)].json, "expressions"), expression))
            return dbg::AsString(*at);
    if (const Json* at = dbg::Find(dbg::At(g_script, "expressions"), expression))
        return dbg::AsString(*at);
    return expression;
}

// The byte at seg:off from the memory blocks (0 where none holds it).
std::string ReadBytes(const std::string& address, long long offset, long long count) {
    std::string out;
    const auto start = dbg::ParseSegOff(address);
    if (!start) return out;
    for (long long i = 0; i < count; ++i) {
        const dbg::SegOff want = dbg::Advance(*start, static_cast<unsigned>(offset + i));
        char byte = 0;
        for (const auto& [blockAddress, bytes] : g_memory) {
            const auto block = dbg::ParseSegOff(blockAddress);
            if (!block || block->segment != want.segment || want.offset < block->offset) continue;
            const unsigned at = want.offset - block->offset;
            if (at < bytes.size()) byte = bytes[at];
        }
        out += byte;
    }
    return out;
}

void WriteBytes(const std::string& address, long long offset, const std::string& data) {
    const auto start = dbg::ParseSegOff(address);
    if (!start) return;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const dbg::SegOff want =
            dbg::Advance(*start, static_cast<unsigned>(offset) + static_cast<unsigned>(i));
        for (auto& [blockAddress, bytes] : g_memory) {
            const auto block = dbg::ParseSegOff(blockAddress);
            if (!block || block->segment != want.segment || want.offset < block->offset) continue;
            const unsigned at = want.offset - block->offset;
            if (at < bytes.size()) bytes[at] = data[i];
        }
    }
}

void EnterState(int index) {
    g_index = index;
    const Json& state = g_states[static_cast<std::size_t>(index)].json;
    for (const auto& [address, hex] : dbg::At(state, "memory").items()) {
        std::string bytes;
        for (std::size_t i = 0; i + 1 < dbg::AsString(hex).size(); i += 2)
            bytes += static_cast<char>(std::stoi(dbg::AsString(hex).substr(i, 2), nullptr, 16));
        WriteBytes(address, 0, bytes);
    }
    if (const Json* print = dbg::Find(state, "print")) {
        if (g_screenRows.empty()) g_screenRows.emplace_back();
        for (const char c : dbg::AsString(*print)) {
            if (c == '\n')
                g_screenRows.emplace_back();
            else
                g_screenRows.back() += c;
        }
        ++g_screenCounter;
    }
    if (state.contains("graphics")) ++g_screenCounter;
}

int Line() {
    return g_states[static_cast<std::size_t>(g_index)].line;
}

void Stopped(const char* reason, const std::string& description = {}) {
    g_running = false;
    Json body = {{"reason", reason}, {"threadId", 1}, {"allThreadsStopped", true}};
    if (!description.empty()) body.update({{"description", description}, {"text", description}});
    Event("stopped", std::move(body));
}

void Ended() {
    g_running = false;
    g_ended = true;
    Event("exited", Json{{"exitCode", dbg::AsInt(dbg::At(g_script, "exitCode"), 0)}});
    Event("terminated");
}

// Runs from the current state on: `until` tells whether to stop at a state.
template <class Until> void Run(Until until, const char* reason) {
    g_running = true;
    for (;;) {
        if (g_index + 1 >= static_cast<int>(g_states.size())) {
            Ended();
            return;
        }
        EnterState(g_index + 1);
        const Json& state = g_states[static_cast<std::size_t>(g_index)].json;
        if (state.contains("exception")) {
            Stopped("exception", dbg::AsString(dbg::At(state, "exception")));
            return;
        }
        if (dbg::AsBool(dbg::At(state, "waitKey")) && g_typed.empty()) {
            g_waitingForKey = true;
            return; // the program waits; a key goes on from here
        }
        if (dbg::AsBool(dbg::At(state, "waitKey"))) {
            g_screenRows.back() += g_typed;
            g_typed.clear();
            ++g_screenCounter;
        }
        if (until(state)) {
            Stopped(reason);
            return;
        }
    }
}

std::function<bool(const Json&)> g_resumeUntil;
const char* g_resumeReason = "step";

template <class Until> void Resume(Until until, const char* reason) {
    g_resumeUntil = until;
    g_resumeReason = reason;
    Run(until, reason);
}

void Continue() {
    Resume([](const Json&) { return g_breakpoints.count(Line()) > 0; }, "breakpoint");
}

Json ScreenBody(long long since) {
    Json body = {{"counter", g_screenCounter}};
    body["changed"] = since != g_screenCounter;
    if (since == g_screenCounter) return body;
    const Json* graphics = nullptr;
    for (int i = g_index; i >= 0 && !graphics; --i)
        graphics = dbg::Find(g_states[static_cast<std::size_t>(i)].json, "graphics");
    if (graphics) {
        const int width = static_cast<int>(dbg::AsInt(dbg::At(*graphics, "width"), 320));
        const int height = static_cast<int>(dbg::AsInt(dbg::At(*graphics, "height"), 200));
        body.update({{"mode", dbg::AsInt(dbg::At(*graphics, "mode"), 0x13)}, {"kind", "graphics"}});
        body.update({{"width", width}, {"height", height}});
        Json palette = Json::array();
        for (int i = 0; i < 16; ++i) {
            char colour[8];
            std::snprintf(colour, sizeof colour, "#%06X", dbg::TextColour(i));
            palette.push_back(colour);
        }
        body["palette"] = std::move(palette);
        // Stripes of the 16 colours, 20 pixels wide.
        std::string pixels(static_cast<std::size_t>(width * height), 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[static_cast<std::size_t>(y * width + x)] = static_cast<char>((x / 20) % 16);
        body["pixels"] = dbg::Base64Encode(pixels);
        return body;
    }
    body.update({{"mode", 3}, {"kind", "text"}, {"columns", 80}, {"rows", 25}});
    Json text = Json::array();
    std::string attributes;
    for (int row = 0; row < 25; ++row) {
        std::string line = row < static_cast<int>(g_screenRows.size())
                               ? g_screenRows[static_cast<std::size_t>(row)]
                               : "";
        line.resize(80, ' ');
        text.push_back(line);
        for (int column = 0; column < 80; ++column)
            attributes += row == 0 && column < 4 ? "1E" : "07"; // a yellow-on-blue corner
    }
    const int cursorRow = g_screenRows.empty() ? 0 : static_cast<int>(g_screenRows.size()) - 1;
    const int cursorColumn =
        g_screenRows.empty() ? 0 : static_cast<int>(g_screenRows.back().size());
    body.update({{"text", std::move(text)}, {"attributes", attributes}});
    body["cursor"] = Json{{"row", cursorRow}, {"column", cursorColumn}, {"visible", true}};
    body["blink"] = true;
    return body;
}

Json Variables(int reference) {
    Json list = Json::array();
    if (reference == 1) {
        for (const std::string& name : dbg::RegisterOrder()) {
            Json v = {{"name", name}, {"value", RegisterValue(name)}, {"variablesReference", 0}};
            if (name == "AX") v["variablesReference"] = 4;
            list.push_back(std::move(v));
        }
    } else if (reference == 2) {
        for (const dbg::FlagInfo& flag : dbg::FlagTable())
            list.push_back(Json{
                {"name", flag.name}, {"value", FlagValue(flag.name)}, {"variablesReference", 0}});
    } else if (reference == 3) {
        for (const Json& data : dbg::AsArray(dbg::At(g_script, "data"))) {
            Json v = data;
            v["variablesReference"] = 0;
            list.push_back(std::move(v));
        }
    } else if (reference == 4) {
        list.push_back(Json{
            {"name", "EAX"}, {"value", "0000" + RegisterValue("AX")}, {"variablesReference", 0}});
    }
    return Json{{"variables", std::move(list)}};
}

void Handle(const Json& request) {
    Log(request);
    const std::string command = dbg::AsString(dbg::At(request, "command"));
    // An adapter that breaks down: gone without a word at this request.
    if (dbg::AsString(dbg::At(g_script, "crashOn")) == command) std::_Exit(3);
    // One that answers what cannot be read, or that does not answer at all.
    if (dbg::AsString(dbg::At(g_script, "garbleOn")) == command) {
        const char garbage[] = "Content-Length: many\r\n\r\n{}";
        if (write(1, garbage, sizeof garbage - 1) < 0) std::_Exit(4);
        return;
    }
    if (dbg::AsString(dbg::At(g_script, "ignore")) == command ||
        dbg::AsString(dbg::At(g_script, "ignoreToo")) == command)
        return;
    const Json& args = dbg::At(request, "arguments");
    if (command == "initialize") {
        Json caps = {
            {"supportsConfigurationDoneRequest", true}, {"supportsSetVariable", true},
            {"supportsReadMemoryRequest", true},        {"supportsWriteMemoryRequest", true},
            {"supportsDisassembleRequest", true},       {"supportsRestartRequest", true},
            {"supportsTerminateRequest", true}};
        Respond(request, true, std::move(caps));
        Event("initialized");
    } else if (command == "launch") {
        if (dbg::AsBool(dbg::At(g_script, "failLaunch"))) {
            Respond(request, false, Json::object(), "找不到程序");
            return;
        }
        Respond(request, true);
        if (const Json* note = dbg::Find(g_script, "note"))
            Event("output", Json{{"category", "console"}, {"output", dbg::AsString(*note) + "\n"}});
    } else if (command == "setBreakpoints") {
        g_source = dbg::AsString(dbg::At(args, "source", "path"));
        g_breakpoints.clear();
        Json answers = Json::array();
        for (const Json& wanted : dbg::AsArray(dbg::At(args, "breakpoints"))) {
            const int line = static_cast<int>(dbg::AsInt(dbg::At(wanted, "line")));
            int real = 0;
            for (const State& state : g_states)
                if (state.line >= line && (real == 0 || state.line < real)) real = state.line;
            Json answer = {{"verified", real > 0}, {"line", real > 0 ? real : line}};
            if (real > 0) g_breakpoints.insert(real);
            answers.push_back(std::move(answer));
        }
        Respond(request, true, Json{{"breakpoints", std::move(answers)}});
    } else if (command == "configurationDone") {
        Respond(request, true);
        g_index = 0;
        EnterState(0);
        if (g_breakpoints.count(Line()))
            Stopped("breakpoint");
        else
            Continue();
    } else if (command == "threads") {
        Json threads = Json::array();
        threads.push_back(Json{{"id", 1}, {"name", "DOS"}});
        Respond(request, true, Json{{"threads", std::move(threads)}});
    } else if (command == "stackTrace") {
        Json frames = Json::array();
        Json frame = {{"id", 1}, {"name", "main"}, {"line", Line()}, {"column", 1}};
        frame["source"] = Json{{"path", g_source}};
        frames.push_back(std::move(frame));
        Respond(request, true, Json{{"stackFrames", std::move(frames)}, {"totalFrames", 1}});
    } else if (command == "scopes") {
        Json scopes = Json::array();
        scopes.push_back(Json{{"name", "Registers"}, {"variablesReference", 1}});
        scopes.push_back(Json{{"name", "Flags"}, {"variablesReference", 2}});
        scopes.push_back(Json{{"name", "Data"}, {"variablesReference", 3}});
        Respond(request, true, Json{{"scopes", std::move(scopes)}});
    } else if (command == "variables") {
        Respond(request, true,
                Variables(static_cast<int>(dbg::AsInt(dbg::At(args, "variablesReference")))));
    } else if (command == "setVariable") {
        const std::string name = dbg::AsString(dbg::At(args, "name"));
        const std::string value = dbg::AsString(dbg::At(args, "value"));
        if (dbg::AsInt(dbg::At(args, "variablesReference")) == 2)
            g_flags[name] = value;
        else
            g_registers[name] = value;
        Respond(request, true, Json{{"value", value}});
    } else if (command == "evaluate") {
        const std::string expression = dbg::AsString(dbg::At(args, "expression"));
        const std::string context = dbg::AsString(dbg::At(args, "context"));
        std::string result;
        if (context == "repl")
            result = "transcript of " + expression;
        else if (std::string upper = Upper(expression);
                 std::find(dbg::RegisterOrder().begin(), dbg::RegisterOrder().end(), upper) !=
                 dbg::RegisterOrder().end())
            result = RegisterValue(upper);
        else
            result = Resolve(expression);
        for (const Json& data : dbg::AsArray(dbg::At(g_script, "data")))
            if (dbg::AsString(dbg::At(data, "name")) == expression && context != "repl")
                result = dbg::AsString(dbg::At(data, "value"));
        Respond(request, true, Json{{"result", result}, {"variablesReference", 0}});
    } else if (command == "readMemory") {
        const std::string address = Resolve(dbg::AsString(dbg::At(args, "memoryReference")));
        const std::string bytes = ReadBytes(address, dbg::AsInt(dbg::At(args, "offset")),
                                            dbg::AsInt(dbg::At(args, "count")));
        if (!dbg::ParseSegOff(address)) {
            Respond(request, false, Json::object(), "无法求值");
            return;
        }
        Respond(request, true,
                Json{{"address", dbg::FormatSegOff(dbg::Advance(
                                     *dbg::ParseSegOff(address),
                                     static_cast<unsigned>(dbg::AsInt(dbg::At(args, "offset")))))},
                     {"data", dbg::Base64Encode(bytes)}});
    } else if (command == "writeMemory") {
        const std::string address = Resolve(dbg::AsString(dbg::At(args, "memoryReference")));
        const std::string data =
            dbg::Base64Decode(dbg::AsString(dbg::At(args, "data"))).value_or("");
        WriteBytes(address, dbg::AsInt(dbg::At(args, "offset")), data);
        Respond(request, true, Json{{"bytesWritten", static_cast<long long>(data.size())}});
    } else if (command == "disassemble") {
        std::string reference = dbg::AsString(dbg::At(args, "memoryReference"));
        const std::size_t colon = reference.find(':');
        const std::string offset =
            colon == std::string::npos ? reference : reference.substr(colon + 1);
        Json instruction = {{"address", reference}, {"instruction", "nop"}};
        if (const Json* symbol = dbg::Find(dbg::At(g_script, "symbols"), offset)) {
            instruction.update({{"symbol", dbg::AsString(dbg::At(*symbol, "symbol"))},
                                {"line", dbg::AsInt(dbg::At(*symbol, "line"))}});
        }
        Json list = Json::array();
        list.push_back(std::move(instruction));
        Respond(request, true, Json{{"instructions", std::move(list)}});
    } else if (command == "next" || command == "stepIn" || command == "stepOut" ||
               command == "continue") {
        Respond(request, true);
        const int depth = g_states[static_cast<std::size_t>(g_index)].depth;
        if (command == "continue")
            Continue();
        else if (command == "stepIn")
            Resume([](const Json&) { return true; }, "step");
        else if (command == "next")
            Resume(
                [depth](const Json&) {
                    return g_states[static_cast<std::size_t>(g_index)].depth <= depth ||
                           g_breakpoints.count(Line());
                },
                "step");
        else
            Resume(
                [depth](const Json&) {
                    return g_states[static_cast<std::size_t>(g_index)].depth < depth ||
                           g_breakpoints.count(Line());
                },
                "step");
    } else if (command == "pause") {
        Respond(request, true);
        if (g_running || g_waitingForKey) {
            g_waitingForKey = false;
            Stopped("pause");
        }
    } else if (command == "quill/screen") {
        if (dbg::AsBool(dbg::At(g_script, "animate"))) {
            // A screen that changes at every look: a counter in the first row.
            if (g_screenRows.empty()) g_screenRows.emplace_back();
            g_screenRows.front() = "frame " + std::to_string(++g_screenCounter);
        }
        Respond(request, true, ScreenBody(dbg::AsInt(dbg::At(args, "since"), -1)));
    } else if (command == "quill/keys") {
        g_typed += dbg::AsString(dbg::At(args, "text"));
        for (const Json& key : dbg::AsArray(dbg::At(args, "keys")))
            g_typed += static_cast<char>(dbg::AsInt(dbg::At(key, "ascii")));
        Respond(request, true, Json{{"accepted", true}});
        if (g_waitingForKey) {
            g_waitingForKey = false;
            g_screenRows.back() += g_typed;
            g_typed.clear();
            ++g_screenCounter;
            if (g_resumeUntil(g_states[static_cast<std::size_t>(g_index)].json))
                Stopped(g_resumeReason);
            else
                Run(g_resumeUntil, g_resumeReason);
        }
    } else if (command == "restart") {
        Respond(request, true);
        g_screenRows.clear();
        ++g_screenCounter;
        g_registers.clear();
        EnterState(0);
        if (g_breakpoints.count(Line()))
            Stopped("breakpoint");
        else
            Continue();
    } else if (command == "terminate") {
        Respond(request, true);
        if (!g_ended) Event("terminated");
        g_ended = true;
    } else if (command == "disconnect") {
        Respond(request, true);
        std::exit(0);
    } else {
        Respond(request, false, Json::object(), "unknown request " + command);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: fake_adapter <script.json> <log file>\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    std::stringstream text;
    text << in.rdbuf();
    const auto script = dbg::ParseJson(text.str());
    if (!script) {
        std::fprintf(stderr, "fake_adapter: the script is no JSON\n");
        return 2;
    }
    g_script = *script;
    g_logPath = argv[2];
    for (const Json& state : dbg::AsArray(dbg::At(g_script, "states")))
        g_states.push_back({static_cast<int>(dbg::AsInt(dbg::At(state, "line"))),
                            static_cast<int>(dbg::AsInt(dbg::At(state, "depth"))), state});
    if (g_states.empty()) g_states.push_back({1, 0, Json::object()});
    for (const auto& [address, hex] : dbg::At(g_script, "memory").items()) {
        std::string bytes;
        for (std::size_t i = 0; i + 1 < dbg::AsString(hex).size(); i += 2)
            bytes += static_cast<char>(std::stoi(dbg::AsString(hex).substr(i, 2), nullptr, 16));
        g_memory[address] = bytes;
    }
    dbg::DapDecoder decoder;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(0, buffer, sizeof buffer);
        if (n <= 0) return 0;
        for (const std::string& body :
             decoder.Feed(std::string_view(buffer, static_cast<std::size_t>(n))))
            if (auto request = dbg::ParseJson(body)) Handle(*request);
    }
}
