/*
 * Checks the list of local files that BundleLoader keeps in memory and in LocalFileList.txt, along
 * with the BundleUtility helpers for hashing, walking and renaming. A list entry is a name, an MD5
 * digest and a size, separated by tabs, below one header line. readVersionText fills the list from
 * the file if there is one, otherwise from the packaged version.bytes and a walk of the folder;
 * AddFilePath then records single downloads. Expected digests in the list tests come from
 * GetMD5Hash itself, so the last tests pin the hashing to fixed values.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include "content/bundle_loader.h"
#include "content/bundle_utility.h"
#include "content_fixture.h"
#include "engine/core/application.h"
#include "engine/io/path.h"

namespace stage_test {
namespace {

using stage::BundleLoader;
using stage::BundleUtility;

std::string Gzip(const std::string& text) {
    z_stream zs{};
    // Adding 16 to MAX_WBITS (15) gives 31, which makes zlib write a gzip header and trailer in
    // place of its own.
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // compressBound allows for the smaller zlib wrapper; the extra 32 bytes cover the gzip one.
    // The output then fits in a single deflate call with Z_FINISH, and the string is cut to the
    // real length afterwards.
    std::string out(compressBound(static_cast<uLong>(text.size())) + 32, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = static_cast<uInt>(text.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

class LocalFileListTest : public ContentFixture {
protected:
    std::string Root() { return RootPath(ContentFixture::Root::Persistent); }
    // rel is appended directly, so it takes no leading slash. Parent folders are created first
    // because the tests write into nested ones.
    void Write(const std::string& rel, const std::string& text) {
        const std::string path = Root() + rel;
        engine::Directory::CreateDirectory(engine::Path::GetDirectoryName(path));
        engine::File::WriteAllText(path, text);
    }
    void WriteVersion(const std::string& bytes) {
        const std::string folder = engine::Application::dataPath() + "/Resources";
        engine::Directory::CreateDirectory(folder);
        engine::File::WriteAllText(folder + "/version.bytes", bytes);
    }
    // The placeholder keeps an absent list file distinct from an empty one.
    std::string List() { return engine::File::ReadAllText(Root() + "LocalFileList.txt").value_or("<none>"); }
    // The list is reached through the class and not through a loader, so a test can clear it to
    // imitate a new run.
    std::vector<std::string>& Names() { return BundleLoader::mStreamBundleList(); }
};

TEST_F(LocalFileListTest, WithoutListOrPackagedListTheWalkIsWritten) {
    // The files are written in another order than the walk returns them. Names are lower-cased in
    // the list, while the digest is taken from the real path with its capital B.
    Write("B/x.data", "xx");
    Write("a.data", "a");
    Write("B/sub/y.data", "yyy");
    BundleLoader loader;
    loader.readVersionText();
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.data", "b/x.data", "b/sub/y.data"}));
    // Depth first, own files before subfolders, after a header line.
    const std::string expected = "LocalFileList\n"
                                 "a.data\t" + BundleUtility::GetMD5Hash(Root() + "a.data") + "\t1\n" + "b/x.data\t" +
                                 BundleUtility::GetMD5Hash(Root() + "B/x.data") + "\t2\n" + "b/sub/y.data\t" +
                                 BundleUtility::GetMD5Hash(Root() + "B/sub/y.data") + "\t3\n";
    EXPECT_EQ(List(), expected);

    // Read again with the file present: its lines (header skipped), nothing written.
    loader.readVersionText();
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.data", "b/x.data", "b/sub/y.data"}));
    EXPECT_EQ(List(), expected);
}

TEST_F(LocalFileListTest, PackagedListDeletesTheFilesItNames) {
    struct Case {
        bool gzip;
        bool endsInNewline;  // the walked lines must not run on into the packaged list's last line
    } cases[] = {{false, true}, {true, true}, {false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "gzip " << c.gzip << ", newline " << c.endsInNewline);
        // Also removes the list file of the previous round, which would otherwise be read in place
        // of the packaged list.
        engine::Directory::Delete(Root());
        Write("old.data", "stale");
        Write("kept.data", "k");
        // "OLD.data" must match old.data despite its case. "short" has only two fields, so it
        // gives no name, yet its line is kept in the written file.
        const std::string version =
            std::string("header\nOLD.data\tABC\t5\nshort\tline\nBundleAssets\tDEF\t9") + (c.endsInNewline ? "\n" : "");
        WriteVersion(c.gzip ? Gzip(version) : version);
        // Drops the loaded resources, so this round reads its own version.bytes and not the
        // previous one.
        engine::Resources::UnloadAll();
        BundleLoader loader;
        loader.readVersionText();
        EXPECT_FALSE(engine::File::Exists(Root() + "old.data"));
        // Walked names first, then the packaged names (the manifest's kept as written).
        EXPECT_EQ(Names(), (std::vector<std::string>{"kept.data", "old.data", "BundleAssets"}));
        // The file has the opposite order to the names in memory: packaged text first, then the
        // walked lines, with a line break put between them if the packaged text lacks one.
        EXPECT_EQ(List(), std::string("header\nOLD.data\tABC\t5\nshort\tline\nBundleAssets\tDEF\t9\n") + "kept.data\t" +
                              BundleUtility::GetMD5Hash(Root() + "kept.data") + "\t1\n");
    }
}

TEST_F(LocalFileListTest, AddFilePathAppendsOnceAndIsAlreadyDownLoadAddsTheExtension) {
    Write("tex/a.png.data", "png");
    BundleLoader loader;
    loader.AddFilePath(Root() + "Tex/a.png");  // ".data" added, name lower-cased
    loader.AddFilePath(Root() + "tex/a.png.data");
    EXPECT_EQ(Names(), (std::vector<std::string>{"tex/a.png.data"}));
    // The file made by the first line gets the header. The capitalised path
    // cannot be hashed (empty digest); the second call of the same name
    // replaces that line instead of adding one.
    EXPECT_EQ(List(), "LocalFileList\ntex/a.png.data\t" + BundleUtility::GetMD5Hash(Root() + "tex/a.png.data") + "\t3\n");
    // Names are accepted relative or with the root in front, in either case, and with or without
    // the extension.
    EXPECT_TRUE(loader.IsAlreadyDownLoad("tex/a.png"));
    EXPECT_TRUE(loader.IsAlreadyDownLoad(Root() + "TEX/A.png.data"));
    EXPECT_FALSE(loader.IsAlreadyDownLoad("tex/b.png"));
}

TEST_F(LocalFileListTest, ADownloadAgainReplacesItsLine) {
    Write("fx/a.data", "first");
    Write("fx/b.data", "b");
    BundleLoader loader;
    loader.AddFilePath(Root() + "fx/a.data");
    loader.AddFilePath(Root() + "fx/b.data");
    // A later run that never read the list downloads a newer copy of a.
    Names().clear();
    Write("fx/a.data", "second copy");
    loader.AddFilePath(Root() + "fx/a.data");
    loader.AddFilePath(Root() + "fx/a.data");
    // The size of 11 is the length of "second copy", so a line left over from "first" would not
    // match.
    const std::string a = "fx/a.data\t" + BundleUtility::GetMD5Hash(Root() + "fx/a.data") + "\t11\n";
    const std::string b = "fx/b.data\t" + BundleUtility::GetMD5Hash(Root() + "fx/b.data") + "\t1\n";
    // The old line for a is removed and the new one goes to the end, which puts b first. The
    // repeated call adds nothing.
    EXPECT_EQ(List(), "LocalFileList\n" + b + a);
    // Every entry is read back, the first one too.
    loader.readVersionText();
    EXPECT_EQ(Names(), (std::vector<std::string>{"fx/b.data", "fx/a.data"}));
}

TEST(BundleUtilityTest, DigestForms) {
    // MD5 of UTF-16LE "a" (61 00) is 0x4144e195f46de78a3623da7364d04f11.
    EXPECT_EQ(BundleUtility::GetMD5("a"), "4144e195f46de78a3623da7364d04f11");
    // A byte below 16 is written with one digit, so the text is shorter than 32.
    bool sawShort = false;
    // A byte is below 16 once in sixteen times, so about two in three digests of 16 bytes contain
    // one; 64 inputs are ample to meet a short text.
    for (int i = 0; i < 64 && !sawShort; ++i) sawShort = BundleUtility::GetMD5("s" + std::to_string(i)).size() < 32;
    EXPECT_TRUE(sawShort);
    EXPECT_EQ(BundleUtility::GetMD5Hash("/no/such/file"), "");
}

class BundleUtilityFiles : public PlayerFixture {};

TEST_F(BundleUtilityFiles, HashWalkAndRenameRules) {
    const std::string root = (tempDir_ / "src").string();
    engine::Directory::CreateDirectory(root + "/sub");
    engine::File::WriteAllText(root + "/abc.txt", "abc");
    // GetMD5Hash hashes the raw file bytes and writes upper-case hex, while GetMD5 hashes UTF-16LE
    // text and writes lower case.
    EXPECT_EQ(BundleUtility::GetMD5Hash(root + "/abc.txt"), "900150983CD24FB0D6963F7D28E17F72");
    for (const char* f : {"/b.prefab", "/b.prefab.meta", "/c.CS", "/.DS_Store", "/sub/d.PNG"}) engine::File::WriteAllText(root + f, "x");
    auto all = BundleUtility::GetAllFilePath(root, "All");
    std::vector<std::string> names;
    for (auto& p : all) names.push_back(p.substr(root.size()));
    // Meta files, scripts and .DS_Store are left out whatever their case, as "/c.CS" shows.
    EXPECT_EQ(names, (std::vector<std::string>{"/abc.txt", "/b.prefab", "/sub/d.PNG"}));
    EXPECT_EQ(BundleUtility::GetAllFilePath(root, ".png").size(), 1u);

    EXPECT_TRUE(BundleUtility::isTargetExtension("a/x.Prefab.DATA", ".prefab.data"));
    // A name without a dot matches nothing, not even an empty extension.
    EXPECT_FALSE(BundleUtility::isTargetExtension("noext", ""));
    // Drops the target "t" and names ending in .cs or .js, and turns backslashes into slashes.
    // "z.jsx" stays because the whole extension is compared.
    EXPECT_EQ(BundleUtility::RemoveTargetAndScript({"a\\b.png", "t", "x.cs", "y.js", "z.jsx"}, "t"),
              (std::vector<std::string>{"a/b.png", "z.jsx"}));

    const std::string meta = root + "/m.meta";
    // Only the first of the two name lines is rewritten, with the new name lower-cased; the
    // second, which has no value, stays as it is.
    engine::File::WriteAllText(meta, "guid: 1\n  assetBundleName: OldName\n  assetBundleName: \n");
    BundleUtility::NamedMetaFile(meta, "New/Name");
    EXPECT_EQ(engine::File::ReadAllText(meta), "guid: 1\n  assetBundleName: new/name\n  assetBundleName: \n");
    EXPECT_FALSE(engine::File::Exists(meta + ".tmp"));
    engine::File::WriteAllText(meta, "no bundle line");
    BundleUtility::NamedMetaFile(meta, "x");
    EXPECT_EQ(engine::File::ReadAllText(meta), "no bundle line");  // untouched, no newline added
}

}  // namespace
}  // namespace stage_test
