#pragma once
// The stage's record types by name, for tools and tests that handle a record
// whose type is chosen at run time.

#include <string_view>
#include <vector>

#include <google/protobuf/message.h>

namespace records {

// The empty record of the type named `name` ("RoleInfoPB" or
// "Tutorial.RoleInfoPB"), or null when the stage has no such record type.
// Call New() on it for a record to fill.
const google::protobuf::Message* FindRecordType(std::string_view name);

// The short names of every record type, in schema order.
std::vector<std::string_view> RecordTypeNames();

}  // namespace records
