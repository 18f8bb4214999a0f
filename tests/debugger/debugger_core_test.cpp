// The debugger's toolkit-free core: JSON, the wire format, the request bookkeeping, the
// session's handshake and stepping, breakpoint lists, the screen's decoding and the
// panes' texts.

#include "debugger/core/base64.h"
#include "debugger/core/breakpoint_list.h"
#include "debugger/core/dap_client.h"
#include "debugger/core/dap_framing.h"
#include "debugger/core/debug_session.h"
#include "debugger/core/json.h"
#include "debugger/core/machine_text.h"
#include "debugger/core/screen_image.h"
#include "debugger/core/teletype.h"

#include <algorithm>
#include <gtest/gtest.h>

using dbg::Json;

TEST(Json, ParsesAndWritesBack) {
    const char* cases[] = {
        R"({"a":1,"b":[true,false,null],"c":"x\"y\\z","d":{"e":-2.5}})",
        R"([])",
        R"({})",
        R"("\u00e9\u4e2d")",
    };
    for (const char* text : cases) {
        const auto value = Json::Parse(text);
        ASSERT_TRUE(value) << text;
        EXPECT_EQ(Json::Parse(value->Dump()), value) << text;
    }
    EXPECT_EQ(Json::Parse(R"("\u00e9\u4e2d\ud83d\ude00")")->String(), "é中😀");
    EXPECT_EQ((*Json::Parse(R"({"n":12})"))["n"].Int(), 12);
    EXPECT_EQ(Json(3).Dump(), "3");
    EXPECT_EQ(Json("a\nb").Dump(), "\"a\\nb\"");
}

TEST(Json, RefusesWhatIsNotOneValue) {
    for (const char* text :
         {"", "{", "[1,]", "{\"a\" 1}", "tru", "1 2", "\"abc", "{\"a\":1,}", "\"\\x\"", "[1]]"})
        EXPECT_FALSE(Json::Parse(text)) << text;
    // Deep nesting is refused, not followed into a stack overflow.
    EXPECT_FALSE(Json::Parse(std::string(100000, '[')));
}

TEST(Json, MissingMembersReadAsNull) {
    const Json value = *Json::Parse(R"({"a":{"b":[1]}})");
    EXPECT_TRUE(value["x"]["y"][3].IsNull());
    EXPECT_EQ(value["a"]["b"][0].Int(), 1);
    EXPECT_EQ(value["a"]["b"][0].StringOr("none"), "none");
}

TEST(Framing, BodiesComeWholeWhateverThePieces) {
    const std::string stream = dbg::FrameMessage(R"({"seq":1})") + dbg::FrameMessage("{\"中\":2}") +
                               "Content-Type: x\r\ncontent-length: 2\r\n\r\n{}";
    for (std::size_t piece = 1; piece <= stream.size(); ++piece) {
        dbg::DapDecoder decoder;
        std::vector<std::string> bodies;
        for (std::size_t at = 0; at < stream.size(); at += piece)
            for (std::string& body : decoder.Feed(std::string_view(stream).substr(at, piece)))
                bodies.push_back(body);
        ASSERT_EQ(bodies.size(), 3u) << piece;
        EXPECT_EQ(bodies[0], R"({"seq":1})");
        EXPECT_EQ(bodies[1], "{\"中\":2}");
        EXPECT_EQ(bodies[2], "{}");
        EXPECT_EQ(decoder.Buffered(), 0u);
    }
}

TEST(Framing, AHeaderWithoutALengthBreaksTheStream) {
    for (const char* header : {"Content-Type: x\r\n\r\n{}", "Content-Length: x1\r\n\r\n",
                               "Content-Length: -1\r\n\r\n"}) {
        dbg::DapDecoder decoder;
        EXPECT_TRUE(decoder.Feed(header).empty());
        EXPECT_TRUE(decoder.Broken()) << header;
    }
    dbg::DapDecoder endless;
    endless.Feed(std::string(5000, 'x'));
    EXPECT_TRUE(endless.Broken());
}

TEST(Base64, RoundTripsEveryLength) {
    std::string bytes;
    for (int n = 0; n < 40; ++n) {
        EXPECT_EQ(dbg::Base64Decode(dbg::Base64Encode(bytes)), bytes);
        bytes += static_cast<char>(n * 37);
    }
    EXPECT_EQ(dbg::Base64Encode("Hello"), "SGVsbG8=");
    EXPECT_FALSE(dbg::Base64Decode("SGV*"));
}

