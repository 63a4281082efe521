/*
 * Exercises the file layer against a real temporary directory: the resource index and its variant
 * lookup, directory listing, whole-file and handle reads, writes, copies, atomic replacement and
 * moving damaged files aside. A fixture makes a fresh directory for each test and removes it
 * afterwards. The tested code keeps its locations in global state (the resource root with its
 * index, and documentsDirectory), so a test puts files on disk, points these globals at them, and
 * TearDown resets them. Tables of cases run in loops under SCOPED_TRACE, which names the failing
 * case in the output.
 */
#include "velmar/io/Files.h"
#include "velmar/io/ResourceVariants.h"
#include "velmar/io/VelmarReadFile.h"
#include "velmar/io/VelmarReadFileHandle_File.h"
#include "velmar/io/VelmarWriteFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The helpers take names relative to the temporary directory and go through standard streams and
// mkdir, not through the tested library, so an error there can't cancel itself out on both sides
// of a comparison.
class FilesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/cv_io_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        savedDocuments = documentsDirectory;
    }

    void TearDown() override
    {
        // The root and the documents directory are process-wide and would otherwise still name the
        // deleted directory in the next test. Setting the root to "/" also leaves the resource
        // index empty.
        setResourceRoot("/");
        documentsDirectory = savedDocuments;
        // rm deletes a symbolic link without following it, which matters for the test that links a
        // subdirectory back to this directory.
        std::string command = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    // Old content is replaced, and the stream is closed on return, so the bytes are there for the
    // next call to read. No directories are created: makeDir("a") has to come before
    // write("a/b.png", ...).
    void write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream out(path(name), std::ios::binary);
        out << bytes;
    }

    void makeDir(const std::string& name) const { ASSERT_EQ(mkdir(path(name).c_str(), 0700), 0); }

    // A missing file gives an empty string, just like an empty one, so a test that needs to tell
    // them apart has to ask for existence as well.
    std::string read(const std::string& name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string dir;
    std::string savedDocuments;
};

} // namespace

TEST_F(FilesTest, ResourceIndexHoldsOnlyTheRootsOwnEntries)
{
    write("a.png", "A");
    write("b@2x.png", "B");
    write("README", "plain file without a dot");
    write(".hidden", "h");
    makeDir("Sprites.atlas");
    makeDir("Sprites");
    makeDir("a");
    write("a/b.png", "inner");

    // The index is taken from the disk when the root is set, so the files must exist by now. Of
    // the entries above, the hidden file, the two directories without an extension and the nested
    // file stay out, while the directory Sprites.atlas is listed like a file.
    setResourceRoot(dir + "/");
    EXPECT_EQ(resourceIndex, (std::set<std::string>{"README", "Sprites.atlas", "a.png", "b@2x.png"}));
    EXPECT_TRUE(resourceExists("a.png"));
    EXPECT_TRUE(fileExists("Sprites.atlas", LocationResources));
    EXPECT_FALSE(fileExists("Sprites", LocationResources));
    EXPECT_FALSE(fileExists("a/b.png", LocationResources));
    VelmarReadFile inner("a/b.png", LocationResources); // not indexed, still readable
    EXPECT_FALSE(inner.isClosed);
    EXPECT_STREQ(reinterpret_cast<const char*>(inner.data), "inner");

    setResourceRoot("/");
    EXPECT_TRUE(resourceIndex.empty());
    EXPECT_FALSE(resourceExists("a.png"));
    // The root "/" still resolves names by concatenation.
    VelmarReadFile viaSlash(path("a.png").substr(1), LocationResources);
    // path() starts with a slash and the root already ends in one, so substr(1) drops it before
    // the two are joined. The one byte is the "A" written above.
    EXPECT_EQ(viaSlash.size, 1);
}

