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

TEST(Json, RefusesWhatIsNotOneValue) {
    for (const char* text : {"", "{", "[1,]", "{\"a\" 1}", "tru", "1 2", "\"abc", "{\"a\":1,}",
                             "\"\\x\"", "[1]]", "Content-Length: 2", "\"\xff\""})
        EXPECT_FALSE(dbg::ParseJson(text)) << text;
    EXPECT_FALSE(dbg::ParseJson(std::string(100000, '[')));
    // Nested deeper than 200 levels: refused, it could not be copied without a deep recursion.
    const auto nested = [](int depth) {
        return std::string(static_cast<std::size_t>(depth), '[') +
               std::string(static_cast<std::size_t>(depth), ']');
    };
    EXPECT_TRUE(dbg::ParseJson(nested(200)));
    EXPECT_FALSE(dbg::ParseJson(nested(201)));
    EXPECT_FALSE(dbg::ParseJson("{\"a\":" + nested(100000) + "}"));
    EXPECT_EQ(dbg::AsString(*dbg::ParseJson(R"("\u00e9\u4e2d\ud83d\ude00")")), "é中😀");
}

TEST(Json, MissingMembersAndOtherTypesReadAsTheFallback) {
    const Json value = *dbg::ParseJson(
        R"({"a":{"b":[1]},"s":"x","f":2.9,"big":1e300,"t":true,"o":{"k":1},"n":null})");
    EXPECT_TRUE(dbg::At(value, "x", "y", 3).is_null());
    EXPECT_TRUE(dbg::At(value, "s", "y").is_null()); // a member of a string
    EXPECT_TRUE(dbg::At(value, "a", "b", 1).is_null());
    EXPECT_TRUE(dbg::At(value, "o", 0).is_null()); // an element of an object
    EXPECT_EQ(dbg::AsInt(dbg::At(value, "a", "b", 0)), 1);
    EXPECT_EQ(dbg::AsString(dbg::At(value, "a", "b", 0), "none"), "none");
    EXPECT_EQ(dbg::AsInt(dbg::At(value, "s"), -1), -1);
    EXPECT_EQ(dbg::AsInt(dbg::At(value, "f")), 2);
    EXPECT_EQ(dbg::AsInt(dbg::At(value, "big"), -1), -1);
    EXPECT_EQ(dbg::AsInt(dbg::At(value, "t"), -1), -1);
    EXPECT_FALSE(dbg::AsBool(dbg::At(value, "s")));
    EXPECT_TRUE(dbg::AsBool(dbg::At(value, "n"), true));
    EXPECT_TRUE(dbg::AsBool(dbg::At(value, "t")));
    EXPECT_TRUE(dbg::AsArray(dbg::At(value, "o")).empty());
    EXPECT_EQ(dbg::AsArray(dbg::At(value, "a", "b")).size(), 1u);
    EXPECT_TRUE(dbg::Find(value, "n"));
    EXPECT_FALSE(dbg::Find(value, "missing"));
    EXPECT_FALSE(dbg::Find(dbg::At(value, "a", "b"), "0"));
}

TEST(Json, WritesMembersInOrderAndNeverThrows) {
    EXPECT_EQ(dbg::DumpJson(Json{{"seq", 3}, {"type", "request"}, {"a", "x\ny"}}),
              R"({"seq":3,"type":"request","a":"x\ny"})");
    // A path that is not UTF-8 goes out with the bad byte replaced.
    const std::string written = dbg::DumpJson(Json{{"path", "/w/\xff.asm"}});
    EXPECT_EQ(written, "{\"path\":\"/w/\xef\xbf\xbd.asm\"}");
    EXPECT_TRUE(dbg::ParseJson(written));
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
    EXPECT_EQ(dbg::Base64Decode("SGVs\r\nbG8="), "Hello"); // line breaks are skipped
    EXPECT_FALSE(dbg::Base64Decode("SG=V"));               // nothing after the padding
}