namespace {

// An adapter played by the test: what the client wrote, and answers fed back.
struct Wire {
    std::vector<Json> sent;
    dbg::DapDecoder decoder;
    void Write(const std::string& bytes) {
        for (const std::string& body : decoder.Feed(bytes)) sent.push_back(*Json::Parse(body));
    }
    std::vector<std::string> Commands() const {
        std::vector<std::string> out;
        for (const Json& m : sent) out.push_back(m["command"].String());
        return out;
    }
    const Json& Last(const std::string& command) const {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if ((*it)["command"].String() == command) return *it;
        static const Json none;
        return none;
    }
};

std::string Response(const Json& request, bool success, Json body = Json::Object()) {
    Json r = Json::Object();
    r.Set("seq", 100).Set("type", "response").Set("request_seq", request["seq"].Int());
    r.Set("command", request["command"].String())
        .Set("success", success)
        .Set("body", std::move(body));
    return dbg::FrameMessage(r.Dump());
}

std::string EventMessage(const char* name, Json body = Json::Object()) {
    Json e = Json::Object();
    e.Set("seq", 101).Set("type", "event").Set("event", name).Set("body", std::move(body));
    return dbg::FrameMessage(e.Dump());
}

struct Listener : dbg::ISessionListener {
    std::vector<dbg::SessionState> states;
    std::vector<dbg::StopInfo> stops;
    std::vector<int> exits;
    std::vector<std::vector<dbg::BreakpointAnswer>> answers;
    std::vector<std::string> failures;
    int closes = 0;
    void OnStateChanged(dbg::SessionState state) override { states.push_back(state); }
    void OnStopped(const dbg::StopInfo& stop) override { stops.push_back(stop); }
    void OnOutput(const std::string&, const std::string&) override {}
    void OnExited(int code) override { exits.push_back(code); }
    void OnBreakpointsAnswered(const std::string&,
                               const std::vector<dbg::BreakpointAnswer>& a) override {
        answers.push_back(a);
    }
    void OnStartFailed(const std::string& message) override { failures.push_back(message); }
    void OnCloseAdapter() override { ++closes; }
};

struct SessionFixture : ::testing::Test {
    Wire wire;
    dbg::DapClient client{[this](const std::string& bytes) { wire.Write(bytes); }};
    Listener listener;
    dbg::DebugSession session{client, listener};

    void Answer(const std::string& command, Json body = Json::Object(), bool success = true) {
        client.Receive(Response(wire.Last(command), success, std::move(body)));
    }
    // Through the handshake to a stop on line `line`.
    void StartAndStop(int line) {
        dbg::LaunchConfig config;
        config.program = "/w/hello.exe";
        config.codepage = "936";
        session.Start(config, {{"/w/hello.asm", {12}}});
        Answer("initialize");
        client.Receive(EventMessage("initialized"));
        Json bps = Json::Array();
        bps.Push(Json::Object().Set("verified", true).Set("line", 13));
        Answer("setBreakpoints", Json::Object().Set("breakpoints", std::move(bps)));
        Answer("configurationDone");
        Answer("launch");
        StopAt(line);
    }
    void StopAt(int line) {
        client.Receive(
            EventMessage("stopped", Json::Object().Set("reason", "breakpoint").Set("threadId", 1)));
        Json frames = Json::Array();
        Json frame = Json::Object();
        frame.Set("id", 7)
            .Set("line", line)
            .Set("source", Json::Object().Set("path", "/w/hello.asm"));
        frames.Push(std::move(frame));
        Answer("stackTrace", Json::Object().Set("stackFrames", std::move(frames)));
    }
};

} // namespace