TEST_F(FilesTest, ListingDescendsAndSurvivesLinkLoops)
{
    makeDir("sub");
    makeDir("sub/deeper");
    write("top.txt", "1");
    write("sub/mid.txt", "2");
    write("sub/deeper/low.txt", "3");
    // The link points back to the listed directory. A recursion that followed it would come round
    // to sub/loop again and again.
    ASSERT_EQ(symlink(dir.c_str(), path("sub/loop").c_str()), 0);

    auto flat = listDirectory(dir, false); // no trailing slash: one is added
    // Directories are walked but not listed themselves, so "sub" does not count. The size is
    // checked before the lookups below because operator[] would insert a missing name.
    EXPECT_EQ(flat.size(), 1u);
    EXPECT_EQ(flat["top.txt"], path("top.txt"));

    auto all = listDirectory(dir + "/", true);
    // Three files and nothing from the link. The keys are bare names even for nested files; the
    // full path is in the value.
    EXPECT_EQ(all.size(), 3u);
    EXPECT_EQ(all["low.txt"], path("sub/deeper/low.txt"));
    EXPECT_EQ(all["mid.txt"], path("sub/mid.txt"));

    EXPECT_TRUE(listDirectory(path("missing"), true).empty());
}

TEST_F(FilesTest, VariantKeysAndMasks)
{
    struct Case { std::string name, key; int32_t mask; } cases[] = {
        {"tex.png", "tex.png", 0},
        {"tex@2x.png", "tex.png", 1},
        {"tex@4x.png", "tex.png", 4},
        {"tex@2x@lq.png", "tex.png", 1 | 8},
        {"sky@ctu.png", "sky.png", 1 << 7},
        {"sky@ctb@2x.png", "sky.png", 1 | 1 << 12},
        {"atlas@2x.pvr.ccz", "atlas.pvr", 1},
        {"a.pvr.b.pvr.gz", "a.pvr.b.pvr", 0},
        {"icon@lr", "icon", 1 << 4},
        {"mat@da.png", "mat.png", 1 << 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resourceVariantKey(c.name), c.key);
        EXPECT_EQ(resourceModifierMask(c.name), c.mask);
    }
}

TEST_F(FilesTest, ChoosingAVariant)
{
    for (const char* name : {"btn.png", "btn@2x.png", "btn@4x.png", "solo@4x.png", "solo.png", "y@2x.png",
                             "y@lq.png", "sky@ctu.png", "sky@ctd.png", "sky@2x@ctu.png", "q.png", "q@2x.png"})
        write(name, "x");
    // This has to follow the writes, since the variants are looked up among the names indexed
    // here. The content is irrelevant, hence the single "x".
    setResourceRoot(dir + "/");

    // The results fit a score of plus one for a wanted bit that is present and minus one for a
    // wanted bit missing or an unwanted one present. For "sky.png" with 129 wanted, the @ctu file
    // scores 0, @ctd -3 and @2x@ctu 2. For "q.png" with 8 wanted, the plain file scores -1 and @2x
    // scores -2. Note that a "@4x" file reports 5 here, though resourceModifierMask gives 4 for
    // its name.
    struct Case { std::string name; int32_t wanted; std::string chosen; int32_t bits; } cases[] = {
        {"btn.png", 1, "btn@2x.png", 1},        // scores -1, 1, 0
        {"btn@4x.png", 0, "btn.png", 0},         // any variant's name finds the key
        {"btn.png", 1 | 4, "btn@4x.png", 5},
        {"solo.png", 1, "solo@4x.png", 5},       // "@4x" counts as "@2x" too
        {"y.png", 0, "y@2x.png", 1},             // equal scores: the smallest mask
        {"y.png", 8, "y@lq.png", 8},
        {"sky.png", 1 | 1 << 7, "sky@2x@ctu.png", 1 | 1 << 7},
        {"sky.png", 1 << 8, "sky@ctd.png", 1 << 8},
        {"q.png", 8, "q.png", 0},                // missing wanted bit beats an unwanted one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " wanted " + std::to_string(c.wanted));
        // A value no variant can report, so a lookup that fails to store its bits is noticed.
        int32_t bits = -99;
        EXPECT_EQ(findResourceVariant(c.name, c.wanted, &bits), c.chosen);
        EXPECT_EQ(bits, c.bits);
    }

    int32_t untouched = 77;
    // With no variant at all the name comes back exactly as given, tag included, and the output
    // argument keeps its old value. Callers must not read the bits without having set them first.
    EXPECT_EQ(findResourceVariant("absent@2x.png", 1, &untouched), "absent@2x.png");
    EXPECT_EQ(untouched, 77);
    EXPECT_EQ(findResourceVariant("btn.png", 1), "btn@2x.png");

    EXPECT_TRUE(hasResourceVariant("btn.png", 1));
    EXPECT_TRUE(hasResourceVariant("solo.png", 1 | 4));
    EXPECT_TRUE(hasResourceVariant("sky.png", 1 | 1 << 7));
    // findResourceVariant settles for the nearest file, but this question is stricter: no sky file
    // carries bit 9, so the answer is no. With no bits wanted, it is enough that the key exists,
    // which q.png passes and absent.png does not.
    EXPECT_FALSE(hasResourceVariant("sky.png", 1 << 9));
    EXPECT_FALSE(hasResourceVariant("absent.png", 0));
    EXPECT_TRUE(hasResourceVariant("q.png", 0));
}

