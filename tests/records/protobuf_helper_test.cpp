// ProtobufHelper's parse and write operations, the generic serializer
// helpers, and reading cloth slots by name.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <google/protobuf/util/message_differencer.h>

#include "records/role_types.h"
#include "engine/core/debug.h"
#include "records/cloth_slots.h"
#include "records/custom_color.pb.h"
#include "records/protobuf_helper.h"
#include "records/role_info.pb.h"
#include "tests/records/wire_bytes.h"

namespace {

using namespace records_test;
using records::ProtobufHelper;

// A role with text, an enum, a nested message and a map, so that the tests cover several kinds of
// field. The map has a single entry because protobuf does not promise an order for several, and
// the tests compare encoded bytes.
Tutorial::RoleInfoPB SampleRole() {
    Tutorial::RoleInfoPB role;
    role.set_roleid("1");
    role.set_modeltype(Tutorial::Female);
    role.set_hair("hair_01");
    role.set_upcloth("上衣_02");
    role.mutable_haircolor()->set_r(0.5f);
    (*role.mutable_faceparameter())["eye"] = 0.25f;
    return role;
}

// The array's length must equal CalculateSize, and the two ways of missing it throw different
// exceptions. On failure the array must be left as it was.
TEST(WriteToRoleInfoPB, TakesOnlyAnArrayOfExactlyTheRecordSize) {
    const Tutorial::RoleInfoPB role = SampleRole();
    const std::size_t size = records::CalculateSize(role);
    struct Case {
        const char* behaviour;
        // Added to the record's size to get the array's length. It is signed, so that minus the
        // size gives an empty array.
        std::ptrdiff_t extra;
        enum { Written, OutOfSpace, Refused } outcome;
    };
    const Case cases[] = {
        {"exact size is written", 0, Case::Written},
        {"one byte short is out of space", -1, Case::OutOfSpace},
        {"an empty array is out of space", -static_cast<std::ptrdiff_t>(size), Case::OutOfSpace},
        {"one byte over is refused: its zero tail would not read back", 1, Case::Refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // The sum is done in signed arithmetic because extra can be negative. The 0xEE filling
        // shows afterwards whether a refused write touched the array.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(size) + c.extra), 0xEE);
        switch (c.outcome) {
        case Case::Written:
            ProtobufHelper::WriteToRoleInfoPB(role, bytes);
            EXPECT_EQ(bytes, records::Encode(role));
            // Goes on to the next case, past the check for untouched filling, which a successful
            // write would fail.
            continue;
        case Case::OutOfSpace:
            EXPECT_THROW(ProtobufHelper::WriteToRoleInfoPB(role, bytes), records::OutOfSpaceError);
            break;
        case Case::Refused:
            EXPECT_THROW(ProtobufHelper::WriteToRoleInfoPB(role, bytes), std::invalid_argument);
            break;
        }
        // For the empty array this holds trivially; there the exception is the real check.
        EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xEE; }))
            << "nothing is written on failure";
    }
}

// Negative zero has to count as unset both in CalculateSize and in the write. If only one of them
// counted the field, an array of the calculated size would no longer fit the record. What remains
// is the role id: tag 0A, length 1 and the character "1".
TEST(WriteToRoleInfoPB, SizeAndBytesAgreeWhenAFloatIsNegativeZero) {
    Tutorial::RoleInfoPB role;
    role.set_roleid("1");
    role.set_eyebrowalpha(-0.0f);
    std::vector<std::uint8_t> bytes(records::CalculateSize(role));
    ProtobufHelper::WriteToRoleInfoPB(role, bytes);
    EXPECT_EQ(ToHex(bytes), "0A 01 31");
}

TEST(DeSerializeRoleInfoPB, ReadsWhatWasWrittenAndRefusesMalformedBytes) {
    const Tutorial::RoleInfoPB role = SampleRole();
    std::vector<std::uint8_t> bytes(records::CalculateSize(role));
    ProtobufHelper::WriteToRoleInfoPB(role, bytes);
    const Tutorial::RoleInfoPB back = ProtobufHelper::DeSerializeRoleInfoPB(bytes);
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(back, role));

    // Without its last byte the final field is incomplete, so parsing must throw rather than
    // return a partly filled role.
    bytes.pop_back();
    EXPECT_THROW(ProtobufHelper::DeSerializeRoleInfoPB(bytes), records::ParseError);
}

