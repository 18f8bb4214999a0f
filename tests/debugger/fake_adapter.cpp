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
    message.Set("seq", ++g_seq);
    const std::string framed = dbg::FrameMessage(message.Dump());
    std::size_t at = 0;
    while (at < framed.size()) {
        const ssize_t n = write(1, framed.data() + at, framed.size() - at);
        if (n <= 0) return;
        at += static_cast<std::size_t>(n);
    }
}

void Event(const char* name, Json body = Json::Object()) {
    Json message = Json::Object();
    message.Set("type", "event").Set("event", name).Set("body", std::move(body));
    Send(std::move(message));
}

void Respond(const Json& request, bool success, Json body = Json::Object(),
             const std::string& why = {}) {
    Json message = Json::Object();
    message.Set("type", "response")
        .Set("request_seq", request["seq"].Int())
        .Set("command", request["command"].String())
        .Set("success", success)
        .Set("body", std::move(body));
    if (!why.empty()) message.Set("message", why);
    Send(std::move(message));
}

void Log(const Json& request) {
    std::ofstream out(g_logPath, std::ios::app);
    out << request.Dump() << "\n";
}

std::string RegisterValue(const std::string& name) {
    if (auto it = g_registers.find(name); it != g_registers.end()) return it->second;
    // The latest state at or before the current one that sets it.
    for (int i = g_index; i >= 0; --i)
        if (const Json* value = g_states[static_cast<std::size_t>(i)].json["regs"].Find(name))
            return value->String();
    return name == "SP" ? "FFFE" : "0000";
}

std::string FlagValue(const std::string& name) {
    if (auto it = g_flags.find(name); it != g_flags.end()) return it->second;
    for (int i = g_index; i >= 0; --i)
        if (const Json* value = g_states[static_cast<std::size_t>(i)].json["flags"].Find(name))
            return value->String();
    for (const dbg::FlagInfo& flag : dbg::FlagTable())
        if (name == flag.name) return name == "IF" ? flag.set : flag.clear;
    return "??";
}

std::string Resolve(const std::string& expression) {
    for (int i = g_index; i >= 0; --i)
        if (const Json* at =
                g_states[static_cast<std::size_t>(i)].json["expressions"].Find(expression))
            return at->String();
    if (const Json* at = g_script["expressions"].Find(expression)) return at->String();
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
    for (const auto& [address, hex] : state["memory"].Members()) {
        std::string bytes;
        for (std::size_t i = 0; i + 1 < hex.String().size(); i += 2)
            bytes += static_cast<char>(std::stoi(hex.String().substr(i, 2), nullptr, 16));
        WriteBytes(address, 0, bytes);
    }
    if (const Json* print = state.Find("print")) {
        if (g_screenRows.empty()) g_screenRows.emplace_back();
        for (const char c : print->String()) {
            if (c == '\n')
                g_screenRows.emplace_back();
            else
                g_screenRows.back() += c;
        }
        ++g_screenCounter;
    }
    if (state.Has("graphics")) ++g_screenCounter;
}

int Line() {
    return g_states[static_cast<std::size_t>(g_index)].line;
}

void Stopped(const char* reason, const std::string& description = {}) {
    g_running = false;
    Json body = Json::Object();
    body.Set("reason", reason).Set("threadId", 1).Set("allThreadsStopped", true);
    if (!description.empty()) body.Set("description", description).Set("text", description);
    Event("stopped", std::move(body));
}

