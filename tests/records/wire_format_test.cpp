// The record wire rules, byte for byte: every field's tag, field order,
// defaults, and how malformed or unusual input is read.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/util/message_differencer.h>

#include "records/record_codec.h"
#include "records/record_types.h"
#include "tests/records/wire_bytes.h"

namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using namespace records_test;

// One expected tag. Record and field are looked up by name at run time, and the tag is hex for the
// varint of field number times 8 plus wire type. BA 3E, for instance, is 0x3A + 0x3E * 128 = 7994
// = 999 * 8 + 2: field 999, length-prefixed.
struct TagCase {
    const char* record;
    const char* field;
    const char* tag;  // as the schema tables list them
};

// Every field of every record, in ascending number order per record.
const TagCase kTags[] = {
    {"RoleInfoPB", "RoleID", "0A"},
    {"RoleInfoPB", "ModelType", "10"},
    {"RoleInfoPB", "FaceParameter", "1A"},
    {"RoleInfoPB", "Model", "9A 03"},
    {"RoleInfoPB", "HairJson", "A2 03"},
    {"RoleInfoPB", "FaceJson", "AA 03"},
    {"RoleInfoPB", "EyeJson", "B2 03"},
    {"RoleInfoPB", "EyebrowJson", "BA 03"},
    {"RoleInfoPB", "MouthJson", "C2 03"},
    {"RoleInfoPB", "CosmeticsJson", "CA 03"},
    {"RoleInfoPB", "FaceOrnamentJson", "D2 03"},
    {"RoleInfoPB", "JacketJson", "DA 03"},
    {"RoleInfoPB", "SkirtJson", "E2 03"},
    {"RoleInfoPB", "DressJson", "EA 03"},
    {"RoleInfoPB", "HatJson", "F2 03"},
    {"RoleInfoPB", "NecklaceJson", "FA 03"},
    {"RoleInfoPB", "ChestOrnamentJson", "82 04"},
    {"RoleInfoPB", "BackOrnamentJson", "8A 04"},
    {"RoleInfoPB", "HandOrnamentJson", "92 04"},
    {"RoleInfoPB", "EBrowTexture", "AA 06"},
    {"RoleInfoPB", "FaceLineTexture", "B2 06"},
    {"RoleInfoPB", "EyebrowAlpha", "BD 06"},
    {"RoleInfoPB", "EyebrowColor", "C2 06"},
    {"RoleInfoPB", "FacelinerAlpha", "CD 06"},
    {"RoleInfoPB", "FacelinerColor", "D2 06"},
    {"RoleInfoPB", "EyelineAlpha", "DD 06"},
    {"RoleInfoPB", "EyelinerColor", "E2 06"},
    {"RoleInfoPB", "EyelinerTexture", "EA 06"},
    {"RoleInfoPB", "EyeMakeupeAlpha", "F5 06"},
    {"RoleInfoPB", "EyeMakeupeColor", "FA 06"},
    {"RoleInfoPB", "EyeMakeupeTexture", "82 07"},
    {"RoleInfoPB", "EyeLidTexture", "8A 07"},
    {"RoleInfoPB", "EyeLidBumpTexture", "92 07"},
    {"RoleInfoPB", "EyeLashesTexture", "9A 07"},
    {"RoleInfoPB", "PupilSize", "A5 07"},
    {"RoleInfoPB", "CorneaSize", "AD 07"},
    {"RoleInfoPB", "WhitesLight", "B5 07"},
    {"RoleInfoPB", "PupileColor", "BA 07"},
    {"RoleInfoPB", "PupilTexture", "C2 07"},
    {"RoleInfoPB", "PupilMaskTexture", "CA 07"},
    {"RoleInfoPB", "BlushAlpha", "D5 07"},
    {"RoleInfoPB", "BlushColor", "DA 07"},
    {"RoleInfoPB", "BlushTexture", "E2 07"},
    {"RoleInfoPB", "LipGlossAlpha", "ED 07"},
    {"RoleInfoPB", "LipGlossColor", "F2 07"},
    {"RoleInfoPB", "LipGlossTexture", "FA 07"},
    {"RoleInfoPB", "LipGlossWettability", "85 08"},
    {"RoleInfoPB", "LipGlossLacque", "8D 08"},
    {"RoleInfoPB", "FlashPointSize", "95 08"},
    {"RoleInfoPB", "FlashPointLight", "9D 08"},
    {"RoleInfoPB", "FlashPointDensity", "A5 08"},
    {"RoleInfoPB", "IsFlashPoint", "A8 08"},
    {"RoleInfoPB", "SkinTexture", "B2 08"},
    {"RoleInfoPB", "SkinBodyTexture", "BA 08"},
    {"RoleInfoPB", "SkinLight", "C5 08"},
    {"RoleInfoPB", "PermStrength", "CD 08"},
    {"RoleInfoPB", "PermFrequency", "D5 08"},
    {"RoleInfoPB", "DyeStrength", "DD 08"},
    {"RoleInfoPB", "DyeColor", "E2 08"},
    {"RoleInfoPB", "DyeRegionTexture", "EA 08"},
    {"RoleInfoPB", "FadeOffset", "F5 08"},
    {"RoleInfoPB", "FadeColor", "FA 08"},
    {"RoleInfoPB", "HairColor", "82 09"},
    {"RoleInfoPB", "LYRegion", "8D 09"},
    {"RoleInfoPB", "IsOriEyeMekeupColor", "90 09"},
    {"RoleInfoPB", "FaceLineX", "9D 09"},
    {"RoleInfoPB", "FaceLineY", "A5 09"},
    {"RoleInfoPB", "FaceLineR", "AD 09"},
    {"RoleInfoPB", "FaceLineS", "B5 09"},
    {"RoleInfoPB", "Hair", "CA 0C"},
    {"RoleInfoPB", "Dress", "D2 0C"},
    {"RoleInfoPB", "DownCloth", "DA 0C"},
    {"RoleInfoPB", "Socks", "E2 0C"},
    {"RoleInfoPB", "Shoes", "EA 0C"},
    {"RoleInfoPB", "Suit", "F2 0C"},
    {"RoleInfoPB", "OrnEye", "FA 0C"},
    {"RoleInfoPB", "OrnMouth", "82 0D"},
    {"RoleInfoPB", "OrnEar", "8A 0D"},
    {"RoleInfoPB", "OrnWaist", "92 0D"},
    {"RoleInfoPB", "OrnLeftHand", "9A 0D"},
    {"RoleInfoPB", "OrnRightHand", "A2 0D"},
    {"RoleInfoPB", "Hand", "AA 0D"},
    {"RoleInfoPB", "OrnShoulder", "B2 0D"},
    {"RoleInfoPB", "OrnBack", "BA 0D"},
    {"RoleInfoPB", "LeftShouWan", "C2 0D"},
    {"RoleInfoPB", "RightShouWan", "CA 0D"},
    {"RoleInfoPB", "ShouWan", "D2 0D"},
    {"RoleInfoPB", "OrnHead", "DA 0D"},
    {"RoleInfoPB", "OrnBoZi", "E2 0D"},
    {"RoleInfoPB", "OrnMianJu", "EA 0D"},
    {"RoleInfoPB", "Gloves", "F2 0D"},
    {"RoleInfoPB", "LeftShouXin", "FA 0D"},
    {"RoleInfoPB", "RightShouXin", "82 0E"},
    {"RoleInfoPB", "Hat", "8A 0E"},
    {"RoleInfoPB", "UpCloth", "92 0E"},
    {"RoleInfoPB", "SkinColor", "9A 0E"},
    {"RoleInfoPB", "BumpScale", "A5 0E"},
    {"RoleInfoPB", "EyeMakeuArea", "AA 0E"},
    {"RoleInfoPB", "FaceCustemJson", "B2 0E"},
    {"RoleInfoPB", "BodyCustemJson", "BA 0E"},
    {"RoleInfoPB", "PupilAlpha", "C5 0E"},
    {"RoleInfoPB", "HeelHeight", "CD 0E"},
    {"RoleInfoPB", "HeelHeightBS", "D5 0E"},
    {"RoleInfoPB", "HideParts", "DA 0E"},
    {"RoleInfoPB", "LeftEar", "E2 0E"},
    {"RoleInfoPB", "RightEar", "EA 0E"},
    {"RoleInfoPB", "Version", "BA 3E"},
    {"CustomColor", "R", "DD 3E"},
    {"CustomColor", "G", "E5 3E"},
    {"CustomColor", "B", "ED 3E"},
    {"CustomColor", "A", "F5 3E"},
    {"EmojiInfoPB", "EmojiID", "0A"},
    {"EmojiInfoPB", "Totaltime", "12"},
    {"EmojiInfoPB", "OrnEye", "FA 0C"},
    {"EmojiInfoPB", "OrnMouth", "82 0D"},
    {"EmojiInfoPB", "OrnMianJu", "EA 0D"},
    {"EmojiInfoPB", "LeftShouXin", "FA 0D"},
    {"EmojiInfoPB", "RightShouXin", "82 0E"},
    {"CustomKeyFrames", "RoleID", "1A"},
    {"CustomKeyFrames", "AnimationName", "22"},
    {"CustomKeyFrames", "KeyframeDatas", "2A"},
    {"KeyFrameData", "Key", "08"},
    {"KeyFrameData", "BSValue", "12"},
    {"Vec3", "X", "CD 3E"},
    {"Vec3", "Y", "D5 3E"},
    {"Vec3", "Z", "DD 3E"},
    {"CinemachineInfoPB", "Pos", "0A"},
    {"CinemachineInfoPB", "Rotation", "12"},
    {"CinemachineInfoPB", "Fov", "1D"},
    {"CinemachineInfoPB", "IsLookAt", "20"},
    {"CinemachineInfoPB", "Style", "28"},
    {"CinemachineInfoPB", "BlendTime", "35"},
    {"CinemachineInfoPB", "IsOffsetMod", "38"},
    {"CustomScenePB", "TopColor", "CA 3E"},
    {"CustomScenePB", "MidColor", "D2 3E"},
    {"CustomScenePB", "BotColor", "DA 3E"},
    {"CustomScenePB", "Middle", "E5 3E"},
    {"CustomTimelinePB", "Type", "C8 3E"},
    {"CustomTimelinePB", "Anim", "D2 3E"},
    {"CustomTimelinePB", "Audio", "DA 3E"},
    {"CustomTimelinePB", "Bak", "E2 3E"},
    {"CustomTimelinePB", "Effect", "EA 3E"},
};