TEST_F(FilesTest, VariantIndexIsKeptUntilTheRootIsSetAgain)
{
    write("late.png", "x");
    setResourceRoot(dir + "/");
    // The lookup before the second file is written matters: it makes sure the variant index is
    // already built, whether that happens when the root is set or on first use.
    EXPECT_EQ(findResourceVariant("late.png", 1), "late.png");
    write("late@2x.png", "x");
    EXPECT_EQ(findResourceVariant("late.png", 1), "late.png"); // files added later are not seen
    setResourceRoot(dir + "/");
    EXPECT_EQ(findResourceVariant("late.png", 1), "late@2x.png");
}

TEST_F(FilesTest, ReadingWholeFiles)
{
    write("text.txt", "hello");
    write("empty.bin", "");
    makeDir("folder.d");
    // The name is appended directly to this string, so the trailing slash is required.
    documentsDirectory = dir + "/";

    VelmarReadFile file("text.txt", LocationDocuments);
    ASSERT_FALSE(file.isClosed);
    EXPECT_EQ(file.fileName, "text.txt");
    EXPECT_EQ(file.size, 5);
    // One byte more than the size: the buffer ends in an extra zero that is not counted as
    // content. readString below can stop there even though the file itself has no terminator.
    EXPECT_EQ(file.capacity, 6);
    EXPECT_EQ(file.data[5], 0);
    EXPECT_EQ(file.cursor, file.data);
    EXPECT_EQ(file.readString(), "hello");

    // An empty file still opens and gets a one-byte buffer holding the zero, so data is not null.
    // That sets it apart from a failed open.
    VelmarReadFile empty(path("empty.bin"), LocationAbsolute);
    ASSERT_FALSE(empty.isClosed);
    EXPECT_EQ(empty.size, 0);
    EXPECT_EQ(empty.capacity, 1);
    ASSERT_NE(empty.data, nullptr);
    EXPECT_EQ(empty.data[0], 0);

    // The directory case needs its own check in the code, because on Linux fopen can open a
    // directory for reading. The last case names a file that exists, so it is the location value
    // alone that makes it fail.
    struct Case { const char* name; std::string fileName; int location; } failures[] = {
        {"missing", "nothing.txt", LocationDocuments},
        {"directory", path("folder.d"), LocationAbsolute},
        {"unknown location", path("text.txt"), 3},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.name);
        VelmarReadFile f;
        EXPECT_FALSE(f.open(c.fileName, c.location));
        EXPECT_TRUE(f.isClosed);
        EXPECT_EQ(f.data, nullptr);
        EXPECT_EQ(f.cursor, nullptr);
        EXPECT_EQ(f.size, 0);
        EXPECT_EQ(f.fileName, "");
        EXPECT_EQ(readWholeFile(c.fileName, c.location).data, nullptr);
    }

    // A second open replaces the first buffer; a detached buffer outlives the file.
    unsigned char* detached = nullptr;
    {
        VelmarReadFile f(path("text.txt"), LocationAbsolute);
        ASSERT_TRUE(f.open(path("text.txt"), LocationAbsolute));
        // Detaching gives up ownership but leaves the pointer in data, which is why it can still
        // be copied afterwards. From here the caller has to free it with delete[].
        f.detachBuffer();
        detached = f.data;
    }
    EXPECT_STREQ(reinterpret_cast<char*>(detached), "hello");
    delete[] detached;

    DataBuffer whole = readWholeFile("text.txt", LocationDocuments);
    ASSERT_NE(whole.data, nullptr);
    EXPECT_EQ(whole.size, 5);
    // Unlike VelmarReadFile, this buffer has no extra zero, so the text must be built with its
    // length and not as a C string.
    EXPECT_EQ(whole.capacity, 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(whole.data), 5), "hello");
    delete[] whole.data;

    DataBuffer none = readWholeFile("empty.bin", LocationDocuments);
    // Null data is also what a failed read gives, so this result alone can't tell an empty file
    // from a missing one.
    EXPECT_EQ(none.data, nullptr);
    EXPECT_EQ(none.size, 0);
    EXPECT_EQ(none.capacity, 0);
}