namespace {

// An adapter played by the test: what the client wrote, and answers fed back.
struct Wire {
    std::vector<Json> sent;
    dbg::DapDecoder decoder;
    void Write(const std::string& bytes) {
        for (const std::string& body : decoder.Feed(bytes)) sent.push_back(*dbg::ParseJson(body));
    }
    std::vector<std::string> Commands() const {
        std::vector<std::string> out;
        for (const Json& m : sent) out.push_back(dbg::AsString(dbg::At(m, "command")));
        return out;
    }
    const Json& Last(const std::string& command) const {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (dbg::AsString(dbg::At(*it, "command")) == command) return *it;
        static const Json none;
        return none;
    }
};

std::string Response(const Json& request, bool success, Json body = Json::object()) {
    const Json r = {{"seq", 100},
                    {"type", "response"},
                    {"request_seq", dbg::AsInt(dbg::At(request, "seq"))},
                    {"command", dbg::AsString(dbg::At(request, "command"))},
                    {"success", success},
                    {"body", std::move(body)}};
    return dbg::FrameMessage(dbg::DumpJson(r));
}

std::string EventMessage(const char* name, Json body = Json::object()) {
    Json e = {{"seq", 101}, {"type", "event"}, {"event", name}, {"body", std::move(body)}};
    return dbg::FrameMessage(dbg::DumpJson(e));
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

    void Answer(const std::string& command, Json body = Json::object(), bool success = true) {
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
        Json bps = Json::array();
        bps.push_back(Json{{"verified", true}, {"line", 13}});
        Answer("setBreakpoints", Json{{"breakpoints", std::move(bps)}});
        Answer("configurationDone");
        Answer("launch");
        StopAt(line);
    }
    void StopAt(int line) {
        client.Receive(EventMessage("stopped", Json{{"reason", "breakpoint"}, {"threadId", 1}}));
        Json frames = Json::array();
        Json frame = {{"id", 7}, {"line", line}, {"source", Json{{"path", "/w/hello.asm"}}}};
        frames.push_back(std::move(frame));
        Answer("stackTrace", Json{{"stackFrames", std::move(frames)}});
    }
};

} // namespace

TEST_F(SessionFixture, TheHandshakeGoesInTheProtocolsOrder) {
    StartAndStop(13);
    const std::vector<std::string> expected = {"initialize", "launch", "setBreakpoints",
                                               "configurationDone", "stackTrace"};
    EXPECT_EQ(wire.Commands(), expected);
    const Json& launch = dbg::At(wire.Last("launch"), "arguments");
    EXPECT_EQ(dbg::AsString(dbg::At(launch, "program")), "/w/hello.exe");
    EXPECT_EQ(dbg::AsString(dbg::At(launch, "codepage")), "936");
    EXPECT_EQ(dbg::AsString(dbg::At(launch, "cpu")), "386");
    EXPECT_EQ(dbg::AsString(dbg::At(launch, "console")), "internalConsole");
    EXPECT_TRUE(dbg::At(launch, "args").is_array());
    EXPECT_FALSE(dbg::AsBool(dbg::At(launch, "stopOnEntry"), true));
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
        EXPECT_EQ(dbg::AsString(dbg::At(wire.sent.back(), "command")), command);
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
    const Json& extra = dbg::At(wire.Last("setBreakpoints"), "arguments", "breakpoints");
    ASSERT_EQ(extra.size(), 2u);
    EXPECT_EQ(dbg::AsInt(dbg::At(extra, 1, "line")), 20);
    EXPECT_EQ(dbg::AsString(dbg::At(wire.sent.back(), "command")), "continue");
    const std::size_t answersBefore = listener.answers.size();
    Answer("setBreakpoints", Json{{"breakpoints", Json::array()}});
    EXPECT_EQ(listener.answers.size(), answersBefore); // not the user's breakpoints
    StopAt(20);
    // The user's breakpoints again, as they were.
    const Json& back = dbg::At(wire.Last("setBreakpoints"), "arguments", "breakpoints");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(dbg::AsInt(dbg::At(back, 0, "line")), 12);
}

