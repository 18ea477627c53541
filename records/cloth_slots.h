#pragma once
// Cloth slots of a record, read and written slot by slot by name.
//
// A slot's field is the record's text field named exactly like the slot's
// ClothType member, found through the record's descriptor; so a slot and its
// field cannot drift apart, and any record that carries slot fields (the
// appearance record, the sticker record) is read the same way. Numbers that
// name no slot (211 to 213, 227) and slots the record has no text field for
// are skipped.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <google/protobuf/message.h>

#include "records/role_types.h"

namespace records {

// The cloth name in slot `slot` ("" for none), or nothing when the slot is
// skipped.
std::optional<std::string> ReadClothSlot(const google::protobuf::Message& record, std::int32_t slot);

// Sets the cloth name of slot `slot`; false, changing nothing, when the slot
// is skipped.
bool WriteClothSlot(google::protobuf::Message& record, std::int32_t slot, std::string_view clothName);

// Visits every slot the record carries, ascending from 201 to 226, with its
// cloth name ("" for none: an empty slot and a slot never sent read the same).
void ForEachClothSlot(const google::protobuf::Message& record,
                      const std::function<void(avatar::ClothType, const std::string&)>& visit);

}  // namespace records
