// `cmake --install` of this tree into a scratch prefix: the manifest names exactly the
// files and links the install made, the programs are stripped with --strip, and the
// uninstall script removes those files and the folders the install made, but no folder
// or file that was there before.
#include "packaging_kit.h"
#include "support/files.h"
#include "support/process.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace quill::test {
namespace {

namespace fs = std::filesystem;

// The install as a component install, so that its manifest (install_manifest_Unspecified.txt)
// leaves the user's own install_manifest.txt, which the `uninstall` target reads, alone.
const fs::path kManifest = kBuildDir / "install_manifest_Unspecified.txt";

ShellResult install(const fs::path& prefix) {
    return runShell("cmake --install " + shellQuote(kBuildDir.string()) + " --prefix " +
                        shellQuote(prefix.string()) + " --component Unspecified --strip",
                    {}, true);
}

ShellResult uninstall() {
    return runShell("cmake -DMANIFEST=" + shellQuote(kManifest.string()) + " -P " +
                        shellQuote(std::string(QUILL_SOURCE_DIR) + "/cmake/Uninstall.cmake"),
                    {}, true);
}

std::vector<std::string> manifestUnder(const fs::path& prefix) {
    std::vector<std::string> files;
    std::istringstream lines(readFile(kManifest));
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty()) files.push_back(fs::path(line).lexically_relative(prefix).string());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(InstallTree, ManifestListsEveryFileAndUninstallRemovesThemAndTheMadeFolders) {
    keepTemporaryFilesInScratch();
    const fs::path prefix = freshDir("install") / "prefix"; // not there yet
    const ShellResult installed = install(prefix);
    ASSERT_EQ(installed.exitCode, 0) << installed.output;

    const std::vector<std::string> files = filesUnder(prefix);
    EXPECT_EQ(manifestUnder(prefix), files);
    for (const char* launcher : {"bin/quill", "bin/dosrun"}) {
        EXPECT_NE(std::find(files.begin(), files.end(), launcher), files.end()) << launcher;
        EXPECT_TRUE(fs::is_symlink(prefix / launcher)) << launcher;
        EXPECT_TRUE(fs::is_regular_file(prefix / launcher)) << launcher << " points nowhere";
    }
    for (const char* program : {"quill", "toolrelay", "tasm.exe", "tlink.exe", "dosrun", "debug"}) {
        const std::string kind =
            runShell("file -b " + shellQuote((prefix / "lib/quill" / program).string())).output;
        EXPECT_NE(kind.find(", stripped"), std::string::npos) << program << ": " << kind;
    }

    const ShellResult removed = uninstall();
    ASSERT_EQ(removed.exitCode, 0) << removed.output;
    EXPECT_FALSE(fs::exists(prefix)) << "the prefix the install made is left";
}

TEST(InstallTree, UninstallKeepsWhatWasThereBefore) {
    const fs::path prefix = freshDir("install-over");
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share/applications");
    writeFile(prefix / "share/applications/other.desktop", "[Desktop Entry]\n");
    ASSERT_EQ(install(prefix).exitCode, 0);
    // A second install over the first: the folders the first one made are still its own.
    ASSERT_EQ(install(prefix).exitCode, 0);
    ASSERT_EQ(uninstall().exitCode, 0);
    EXPECT_EQ(filesUnder(prefix), std::vector<std::string>{"share/applications/other.desktop"});
    EXPECT_TRUE(fs::is_directory(prefix / "bin"));
    EXPECT_FALSE(fs::exists(prefix / "lib"));
    EXPECT_FALSE(fs::exists(prefix / "share/man"));
}

} // namespace
} // namespace quill::test
