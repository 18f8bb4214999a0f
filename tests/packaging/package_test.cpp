// The Debian package as CPack makes it from this tree (`make deb`), built once into the
// scratch folder and read with dpkg-deb: its files and modes, its fields, the desktop
// entry, the MIME type as the system's database takes it in, the metadata, the manual
// pages, and lintian's verdict.
#include "packaging_kit.h"
#include "support/files.h"
#include "support/process.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace quill::test {
namespace {

namespace fs = std::filesystem;

const std::string kAppId = QUILL_APP_ID;
const std::string kVersion = QUILL_VERSION;

class PackageTest : public testing::Test {
protected:
    static inline std::string s_skip;    // why the cases cannot run
    static inline std::string s_failure; // what went wrong building the package
    static inline fs::path s_deb, s_root;

    static void SetUpTestSuite() {
        keepTemporaryFilesInScratch();
        s_skip =
            missingTool({"cpack", "dpkg-deb", "dpkg-shlibdeps", "fakeroot", "file", "lintian",
                         "appstreamcli", "desktop-file-validate", "update-mime-database", "scdoc"});
        if (!s_skip.empty()) return;
        const fs::path dir = freshDir("package");
        // The package goes to the scratch folder, not beside the user's own in the tree.
        const ShellResult made =
            runShell("cpack --config " + shellQuote((kBuildDir / "CPackConfig.cmake").string()) +
                         " -B " + shellQuote((dir / "cpack").string()) +
                         " -D CPACK_OUTPUT_FILE_PREFIX=" + shellQuote(dir.string()),
                     dir, true);
        s_deb = dir / ("quill_" + kVersion + "_amd64.deb");
        s_root = dir / "root";
        if (made.exitCode != 0 || !fs::exists(s_deb)) {
            s_failure = "cpack failed:\n" + made.output;
            return;
        }
        const ShellResult extracted = runShell("dpkg-deb -x " + shellQuote(s_deb.string()) + " " +
                                               shellQuote(s_root.string()));
        if (extracted.exitCode != 0) s_failure = "dpkg-deb -x failed";
    }

    void SetUp() override {
        if (!s_skip.empty())
            GTEST_SKIP() << s_skip << " is missing (scripts/setup-deb installs it)";
        ASSERT_EQ(s_failure, "");
    }