void Ended() {
    g_running = false;
    g_ended = true;
    Event("exited", Json::Object().Set("exitCode", g_script["exitCode"].Int(0)));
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
        if (state.Has("exception")) {
            Stopped("exception", state["exception"].String());
            return;
        }
        if (state["waitKey"].Bool() && g_typed.empty()) {
            g_waitingForKey = true;
            return; // the program waits; a key goes on from here
        }
        if (state["waitKey"].Bool()) {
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
    Json body = Json::Object();
    body.Set("counter", g_screenCounter);
    if (since == g_screenCounter) return body.Set("changed", false);
    body.Set("changed", true);
    const Json* graphics = nullptr;
    for (int i = g_index; i >= 0 && !graphics; --i)
        graphics = g_states[static_cast<std::size_t>(i)].json.Find("graphics");
    if (graphics) {
        const int width = static_cast<int>((*graphics)["width"].Int(320));
        const int height = static_cast<int>((*graphics)["height"].Int(200));
        body.Set("mode", (*graphics)["mode"].Int(0x13)).Set("kind", "graphics");
        body.Set("width", width).Set("height", height);
        Json palette = Json::Array();
        for (int i = 0; i < 16; ++i) {
            char colour[8];
            std::snprintf(colour, sizeof colour, "#%06X", dbg::TextColour(i));
            palette.Push(colour);
        }
        body.Set("palette", std::move(palette));
        // Stripes of the 16 colours, 20 pixels wide.
        std::string pixels(static_cast<std::size_t>(width * height), 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[static_cast<std::size_t>(y * width + x)] = static_cast<char>((x / 20) % 16);
        return body.Set("pixels", dbg::Base64Encode(pixels));
    }
    body.Set("mode", 3).Set("kind", "text").Set("columns", 80).Set("rows", 25);
    Json text = Json::Array();
    std::string attributes;
    for (int row = 0; row < 25; ++row) {
        std::string line = row < static_cast<int>(g_screenRows.size())
                               ? g_screenRows[static_cast<std::size_t>(row)]
                               : "";
        line.resize(80, ' ');
        text.Push(line);
        for (int column = 0; column < 80; ++column)
            attributes += row == 0 && column < 4 ? "1E" : "07"; // a yellow-on-blue corner
    }
    const int cursorRow = g_screenRows.empty() ? 0 : static_cast<int>(g_screenRows.size()) - 1;
    const int cursorColumn =
        g_screenRows.empty() ? 0 : static_cast<int>(g_screenRows.back().size());
    body.Set("text", std::move(text)).Set("attributes", attributes);
    body.Set("cursor",
             Json::Object().Set("row", cursorRow).Set("column", cursorColumn).Set("visible", true));
    return body.Set("blink", true);
}

Json Variables(int reference) {
    Json list = Json::Array();
    if (reference == 1) {
        for (const std::string& name : dbg::RegisterOrder()) {
            Json v = Json::Object();
            v.Set("name", name).Set("value", RegisterValue(name)).Set("variablesReference", 0);
            if (name == "AX") v.Set("variablesReference", 4);
            list.Push(std::move(v));
        }
    } else if (reference == 2) {
        for (const dbg::FlagInfo& flag : dbg::FlagTable())
            list.Push(Json::Object()
                          .Set("name", flag.name)
                          .Set("value", FlagValue(flag.name))
                          .Set("variablesReference", 0));
    } else if (reference == 3) {
        for (const Json& data : g_script["data"].Items()) {
            Json v = data;
            v.Set("variablesReference", 0);
            list.Push(std::move(v));
        }
    } else if (reference == 4) {
        list.Push(Json::Object()
                      .Set("name", "EAX")
                      .Set("value", "0000" + RegisterValue("AX"))
                      .Set("variablesReference", 0));
    }
    return Json::Object().Set("variables", std::move(list));
}

void Handle(const Json& request) {
    Log(request);
    const std::string& command = request["command"].String();
    // An adapter that breaks down: gone without a word at this request.
    if (g_script["crashOn"].String() == command) std::_Exit(3);
    // One that answers what cannot be read, or that does not answer at all.
    if (g_script["garbleOn"].String() == command) {
        const char garbage[] = "Content-Length: many\r\n\r\n{}";
        if (write(1, garbage, sizeof garbage - 1) < 0) std::_Exit(4);
        return;
    }
    if (g_script["ignore"].String() == command || g_script["ignoreToo"].String() == command) return;
    const Json& args = request["arguments"];
    if (command == "initialize") {
        Json caps = Json::Object();
        caps.Set("supportsConfigurationDoneRequest", true)
            .Set("supportsSetVariable", true)
            .Set("supportsReadMemoryRequest", true)
            .Set("supportsWriteMemoryRequest", true)
            .Set("supportsDisassembleRequest", true)
            .Set("supportsRestartRequest", true)
            .Set("supportsTerminateRequest", true);
        Respond(request, true, std::move(caps));
        Event("initialized");
    } else if (command == "launch") {
        if (g_script["failLaunch"].Bool()) {
            Respond(request, false, Json::Object(), "找不到程序");
            return;
        }
        Respond(request, true);
        if (const Json* note = g_script.Find("note"))
            Event("output",
                  Json::Object().Set("category", "console").Set("output", note->String() + "\n"));
    } else if (command == "setBreakpoints") {
        g_source = args["source"]["path"].String();
        g_breakpoints.clear();
        Json answers = Json::Array();
        for (const Json& wanted : args["breakpoints"].Items()) {
            const int line = static_cast<int>(wanted["line"].Int());
            int real = 0;
            for (const State& state : g_states)
                if (state.line >= line && (real == 0 || state.line < real)) real = state.line;
            Json answer = Json::Object();
            answer.Set("verified", real > 0).Set("line", real > 0 ? real : line);
            if (real > 0) g_breakpoints.insert(real);
            answers.Push(std::move(answer));
        }
        Respond(request, true, Json::Object().Set("breakpoints", std::move(answers)));
    } else if (command == "configurationDone") {
        Respond(request, true);
        g_index = 0;
        EnterState(0);
        if (g_breakpoints.count(Line()))
            Stopped("breakpoint");
        else
            Continue();
    } else if (command == "threads") {
        Json threads = Json::Array();
        threads.Push(Json::Object().Set("id", 1).Set("name", "DOS"));
        Respond(request, true, Json::Object().Set("threads", std::move(threads)));
    } else if (command == "stackTrace") {
        Json frames = Json::Array();
        Json frame = Json::Object();
        frame.Set("id", 1).Set("name", "main").Set("line", Line()).Set("column", 1);
        frame.Set("source", Json::Object().Set("path", g_source));
        frames.Push(std::move(frame));
        Respond(request, true,
                Json::Object().Set("stackFrames", std::move(frames)).Set("totalFrames", 1));
    } else if (command == "scopes") {
        Json scopes = Json::Array();
        scopes.Push(Json::Object().Set("name", "Registers").Set("variablesReference", 1));
        scopes.Push(Json::Object().Set("name", "Flags").Set("variablesReference", 2));
        scopes.Push(Json::Object().Set("name", "Data").Set("variablesReference", 3));
        Respond(request, true, Json::Object().Set("scopes", std::move(scopes)));
    } else if (command == "variables") {
        Respond(request, true, Variables(static_cast<int>(args["variablesReference"].Int())));
    } else if (command == "setVariable") {
        const std::string& name = args["name"].String();
        const std::string& value = args["value"].String();
        if (args["variablesReference"].Int() == 2)
            g_flags[name] = value;
        else
            g_registers[name] = value;
        Respond(request, true, Json::Object().Set("value", value));
    } else if (command == "evaluate") {
        const std::string& expression = args["expression"].String();
        const std::string& context = args["context"].String();
        std::string result;
        if (context == "repl")
            result = "transcript of " + expression;
        else if (std::string upper = Upper(expression);
                 std::find(dbg::RegisterOrder().begin(), dbg::RegisterOrder().end(), upper) !=
                 dbg::RegisterOrder().end())
            result = RegisterValue(upper);
        else
            result = Resolve(expression);
        for (const Json& data : g_script["data"].Items())
            if (data["name"].String() == expression && context != "repl")
                result = data["value"].String();
        Respond(request, true, Json::Object().Set("result", result).Set("variablesReference", 0));
    } else if (command == "readMemory") {
        const std::string address = Resolve(args["memoryReference"].String());
        const std::string bytes = ReadBytes(address, args["offset"].Int(), args["count"].Int());
        if (!dbg::ParseSegOff(address)) {
            Respond(request, false, Json::Object(), "无法求值");
            return;
        }
        Respond(request, true,
                Json::Object()
                    .Set("address", dbg::FormatSegOff(
                                        dbg::Advance(*dbg::ParseSegOff(address),
                                                     static_cast<unsigned>(args["offset"].Int()))))
                    .Set("data", dbg::Base64Encode(bytes)));
    } else if (command == "writeMemory") {
        const std::string address = Resolve(args["memoryReference"].String());
        const std::string data = dbg::Base64Decode(args["data"].String()).value_or("");
        WriteBytes(address, args["offset"].Int(), data);
        Respond(request, true,
                Json::Object().Set("bytesWritten", static_cast<long long>(data.size())));
    } else if (command == "disassemble") {
        std::string reference = args["memoryReference"].String();
        const std::size_t colon = reference.find(':');
        const std::string offset =
            colon == std::string::npos ? reference : reference.substr(colon + 1);
        Json instruction = Json::Object();
        instruction.Set("address", reference).Set("instruction", "nop");
        if (const Json* symbol = g_script["symbols"].Find(offset)) {
            instruction.Set("symbol", (*symbol)["symbol"].String())
                .Set("line", (*symbol)["line"].Int());
        }
        Json list = Json::Array();
        list.Push(std::move(instruction));
        Respond(request, true, Json::Object().Set("instructions", std::move(list)));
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
        if (g_script["animate"].Bool()) {
            // A screen that changes at every look: a counter in the first row.
            if (g_screenRows.empty()) g_screenRows.emplace_back();
            g_screenRows.front() = "frame " + std::to_string(++g_screenCounter);
        }
        Respond(request, true, ScreenBody(args["since"].Int(-1)));
    } else if (command == "quill/keys") {
        g_typed += args["text"].String();
        for (const Json& key : args["keys"].Items())
            g_typed += static_cast<char>(key["ascii"].Int());
        Respond(request, true, Json::Object().Set("accepted", true));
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
        Respond(request, false, Json::Object(), "unknown request " + command);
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
    const auto script = Json::Parse(text.str());
    if (!script) {
        std::fprintf(stderr, "fake_adapter: the script is no JSON\n");
        return 2;
    }
    g_script = *script;
    g_logPath = argv[2];
    for (const Json& state : g_script["states"].Items())
        g_states.push_back(
            {static_cast<int>(state["line"].Int()), static_cast<int>(state["depth"].Int()), state});
    if (g_states.empty()) g_states.push_back({1, 0, Json::Object()});
    for (const auto& [address, hex] : g_script["memory"].Members()) {
        std::string bytes;
        for (std::size_t i = 0; i + 1 < hex.String().size(); i += 2)
            bytes += static_cast<char>(std::stoi(hex.String().substr(i, 2), nullptr, 16));
        g_memory[address] = bytes;
    }
    dbg::DapDecoder decoder;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(0, buffer, sizeof buffer);
        if (n <= 0) return 0;
        for (const std::string& body :
             decoder.Feed(std::string_view(buffer, static_cast<std::size_t>(n))))
            if (auto request = Json::Parse(body)) Handle(*request);
    }
}