TEST_F(SessionFixture, TheHandshakeGoesInTheProtocolsOrder) {
    StartAndStop(13);
    const std::vector<std::string> expected = {"initialize", "launch", "setBreakpoints",
                                               "configurationDone", "stackTrace"};
    EXPECT_EQ(wire.Commands(), expected);
    const Json& launch = wire.Last("launch")["arguments"];
    EXPECT_EQ(launch["program"].String(), "/w/hello.exe");
    EXPECT_EQ(launch["codepage"].String(), "936");
    EXPECT_EQ(launch["cpu"].String(), "386");
    EXPECT_EQ(launch["console"].String(), "internalConsole");
    EXPECT_TRUE(launch["args"].IsArray());
    EXPECT_FALSE(launch["stopOnEntry"].Bool(true));
    ASSERT_EQ(listener.answers.size(), 1u);
    EXPECT_EQ(listener.answers[0][0].requestedLine, 12);
    EXPECT_EQ(listener.answers[0][0].line, 13);
    ASSERT_EQ(listener.stops.size(), 1u);
    EXPECT_EQ(listener.stops[0].frames[0].line, 13);
    EXPECT_EQ(session.TopFrameId(), 7);
    EXPECT_TRUE(session.IsStopped());
}

TEST_F(SessionFixture, StepsResumeOnlyWhenStopped) {
    StartAndStop(13);
    for (const auto& [step, command] :
         std::vector<std::pair<void (dbg::DebugSession::*)(), std::string>>{
             {&dbg::DebugSession::Next, "next"},
             {&dbg::DebugSession::StepIn, "stepIn"},
             {&dbg::DebugSession::StepOut, "stepOut"},
             {&dbg::DebugSession::Continue, "continue"}}) {
        (session.*step)();
        EXPECT_EQ(wire.sent.back()["command"].String(), command);
        EXPECT_EQ(session.State(), dbg::SessionState::Running);
        // A second step while running is not sent.
        const std::size_t sent = wire.sent.size();
        (session.*step)();
        EXPECT_EQ(wire.sent.size(), sent);
        StopAt(14);
    }
}

TEST_F(SessionFixture, RunToALineSetsItForOneRunOnly) {
    StartAndStop(13);
    session.RunToLine("/w/hello.asm", 20);
    const Json& extra = wire.Last("setBreakpoints")["arguments"]["breakpoints"];
    ASSERT_EQ(extra.Size(), 2u);
    EXPECT_EQ(extra[1]["line"].Int(), 20);
    EXPECT_EQ(wire.sent.back()["command"].String(), "continue");
    const std::size_t answersBefore = listener.answers.size();
    Answer("setBreakpoints", Json::Object().Set("breakpoints", Json::Array()));
    EXPECT_EQ(listener.answers.size(), answersBefore); // not the user's breakpoints
    StopAt(20);
    // The user's breakpoints again, as they were.
    const Json& back = wire.Last("setBreakpoints")["arguments"]["breakpoints"];
    ASSERT_EQ(back.Size(), 1u);
    EXPECT_EQ(back[0]["line"].Int(), 12);
}

TEST_F(SessionFixture, TheProgramsEndLeadsToAnOrderlyGoodbye) {
    StartAndStop(13);
    session.Continue();
    client.Receive(EventMessage("exited", Json::Object().Set("exitCode", 3)));
    client.Receive(EventMessage("terminated"));
    EXPECT_EQ(listener.exits, std::vector<int>{3});
    EXPECT_EQ(wire.sent.back()["command"].String(), "disconnect");
    EXPECT_TRUE(wire.sent.back()["arguments"]["terminateDebuggee"].Bool());
    EXPECT_EQ(session.State(), dbg::SessionState::Ending);
    Answer("disconnect");
    EXPECT_EQ(listener.closes, 1);
    session.AdapterGone();
    EXPECT_FALSE(session.Active());
}

TEST_F(SessionFixture, StopTerminatesThenDisconnects) {
    StartAndStop(13);
    session.Stop();
    EXPECT_EQ(wire.sent.back()["command"].String(), "terminate");
    Answer("terminate");
    EXPECT_EQ(wire.sent.back()["command"].String(), "disconnect");
    // A terminated event as well sends no second goodbye.
    client.Receive(EventMessage("terminated"));
    EXPECT_EQ(wire.sent.back()["command"].String(), "disconnect");
    const std::vector<std::string> commands = wire.Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "disconnect"), 1);
}

TEST_F(SessionFixture, AFailedLaunchEndsTheSession) {
    session.Start({}, {});
    Answer("initialize");
    Answer("launch", Json::Object(), false);
    EXPECT_EQ(listener.failures.size(), 1u);
    EXPECT_EQ(wire.sent.back()["command"].String(), "disconnect");
}

