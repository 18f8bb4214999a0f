// Drive C: names: case-insensitive matching, no way out of the program's folder (links
// included), and the DOS device names.

#include "dos/files.h"
#include "host/confined_open.h"
#include "process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace quill::dosrun;
namespace fs = std::filesystem;

// Gives each test its own host folder to serve as drive C:, named after the running test. A
// parameterised test's name contains a slash, as in NoServiceReachesOutside/Kernel, so its root is
// a folder Kernel inside one named after the test.
class DriveC : public ::testing::Test {
protected:
    fs::path root;
    void SetUp() override {
        root = dosrun_test::scratch() /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Makes root as well as Sub, so it has to come before the files are written.
        fs::create_directories(root / "Sub");
        dosrun_test::writeFile(root / "Data.Txt", "12345");
        dosrun_test::writeFile(root / "Sub" / "inner.dat", "x");
        // A real file one level above root: a path that climbs out would find something, so an
        // error in the tests means refusal and not mere absence.
        dosrun_test::writeFile(root.parent_path() / "secret.txt", "no");
    }
};

// The host names are in mixed case, so a lookup that passed the DOS spelling straight to a
// case-sensitive host would miss them. The rows also cover a drive letter, a leading backslash,
// forward slashes, and "." and ".." steps that stay inside.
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
        // Both sides are made canonical so that the files are compared and not the spelling of
        // their paths.
        EXPECT_EQ(fs::weakly_canonical(out), fs::weakly_canonical(c.host)) << c.dos;
    }
}

// The error tells the reasons apart. SUB\..\..\SECRET.TXT goes down one level and up two, ending
// above the root, and gives PathNotFound, as a missing folder or another drive does. A missing
// last name gives FileNotFound, and a link leading out gives AccessDenied although its target
// exists.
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
    // The host is checked too, as an error code alone would not show that nothing was made before
    // the call failed.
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
    // Origin 0 is the start and 1 is the offset. Writing "abc" left the position at 3; after this
    // it is 1, so asking for 4 bytes yields "bc" with done = 2, and a short read is not an error.
    EXPECT_EQ(files.seek(h, 0, 1, pos), 0);
    EXPECT_EQ(pos, 1u);
    uint8_t buffer[4] = {};
    EXPECT_EQ(files.read(h, buffer, 4, done), 0);
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(buffer[0], 'b');
    EXPECT_EQ(files.close(h), 0);
    // The first close gave the handle up, so the same number is now refused.
    EXPECT_EQ(files.close(h), doserr::InvalidHandle);

    FoundFile found;
    std::vector<std::string> names;
    // The first argument identifies a search: findNext(1) carries on what findFirst(1) began, and
    // the loop ends at the first nonzero result.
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
    // The ".." before this returned to the root. At the root there is no parent to go to, and the
    // call fails instead of staying put.
    EXPECT_EQ(files.changeDirectory(".."), doserr::PathNotFound);
}

// The current folder is SUB, which separates relative patterns from absolute ones. C:*.* has a
// drive but no backslash, so it searches SUB and finds INNER.DAT; C:\*.TXT starts at the root and
// finds DATA.TXT.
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
        // A failed search is turned into "", so one comparison covers both the rows that find a
        // file and the one that must not.
        EXPECT_EQ(e == 0 ? found.dosName : "", c.first) << c.pattern;
    }
}

// Every service that takes a name, against links that lead out of the folder, once with
// the kernel's confined lookup and once with the walk that stands in where it is missing.
class LinksOut : public DriveC, public ::testing::WithParamInterface<bool> {
protected:
    // A sibling of root, named after it, so the Kernel and Walk runs do not share one.
    fs::path outside;
    void SetUp() override {
        DriveC::SetUp();
        // The setting lies outside the fixture and would outlast the test, which is why TearDown
        // turns it back on.
        useKernelConfinement(GetParam());
        outside = root.parent_path() / (root.filename().string() + "-outside");
        // The tests assert that files are absent here, so a leftover from an earlier run would
        // look like an escape.
        fs::remove_all(outside);
        fs::create_directories(outside / "dir");
        dosrun_test::writeFile(outside / "kept.txt", "outside");
        dosrun_test::writeFile(outside / "dir" / "victim.txt", "outside");
        fs::create_symlink(outside / "new.txt", root / "LOG.TXT"); // dangling, absolute
        // A relative target is resolved from the folder holding the link, so ".." here means
        // root's parent.
        fs::create_symlink("../" + outside.filename().string() + "/kept.txt", root / "REL.TXT");
        fs::create_symlink(outside / "dir", root / "OUTDIR");
        fs::create_symlink("Data.Txt", root / "ALIAS.TXT"); // stays inside
    }
    void TearDown() override { useKernelConfinement(true); }
};