TEST_F(SessionFixture, TheProgramsEndLeadsToAnOrderlyGoodbye) {
    StartAndStop(13);
    session.Continue();
    client.Receive(EventMessage("exited", Json{{"exitCode", 3}}));
    client.Receive(EventMessage("terminated"));
    EXPECT_EQ(listener.exits, std::vector<int>{3});
    EXPECT_EQ(dbg::AsString(dbg::At(wire.sent.back(), "command")), "disconnect");
    EXPECT_TRUE(dbg::AsBool(dbg::At(wire.sent.back(), "arguments", "terminateDebuggee")));
    EXPECT_EQ(session.State(), dbg::SessionState::Ending);
    Answer("disconnect");
    EXPECT_EQ(listener.closes, 1);
    session.AdapterGone();
    EXPECT_FALSE(session.Active());
}

TEST_F(SessionFixture, StopTerminatesThenDisconnects) {
    StartAndStop(13);
    session.Stop();
    EXPECT_EQ(dbg::AsString(dbg::At(wire.sent.back(), "command")), "terminate");
    Answer("terminate");
    EXPECT_EQ(dbg::AsString(dbg::At(wire.sent.back(), "command")), "disconnect");
    // A terminated event as well sends no second goodbye.
    client.Receive(EventMessage("terminated"));
    EXPECT_EQ(dbg::AsString(dbg::At(wire.sent.back(), "command")), "disconnect");
    const std::vector<std::string> commands = wire.Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "disconnect"), 1);
}

TEST_F(SessionFixture, AFailedLaunchEndsTheSession) {
    session.Start({}, {});
    Answer("initialize");
    Answer("launch", Json::object(), false);
    EXPECT_EQ(listener.failures.size(), 1u);
    EXPECT_EQ(dbg::AsString(dbg::At(wire.sent.back(), "command")), "disconnect");
}

TEST_F(SessionFixture, AGoneAdapterFailsWhatWaits) {
    StartAndStop(13);
    bool failed = false;
    client.Send("scopes", Json::object(), [&](const dbg::DapResponse& r) { failed = !r.success; });
    EXPECT_EQ(client.Pending(), 1u);
    session.AdapterGone();
    EXPECT_TRUE(failed);
    EXPECT_EQ(client.Pending(), 0u);
    EXPECT_EQ(session.State(), dbg::SessionState::Idle);
}

TEST_F(SessionFixture, RepliesOfTheWrongShapeAreReadWithFallbacks) {
    StartAndStop(13);
    const std::size_t sentBefore = wire.sent.size();
    // Not JSON, not an object, or no usable type or sequence number: dropped.
    for (const char* text : {"not json", "[1,2]", "\"text\"", "{\"type\":5}",
                             R"({"type":"response","request_seq":"1","success":true})",
                             R"({"type":"event","event":["stopped"]})", "{\"a\":\"\xff\"}"})
        client.Receive(dbg::FrameMessage(text));
    EXPECT_EQ(wire.sent.size(), sentBefore);
    EXPECT_EQ(session.State(), dbg::SessionState::Stopped);
    // A stop whose members have the wrong types: the thread falls back to the last one.
    session.Next();
    client.Receive(dbg::FrameMessage(
        R"({"type":"event","event":"stopped","body":{"reason":7,"threadId":"one"}})"));
    EXPECT_EQ(dbg::AsInt(dbg::At(wire.Last("stackTrace"), "arguments", "threadId")), 1);
    client.Receive(Response(wire.Last("stackTrace"), true, *dbg::ParseJson(R"({"stackFrames":[
                                {"id":"7","line":"13","source":"hello.asm"},
                                [1],
                                {"id":8,"line":14.0,"source":{"path":"/w/hello.asm"}}]})")));
    ASSERT_EQ(listener.stops.size(), 2u);
    const dbg::StopInfo& stop = listener.stops.back();
    EXPECT_EQ(stop.reason, "");
    ASSERT_EQ(stop.frames.size(), 3u);
    EXPECT_EQ(stop.frames[0].id, 0);
    EXPECT_EQ(stop.frames[0].line, 0);
    EXPECT_EQ(stop.frames[0].path, "");
    EXPECT_EQ(stop.frames[2].line, 14);
    EXPECT_EQ(stop.frames[2].path, "/w/hello.asm");
    // Frames that are not a list: a stop without frames.
    session.Next();
    client.Receive(EventMessage("stopped", Json{{"reason", "step"}}));
    Answer("stackTrace", Json{{"stackFrames", Json{{"id", 1}}}});
    ASSERT_EQ(listener.stops.size(), 3u);
    EXPECT_TRUE(listener.stops.back().frames.empty());
    EXPECT_EQ(session.State(), dbg::SessionState::Stopped);
}