// Makes an empty record the caller owns, leaving the registered prototype untouched. An unknown
// name gives null, which a caller can assert on before using the record.
std::unique_ptr<Message> NewRecord(const std::string& type) {
    const Message* prototype = records::FindRecordType(type);
    if (prototype == nullptr) return nullptr;
    return std::unique_ptr<Message>(prototype->New());
}

// Gives `field` a non-default value and returns that value's expected
// encoding (without the tag), built independently of the runtime.
Bytes SetNonDefault(Message& record, const FieldDescriptor* field) {
    const auto* reflection = record.GetReflection();
    // Maps have to be tested for first: protobuf also reports a map field as repeated, and its
    // entries are messages, so the frame branch below would take it and look for a Key field.
    if (field->is_map()) {  // the only map: text to float
        Message* entry = reflection->AddMessage(&record, field);
        entry->GetReflection()->SetString(entry, entry->GetDescriptor()->FindFieldByNumber(1), "k");
        entry->GetReflection()->SetFloat(entry, entry->GetDescriptor()->FindFieldByNumber(2), 1.5f);
        // 0A 01 6B is the entry's key, field 1 with the one byte "k", and 15 is the tag of field 2
        // as a four-byte float. With the float the body is 8 bytes, so the returned value starts
        // with 08.
        Bytes body = Hex("0A 01 6B 15");
        Append(body, Float(1.5f));
        return LengthPrefixed(body);
    }
    // Repeated floats are expected packed: one length for the whole list and no tag per item. The
    // two items here give 08, 00 00 80 3F, 00 00 00 40.
    if (field->is_repeated() && field->cpp_type() == FieldDescriptor::CPPTYPE_FLOAT) {
        reflection->AddFloat(&record, field, 1.0f);
        reflection->AddFloat(&record, field, 2.0f);
        Bytes body = Float(1.0f);
        Append(body, Float(2.0f));
        return LengthPrefixed(body);
    }
    if (field->is_repeated()) {  // the only repeated message: frames with a key
        Message* frame = reflection->AddMessage(&record, field);
        frame->GetReflection()->SetInt32(frame, frame->GetDescriptor()->FindFieldByName("Key"), 1);
        // 08 01 is the key inside the frame, field 1 as a varint of 1; the prefix makes it 02 08
        // 01.
        return LengthPrefixed(Hex("08 01"));
    }
    switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_STRING: {
        // Chinese text goes through as its UTF-8 bytes.
        const std::string value = std::string(field->name()) + "·衣";
        // The value contains the field's own name, so text written under a neighbouring field's
        // tag would not match.
        reflection->SetString(&record, field, value);
        return Text(value);
    }
    case FieldDescriptor::CPPTYPE_FLOAT:
        // Adding the field number gives the float fields of one record different values, so two
        // swapped fields show up. Field 103 gets 103.25, and a quarter is exact in binary at these
        // sizes.
        reflection->SetFloat(&record, field, static_cast<float>(field->number()) + 0.25f);
        return Float(static_cast<float>(field->number()) + 0.25f);
    case FieldDescriptor::CPPTYPE_BOOL:
        reflection->SetBool(&record, field, true);
        return Hex("01");
    case FieldDescriptor::CPPTYPE_ENUM: {
        // The last declared enum value serves as the non-default one. It has to be nonzero,
        // because a zero enum would not be written while its tag is still expected.
        const auto* last = field->enum_type()->value(field->enum_type()->value_count() - 1);
        reflection->SetEnumValue(&record, field, last->number());
        return Varint(static_cast<std::uint64_t>(last->number()));
    }
    case FieldDescriptor::CPPTYPE_INT32:
        reflection->SetInt32(&record, field, 300);
        // 300 needs two varint bytes, which exercises the continuation bit: the low seven bits
        // 0x2C become AC, and the remaining 2 follows as 02.
        return Hex("AC 02");
    case FieldDescriptor::CPPTYPE_INT64:
        reflection->SetInt64(&record, field, 300);
        return Hex("AC 02");
    case FieldDescriptor::CPPTYPE_MESSAGE: {
        // A colour or vector whose first channel is 1.
        Message* inner = reflection->MutableMessage(&record, field);
        // field(0) is the first field in declaration order and must be a float, since SetFloat is
        // fatal on a field of another type.
        const FieldDescriptor* first = inner->GetDescriptor()->field(0);
        inner->GetReflection()->SetFloat(inner, first, 1.0f);
        // The tag is built from the descriptor, with 5 as the wire type of a four-byte value. For
        // R, field 1003, that is 1003 * 8 + 5 = 8029, or DD 3E, so the colour becomes 06 DD 3E 00
        // 00 80 3F.
        Bytes body = Varint((static_cast<std::uint64_t>(first->number()) << 3) | 5);
        Append(body, Float(1.0f));
        return LengthPrefixed(body);
    }
    default:
        // A field of a kind not handled above fails by name here, so a new type in the schema
        // needs its own case.
        ADD_FAILURE() << "no test value for " << field->full_name();
        return {};
    }
}