TEST_F(FilesTest, WritingFiles)
{
    {
        VelmarWriteFile out(path("out.bin"), LocationAbsolute);
        ASSERT_FALSE(out.isClosed);
        EXPECT_EQ(out.fileName, path("out.bin"));
        out.writeBytes("ab", 2);
        // The terminating zero is written as well, which makes five bytes for "ab" and "cd"
        // together. writeByte then keeps just the low eight bits of its argument: 0x1234 becomes
        // 0x34.
        out.writeString("cd");
        out.writeByte(0x1234);
        out.writeFloat(1.5f);
        out.writeInt32(0x01020304);
        EXPECT_TRUE(out.close());
        EXPECT_TRUE(out.isClosed);
        out.writeBytes("ignored", 7); // closed: nothing happens
    }
    // The lengths are given because the text contains zeros. Numbers are stored low byte first:
    // 1.5f is 0x3FC00000 and becomes 00 00 C0 3F.
    const std::string expected = std::string("abcd\0\x34", 6) + std::string("\0\0\xc0\x3f", 4) + "\x04\x03\x02\x01";
    EXPECT_EQ(read("out.bin"), expected);

    documentsDirectory = dir + "/";
    {
        VelmarWriteFile inDocuments("doc.txt", LocationDocuments);
        inDocuments.writeBytes("doc", 3);
    } // closed by the destructor
    EXPECT_EQ(read("doc.txt"), "doc");

    VelmarWriteFile nowhere;
    // Opening creates the file but not the directories above it. After the failure the object is
    // as it was when constructed, with no name kept.
    EXPECT_FALSE(nowhere.open(path("no/such/dir/file")));
    EXPECT_TRUE(nowhere.isClosed);
    EXPECT_EQ(nowhere.fileName, "");
    EXPECT_TRUE(VelmarWriteFile("x", 7).isClosed);

    EXPECT_TRUE(writeWholeFile(path("whole.bin"), "12345", 5));
    EXPECT_EQ(read("whole.bin"), "12345");
    EXPECT_FALSE(writeWholeFile(path("no/such/file"), "1", 1));
}

TEST_F(FilesTest, AFailedWriteIsNotReportedAsSuccess)
{
    // Writes to this Linux device fail as if the disk were full, which gives a real write error
    // without filling anything.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    // A whole-block write fails at once and leaves nothing to flush, so the
    // close by itself would succeed.
    std::string block(1 << 20, 'x');
    EXPECT_FALSE(writeWholeFile("/dev/full", block.data(), static_cast<int>(block.size())));
    // Five bytes stay in the stream's buffer, so the write itself looks successful. The result
    // therefore has to take in both the writes and the close.
    EXPECT_FALSE(writeWholeFile("/dev/full", "small", 5)); // fails at the final flush
}