TEST(DapClient, RefusesTheAdaptersOwnRequests) {
    Wire wire;
    dbg::DapClient client([&](const std::string& bytes) { wire.Write(bytes); });
    client.Receive(dbg::FrameMessage(R"({"seq":5,"type":"request","command":"runInTerminal"})"));
    ASSERT_EQ(wire.sent.size(), 1u);
    EXPECT_EQ(dbg::AsString(dbg::At(wire.sent[0], "type")), "response");
    EXPECT_EQ(dbg::AsInt(dbg::At(wire.sent[0], "request_seq")), 5);
    EXPECT_FALSE(dbg::AsBool(dbg::At(wire.sent[0], "success"), true));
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
    Json body = *dbg::ParseJson(R"({"counter":4,"changed":true,"mode":3,"kind":"text","columns":3,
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
    EXPECT_EQ(dbg::ParseScreen(*dbg::ParseJson(R"({"counter":4,"changed":false})"))->changed,
              false);
}

TEST(Screen, AnAnswerOfTheWrongShapeIsNoScreen) {
    for (
        const char* text :
        {R"([1])", R"({"changed":true,"columns":"80","rows":25})",
         R"({"changed":true,"columns":80,"rows":25,"attributes":"zz"})",
         R"({"changed":true,"kind":"graphics","width":2,"height":1,"palette":[1],"pixels":"AAA="})",
         R"({"changed":true,"kind":"graphics","width":2,"height":1,"pixels":7})"})
        EXPECT_FALSE(dbg::ParseScreen(*dbg::ParseJson(text))) << text;
    // Rows that are not text read as blank ones; a cursor that is no object as the corner.
    const auto image = dbg::ParseScreen(*dbg::ParseJson(
        R"({"changed":true,"columns":2,"rows":2,"text":[5,"ab",null],"cursor":"x"})"));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->text, (std::vector<std::u32string>{U"  ", U"ab"}));
    EXPECT_EQ(image->cursorRow, 0);
    EXPECT_TRUE(image->cursorVisible);
}

TEST(Screen, APictureMustFillItsSize) {
    Json body = {{"changed", true}, {"kind", "graphics"}, {"width", 4}, {"height", 2}};
    Json palette = Json::array();
    palette.push_back("#000000");
    palette.push_back("#FF5555");
    body.update(
        {{"palette", palette}, {"pixels", dbg::Base64Encode(std::string("\0\1\0\1\1\0\1\0", 8))}});
    const auto image = dbg::ParseScreen(body);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->palette[1], 0xFF5555u);
    EXPECT_EQ(image->pixels[1], 1);
    body["pixels"] = dbg::Base64Encode("\1\1");
    EXPECT_FALSE(dbg::ParseScreen(body));
    body["pixels"] = dbg::Base64Encode(std::string(8, '\0'));
    EXPECT_TRUE(dbg::ParseScreen(body));
    Json badPalette = Json::array();
    badPalette.push_back("red"); // not "#rrggbb"
    body["palette"] = badPalette;
    EXPECT_FALSE(dbg::ParseScreen(body));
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
