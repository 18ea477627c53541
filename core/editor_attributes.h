#pragma once
// Field markers for the content editor; nothing reads them at run time.

#include <string>
#include <vector>

namespace stage {

struct EnumNameAttribute {
    std::string name;
    std::vector<int> order;
    explicit EnumNameAttribute(std::string n) : name(std::move(n)) {}
    EnumNameAttribute(std::string label, std::vector<int> o) : name(std::move(label)), order(std::move(o)) {}
};

struct InspectorShow {
    std::string label;
};

struct ReadOnlyAttribute {};

}  // namespace stage
