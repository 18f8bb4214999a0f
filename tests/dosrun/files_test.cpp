// Drive C: names: case-insensitive matching, and no way out of the program's folder.

#include "files.h"
#include "process.h"

#include <gtest/gtest.h>

namespace {

using namespace dosrun;
namespace fs = std::filesystem;

class DriveC : public ::testing::Test {
protected:
    fs::path root;
    void SetUp() override {
        root = dosrun_test::scratch() /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(root / "Sub");
        dosrun_test::writeFile(root / "Data.Txt", "12345");
        dosrun_test::writeFile(root / "Sub" / "inner.dat", "x");
        dosrun_test::writeFile(root.parent_path() / "secret.txt", "no");
    }
};

TEST_F(DriveC, NamesMatchWithoutRegardToCase) {
    DosFiles files(root);
    struct Case {
        const char* dos;
        fs::path host;
    };
    const Case cases[] = {
        {"DATA.TXT", root / "Data.Txt"},
        {"c:\\data.txt", root / "Data.Txt"},
        {"\\SUB\\INNER.DAT", root / "Sub" / "inner.dat"},
        {"sub/./Inner.Dat", root / "Sub" / "inner.dat"},
        {"SUB\\..\\DATA.TXT", root / "Data.Txt"},
    };
    for (const Case& c : cases) {
        fs::path out;
        EXPECT_EQ(files.resolve(c.dos, true, out), 0) << c.dos;
        EXPECT_EQ(fs::weakly_canonical(out), fs::weakly_canonical(c.host)) << c.dos;
    }
}

TEST_F(DriveC, NoPathLeadsOutsideTheFolder) {
    fs::create_symlink(root.parent_path() / "secret.txt", root / "LINK.TXT");
    DosFiles files(root);
    struct Case {
        const char* dos;
        uint16_t error;
    };
    const Case cases[] = {
        {"..\\SECRET.TXT", doserr::PathNotFound},
        {"\\..\\SECRET.TXT", doserr::PathNotFound},
        {"SUB\\..\\..\\SECRET.TXT", doserr::PathNotFound},
        {"D:\\DATA.TXT", doserr::PathNotFound},
        {"LINK.TXT", doserr::AccessDenied},
        {"NOSUCH\\FILE.TXT", doserr::PathNotFound},
        {"MISSING.TXT", doserr::FileNotFound},
    };
    for (const Case& c : cases) {
        fs::path out;
        EXPECT_EQ(files.resolve(c.dos, true, out), c.error) << c.dos;
    }
    uint16_t handle = 0;
    EXPECT_NE(files.create("..\\ESCAPE.TXT", handle), 0);
    EXPECT_FALSE(fs::exists(root.parent_path() / "ESCAPE.TXT"));
}

TEST_F(DriveC, FilesAreWrittenReadAndFound) {
    DosFiles files(root);
    uint16_t h = 0;
    ASSERT_EQ(files.create("NEW.TXT", h), 0);
    uint32_t done = 0;
    const uint8_t text[] = {'a', 'b', 'c'};
    EXPECT_EQ(files.write(h, text, 3, done), 0);
    EXPECT_EQ(done, 3u);
    uint32_t pos = 0;
    EXPECT_EQ(files.seek(h, 0, 1, pos), 0);
    EXPECT_EQ(pos, 1u);
    uint8_t buffer[4] = {};
    EXPECT_EQ(files.read(h, buffer, 4, done), 0);
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(buffer[0], 'b');
    EXPECT_EQ(files.close(h), 0);
    EXPECT_EQ(files.close(h), doserr::InvalidHandle);

    FoundFile found;
    std::vector<std::string> names;
    for (uint16_t e = files.findFirst(1, "*.TXT", 0, found); e == 0; e = files.findNext(1, found))
        names.push_back(found.dosName);
    EXPECT_EQ(names, (std::vector<std::string>{"DATA.TXT", "NEW.TXT"}));
    EXPECT_EQ(files.findFirst(1, "*.XYZ", 0, found), doserr::NoMoreFiles);
    EXPECT_EQ(files.findFirst(2, "SUB\\*.*", 0, found), 0);
    EXPECT_EQ(found.dosName, "INNER.DAT");
    EXPECT_EQ(found.size, 1u);

    EXPECT_EQ(files.changeDirectory("SUB"), 0);
    EXPECT_EQ(files.currentDirectory(), "SUB");
    EXPECT_EQ(files.open("inner.dat", 0, h), 0);
    EXPECT_EQ(files.changeDirectory(".."), 0);
    EXPECT_EQ(files.changeDirectory(".."), doserr::PathNotFound);
}

TEST_F(DriveC, SearchesLookInTheFolderTheyName) {
    DosFiles files(root);
    ASSERT_EQ(files.changeDirectory("SUB"), 0);
    struct Case {
        const char* pattern;
        const char* first; // "" when nothing is found
    };
    const Case cases[] = {
        {"*.*", "INNER.DAT"},      {"C:*.*", "INNER.DAT"},        {"\\*.TXT", "DATA.TXT"},
        {"C:\\*.TXT", "DATA.TXT"}, {"C:\\SUB\\*.*", "INNER.DAT"}, {"..\\D*.*", "DATA.TXT"},
        {"C:\\SUB\\*.TXT", ""},
    };
    for (const Case& c : cases) {
        FoundFile found;
        uint16_t e = files.findFirst(7, c.pattern, 0, found);
        EXPECT_EQ(e == 0 ? found.dosName : "", c.first) << c.pattern;
    }
}

TEST(DosPattern, WildcardsMatchNameAndExtensionApart) {
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    };
    const Case cases[] = {
        {"HELLO.ASM", "*.*", true},       {"HELLO.ASM", "*.ASM", true},
        {"HELLO.ASM", "H?LLO.*", true},   {"HELLO.ASM", "*.OBJ", false},
        {"HELLO", "*.*", true},           {"HELLO", "HELLO", true},
        {"HELLO.ASM", "HELLO", false},    {"HI.TXT", "H???.TXT", true},
        {"HELLO.TXT", "H???.TXT", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DosFiles::matchesPattern(c.name, c.pattern), c.match)
            << c.name << " " << c.pattern;
}

} // namespace
