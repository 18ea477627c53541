// The table cipher: round trips, plain files passing through, the layout of
// an enciphered file, and the two batch passes over the table folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/tables/table_encrypt.h"
#include "core/tables/table_file.h"
#include "engine/core/application.h"

namespace {

using stage::TableEncrypt;
namespace fs = std::filesystem;

std::vector<std::uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// A file that cannot be opened reads as an empty vector, because the stream iterator then equals
// the end iterator `{}` at once.
std::vector<std::uint8_t> ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const fs::path& p, std::string_view text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

class TableCipherTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's folder; the
        // removal that follows clears what an earlier process with the same id left.
        root = fs::temp_directory_path() / ("table_cipher_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "Resources" / "Tables");
        engine::Application::Configure((root / "p").string(), (root / "s").string(), root.string());
    }
    void TearDown() override {
        engine::Application::Reset();
        fs::remove_all(root);
    }
    fs::path Tables() const { return root / "Resources" / "Tables"; }
    fs::path root;
};

TEST_F(TableCipherTest, RoundTripsAndLayout) {
    const std::string texts[] = {"", "a", "id\tname\r\nint\tstring\r\n1\t名字\r\n", std::string(1000, 'x'),
                                 std::string("\0\xFF", 2)};
    for (const auto& text : texts) {
        // A fixed seed makes the filler, and so the whole file, the same on every run.
        engine::Random random(5);
        const auto file = TableEncrypt::Encipher(text, random);
        // The header has a fixed size whatever the text, so the empty text still gives a file of
        // 132 bytes.
        ASSERT_EQ(file.size(), TableEncrypt::kHeaderSize + text.size());
        EXPECT_TRUE(TableEncrypt::IsEnciphered(file));
        EXPECT_EQ(TableEncrypt::DecryptTableByBytes(file), text);
        // The text is enciphered from key byte 0, like the marker: the same
        // leading bytes give the same enciphered bytes.
        if (text.size() >= 32) {
            // Of the five texts only the 1000-byte one gets here: the table text is 31 bytes long,
            // its two Chinese characters taking three bytes each.
            auto marker = Bytes(TableEncrypt::Marker());
            TableEncrypt::XorEncrypt(marker, 32);
            EXPECT_TRUE(std::equal(marker.begin(), marker.end(), file.begin()));
        }
    }
    // A byte-order mark is not enciphered.
    engine::Random random(1);
    // The literal is split because `\xBF` followed directly by `ab` would be read as one long hex
    // escape. Five bytes go in and two are enciphered.
    EXPECT_EQ(TableEncrypt::Encipher("\xEF\xBB\xBF" "ab", random).size(), TableEncrypt::kHeaderSize + 2);
}

TEST_F(TableCipherTest, TwoEnciphermentsDifferOnlyInTheFiller) {
    const std::string text(300, 'q');
    engine::Random a(1), b(2);
    const auto first = TableEncrypt::Encipher(text, a), second = TableEncrypt::Encipher(text, b);
    ASSERT_EQ(first.size(), second.size());
    bool fillerDiffers = false;
    // Bytes 0 to 31 hold the marker, 32 to 131 the filler, and the text starts at 132. Only the
    // filler may depend on the random source.
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (i >= 32 && i < 132) {
            fillerDiffers |= first[i] != second[i];
            EXPECT_NE(first[i], 255) << i;
        } else {
            EXPECT_EQ(first[i], second[i]) << i;
        }
    }
    EXPECT_TRUE(fillerDiffers);
    // Filler that would be 255 under an injected source is drawn again.
    engine::Random all255;
    // The source alternates between its highest value and 0. The first draw for a filler byte
    // gives 255 and is refused, the second gives 0, so the 100 filler bytes all end as 0.
    all255.Inject([n = 0]() mutable { return (n++ % 2) ? 0u : 0xFFFFFFFFu; });
    const auto file = TableEncrypt::Encipher("x", all255);
    for (std::size_t i = 32; i < 132; ++i) EXPECT_EQ(file[i], 0) << i;
}

