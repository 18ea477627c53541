// The record-text conversion: binary to text and back, for hand-written
// ".config" files and inspected host payloads.

#include <gtest/gtest.h>

#include <string>

#include <google/protobuf/util/message_differencer.h>

#include "records/record_errors.h"
#include "records/record_types.h"
#include "records/role_info.pb.h"
#include "tests/records/wire_bytes.h"
#include "tools/record-text/record_text.h"

namespace {

using namespace records_test;

// The lookup gives a pointer that is dereferenced at once, so the name must be a registered record
// type.
const google::protobuf::Message& Type(const char* name) { return *records::FindRecordType(name); }

TEST(RecordText, BinaryToTextAndBackGivesTheSameBytes) {
    Tutorial::RoleInfoPB role;
    role.set_roleid("1");
    role.set_modeltype(Tutorial::Female);
    role.set_upcloth("上衣_02");
    role.mutable_eyebrowcolor();  // present and empty
    // 0.5 and the 0.25 below are exact binary fractions, so printing them as decimals cannot round
    // and upset the byte comparison.
    role.mutable_haircolor()->set_g(0.5f);
    (*role.mutable_faceparameter())["eye"] = 0.25f;
    const Bytes binary = record_text::ToBinary(role);

    const auto parsed = record_text::FromBinary(Type("RoleInfoPB"), binary);
    const std::string text = record_text::ToText(*parsed);
    // Protobuf's text printer escapes non-ASCII bytes as octal by default, so this fails if that
    // default is in force.
    EXPECT_NE(text.find("上衣_02"), std::string::npos) << "text stays readable:\n" << text;
    EXPECT_NE(text.find("ModelType: Female"), std::string::npos) << text;

    const auto back = record_text::FromText(Type("RoleInfoPB"), text);
    // Bytes are compared rather than fields, so the empty eyebrow colour must survive too: losing
    // its presence would drop C2 06 00.
    EXPECT_EQ(ToHex(record_text::ToBinary(*back)), ToHex(binary));
}

TEST(RecordText, HandWrittenTextFollowsTheWireRules) {
    struct Case {
        const char* behaviour;
        const char* type;
        const char* text;
        const char* binary;
    };
    // Text fields may come in any order, yet the EmojiInfoPB row must encode EmojiID first: 0A 01
    // 65 is field 1, one byte, "e", and 12 03 32 2E 35 is field 2, three bytes, "2.5".
    const Case cases[] = {
        {"empty text is the all-default record", "RoleInfoPB", "", ""},
        {"a -0 channel is not written", "CustomColor", "R: -0", ""},
        {"a nan channel is written", "CustomColor", "R: nan", "DD 3E 00 00 C0 7F"},
        {"fields are written in ascending order", "EmojiInfoPB", "Totaltime: \"2.5\" EmojiID: \"e\"",
         "0A 01 65 12 03 32 2E 35"},
        {"an empty frame is kept", "CustomKeyFrames", "KeyframeDatas {}", "2A 00"},
        {"an export kind by name", "CustomTimelinePB", "Type: Emoji", "C8 3E 03"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        const auto record = record_text::FromText(Type(c.type), c.text);
        EXPECT_EQ(ToHex(record_text::ToBinary(*record)), ToHex(Hex(c.binary)));
    }
}

TEST(RecordText, UnreadableInputIsRefusedWithItsPlace) {
    try {
        record_text::FromText(Type("RoleInfoPB"), "RoleID: \"1\"\nHairr: \"h\"\n");
        FAIL() << "an unknown field name was accepted";
    } catch (const records::ParseError& error) {
        EXPECT_NE(std::string(error.what()).find("line 2"), std::string::npos) << error.what();
    }
    EXPECT_THROW(record_text::FromText(Type("CustomColor"), "R: \"red\""), records::ParseError);
    // A float channel needs four bytes after its tag, and here only one follows.
    EXPECT_THROW(record_text::FromBinary(Type("CustomColor"), Hex("DD 3E 00")), records::ParseError);
}

}  // namespace