// The bytes hold three text fields, each as tag, length and characters. The two-byte tag FA 0C is
// 0x7A + (0x0C << 7) = 1658, which is 207 * 8 + 2: field 207, length-delimited. The malformed
// input announces five characters and supplies one.
TEST(DeSerializeEmojiInfoPB, ReadsAStickerPayload) {
    const auto sticker = ProtobufHelper::DeSerializeEmojiInfoPB(Hex("0A 02 65 31 12 03 32 2E 35 FA 0C 02 79 6A"));
    EXPECT_EQ(sticker.emojiid(), "e1");
    EXPECT_EQ(sticker.totaltime(), "2.5");
    EXPECT_EQ(sticker.orneye(), "yj");
    EXPECT_THROW(ProtobufHelper::DeSerializeEmojiInfoPB(Hex("12 05 32")), records::ParseError);
}

// Tag CA 0C is 1610 = 201 * 8 + 2, the Hair field. Its text C3 28 is not UTF-8, because C3 must be
// followed by a byte from 80 to BF. The log has to name the field, since the exception's type
// alone does not tell which text was bad.
TEST(DeSerializeRoleInfoPB, TextThatIsNotUtf8IsRefusedWithALoggedError) {
    std::vector<engine::LogRecord> log;
    const int listener = engine::Debug::AddThreadedListener([&](const engine::LogRecord& r) { log.push_back(r); });
    EXPECT_THROW(ProtobufHelper::DeSerializeRoleInfoPB(Hex("CA 0C 02 C3 28")), records::ParseError);
    // Removed before the ASSERT below, which can leave the test early; the listener refers to the
    // local log and must not outlive it.
    engine::Debug::RemoveThreadedListener(listener);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().type, engine::LogType::Error);
    EXPECT_NE(log.front().message.find("Tutorial.RoleInfoPB.Hair"), std::string::npos) << log.front().message;
}

// Gives each test an empty folder of its own. The process id and the test's name are part of the
// path, so tests running at the same time do not share files.
class RecordFiles : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("records-test-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same process id may have left behind.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // A file that cannot be opened reads as an empty vector, not as an error.
    static std::vector<std::uint8_t> ReadFile(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path folder_;
};

// The old content is longer than the new record, so a write that did not cut the file short would
// leave a tail of "x" and fail the comparison. The inner block closes the old stream first, so its
// text is on disk before Serialize runs.
TEST_F(RecordFiles, SerializeReplacesAnExistingFileWithTheEncoding) {
    const auto file = folder_ / "role.config";
    {
        std::ofstream old(file, std::ios::binary);
        old << std::string(500, 'x');
    }
    const Tutorial::RoleInfoPB role = SampleRole();
    ProtobufHelper::Serialize(file, role);
    EXPECT_EQ(ReadFile(file), ProtobufHelper::Serialize1(role));
    EXPECT_EQ(ProtobufHelper::Serialize1(role), records::Encode(role));
}

// Serialize does not create parent folders; it throws.
TEST_F(RecordFiles, SerializeIntoAMissingFolderFails) {
    EXPECT_THROW(ProtobufHelper::Serialize(folder_ / "missing" / "role.config", SampleRole()), std::runtime_error);
}

TEST(GenericDeSerialize, ReadsBytesAndStreamsFromTheirCurrentPosition) {
    Tutorial::CustomColor colour;
    colour.set_r(1.0f);
    colour.set_a(0.5f);
    const auto bytes = ProtobufHelper::Serialize1(colour);

    const auto fromBytes = ProtobufHelper::DeSerialize<Tutorial::CustomColor>(bytes);
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(fromBytes, colour));

    std::stringstream stream;
    stream << "HEAD";
    stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Moves past the four characters of "HEAD". A reader that went back to the start of the stream
    // would take them for record bytes.
    stream.seekg(4);
    const auto fromStream = ProtobufHelper::DeSerialize<Tutorial::CustomColor>(stream);
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(fromStream, colour));

    // Three bytes end inside the first float, which needs a tag and four more bytes.
    std::stringstream truncated(std::string(reinterpret_cast<const char*>(bytes.data()), 3));
    EXPECT_THROW(ProtobufHelper::DeSerialize<Tutorial::CustomColor>(truncated), records::ParseError);
}