TEST_F(TableCipherTest, UnmarkedDataPassesThroughAsText) {
    // The 132-byte case has exactly the length of a header, which shows that length alone does not
    // make a file count as enciphered.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::string text;
    } cases[] = {
        {"100-byte plain text", Bytes(std::string(100, 'p')), std::string(100, 'p')},
        {"132 bytes with a wrong marker", Bytes(std::string(132, 'm')), std::string(132, 'm')},
        {"plain text with a byte-order mark", Bytes("\xEF\xBB\xBFid\tname"), "id\tname"},
        {"empty", {}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(TableEncrypt::IsEnciphered(c.bytes)) << c.what;
        EXPECT_EQ(TableEncrypt::DecryptTableByBytes(c.bytes), c.text) << c.what;
    }
    // The marker alone, 131 bytes long, is too short to be a file of ours.
    engine::Random random(3);
    auto cut = TableEncrypt::Encipher("", random);
    // Enciphering the empty text gives the shortest valid file; one byte less must already be
    // refused although its marker is intact.
    cut.pop_back();
    EXPECT_FALSE(TableEncrypt::IsEnciphered(cut));
}

TEST_F(TableCipherTest, PathFormsAndEncryptTables) {
    WriteFile(root / "in.txt", "\xEF\xBB\xBFid\tname\r\nint\tstring\r\n1\tA\r\n");
    TableEncrypt::EncryptTables((root / "in.txt").string(), (root / "out.txt").string());
    const auto out = ReadFile(root / "out.txt");
    EXPECT_TRUE(TableEncrypt::IsEnciphered(out));
    EXPECT_EQ(TableEncrypt::DecryptTableByPath((root / "out.txt").string()), "id\tname\r\nint\tstring\r\n1\tA\r\n");
    // A missing input writes nothing; other names and missing files read as "".
    TableEncrypt::EncryptTables((root / "none.txt").string(), (root / "none-out.txt").string());
    EXPECT_FALSE(fs::exists(root / "none-out.txt"));
    // The same valid bytes under another extension show that the name alone decides whether the
    // path form reads them.
    fs::copy_file(root / "out.txt", root / "out.bytes");
    EXPECT_EQ(TableEncrypt::DecryptTableByPath((root / "out.bytes").string()), "");
    EXPECT_EQ(TableEncrypt::DecryptTableByPath((root / "gone.txt").string()), "");
    // The deciphered text reads as a table.
    stage::TableFile<> table(TableEncrypt::DecryptTableByPath((root / "out.txt").string()));
    // The header and meta lines are not counted, which leaves the single data row.
    EXPECT_EQ(table.GetRowCount(), 1);
}

TEST_F(TableCipherTest, BatchPassesLeaveFilesOfTheOtherKindAlone) {
    const std::string plain = "id\tname\r\nint\tstring\r\n1\tA\r\n";
    const std::string other = "\xEF\xBB\xBFid\tname\r\nint\tstring\r\n2\tB\r\n";
    engine::Random random(9);
    // Enciphering drops the byte-order mark of `other`, so the later decrypt pass can only give
    // back the text from its fourth byte on.
    const auto enciphered = TableEncrypt::Encipher(other, random);
    WriteFile(Tables() / "plain.txt", plain);
    {
        // The inner block closes the stream, so the bytes are on disk before the batch pass reads
        // the folder.
        std::ofstream out(Tables() / "ciphered.txt", std::ios::binary);
        out.write(reinterpret_cast<const char*>(enciphered.data()), static_cast<std::streamsize>(enciphered.size()));
    }
    WriteFile(Tables() / "notes.md", plain);

    TableEncrypt::EncryptAllTables();
    EXPECT_TRUE(TableEncrypt::IsEnciphered(ReadFile(Tables() / "plain.txt")));
    EXPECT_EQ(ReadFile(Tables() / "ciphered.txt"), enciphered);  // already enciphered: untouched
    EXPECT_EQ(ReadFile(Tables() / "notes.md"), Bytes(plain));

    TableEncrypt::DecryptTableByPathFunc();
    EXPECT_EQ(ReadFile(Tables() / "plain.txt"), Bytes(plain));
    EXPECT_EQ(ReadFile(Tables() / "ciphered.txt"), Bytes(other.substr(3)));  // UTF-8 without byte-order mark
    // A second pass finds no marker in either table, so running it twice does no harm to text that
    // is already plain.
    TableEncrypt::DecryptTableByPathFunc();  // plain files stay as they are
    EXPECT_EQ(ReadFile(Tables() / "plain.txt"), Bytes(plain));

    fs::remove_all(Tables());
    EXPECT_THROW(TableEncrypt::EncryptAllTables(), std::runtime_error);
}

}  // namespace