// Sets one field per new record, so the encoded bytes are exactly that field's tag and value and a
// wrong tag cannot hide among others. SetNonDefault both fills the record and returns the expected
// value, so the two cannot drift apart.
TEST(RecordWire, EveryFieldWritesItsListedTag) {
    for (const auto& c : kTags) {
        SCOPED_TRACE(std::string(c.record) + "." + c.field);
        auto record = NewRecord(c.record);
        ASSERT_NE(record, nullptr);
        const FieldDescriptor* field = record->GetDescriptor()->FindFieldByName(c.field);
        ASSERT_NE(field, nullptr);
        Bytes expected = Hex(c.tag);
        Append(expected, SetNonDefault(*record, field));
        EXPECT_EQ(ToHex(records::Encode(*record)), ToHex(expected));
        EXPECT_EQ(records::CalculateSize(*record), expected.size());
    }
}

TEST(RecordWire, RecordWithEveryFieldSetWritesThemInAscendingOrderAndReadsBack) {
    std::map<std::string, std::pair<std::unique_ptr<Message>, Bytes>> full;
    for (const auto& c : kTags) {
        // The first row of a type creates the entry with a null record and no bytes, which the
        // next line fills; later rows add to the same pair.
        auto& [record, expected] = full[c.record];
        if (!record) record = NewRecord(c.record);
        const FieldDescriptor* field = record->GetDescriptor()->FindFieldByName(c.field);
        ASSERT_NE(field, nullptr) << c.record << "." << c.field;
        // Expected bytes grow in table order, so they match an ascending encoder only while the
        // table is sorted by field number within a record. A new row has to go at its ascending
        // place.
        Append(expected, Hex(c.tag));
        Append(expected, SetNonDefault(*record, field));
    }
    // Every registered record type needs at least one row; the count falls short if a new type has
    // none.
    EXPECT_EQ(full.size(), records::RecordTypeNames().size());
    for (const auto& [type, entry] : full) {
        SCOPED_TRACE(type);
        const auto& [record, expected] = entry;
        // The table above lists every field the schema has.
        std::size_t listed = 0;
        // type is a std::string, so this compares characters, and a match adds 1. Checking the sum
        // against the schema makes a field added there without a row fail here.
        for (const auto& c : kTags) listed += type == c.record;
        EXPECT_EQ(listed, static_cast<std::size_t>(record->GetDescriptor()->field_count()));

        const Bytes encoded = records::Encode(*record);
        EXPECT_EQ(ToHex(encoded), ToHex(expected));
        auto back = NewRecord(type);
        // Merging into an empty record is a plain read, so the comparison below covers the reading
        // side, down to which sub-messages are present.
        records::MergeFrom(*back, encoded);
        EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(*back, *record));
    }
    // Pins the size of the largest record as a plain number, since the count above compares the
    // table with the schema and would still pass if a field vanished from both.
    EXPECT_EQ(full["RoleInfoPB"].first->GetDescriptor()->field_count(), 107);
}