TEST_F(SessionFixture, AGoneAdapterFailsWhatWaits) {
    StartAndStop(13);
    bool failed = false;
    client.Send("scopes", Json::Object(), [&](const dbg::DapResponse& r) { failed = !r.success; });
    EXPECT_EQ(client.Pending(), 1u);
    session.AdapterGone();
    EXPECT_TRUE(failed);
    EXPECT_EQ(client.Pending(), 0u);
    EXPECT_EQ(session.State(), dbg::SessionState::Idle);
}

TEST(DapClient, RefusesTheAdaptersOwnRequests) {
    Wire wire;
    dbg::DapClient client([&](const std::string& bytes) { wire.Write(bytes); });
    client.Receive(dbg::FrameMessage(R"({"seq":5,"type":"request","command":"runInTerminal"})"));
    ASSERT_EQ(wire.sent.size(), 1u);
    EXPECT_EQ(wire.sent[0]["type"].String(), "response");
    EXPECT_EQ(wire.sent[0]["request_seq"].Int(), 5);
    EXPECT_FALSE(wire.sent[0]["success"].Bool(true));
}

TEST(Breakpoints, EntriesRoundTrip) {
    const dbg::BreakpointEntry entry{"/home/s/课程/a|b.asm", {3, 12, 40}};
    const auto back = dbg::DecodeBreakpointEntry(dbg::EncodeBreakpointEntry(entry));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->path, entry.path);
    EXPECT_EQ(back->lines, entry.lines);
    for (const char* bad : {"", "3,4", "|/a.asm", "x|/a.asm", "3,,4|/a.asm", "0|/a.asm"})
        EXPECT_FALSE(dbg::DecodeBreakpointEntry(bad)) << bad;
    EXPECT_EQ(dbg::DecodeBreakpointEntry("9,3,3|/a")->lines, (std::vector<int>{3, 9}));
}

TEST(Breakpoints, TheFileWrittenLastComesFirstAndTheListIsBounded) {
    std::vector<dbg::BreakpointEntry> entries;
    for (int i = 0; i < dbg::kMaxBreakpointFiles + 5; ++i)
        entries = dbg::WithLines(entries, "/f" + std::to_string(i), {i + 1});
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(dbg::kMaxBreakpointFiles));
    EXPECT_EQ(entries.front().path, "/f" + std::to_string(dbg::kMaxBreakpointFiles + 4));
    entries = dbg::WithLines(entries, "/f20", {7, 7, 2});
    EXPECT_EQ(entries.front().path, "/f20");
    EXPECT_EQ(entries.front().lines, (std::vector<int>{2, 7}));
    entries = dbg::WithLines(entries, "/f20", {});
    EXPECT_NE(entries.front().path, "/f20");
}

TEST(Screen, ATextPageWithAttributesAndCursor) {
    Json body = *Json::Parse(R"({"counter":4,"changed":true,"mode":3,"kind":"text","columns":3,
        "rows":2,"text":["Ab中","x"],"attributes":"1E0707079F07",
        "cursor":{"row":1,"column":1,"visible":true},"blink":true})");
    const auto image = dbg::ParseScreen(body);
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->graphics);
    EXPECT_EQ(image->text[0], U"Ab中");
    EXPECT_EQ(image->text[1], U"x  ");
    EXPECT_EQ(image->AttributeAt(0, 0), 0x1E);
    EXPECT_EQ(image->AttributeAt(1, 1), 0x9F);
    EXPECT_EQ(image->cursorColumn, 1);
    EXPECT_EQ(dbg::ParseScreen(*Json::Parse(R"({"counter":4,"changed":false})"))->changed, false);
}

TEST(Screen, APictureMustFillItsSize) {
    Json body = Json::Object();
    body.Set("changed", true).Set("kind", "graphics").Set("width", 4).Set("height", 2);
    Json palette = Json::Array();
    palette.Push("#000000");
    palette.Push("#FF5555");
    body.Set("palette", palette)
        .Set("pixels", dbg::Base64Encode(std::string("\0\1\0\1\1\0\1\0", 8)));
    const auto image = dbg::ParseScreen(body);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->palette[1], 0xFF5555u);
    EXPECT_EQ(image->pixels[1], 1);
    body.Set("pixels", dbg::Base64Encode("\1\1"));
    EXPECT_FALSE(dbg::ParseScreen(body));
    EXPECT_TRUE(dbg::ParseScreen(body.Set("pixels", dbg::Base64Encode(std::string(8, '\0')))));
    Json badPalette = Json::Array();
    badPalette.Push("red"); // not "#rrggbb"
    EXPECT_FALSE(dbg::ParseScreen(body.Set("palette", badPalette)));
}