TEST_F(FilesTest, CopyingFiles)
{
    write("src.txt", "new");
    write("dst.txt", "a much longer old content");
    EXPECT_TRUE(copyFile(path("src.txt"), path("dst.txt")));
    EXPECT_EQ(read("dst.txt"), "new");
    write("empty.txt", "");
    // An empty source is a valid one. A copy that took the null data of an empty read for an error
    // would leave the old content here.
    EXPECT_TRUE(copyFile(path("empty.txt"), path("dst.txt")));
    EXPECT_EQ(read("dst.txt"), "");
    // The source is checked before the destination is created, so a failed copy leaves no empty
    // file behind.
    EXPECT_FALSE(copyFile(path("missing.txt"), path("dst2.txt")));
    EXPECT_FALSE(fileExistsAtPath(path("dst2.txt")));
    EXPECT_FALSE(copyFile(path("src.txt"), path("no/dir/dst.txt")));
}

TEST_F(FilesTest, ExistenceAndRemoval)
{
    write("doc.txt", "1");
    write("res.txt", "1");
    documentsDirectory = dir + "/";
    setResourceRoot(dir + "/");
    struct Case { std::string name; int location; bool exists; } cases[] = {
        {"doc.txt", LocationDocuments, true},
        {"nope.txt", LocationDocuments, false},
        {"res.txt", LocationResources, true},
        {path("res.txt"), LocationResources, false}, // the index holds bare names
        {path("doc.txt"), LocationAbsolute, true},
        {path("nope.txt"), LocationAbsolute, false},
        {path("doc.txt"), 3, false},
        {path("doc.txt"), -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " @" + std::to_string(c.location));
        EXPECT_EQ(fileExists(c.name, c.location), c.exists);
    }
    EXPECT_TRUE(fileExistsInDocuments("doc.txt"));
    EXPECT_TRUE(removeFile(path("doc.txt")));
    EXPECT_FALSE(fileExistsInDocuments("doc.txt"));
    EXPECT_FALSE(removeFile(path("doc.txt")));
}