// A record at its defaults has nothing to write, so zero bytes stand for a valid record, and
// reading them must succeed rather than count as truncated input.
TEST(RecordWire, AllDefaultRecordsEncodeToZeroBytesAndParseBack) {
    for (std::string_view type : records::RecordTypeNames()) {
        SCOPED_TRACE(std::string(type));
        auto record = NewRecord(std::string(type));
        EXPECT_TRUE(records::Encode(*record).empty());
        auto parsed = NewRecord(std::string(type));
        records::MergeFrom(*parsed, Bytes{});
        EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(*parsed, *record));
    }
}

// One input and what becomes of it. input and rewritten are hex in which spacing is free.
// rewritten is compared only when parses is true, so it has no effect in a refused row.
struct EdgeCase {
    const char* behaviour;
    const char* record;
    const char* input;
    bool parses;
    const char* rewritten;  // the parsed record written again
};

// Some rows worked through. C2 06 is EyebrowColor, field 104: sent with six bytes for R, then six
// for G, it merges into one colour of 0C, twelve bytes, whereas R sent again as 0 clears R and
// leaves C2 06 00. A value of -1 is sign-extended to 64 bits, which takes ten groups of seven,
// hence nine FF and 01. The map entry 1A 03 0A 01 6B has a key and no value; it is written with
// the value 0 and grows from 3 to 8 bytes. A 00 byte reads as a tag of field 0, so zero padding is
// refused.
const EdgeCase kEdgeCases[] = {
    // Colours.
    {"four zero channels are zero bytes", "CustomColor", "", true, ""},
    {"channels numbered from 1 are skipped", "CustomColor",
     "0D 0000803F 15 0000803F 1D 0000803F 25 0000803F", true, ""},
    {"red alone is six bytes", "CustomColor", "DD 3E 00 00 80 3F", true, "DD 3E 00 00 80 3F"},
    {"a -0.0 channel is not written", "CustomColor", "DD 3E 00 00 00 80", true, ""},
    {"a NaN channel is written", "CustomColor", "DD 3E 00 00 C0 7F", true, "DD 3E 00 00 C0 7F"},
    {"a channel read twice keeps the later value", "CustomColor", "DD 3E 0000803F DD 3E 0000003F", true,
     "DD 3E 0000003F"},
    {"a channel sent as a varint is skipped", "CustomColor", "D8 3E 05", true, ""},
    // Key frames.
    {"key 0 without weights is zero bytes", "KeyFrameData", "", true, ""},
    {"unpacked weights read as the packed list", "KeyFrameData", "08 01 15 0000803F 15 00000040", true,
     "08 01 12 08 0000803F 00000040"},
    {"packed and unpacked runs append in the order read", "KeyFrameData",
     "12 04 0000803F 15 00000040 12 04 00004040", true, "12 0C 0000803F 00000040 00004040"},
    {"a -0.0 weight stays in the list as it is", "KeyFrameData", "12 04 00000080", true, "12 04 00000080"},
    {"a negative key takes ten bytes", "KeyFrameData", "08 FF FF FF FF FF FF FF FF FF 01", true,
     "08 FF FF FF FF FF FF FF FF FF 01"},
    {"a truncated varint is refused", "KeyFrameData", "08 80", false, ""},
    {"a packed run past the end is refused", "KeyFrameData", "12 08 0000803F", false, ""},
    {"an empty frame is still written", "CustomKeyFrames", "2A 00", true, "2A 00"},
    {"frames keep their order", "CustomKeyFrames", "2A 02 08 02 2A 02 08 01", true, "2A 02 08 02 2A 02 08 01"},
    // Stickers.
    {"an empty Totaltime writes no field", "EmojiInfoPB", "12 00", true, ""},
    {"Totaltime sent as a varint is skipped", "EmojiInfoPB", "10 05", true, ""},
    {"fields are written back in ascending order", "EmojiInfoPB", "12 01 32 0A 01 41", true, "0A 01 41 12 01 32"},
    {"unknown fields are dropped", "EmojiInfoPB", "18 07 0A 01 41 E2 12 01 78", true, "0A 01 41"},
    {"a length past the end is refused", "EmojiInfoPB", "0A 05 41", false, ""},
    // Appearance.
    {"an out-of-range ModelType survives", "RoleInfoPB", "10 2A", true, "10 2A"},
    {"a negative ModelType survives in ten bytes", "RoleInfoPB", "10 FF FF FF FF FF FF FF FF FF 01", true,
     "10 FF FF FF FF FF FF FF FF FF 01"},
    {"fields 211 to 213 survive", "RoleInfoPB", "9A 0D 01 61 A2 0D 01 62 AA 0D 01 63", true,
     "9A 0D 01 61 A2 0D 01 62 AA 0D 01 63"},
    {"a present empty colour is written as tag and zero length", "RoleInfoPB", "C2 06 00", true, "C2 06 00"},
    {"a colour sent twice merges per channel", "RoleInfoPB",
     "C2 06 06 DD 3E 0000803F C2 06 06 E5 3E 0000003F", true, "C2 06 0C DD 3E 0000803F E5 3E 0000003F"},
    {"a channel sent again as 0 is overwritten", "RoleInfoPB", "C2 06 06 DD 3E 0000803F C2 06 06 DD 3E 00000000",
     true, "C2 06 00"},
    {"a colour sent as a varint is skipped", "RoleInfoPB", "C0 06 01", true, ""},
    {"a -0.0 float field is not written", "RoleInfoPB", "BD 06 00000080", true, ""},
    {"a -0.0 channel inside a colour field is not written", "RoleInfoPB", "C2 06 06 DD 3E 00000080", true,
     "C2 06 00"},
    {"a -0.0 map value is written as 0", "RoleInfoPB", "1A 08 0A 01 6B 15 00000080", true,
     "1A 08 0A 01 6B 15 00000000"},
    {"an empty Version writes nothing", "RoleInfoPB", "BA 3E 00", true, ""},
    {"a duplicate map key keeps the later value", "RoleInfoPB",
     "1A 08 0A 01 6B 15 0000803F 1A 08 0A 01 6B 15 00000040", true, "1A 08 0A 01 6B 15 00000040"},
    {"map entries are written in key order", "RoleInfoPB", "1A 08 0A 01 62 15 0000803F 1A 08 0A 01 61 15 00000040",
     true, "1A 08 0A 01 61 15 00000040 1A 08 0A 01 62 15 0000803F"},
    {"a map entry is written with both key and value", "RoleInfoPB", "1A 03 0A 01 6B", true,
     "1A 08 0A 01 6B 15 00000000"},
    {"a length past the end inside a colour is refused", "RoleInfoPB", "C2 06 06 DD 3E 00 00", false, ""},
    {"text that is not UTF-8 is refused", "RoleInfoPB", "0A 01 FF", false, ""},
    {"a tag of field 0 is refused", "RoleInfoPB", "00", false, ""},
    {"zero padding after a record is refused", "RoleInfoPB", "0A 01 41 00 00", false, ""},
    {"wire type 7 is refused", "RoleInfoPB", "0F", false, ""},
    {"a stray end-group tag is refused", "RoleInfoPB", "0C", false, ""},
    {"an eleven-byte varint is refused", "RoleInfoPB", "10 FF FF FF FF FF FF FF FF FF FF 01", false, ""},
    // Camera, backdrop and timeline.
    {"a zero vector is zero bytes", "Vec3", "", true, ""},
    {"a present zero position is two bytes", "CinemachineInfoPB", "0A 00", true, "0A 00"},
    {"style -1 takes ten bytes", "CinemachineInfoPB", "28 FF FF FF FF FF FF FF FF FF 01", true,
     "28 FF FF FF FF FF FF FF FF FF 01"},
    {"a vector sent twice merges per component", "CinemachineInfoPB",
     "0A 06 CD 3E 0000803F 0A 06 D5 3E 00000040", true, "0A 0C CD 3E 0000803F D5 3E 00000040"},
    {"export type None writes nothing", "CustomTimelinePB", "C8 3E 00", true, ""},
    {"an out-of-range export type survives", "CustomTimelinePB", "C8 3E 09", true, "C8 3E 09"},
};