    static std::string dpkgDeb(const std::string& options) {
        const ShellResult result =
            runShell("dpkg-deb " + options + " " + shellQuote(s_deb.string()));
        EXPECT_EQ(result.exitCode, 0) << options;
        return result.output;
    }
    static std::string installed(const std::string& path) { return readFile(s_root / path); }
    static std::string gunzipped(const std::string& path) {
        return runShell("gzip -dc " + shellQuote((s_root / path).string())).output;
    }
};

// A desktop entry's [Desktop Entry] keys.
std::map<std::string, std::string> desktopKeys(const std::string& text) {
    std::map<std::string, std::string> keys;
    std::istringstream lines(text);
    std::string line;
    bool inEntry = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line[0] == '[') inEntry = line == "[Desktop Entry]";
        const size_t equals = line.find('=');
        if (inEntry && equals != std::string::npos)
            keys[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return keys;
}

TEST_F(PackageTest, HoldsEveryFileWithItsModeAndNothingElse) {
    const ListedFile program{"-rwxr-xr-x", "root/root", ""}, data{"-rw-r--r--", "root/root", ""};
    auto link = [](const std::string& target) {
        return ListedFile{"lrwxrwxrwx", "root/root", target};
    };
    std::map<std::string, ListedFile> expected{
        {"/usr/bin/quill", link("../lib/quill/quill")},
        {"/usr/bin/dosrun", link("../lib/quill/dosrun")},
        {"/usr/lib/quill/quill", program},
        {"/usr/lib/quill/toolrelay", program},
        {"/usr/lib/quill/tasm.exe", program},
        {"/usr/lib/quill/tlink.exe", program},
        {"/usr/lib/quill/dosrun", program},
        {"/usr/lib/quill/debug", program},
        {"/usr/lib/quill/tasm", link("tasm.exe")},
        {"/usr/lib/quill/tlink", link("tlink.exe")},
        {"/usr/lib/quill/debug.exe", link("debug")},
        {"/usr/lib/quill/regular.tpl", data},
        {"/usr/lib/quill/simple.tpl", data},
        {"/usr/share/applications/" + kAppId + ".desktop", data},
        {"/usr/share/metainfo/" + kAppId + ".metainfo.xml", data},
        {"/usr/share/mime/packages/quill.xml", data},
        {"/usr/share/doc/quill/copyright", data},
        {"/usr/share/doc/quill/changelog.gz", data},
    };
    for (const char* page : {"quill", "tasm.exe", "tlink.exe", "dosrun", "debug"})
        expected["/usr/share/man/man1/" + std::string(page) + ".1.gz"] = data;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        expected["/usr/share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
                 "/apps/quill.png"] = data;
    if (QUILL_ICON_SVG) expected["/usr/share/icons/hicolor/scalable/apps/quill.svg"] = data;

    std::map<std::string, ListedFile> files;
    for (const auto& [path, file] : parseDebContents(dpkgDeb("--contents"))) {
        if (file.mode[0] == 'd')
            EXPECT_EQ(file, (ListedFile{"drwxr-xr-x", "root/root", ""})) << path;
        else
            files[path] = file;
    }
    EXPECT_EQ(files, expected);
}

TEST_F(PackageTest, ControlFieldsNameTheDependencies) {
    const std::map<std::string, std::string> exact{
        {"Package", "quill"}, {"Version", kVersion},    {"Architecture", "amd64"},
        {"Section", "devel"}, {"Priority", "optional"}, {"Homepage", "https://quill.example.org/"},
    };
    const std::string fields = "\n" + dpkgDeb("--field"); // each field after a line break
    for (const auto& [field, value] : exact)
        EXPECT_NE(fields.find("\n" + field + ": " + value + "\n"), std::string::npos)
            << field << " in\n"
            << fields;
    // dpkg-shlibdeps found the libraries of the programs; the terminal of Run is named.
    for (const char* library : {"libc6 (", "libqt6widgets6 (", "libqscintilla2-qt6-15 (",
                                "libreadline8 (", "xterm | x-terminal-emulator"})
        EXPECT_NE(fields.find(library), std::string::npos) << library << " in\n" << fields;
    EXPECT_NE(fields.find("\nDescription: IDE for 16-bit DOS assembly programs\n Quill"),
              std::string::npos)
        << fields;
}

TEST_F(PackageTest, DesktopEntryStartsTheIdeOnAssemblySources) {
    const std::string path = "usr/share/applications/" + kAppId + ".desktop";
    const auto keys = desktopKeys(installed(path));
    const std::map<std::string, std::string> expected{
        {"Type", "Application"},     {"Exec", "quill %f"},
        {"Icon", "quill"},           {"Terminal", "false"},
        {"MimeType", "text/x-asm;"}, {"Categories", "Development;IDE;Education;Qt;"},
        {"Name", "Quill"},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(keys.count(key) ? keys.at(key) : "<none>", value) << key;
    for (const char* translated :
         {"Name[zh_CN]", "Comment[zh_CN]", "Comment", "GenericName[zh_CN]"})
        EXPECT_TRUE(keys.count(translated) && !keys.at(translated).empty()) << translated;
    const ShellResult valid =
        runShell("desktop-file-validate " + shellQuote((s_root / path).string()), {}, true);
    EXPECT_EQ(valid.exitCode, 0) << valid.output;
    EXPECT_EQ(valid.output.find("error:"), std::string::npos) << valid.output;
}

TEST_F(PackageTest, MimeDatabaseTakesInTheAssemblyType) {
    // The system's database is built from the package's folder as dpkg's trigger does it.
    const fs::path mime = s_root / "usr/share/mime";
    const ShellResult built =
        runShell("update-mime-database " + shellQuote(mime.string()), {}, true);
    ASSERT_EQ(built.exitCode, 0) << built.output;
    EXPECT_NE(readFile(mime / "globs2").find(":text/x-asm:*.asm\n"), std::string::npos)
        << readFile(mime / "globs2");
    EXPECT_NE(readFile(mime / "subclasses").find("text/x-asm text/plain\n"), std::string::npos);
    EXPECT_TRUE(fileExists(mime / "text/x-asm.xml"));
}

TEST_F(PackageTest, MetadataValidates) {
    const ShellResult valid = runShell(
        "appstreamcli validate --no-net " +
            shellQuote((s_root / ("usr/share/metainfo/" + kAppId + ".metainfo.xml")).string()),
        {}, true);
    EXPECT_EQ(valid.exitCode, 0) << valid.output;
    EXPECT_NE(installed("usr/share/metainfo/" + kAppId + ".metainfo.xml")
                  .find("<launchable type=\"desktop-id\">" + kAppId + ".desktop</launchable>"),
              std::string::npos);
}

TEST_F(PackageTest, IconsHaveTheirFolderSize) {
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::string png = installed("usr/share/icons/hicolor/" + name + "/apps/quill.png");
        ASSERT_GE(png.size(), 24u) << name;
        ASSERT_EQ(png.substr(1, 3), "PNG") << name;
        // IHDR: width and height, big-endian, at bytes 16 and 20.
        auto at = [&](size_t i) {
            return (uint32_t(uint8_t(png[i])) << 24) | (uint32_t(uint8_t(png[i + 1])) << 16) |
                   (uint32_t(uint8_t(png[i + 2])) << 8) | uint8_t(png[i + 3]);
        };
        EXPECT_EQ(at(16), uint32_t(size)) << name;
        EXPECT_EQ(at(20), uint32_t(size)) << name;
    }
    if (QUILL_ICON_SVG) {
        EXPECT_NE(installed("usr/share/icons/hicolor/scalable/apps/quill.svg").find("<svg"),
                  std::string::npos);
    }
}

TEST_F(PackageTest, ProgramsAreStrippedAndAnswerHelpAndVersion) {
    struct Program {
        const char* name;
        const char* version; // what --version prints first
    };
    for (const Program& program :
         {Program{"quill", "Quill "}, Program{"tasm.exe", "tasm.exe (Quill) "},
          Program{"tlink.exe", "tlink.exe (Quill) "}, Program{"dosrun", "dosrun (Quill) "},
          Program{"debug", "debug (Quill) "}, Program{"toolrelay", nullptr}}) {
        const fs::path path = s_root / "usr/lib/quill" / program.name;
        const std::string kind = runShell("file -b " + shellQuote(path.string())).output;
        EXPECT_NE(kind.find(", stripped"), std::string::npos) << program.name << ": " << kind;
        if (!program.version) continue;
        const ProcessResult version = runProcess({path.string(), "--version"}, "", s_root);
        EXPECT_EQ(version.exitCode, 0) << program.name;
        EXPECT_EQ(version.out.rfind(program.version, 0), 0u) << program.name << ": " << version.out;
        if (std::string(program.name) != "quill") {
            EXPECT_NE(version.out.find(kVersion), std::string::npos) << version.out;
        }
        const ProcessResult help = runProcess({path.string(), "--help"}, "", s_root);
        EXPECT_EQ(help.exitCode, 0) << program.name;
        EXPECT_NE(help.out.find("sage: "), std::string::npos) << program.name << ": " << help.out;
    }
}

// The package's own folder is enough: its short names assemble and link a template, and the
// runner on PATH runs the program.
TEST_F(PackageTest, PackagedToolsBuildAndRunATemplate) {
    const fs::path work = freshDir("package-work");
    fs::copy_file(s_root / "usr/lib/quill/simple.tpl", work / "hello.asm");
    const fs::path tools = s_root / "usr/lib/quill";
    const ProcessResult assembled = runProcess({(tools / "tasm").string(), "hello.asm"}, "", work);
    ASSERT_EQ(assembled.exitCode, 0) << assembled.out;
    const ProcessResult linked =
        runProcess({(tools / "tlink").string(), "/x", "hello.obj"}, "", work);
    ASSERT_EQ(linked.exitCode, 0) << linked.out;
    const ProcessResult ran =
        runProcess({(s_root / "usr/bin/dosrun").string(), "hello.exe"}, "", work);
    EXPECT_EQ(ran.exitCode, 0) << ran.err;
    EXPECT_NE(ran.out.find("Hello, world!"), std::string::npos) << ran.out;
}

TEST_F(PackageTest, ManualPagesCopyrightAndChangelogAreDebians) {
    for (const char* page : {"quill", "tasm.exe", "tlink.exe", "dosrun", "debug"}) {
        const std::string text = gunzipped("usr/share/man/man1/" + std::string(page) + ".1.gz");
        EXPECT_NE(text.find(".TH \"" + std::string(page) + "\" \"1\""), std::string::npos) << page;
        EXPECT_NE(text.find(".SH NAME"), std::string::npos) << page;
    }
    EXPECT_EQ(
        installed("usr/share/doc/quill/copyright")
            .rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n",
                   0),
        0u);
    const fs::path changelog = s_root / "changelog";
    writeFile(changelog, gunzipped("usr/share/doc/quill/changelog.gz"));
    EXPECT_EQ(
        runShell("dpkg-parsechangelog -S Version -l " + shellQuote(changelog.string())).output,
        kVersion + "\n");
    fs::remove(changelog);
}

TEST_F(PackageTest, LintianFindsNoErrorOrWarning) {
    const ShellResult lintian =
        runShell("lintian --fail-on error,warning " + shellQuote(s_deb.string()), {}, true);
    EXPECT_EQ(lintian.exitCode, 0) << lintian.output;
}

} // namespace
} // namespace quill::test