TEST(MachineText, AddressesFlagsAndSentences) {
    EXPECT_EQ(dbg::FormatSegOff(*dbg::ParseSegOff("b3c:1f")), "0B3C:001F");
    EXPECT_FALSE(dbg::ParseSegOff("ds:0"));
    EXPECT_FALSE(dbg::ParseSegOff("12345:0"));
    EXPECT_EQ(dbg::FormatSegOff(dbg::Advance({1, 0xFFF8}, 0x10)), "0001:0008");
    EXPECT_EQ(dbg::AddressLabel("0B3C:0000", 0x20), "0B3C:0020");
    EXPECT_EQ(dbg::AddressLabel("0x01900", 0x10), "01910");
    EXPECT_EQ(dbg::AddressLabel("msg", 0), "");
    EXPECT_EQ(dbg::HexRow("\x48\x65\x6C\x6C\x6F\x2C\x20\x77\x6F"), "48 65 6C 6C 6F 2C 20 77-6F");
    EXPECT_EQ(dbg::PrintableChar(0x07), '.');
    EXPECT_EQ(dbg::ToggledFlagCode("ZF", "ZR"), "NZ");
    EXPECT_EQ(dbg::ToggledFlagCode("CF", "NC"), "CY");
    EXPECT_EQ(dbg::FlagBit("DF", "DN"), 1);
    EXPECT_EQ(dbg::FlagBit("DF", "NZ"), std::nullopt);
    EXPECT_EQ(dbg::ExitSentence(0), "程序已正常结束，返回码 0");
    EXPECT_EQ(dbg::ErrorStopSentence("hello.asm", 12, "除法溢出 (divide overflow)"),
              "程序在 hello.asm 第 12 行因运行错误停止：除法溢出 (divide overflow)");
    EXPECT_EQ(dbg::ErrorStopSentence("hello.asm", 0, "x"), "程序因运行错误停止：x");
    EXPECT_EQ(dbg::ChangedNames({{"AX", "0001"}, {"BX", "0002"}}, {{"AX", "0001"}, {"BX", "0003"}}),
              std::vector<std::string>{"BX"});
}

TEST(Teletype, LaysTextOutAsDosDoes) {
    dbg::Teletype tty(10, 3);
    tty.Write(U"Hello\r\nab\tc");
    EXPECT_EQ(tty.Rows()[0], U"Hello     ");
    EXPECT_EQ(tty.Rows()[1], U"ab      c ");
    tty.Write(U"\b\bX");
    EXPECT_EQ(tty.Rows()[1], U"ab     Xc ");
    tty.Write(U"\n\n");
    // The third line feed scrolls the first line away.
    EXPECT_EQ(tty.Rows()[0], U"ab     Xc ");
    EXPECT_EQ(tty.CursorRow(), 2);
    tty.Write(U"\r0123456789A"); // wraps
    EXPECT_EQ(tty.Rows()[1], U"0123456789");
    EXPECT_EQ(tty.Rows()[2], U"A         ");
}

TEST(Teletype, FillsOnlyThePagesBlanks) {
    dbg::ScreenImage page;
    page.changed = true;
    page.columns = 4;
    page.rows = 2;
    page.text = {U"  Z ", U"    "};
    page.attributes = {0x00, 0x07, 0x1E, 0x07, 0x07, 0x07, 0x07, 0x07};
    dbg::Teletype tty(4, 2);
    EXPECT_EQ(tty.Overlay(page).text, page.text); // nothing typed: the page as it is
    tty.Write(U"abcd");
    const dbg::ScreenImage shown = tty.Overlay(page);
    EXPECT_EQ(shown.text[0], U"abZd");
    EXPECT_EQ(shown.attributes[0], 0x07); // black on black would hide it
    EXPECT_EQ(shown.cursorRow, 0);        // the page's own cursor: it shows something
    page.graphics = true;
    EXPECT_EQ(tty.Overlay(page).text, page.text);
}