TEST_P(LinksOut, NoServiceReachesOutside) {
    DosFiles files(root);
    uint16_t h = 0, attributes = 0;
    struct Case {
        const char* what;
        uint16_t error;
    };
    // The services are called while this array is built, in the order listed, as braced
    // initializers are evaluated left to right. The host folder is examined after the last of
    // them.
    const Case cases[] = {
        {"create LOG.TXT", files.create("LOG.TXT", h)},
        {"create OUTDIR\\NEW.TXT", files.create("OUTDIR\\NEW.TXT", h)},
        {"open REL.TXT", files.open("REL.TXT", 2, h)},
        {"open OUTDIR\\..\\REL.TXT", files.open("OUTDIR\\X\\..\\REL.TXT", 0, h)},
        {"attributes REL.TXT", files.getAttributes("REL.TXT", attributes)},
        {"mkdir OUTDIR\\SUB", files.makeDirectory("OUTDIR\\SUB")},
        {"chdir OUTDIR", files.changeDirectory("OUTDIR")},
        {"rename into OUTDIR", files.rename("DATA.TXT", "OUTDIR\\DATA.TXT")},
        {"delete OUTDIR\\VICTIM.TXT", files.remove("OUTDIR\\VICTIM.TXT")},
    };
    for (const Case& c : cases) EXPECT_NE(c.error, 0) << c.what;
    // LOG.TXT points at this name, so creating through the link would make it. symlink_status does
    // not follow links, so even a dangling link here would count.
    EXPECT_FALSE(fs::exists(fs::symlink_status(outside / "new.txt"))) << "created outside";
    EXPECT_FALSE(fs::exists(outside / "dir" / "NEW.TXT"));
    EXPECT_FALSE(fs::exists(outside / "dir" / "SUB"));
    EXPECT_FALSE(fs::exists(outside / "dir" / "DATA.TXT"));
    EXPECT_EQ(dosrun_test::readFile(outside / "kept.txt"), "outside");
    EXPECT_TRUE(fs::exists(outside / "dir" / "victim.txt"));
    // A refused change of folder must leave the current one as it was, the root, which is written
    // as an empty string.
    EXPECT_EQ(files.currentDirectory(), "");
    FoundFile found;
    std::vector<std::string> names;
    for (uint16_t e = files.findFirst(1, "*.*", 0x10, found); e == 0; e = files.findNext(1, found))
        names.push_back(found.dosName);
    EXPECT_EQ(std::count(names.begin(), names.end(), "REL.TXT"), 0) << "size of a file outside";
}

TEST_P(LinksOut, LinksThatStayInsideWorkAndLinksAreRemovedNotFollowed) {
    DosFiles files(root);
    uint16_t h = 0;
    uint32_t done = 0;
    uint8_t buffer[8] = {};
    if (GetParam()) { // only the kernel's lookup follows a link at all
        ASSERT_EQ(files.open("ALIAS.TXT", 0, h), 0);
        EXPECT_EQ(files.read(h, buffer, 8, done), 0);
        // The buffer carries no length of its own, so done, 5 of the 8 bytes asked for, sets where
        // the string ends.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), done), "12345");
        files.close(h);
    }
    EXPECT_EQ(files.remove("REL.TXT"), 0); // the link goes, not what it names
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "REL.TXT")));
    EXPECT_TRUE(fs::exists(outside / "kept.txt"));
    EXPECT_EQ(files.rename("LOG.TXT", "LOG2.TXT"), 0);
    // LOG2.TXT still dangles, so a plain exists would follow it and report false; is_symlink looks
    // at the link itself.
    EXPECT_TRUE(fs::is_symlink(root / "LOG2.TXT"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(outside / "new.txt")));
}

// The suffixes Kernel and Walk become part of the test name, and through it of root and outside.
INSTANTIATE_TEST_SUITE_P(Lookup, LinksOut, ::testing::Values(true, false),
                         [](const auto& param) { return param.param ? "Kernel" : "Walk"; });