// Writing the record again shows what the reader kept. 18 07 and E2 12 01 78, fields 3 and 300 of
// a sticker, are gone afterwards, and a known field with the wrong wire type, such as D8 3E 05 for
// a float channel, is dropped in the same way rather than refused.
TEST(RecordWire, EdgeCasesReadAndWriteAsTheRulesSay) {
    for (const auto& c : kEdgeCases) {
        SCOPED_TRACE(c.behaviour);
        auto record = NewRecord(c.record);
        ASSERT_NE(record, nullptr);
        // Refused rows end here, since there is no parsed record to write again.
        if (!c.parses) {
            EXPECT_THROW(records::MergeFrom(*record, Hex(c.input)), records::ParseError);
            continue;
        }
        try {
            records::MergeFrom(*record, Hex(c.input));
        } catch (const records::ParseError& error) {
            ADD_FAILURE() << error.what();
            // ADD_FAILURE does not leave the loop body, so without this the failed row would be
            // encoded too and could be reported a second time. The remaining rows still run.
            continue;
        }
        EXPECT_EQ(ToHex(records::Encode(*record)), ToHex(Hex(c.rewritten)));
    }
}

// The second input sets RoleID to "B", then starts ModelType with 10 80, whose continuation bit
// promises a byte that does not come. The whole input must be dropped: a reader that filled the
// record as it went would leave 0A 01 42 behind.
TEST(RecordWire, RefusedInputLeavesTheRecordAsItWas) {
    auto record = NewRecord("RoleInfoPB");
    records::MergeFrom(*record, Hex("0A 01 41"));
    // A valid field followed by a truncated one.
    EXPECT_THROW(records::MergeFrom(*record, Hex("0A 01 42 10 80")), records::ParseError);
    EXPECT_EQ(ToHex(records::Encode(*record)), "0A 01 41");
}

// -0.0 compares equal to 0.0 but has its sign bit set, and protobuf goes by the bits when it
// decides whether to write a float. The record codec leaves such a channel out, and it has to do
// so in the size as well, or the two would disagree.
TEST(RecordWire, NegativeZeroIsLeftOutOfSizeAndBytesAlike) {
    auto record = NewRecord("CustomColor");
    const auto* descriptor = record->GetDescriptor();
    record->GetReflection()->SetFloat(record.get(), descriptor->FindFieldByName("R"), -0.0f);
    record->GetReflection()->SetFloat(record.get(), descriptor->FindFieldByName("A"), 1.0f);
    // The generated size would count the -0.0 channel.
    EXPECT_EQ(record->ByteSizeLong(), 12u);
    // Two channels of 2 tag bytes and 4 value bytes make the 12 above; without R, the 6 bytes of A
    // remain.
    EXPECT_EQ(records::CalculateSize(*record), 6u);
    EXPECT_EQ(ToHex(records::Encode(*record)), "F5 3E 00 00 80 3F");
    // Writing does not change the caller's record.
    EXPECT_TRUE(std::signbit(record->GetReflection()->GetFloat(*record, descriptor->FindFieldByName("R"))));
}

}  // namespace
