/*
 * Maps a slot number to a string field of a protobuf record by name, using the record's descriptor
 * at run time. Reading, writing and visiting all go through SlotField, so they agree on which
 * slots exist.
 */
#include "records/cloth_slots.h"

namespace records {
namespace {

using google::protobuf::FieldDescriptor;

const FieldDescriptor* SlotField(const google::protobuf::Message& record, std::int32_t slot) {
    // The name is dereferenced below without a test of its own, so this check must come first.
    if (!avatar::IsClothSlot(slot)) return nullptr;
    const auto name = avatar::ClothTypeMemberName(slot);
    const FieldDescriptor* field = record.GetDescriptor()->FindFieldByName(std::string(*name));
    // Reflection's GetString and SetString need a singular field; a bytes field is refused as
    // well.
    if (field == nullptr || field->is_repeated() || field->type() != FieldDescriptor::TYPE_STRING) {
        return nullptr;
    }
    return field;
}

}  // namespace

std::optional<std::string> ReadClothSlot(const google::protobuf::Message& record, std::int32_t slot) {
    const FieldDescriptor* field = SlotField(record, slot);
    if (field == nullptr) return std::nullopt;
    return record.GetReflection()->GetString(record, field);
}

bool WriteClothSlot(google::protobuf::Message& record, std::int32_t slot, std::string_view clothName) {
    const FieldDescriptor* field = SlotField(record, slot);
    if (field == nullptr) return false;
    record.GetReflection()->SetString(&record, field, std::string(clothName));
    return true;
}

void ForEachClothSlot(const google::protobuf::Message& record,
                      const std::function<void(avatar::ClothType, const std::string&)>& visit) {
    for (std::int32_t slot = avatar::kFirstClothSlot; slot < avatar::kClothSlotEnd; ++slot) {
        // The string is a local copy, so the visitor may use the reference only during the call.
        if (auto cloth = ReadClothSlot(record, slot)) visit(static_cast<avatar::ClothType>(slot), *cloth);
    }
}

}  // namespace records