TEST_F(FilesTest, ReadHandles)
{
    write("h.bin", "0123456789");
    documentsDirectory = dir + "/";
    // An unknown location gives no handle at all, while a failed open gives one that is closed.
    // Callers need to check for null first and then isOpen().
    EXPECT_EQ(openReadFileHandle("h.bin", 9), nullptr);

    auto missing = openReadFileHandle("absent.bin", LocationDocuments);
    ASSERT_NE(missing, nullptr); // a handle even when the open failed
    EXPECT_FALSE(missing->isOpen());
    char buffer[16] = {};
    EXPECT_EQ(missing->read(buffer, 4), 0);
    EXPECT_EQ(missing->tell(), 0);

    auto handle = openReadFileHandle("h.bin", LocationDocuments);
    ASSERT_TRUE(handle->isOpen());
    EXPECT_EQ(handle->size, 10);
    EXPECT_EQ(handle->read(buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "012");
    // The second argument is the origin, as for fseek: 1 counts from the current position, 3 + 2 =
    // 5, and 0 counts from the start.
    handle->seek(2, 1);
    EXPECT_EQ(handle->tell(), 5);
    EXPECT_EQ(handle->read(buffer, 16), 5); // only up to the end
    EXPECT_EQ(std::string(buffer, 5), "56789");
    handle->seek(1, 0);
    EXPECT_EQ(handle->read(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "12");
    handle->close();
    EXPECT_FALSE(handle->isOpen());
    EXPECT_EQ(handle->size, 0);
}

TEST_F(FilesTest, DocumentsDirectoryOnLinux)
{
    const char* savedXdg = std::getenv("XDG_DATA_HOME");
    // The values are copied at once because setenv may invalidate what getenv returned. Later the
    // old pointers serve just as a record of whether the variables were set.
    std::string xdg = savedXdg ? savedXdg : "";
    const char* savedHome = std::getenv("HOME");
    std::string home = savedHome ? savedHome : "";

    setenv("XDG_DATA_HOME", path("xdg").c_str(), 1);
    EXPECT_EQ(userDocumentsDirectory(), path("xdg/cindervale/"));
    struct stat status;
    EXPECT_EQ(stat(path("xdg/cindervale").c_str(), &status), 0);

    // A relative XDG_DATA_HOME is ignored and the path is built from HOME instead. The missing
    // directories on the way are created too.
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    setenv("HOME", path("home").c_str(), 1);
    EXPECT_EQ(userDocumentsDirectory(), path("home/.local/share/cindervale/"));
    EXPECT_TRUE(fileExistsAtPath(path("home/.local/share/cindervale")));

    EXPECT_EQ(userDocumentsDirectory(path("chosen/")), path("chosen/"));
    EXPECT_EQ(userDocumentsDirectory(path("chosen")), path("chosen/"));

    // A variable that was unset must be unset again, not set to an empty string. The checks above
    // are EXPECT and not ASSERT, so a failure can't skip this.
    if (savedXdg)
        setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    if (savedHome)
        setenv("HOME", home.c_str(), 1);
    else
        unsetenv("HOME");
}

TEST_F(FilesTest, DocumentNamesCannotLeaveTheDocumentsDirectory)
{
    makeDir("docs");
    write("secret.txt", "outside");
    write("docs/save.dat", "inside");
    makeDir("docs/sub");
    write("docs/sub/deep.dat", "deeper");
    documentsDirectory = path("docs/");

    // Any ".." component is refused, even in "sub/..", which would not leave the directory. The
    // last name is 13 bytes long with a zero after "save.dat": file functions would stop at the
    // zero and see a different name from the one checked.
    struct Case { std::string name; bool safe; } cases[] = {
        {"save.dat", true},
        {"sub/deep.dat", true},
        {"save..bak", true}, // dots inside a name are harmless
        {"..", false},
        {"../secret.txt", false},
        {"sub/../../secret.txt", false},
        {"sub/..", false},
        {path("secret.txt"), false},
        {std::string("save.dat\0../x", 13), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isSafeDocumentName(c.name), c.safe);
        // Starts with old text to show that a refusal clears the output instead of leaving a path
        // the caller might still use.
        std::string full = "stale";
        EXPECT_EQ(documentPath(c.name, full), c.safe);
        EXPECT_EQ(full, c.safe ? documentsDirectory + c.name : std::string());
    }

    // Every documents-location entry point refuses the escape.
    EXPECT_TRUE(fileExistsInDocuments("save.dat"));
    EXPECT_FALSE(fileExistsInDocuments("../secret.txt"));
    EXPECT_FALSE(fileExists("../secret.txt", LocationDocuments));
    EXPECT_TRUE(fileExists(path("secret.txt"), LocationAbsolute));
    EXPECT_EQ(readWholeFile("../secret.txt", LocationDocuments).data, nullptr);
    VelmarReadFile escaped("sub/../../secret.txt", LocationDocuments);
    EXPECT_TRUE(escaped.isClosed);
    auto handle = openReadFileHandle("../secret.txt", LocationDocuments);
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(handle->isOpen());
    VelmarWriteFile overwrite("../secret.txt", LocationDocuments);
    EXPECT_TRUE(overwrite.isClosed);
    // Writing to the refused file does nothing, and the check after it confirms that the outside
    // file was not even truncated.
    overwrite.writeBytes("x", 1);
    EXPECT_EQ(read("secret.txt"), "outside");

    DataBuffer inside = readWholeFile("sub/deep.dat", LocationDocuments);
    ASSERT_NE(inside.data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(inside.data), inside.size), "deeper");
    delete[] inside.data;
}

TEST_F(FilesTest, AtomicWritesReplaceWholeAndLeaveNothingBehind)
{
    write("target.bin", "old content");
    ASSERT_TRUE(writeFileAtomically(path("target.bin"), "new", 3, 0600));
    EXPECT_EQ(read("target.bin"), "new");
    struct stat status;
    ASSERT_EQ(stat(path("target.bin").c_str(), &status), 0);
    // The mode comes from the call, not from the file being replaced. The mask drops the file type
    // bits of st_mode.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_TRUE(writeFileAtomically(path("shared.txt"), "", 0, 0644));
    ASSERT_EQ(stat(path("shared.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
    EXPECT_EQ(status.st_size, 0);

    // A failure just before the rename keeps the old file and removes the temporary one.
    static std::string refused;
    // The hook gets the final path and can refuse the write by returning false. The lambda has no
    // capture, which is why the string it fills is static.
    atomicWriteHook = [](const std::string& target) {
        refused = target;
        return false;
    };
    EXPECT_FALSE(writeFileAtomically(path("target.bin"), "newer", 5, 0600));
    atomicWriteHook = nullptr;
    EXPECT_EQ(refused, path("target.bin"));
    EXPECT_EQ(read("target.bin"), "new");
    EXPECT_FALSE(writeFileAtomically(path("missing/target.bin"), "x", 1, 0600));
    // Null data is accepted by neither size check nor luck: four bytes can't come from nowhere,
    // whereas the empty write above, with size 0, succeeds.
    EXPECT_FALSE(writeFileAtomically(path("bad.bin"), nullptr, 4, 0600));

    auto names = listDirectory(dir, false);
    std::set<std::string> listed;
    for (const auto& entry : names)
        listed.insert(entry.first);
    EXPECT_EQ(listed, (std::set<std::string>{"shared.txt", "target.bin"}));
}

TEST_F(FilesTest, DamagedFilesAreMovedAsideWithoutReplacingAnything)
{
    // Names are "<path>.damaged-YYYYMMDDTHHMMSSZ", then "-2", "-3" while taken.
    const std::string stamped = path("data.vq") + ".damaged-";
    std::vector<std::string> moved;
    // Three rounds usually fall within one second, so the time stamps collide and the counter has
    // to keep the names apart. moveDamagedFileAside returns the full new path, or an empty string
    // if nothing was moved.
    for (const char* content : {"first", "second", "third"}) {
        write("data.vq", content);
        moved.push_back(moveDamagedFileAside(path("data.vq")));
        ASSERT_FALSE(moved.back().empty());
        EXPECT_FALSE(fileExistsAtPath(path("data.vq")));
        EXPECT_EQ(read(moved.back().substr(dir.size() + 1)), content);
    }
    for (const std::string& name : moved) {
        SCOPED_TRACE(name);
        ASSERT_EQ(name.compare(0, stamped.size(), stamped), 0);
        // The stamp has 16 characters: eight digits of date, "T" at index 8, six digits of time
        // and "Z" at index 15. The size is asserted first because substr may return fewer.
        const std::string stamp = name.substr(stamped.size(), 16);
        ASSERT_EQ(stamp.size(), 16u);
        for (size_t i = 0; i < 16; ++i) {
            if (i == 8)
                EXPECT_EQ(stamp[i], 'T');
            else if (i == 15)
                EXPECT_EQ(stamp[i], 'Z');
            else
                EXPECT_TRUE(stamp[i] >= '0' && stamp[i] <= '9') << stamp;
        }
    }
    // No move replaced an earlier one.
    EXPECT_EQ(read(moved[0].substr(dir.size() + 1)), "first");
    EXPECT_EQ(read(moved[1].substr(dir.size() + 1)), "second");
    // Within one second the names differ by their counter; a new second starts over.
    EXPECT_NE(moved[0], moved[1]);
    EXPECT_NE(moved[1], moved[2]);
    // The clock may tick between two moves, so the counter is checked just when both stamps are
    // equal.
    if (moved[0].substr(0, stamped.size() + 16) == moved[1].substr(0, stamped.size() + 16)) {
        EXPECT_EQ(moved[1], moved[0] + "-2");
    }

    // Nothing to move, or no room for the longer name: the file stays where it is.
    EXPECT_EQ(moveDamagedFileAside(path("missing")), "");
    // The suffix adds 25 characters (".damaged-" is 9, the stamp 16), and 240 + 25 = 265 exceeds
    // the 255 bytes Linux file systems commonly allow in a name.
    const std::string longName(240, 'k');
    write(longName, "kept");
    EXPECT_EQ(moveDamagedFileAside(path(longName)), "");
    EXPECT_EQ(read(longName), "kept");
}