// A slot's enum value doubles as the field number in the record, and its name as the field name. A
// new slot has to match on both and be a string field.
TEST(ClothSlotFields, EverySlotHasTheRecordFieldOfItsNumberAndName) {
    const auto* descriptor = Tutorial::RoleInfoPB::descriptor();
    for (avatar::ClothType slot : avatar::ClothSlots()) {
        const auto* field = descriptor->FindFieldByNumber(static_cast<int>(slot));
        ASSERT_NE(field, nullptr) << static_cast<int>(slot);
        EXPECT_EQ(field->name(), avatar::ClothTypeName(slot));
        EXPECT_EQ(field->type(), google::protobuf::FieldDescriptor::TYPE_STRING);
    }
}

// The walk follows the order of ClothSlots and also reports slots that were never set, as empty
// text: 202 at index 1 is one. The two hand ornaments and the hand are fields of the record but
// not slots, so their text must not turn up.
TEST(ClothSlotFields, WalkReadsEachSlotByNameAndNeverTheNonSlots) {
    Tutorial::RoleInfoPB role;
    role.set_hair("h");
    role.set_shoes("gaogenxie_01");
    role.set_upcloth("u");
    role.set_ornlefthand("not a slot");
    role.set_ornrighthand("not a slot");
    role.set_hand("not a slot");
    role.set_dress("");  // sent empty reads like never sent

    std::vector<std::pair<int, std::string>> walked;
    records::ForEachClothSlot(role, [&](avatar::ClothType slot, const std::string& cloth) {
        walked.emplace_back(static_cast<int>(slot), cloth);
    });
    ASSERT_EQ(walked.size(), 23u);
    for (std::size_t i = 0; i < walked.size(); ++i) {
        EXPECT_EQ(walked[i].first, static_cast<int>(avatar::ClothSlots()[i]));
        EXPECT_NE(walked[i].second, "not a slot");
    }
    EXPECT_EQ(walked.front(), (std::pair<int, std::string>{201, "h"}));
    EXPECT_EQ(walked[1], (std::pair<int, std::string>{202, ""}));
    EXPECT_EQ(walked[4], (std::pair<int, std::string>{205, "gaogenxie_01"}));
    EXPECT_EQ(walked.back(), (std::pair<int, std::string>{226, "u"}));
}

// A slot counts as carried when the message type has a field for it, whether or not it is set: 224
// was never set here and still has a value. For other numbers, 0 included, reading gives nothing,
// and writing returns false and leaves the message unchanged.
TEST(ClothSlotFields, SlotsWithoutAFieldOfTheirNameAreSkipped) {
    Tutorial::EmojiInfoPB sticker;
    sticker.set_orneye("glasses");
    struct Case {
        int slot;
        bool carried;
    };
    const Case cases[] = {{207, true}, {224, true}, {201, false}, {211, false}, {227, false}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(records::ReadClothSlot(sticker, c.slot).has_value(), c.carried);
        // Writing goes to a copy, so the sticker still holds "glasses" for the following cases and
        // the check after the loop.
        Tutorial::EmojiInfoPB copy = sticker;
        EXPECT_EQ(records::WriteClothSlot(copy, c.slot, "new"), c.carried);
        if (!c.carried) {
            EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(copy, sticker));
        }
    }
    EXPECT_EQ(records::ReadClothSlot(sticker, 207), "glasses");

    Tutorial::RoleInfoPB role;
    EXPECT_TRUE(records::WriteClothSlot(role, 225, "hat_03"));
    EXPECT_EQ(role.hat(), "hat_03");
    // The role does have a field for the right-hand ornament, yet the write to 212 is refused and
    // that field stays empty.
    EXPECT_FALSE(records::WriteClothSlot(role, 212, "x"));
    EXPECT_EQ(role.ornrighthand(), "");
}

}  // namespace