// A device is recognised by the base name, whatever folder, drive or extension surrounds it:
// SUB\NUL.DAT is NUL. Both create and open must then yield a handle to the device.
TEST_F(DriveC, DeviceNamesAreDevicesNeverFiles) {
    DosFiles files(root);
    struct Case {
        const char* name;
        Device device;
    };
    const Case cases[] = {
        {"CON", Device::Console},       {"con.txt", Device::Console}, {"NUL", Device::Null},
        {"SUB\\NUL.DAT", Device::Null}, {"C:\\PRN", Device::Printer}, {"AUX.ASM", Device::Aux},
        {"LPT1", Device::Printer},      {"COM2.X", Device::Aux},
    };
    for (const Case& c : cases) {
        uint16_t created = 0, opened = 0;
        ASSERT_EQ(files.create(c.name, created), 0) << c.name;
        EXPECT_EQ(files.deviceOf(created), c.device) << c.name;
        ASSERT_EQ(files.open(c.name, 2, opened), 0) << c.name;
        EXPECT_EQ(files.deviceOf(opened), c.device) << c.name;
        uint32_t done = 0;
        const uint8_t text[] = {'x', 'y'};
        // The other devices share one rule: a write reports its full count, 2 of 2, and a read
        // succeeds with 0 bytes. The console is not held to it.
        if (c.device != Device::Console) {
            EXPECT_EQ(files.write(opened, text, 2, done), 0);
            EXPECT_EQ(done, 2u) << c.name << " takes everything";
            uint8_t buffer[4];
            EXPECT_EQ(files.read(opened, buffer, 4, done), 0);
            EXPECT_EQ(done, 0u) << c.name << " reads as end of file";
        }
        uint16_t copy = 0;
        EXPECT_EQ(files.duplicate(opened, copy), 0);
        EXPECT_EQ(files.deviceOf(copy), c.device);
        files.close(created), files.close(opened), files.close(copy);
    }
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string n = entry.path().filename().string();
        EXPECT_TRUE(n == "Data.Txt" || n == "Sub" || n == "inner.dat") << "host file " << n;
    }
    EXPECT_EQ(files.remove("NUL"), doserr::AccessDenied);
    EXPECT_EQ(files.makeDirectory("CON"), doserr::AccessDenied);
    // The whole base name has to match, so CONFIG and NULL are ordinary names although they begin
    // with CON and NUL. COM5 is ordinary too, while COM2 above is a device.
    EXPECT_EQ(deviceNamed("CONFIG.SYS"), Device::None);
    EXPECT_EQ(deviceNamed("NULL"), Device::None);
    EXPECT_EQ(deviceNamed("COM5"), Device::None);
}

TEST_F(DriveC, NamesWithForbiddenCharactersAreRefused) {
    DosFiles files(root);
    // The octal escape stops after three digits, so the B stays a letter; \x01B would have been
    // read as one character. In SUB\A:B the colon stands where no drive letter can.
    const char* const names[] = {"A\001B.TXT", "TAB\tX", "NEW\nLINE", "A<B",   "A>B",
                                 "A|B",        "A\"B",   "A*.TXT",    "WHAT?", "A+B",
                                 "A,B",        "A;B",    "A=B",       "A[1]",  "SUB\\A:B"};
    for (const char* name : names) {
        uint16_t h = 0;
        EXPECT_EQ(files.create(name, h), doserr::PathNotFound) << name;
        EXPECT_EQ(files.makeDirectory(name), doserr::PathNotFound) << name;
    }
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(root)) (void)entry, ++count;
    // The two entries are Data.Txt and Sub, which SetUp made.
    EXPECT_EQ(count, 2u) << "a host file was made";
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

namespace {

TEST(DriveCNames, LongHostNamesAreSeenAndMadeAsEightDotThree) {
    const fs::path root = dosrun_test::scratch() / "LongNames";
    fs::create_directories(root);
    for (const char* name : {"longfilename.text", "Readme.markdown", "notes.txt", "spaced name.txt",
                             "longfilenames.text", ".hidden"})
        dosrun_test::writeFile(root / name, name);
    DosFiles files(root);
    // A search lists them in one order, long ones cut short; two long names that cut to
    // one 8.3 name show once; names with no DOS form are left out.
    std::vector<std::string> listed;
    FoundFile found;
    for (uint16_t e = files.findFirst(0x1000, "*.*", 0, found); e == 0;
         e = files.findNext(0x1000, found))
        listed.push_back(found.dosName);
    // The order fits the host names compared byte by byte, where the capital R of Readme comes
    // before the small letters. Six files give three names: the two long ones share LONGFILE.TEX,
    // and the name with a space and the one starting with a dot are dropped.
    EXPECT_EQ(listed, (std::vector<std::string>{"README.MAR", "LONGFILE.TEX", "NOTES.TXT"}));
    struct Case {
        const char* dos;
        const char* host;
    };
    // LONGFILE.TEX could stand for two files and must give longfilename.text, the one that sorts
    // first, as "." comes before "s".
    const Case cases[] = {
        {"LONGFILE.TEX", "longfilename.text"},
        {"readme.mar", "Readme.markdown"},
        {"README.MARKDOWN", "Readme.markdown"}, // a long name given by DOS is cut too
    };
    for (const Case& c : cases) {
        fs::path out;
        EXPECT_EQ(files.resolve(c.dos, true, out), 0) << c.dos;
        EXPECT_EQ(out.filename(), c.host) << c.dos;
    }
    // A new file with a long name is made under its 8.3 name.
    uint16_t handle = 0;
    ASSERT_EQ(files.create("verylongname.data", handle), 0);
    EXPECT_EQ(files.close(handle), 0);
    // Eight letters of the name and three of the extension are kept, in the case the caller used.
    EXPECT_TRUE(fs::exists(root / "verylong.dat"));
}

} // namespace
